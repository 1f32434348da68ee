/*
 * Implements the account calls on top of PlatformClient: access record, wallet, models, devices,
 * model visibility and device renaming. The public methods mostly shape their arguments and hand
 * them to the coroutines above them, which send the requests and decode the replies. Those
 * coroutines take the client and all arguments by value, so a task keeps its own copies while it
 * is suspended and does not refer back to the API object. Lists go through one shared paging loop.
 */
#include "core/platform/PlatformAccountAPI.h"

#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/Text.h"
#include "base/UUID.h"
#include "core/service/OrvanAPIError.h"
#include "core/service/PathSegment.h"
#include "core/service/ServiceDecoder.h"

namespace orvan {
namespace {

// Reads every page of a platform list: "limit" first, then the caller's pairs, then (from the second page on)
// the previous page's cursor. Ends at a page without a cursor, or after kMaxPages pages with the items read so
// far. Pages are requested one after another; a failure on any page fails the whole read.
template <class Item>
Task<std::vector<Item>> allPages(PlatformClient client, std::string path, PlatformClient::Query pairs) {
    std::vector<Item> result;
    std::optional<std::string> cursor;
    int pages = 0;
    while (true) {
        PlatformClient::Query query;
        query.reserve(pairs.size() + 2);
        query.emplace_back("limit", std::to_string(PlatformAccountAPI::kPageLimit));
        // The pairs are copied, not moved, because every further page needs them again; only the
        // cursor changes between requests.
        query.insert(query.end(), pairs.begin(), pairs.end());
        if (cursor) query.emplace_back("cursor", *cursor);
        auto request = client.get<Page<Item>>(path, std::move(query));
        Page<Item> page = co_await std::move(request);
        result.insert(result.end(), std::make_move_iterator(page.items.begin()),
                      std::make_move_iterator(page.items.end()));
        if (!page.nextCursor) co_return result;
        // The count includes the page just read. With a limit of 3 the third page's items are
        // returned even if it names a cursor, and the result looks the same as a complete list.
        if (++pages >= PlatformAccountAPI::kMaxPages) co_return result;
        cursor = std::move(page.nextCursor);
    }
}

Task<PlatformAccount::Wallet> readWallet(PlatformClient client, std::string account) {
    // An account id that is not a UUID is refused before any request is built. The path uses the
    // parsed id in lowercase, so differently cased spellings of one id reach the same path.
    const auto id = UUID::parse(account);
    if (!id) throw OrvanAPIError(0, "invalid_request", false);
    auto request = client.get<PlatformAccount::Wallet>("v1/accounts/" + id->lowercase() + "/wallet");
    co_return co_await std::move(request);
}

// In the body, the nested braces make nlohmann build the object {"hidden": true} from a key and
// value pair, not an array.
Task<void> sendVisibility(PlatformClient client, std::string model, bool hidden) {
    // The id is encoded here as one segment ("/" becomes "%2F"); the client's path joining keeps valid escapes.
    auto request = client.send("v1/models/" + pathSegment(model) + "/visibility", "PUT",
                               {.body = nlohmann::json{{"hidden", hidden}}});
    co_await std::move(request);
}

Task<PlatformAccount::Device> sendRename(PlatformClient client, std::string device, std::string platform,
                                         std::string name, std::string idempotencyKey) {
    nlohmann::json body = nlohmann::json::object();
    // The id is sent in lowercase whatever case the caller used, whereas name and platform go out
    // as given.
    body["id"] = text::lowercased(device, "");
    body["name"] = std::move(name);
    body["platform"] = std::move(platform);
    auto request =
        client.send("v1/devices", "POST", {.body = std::move(body), .idempotencyKey = std::move(idempotencyKey)});
    // This await stands outside the try below, so a failed request keeps its own error and is not
    // turned into an invalid response.
    const auto reply = co_await std::move(request);
    std::optional<PlatformAccount::Device> decoded;
    try {
        decoded.emplace(decodeServiceReply<PlatformAccount::Device>(reply.first));
    } catch (const std::exception&) {}
    // Any standard exception from decoding ends here as one kind of error, so callers need not
    // know the decoder's exceptions.
    if (!decoded) throw OrvanAPIError::invalidResponse(200);
    co_return std::move(*decoded);
}

}  // namespace

Task<PlatformAccount::Access> PlatformAccountAPI::access() const {
    return client_.get<PlatformAccount::Access>("v1/me/access");
}

Task<PlatformAccount::Wallet> PlatformAccountAPI::wallet(std::string account) const {
    return readWallet(client_, std::move(account));
}

Task<std::vector<PlatformAccount::Model>> PlatformAccountAPI::models(std::vector<std::string> kinds,
                                                                     std::vector<std::string> capabilities) const {
    PlatformClient::Query pairs;
    pairs.reserve(kinds.size() + capabilities.size());
    // Several values repeat the key: kinds "chat" and "image" with capability "vision" give
    // kind=chat, kind=image, capability=vision, in that order after the limit. Empty lists add no
    // filter.
    for (auto& kind : kinds) pairs.emplace_back("kind", std::move(kind));
    for (auto& capability : capabilities) pairs.emplace_back("capability", std::move(capability));
    return allPages<PlatformAccount::Model>(client_, "v1/models", std::move(pairs));
}

Task<void> PlatformAccountAPI::setVisibility(std::string model, bool hidden) const {
    return sendVisibility(client_, std::move(model), hidden);
}

Task<std::vector<PlatformAccount::Device>> PlatformAccountAPI::devices() const {
    return allPages<PlatformAccount::Device>(client_, "v1/devices", {});
}

// The caller supplies the idempotency key, so it can repeat the same rename under the same key
// after an unclear failure; a fresh key would mark it as a new request.
Task<PlatformAccount::Device> PlatformAccountAPI::rename(std::string device, std::string platform, std::string name,
                                                         std::string idempotencyKey) const {
    return sendRename(client_, std::move(device), std::move(platform), std::move(name), std::move(idempotencyKey));
}

}  // namespace orvan
