#pragma once

// One complete answer of a private URL scheme: status, header fields and the whole body.

#include <string>

#include "base/Bytes.h"
#include "os/http/HTTPRecords.h"

namespace orvan {

struct SchemeReply {
    int status = 200;
    std::string url;  // the address the answer is for
    HTTPHeaders headers;
    Bytes body;

    bool operator==(const SchemeReply&) const = default;
};

}  // namespace orvan
