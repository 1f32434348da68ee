#pragma once

// A chat's page of messages read in parts. A long chat's page is megabytes of JSON, nearly all of it in its
// items: they are parsed and decoded in runs, at once on a pool, and put back in order. The reading is as strict
// as reading the page whole: any fault is "invalid_response" with status 200.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Bytes.h"
#include "base/async/Executor.h"
#include "base/async/Task.h"
#include "core/platform/TurnRecords.h"

namespace orvan {

// The page's items, each as its JSON within the page, in order, and the page with its items array emptied.
struct MessagePageParts {
    std::string rest;
    std::vector<std::string_view> items;
};

// None when the page is not an object with a single "items" member holding an array, or nests deeper than the
// JSON reader allows: such a page is read whole, with the whole reading's verdict.
std::optional<MessagePageParts> splitMessagePage(std::string_view page);

// Parses and decodes a page on `decoder`, its items in runs of about `runBytes` of JSON each.
Task<ChatMessagesPage> decodeMessagePage(std::shared_ptr<const Bytes> body, Executor& decoder,
                                         std::size_t runBytes = 256 * 1024);

}  // namespace orvan
