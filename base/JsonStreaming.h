#pragma once

// Parsing a JSON body whose one large array member is read element by element.

#include <cstddef>
#include <functional>
#include <string_view>

#include "base/Json.h"

namespace orvan {

// As parseJson, with the top-level object's member `key` read as it comes when it is an array: `begin` runs as
// the array opens and `element` takes each of its elements, by index, once read; the value returned then holds
// that member as null and `streamed` is true. A member that is not an array stays in the value as parseJson
// would keep it (`streamed` false). Of repeated keys the last counts, as in parseJson: a later array runs
// `begin` again. Large pages decode their rows one at a time this way, never holding the whole array as JSON.
struct StreamedMember {
    std::string_view key;
    std::function<void()> begin;
    std::function<void(std::size_t index, nlohmann::json&& element)> element;
    bool streamed = false;
};
nlohmann::json parseJson(std::string_view text, StreamedMember& member);
nlohmann::json parseJson(const Bytes& data, StreamedMember& member);

}  // namespace orvan
