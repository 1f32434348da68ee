#pragma once

#include "base/Bytes.h"
#include "base/Json.h"

namespace orvan {

// The shared service JSON decoder: keys exactly as each reply type spells them, dates as RFC 3339 with or
// without a fraction, strict types, unknown keys ignored. Throws JsonError (a bad date carries the text
// "Not an RFC 3339 time: ..."); the clients turn any failure into "invalid_response".
template <class T>
T decodeServiceReply(const Bytes& body) {
    return jsonDecode<T>(parseJson(body));
}

}  // namespace orvan
