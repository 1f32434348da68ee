#pragma once

// A JSON reader for texts that are mostly long strings (a chat's messages, whose answers run to tens of kilobytes):
// a string is copied in runs between its escapes and its bytes outside ASCII, where the general reader takes it a
// byte at a time. It reads exactly what the general reader reads (RFC 8259, strings checked as UTF-8, the same
// depth limit, integers as signed when negative and unsigned otherwise, the last of a repeated key standing) and
// throws JsonError where it throws.

#include <string_view>

#include <nlohmann/json.hpp>

namespace orvan {

nlohmann::json readJsonText(std::string_view text);

}  // namespace orvan
