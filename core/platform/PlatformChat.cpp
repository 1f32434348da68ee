/*
 * Turns chat operations into platform requests and decodes the replies. The public methods build
 * path, query and body, then hand them to coroutines that take the client and their arguments by
 * value, so a pending task does not rely on the PlatformChat object. A session id that cannot be a
 * path segment surfaces as a failure of the awaited task, not as an exception at the call. Single
 * sessions and turn answers are also recorded in the shared PlatformToolsSupport table under the
 * client's base URL; later turns consult that table to decide whether tool names may be sent.
 */
#include "core/platform/PlatformChat.h"

#include "base/async/Attempt.h"
#include "core/platform/ChatFileDownloader.h"

#include <exception>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/Error.h"
#include "base/Json.h"
#include "base/Text.h"
#include "core/platform/MessagePages.h"
#include "core/platform/PlatformToolsSupport.h"
#include "core/service/PathSegment.h"
#include "core/service/ServiceDecoder.h"

namespace orvan {

namespace {

using Query = PlatformClient::Query;
using Reply = std::pair<Bytes, HTTPResponse>;

// Given in seconds to the writes below. The reads do not set it and use the client's own default.
constexpr double kMinimumValidity = 60;

// Throws OrvanAPIError when the id cannot stand as one segment, so callers either run inside a
// coroutine or catch it. A slash in the id is encoded: "a/b" gives "v1/chat/sessions/a%2Fb".
std::string sessionPath(const std::string& sessionID) { return "v1/chat/sessions/" + pathSegment(sessionID); }

// The decoding rule of every platform reply here: any fault is "invalid_response" with status 200.
template <class T>
T decodeReply(const Bytes& body) {
    // The optional lets the value be built inside the try block and the new error be thrown
    // outside it. The decoder's own exception is dropped, so callers see one kind of failure
    // whatever was wrong with the body.
    std::optional<T> decoded;
    try {
        decoded.emplace(decodeServiceReply<T>(body));
    } catch (const std::exception&) {}
    if (!decoded) throw OrvanAPIError::invalidResponse(200);
    return std::move(*decoded);
}

// The limit counts graphemes, not bytes, so an accented letter or a joined emoji is not cut in
// half.
std::string cutTitle(const std::string& title) { return text::graphemePrefix(title, PlatformChat::kTitleCharacters); }

// The path is built inside the coroutine, so an unusable id fails the task. The client is kept
// whole because its base URL is needed after the reply to file the session in the tools table.
Task<ChatSessionInfo> readSession(PlatformClient client, std::string sessionID) {
    std::string path = sessionPath(sessionID);
    auto request = client.get<ChatSessionInfo>(std::move(path));
    ChatSessionInfo session = co_await std::move(request);
    PlatformToolsSupport::shared().remember(session, client.baseURL());
    co_return session;
}

// Listed sessions are not recorded in the tools table; only single-session replies and turn
// answers are.
Task<Page<ChatSessionInfo>> readSessions(PlatformClient client, Query query) {
    std::string path = "v1/chat/sessions";
    auto request = client.get<Page<ChatSessionInfo>>(std::move(path), std::move(query));
    co_return co_await std::move(request);
}

// Reads page after page and joins the messages in the order received. The caller gets the complete
// conversation or an error, never a part of it.
Task<PlatformChat::Messages> readAllMessages(PlatformClient client, std::string sessionID, Executor* decoder) {
    const std::string path = sessionPath(sessionID) + "/messages";
    PlatformChat::Messages result;
    std::optional<std::string> cursor;
    // Holds every cursor received so far, so longer cycles are caught too: if the pages answer
    // with c1, c2 and c1 again, the read fails after the third page.
    std::set<std::string> cursorsSent;
    for (int pages = 0;; ++pages) {
        // Checked before a request is made, so exactly kMaxMessagePages pages may be read. If the
        // last of them still names a cursor, the read fails and the messages gathered so far are
        // discarded.
        if (pages == PlatformChat::kMaxMessagePages) throw OrvanAPIError::invalidResponse(200);
        Query query{{"limit", std::to_string(PlatformChat::kMessagePageLimit)}};
        if (cursor) query.emplace_back("cursor", *cursor);
        // The path is copied because the next round needs it again; the query is built anew for
        // each page and can be moved.
        auto request = client.send(path, "GET", PlatformClient::SendOptions{.query = std::move(query)});
        Reply reply = co_await std::move(request);
        ChatMessagesPage page;
        // With an executor, the body moves into a shared buffer that the decoding task can hold on
        // to by itself. The executor is only borrowed and has to stay alive until the whole read
        // is done. Without one, the page is decoded right here in the coroutine.
        if (decoder != nullptr) {
            auto decoding = decodeMessagePage(std::make_shared<const Bytes>(std::move(reply.first)), *decoder);
            page = co_await std::move(decoding);
        } else {
            page = decodeReply<ChatMessagesPage>(reply.first);
        }
        for (auto& message : page.items) result.messages.push_back(std::move(message));
        if (!page.nextCursor) {
            // The revision comes from the last page; those of earlier pages are ignored.
            result.revision = page.revision;
            co_return result;
        }
        // A cursor that was already sent would ask for a page already read: the server would loop us.
        if (!cursorsSent.insert(*page.nextCursor).second) throw OrvanAPIError::invalidResponse(200);
        // Moving is fine here because the set above keeps its own copy of the cursor.
        cursor = std::move(page.nextCursor);
    }
}

// Sends a write and decodes its reply as T.
template <class T>
Task<T> sendDecoded(PlatformClient client, std::string path, std::string method, nlohmann::json body, std::string key) {
    // The key comes from the caller, who can therefore repeat a failed write under the same key.
    auto request =
        client.send(std::move(path), std::move(method),
                    {.body = std::move(body), .idempotencyKey = std::move(key), .minimumValidity = kMinimumValidity});
    Reply reply = co_await std::move(request);
    co_return decodeReply<T>(reply.first);
}

Task<ChatSessionInfo> sendSessionWrite(PlatformClient client, std::string path, std::string method, nlohmann::json body,
                                       std::string key) {
    // The client is copied, not moved, because its base URL is read once more after the reply.
    auto request =
        sendDecoded<ChatSessionInfo>(client, std::move(path), std::move(method), std::move(body), std::move(key));
    ChatSessionInfo session = co_await std::move(request);
    PlatformToolsSupport::shared().remember(session, client.baseURL());
    co_return session;
}

// The client can be moved on here: sendSessionWrite records the new session, so nothing is left to
// do after the reply.
Task<ChatSessionInfo> createSession(PlatformClient client, nlohmann::json body, std::string key) {
    std::string path = "v1/chat/sessions";
    std::string method = "POST";
    auto request =
        sendSessionWrite(std::move(client), std::move(path), std::move(method), std::move(body), std::move(key));
    co_return co_await std::move(request);
}

// The tools decision of a turn or regeneration: the names to send, or none.
Task<std::optional<std::vector<std::string>>> decideTools(PlatformClient client, std::string sessionID,
                                                          std::optional<std::vector<std::string>> tools) {
    // Without requested tools there is nothing to decide, and no session read is spent on it.
    if (!tools) co_return std::nullopt;
    auto& table = PlatformToolsSupport::shared();
    // The answer has three states: yes, no, and empty for a platform not yet known. Only the empty
    // one costs a request.
    std::optional<bool> answers = table.answersTools(client.baseURL());
    if (!answers) {
        // Unknown platform: a session read records its answer. The read's own result and failure do not matter.
        co_await failureDropped(readSession(client, sessionID));
        // Still empty when the read failed or brought no answer. The tools are then left out and
        // the turn goes ahead without them.
        answers = table.answersTools(client.baseURL());
    }
    if (answers && *answers) co_return tools;
    co_return std::nullopt;
}

// The decision has to finish before the body is complete, so the first turn with tools on an
// unknown platform sends a GET for the session before its POST.
Task<ChatTurnAnswer> postTurnLike(PlatformClient client, std::string sessionID, std::string path, nlohmann::json body,
                                  std::optional<std::vector<std::string>> tools, std::string key) {
    auto decision = decideTools(client, std::move(sessionID), std::move(tools));
    std::optional<std::vector<std::string>> kept = co_await std::move(decision);
    // The key is added only when tools were kept. An empty list that was kept is sent as [], which
    // differs from having no key at all.
    if (kept) body["tools"] = nlohmann::json(*kept);
    std::string method = "POST";
    auto request =
        sendDecoded<ChatTurnAnswer>(client, std::move(path), std::move(method), std::move(body), std::move(key));
    ChatTurnAnswer answer = co_await std::move(request);
    // Each answer carries its session, so every successful turn refreshes what the table knows
    // about this platform.
    PlatformToolsSupport::shared().remember(answer.session, client.baseURL());
    co_return answer;
}

// The reply is awaited but not decoded, so an unexpected body cannot fail the call, while an error
// from the client still reaches the caller. The body is optional: deleting passes none, cancelling
// passes an empty object.
Task<void> sendIgnoringReply(PlatformClient client, std::string path, std::string method, Query query,
                             std::optional<nlohmann::json> body, std::string key) {
    auto request = client.send(std::move(path), std::move(method),
                               {.query = std::move(query),
                                .body = std::move(body),
                                .idempotencyKey = std::move(key),
                                .minimumValidity = kMinimumValidity});
    co_await std::move(request);
}

// Defers a check that may throw into the task, so that an unusable id fails the awaited call, not its creation.
template <class T>
Task<T> failing(OrvanAPIError error) {
    // The co_return below is not reached, but its presence makes this function a coroutine.
    // Without it the throw would leave the call at once instead of being stored in the task.
    throw error;
    co_return T();
}

template <>
Task<void> failing<void>(OrvanAPIError error) {
    throw error;
    co_return;
}

}  // namespace

PlatformChat::PlatformChat(PlatformClient client) : client_(std::move(client)) {}

Task<Page<ChatSessionInfo>> PlatformChat::sessions(std::optional<TimePoint> updatedSince, std::optional<bool> archived,
                                                   bool deleted, std::optional<std::string> cursor,
                                                   std::int64_t limit) const {
    // The limit is always sent. Optional filters are added only when given, so archived has three
    // forms: no pair, "true" or "false". A false deleted flag adds no pair.
    Query query{{"limit", std::to_string(limit)}};
    if (updatedSince) query.emplace_back("updated_since", formatRFC3339(*updatedSince, 3));
    if (archived) query.emplace_back("archived", *archived ? "true" : "false");
    if (deleted) query.emplace_back("deleted", "true");
    if (cursor) query.emplace_back("cursor", *cursor);
    return readSessions(client_, std::move(query));
}

Task<ChatSessionInfo> PlatformChat::session(std::string sessionID) const {
    // No check is needed here, since readSession builds the path inside its coroutine.
    return readSession(client_, std::move(sessionID));
}

Task<PlatformChat::Messages> PlatformChat::messages(std::string sessionID, Executor* decoder) const {
    // A null decoder is allowed and means decoding without an extra executor.
    return readAllMessages(client_, std::move(sessionID), decoder);
}

Task<ChatSessionInfo> PlatformChat::create(std::string model, std::string deviceID, std::optional<std::string> system,
                                           std::optional<std::string> title, bool search,
                                           std::optional<NewContext> context, std::string key) const {
    nlohmann::json body = nlohmann::json::object();
    body["model"] = std::move(model);
    body["device_id"] = std::move(deviceID);
    body["feature"] = feature;
    body["search"] = search;
    // Optional values are left out of the body when absent, not sent as null.
    if (system) body["system"] = std::move(*system);
    if (title) body["title"] = cutTitle(*title);
    // Only the title of the context is shortened; its text goes out in full.
    if (context) body["context"] = nlohmann::json{{"title", cutTitle(context->title)}, {"text", context->text}};
    return createSession(client_, std::move(body), std::move(key));
}

Task<ChatTurnAnswer> PlatformChat::turn(std::string sessionID, ChatTurnRequest request, std::string key) const {
    // Built before sessionID is moved away below, since the tools decision needs the plain id and
    // not the encoded path.
    std::string path;
    try {
        path = sessionPath(sessionID) + "/turns";
    } catch (const OrvanAPIError& error) {
        return failing<ChatTurnAnswer>(error);
    }
    // Taken before request.tools is moved out, so the body is made from the request while it is
    // still complete.
    nlohmann::json body = request.body();
    body.erase("tools");  // added back by the tools decision
    return postTurnLike(client_, std::move(sessionID), std::move(path), std::move(body), std::move(request.tools),
                        std::move(key));
}

Task<ChatTurnAnswer> PlatformChat::regenerate(std::string sessionID, std::string messageID,
                                              std::int64_t expectedRevision, std::string deviceID,
                                              RegenerateOptions options, std::string key) const {
    // Both ids are checked here, and either of them being unusable refuses the call before
    // anything is sent, including the session read for the tools decision.
    std::string path;
    try {
        path = sessionPath(sessionID) + "/turns/" + pathSegment(messageID) + "/regenerate";
    } catch (const OrvanAPIError& error) {
        return failing<ChatTurnAnswer>(error);
    }
    // The tools are not put in here; postTurnLike adds them once it knows that the platform
    // answers them.
    nlohmann::json body = nlohmann::json::object();
    body["expected_revision"] = expectedRevision;
    body["device_id"] = std::move(deviceID);
    jsonPutOptional(body, "model", options.model);
    jsonPutOptional(body, "search", options.search);
    jsonPutOptional(body, "effort", options.effort);
    return postTurnLike(client_, std::move(sessionID), std::move(path), std::move(body), std::move(options.tools),
                        std::move(key));
}

Task<ChatSessionInfo> PlatformChat::update(std::string sessionID, std::int64_t expectedRevision,
                                           std::optional<std::string> title, std::optional<bool> archived,
                                           std::optional<bool> search, std::string key) const {
    std::string path;
    try {
        path = sessionPath(sessionID);
    } catch (const OrvanAPIError& error) {
        return failing<ChatSessionInfo>(error);
    }
    // The expected revision is always sent, while the title is added only when the caller gives
    // one.
    nlohmann::json body = nlohmann::json::object();
    body["expected_revision"] = expectedRevision;
    if (title) body["title"] = cutTitle(*title);
    jsonPutOptional(body, "archived", archived);
    jsonPutOptional(body, "search", search);
    // The updated session in the reply is also recorded in the tools table.
    return sendSessionWrite(client_, std::move(path), "PATCH", std::move(body), std::move(key));
}

Task<void> PlatformChat::deleteSession(std::string sessionID, bool permanently, std::string key) const {
    std::string path;
    try {
        path = sessionPath(sessionID);
    } catch (const OrvanAPIError& error) {
        return failing<void>(error);
    }
    Query query;
    // The flag travels in the query because this request has no body. An ordinary delete sends no
    // pair at all, not "false".
    if (permanently) query.emplace_back("permanently", "true");
    return sendIgnoringReply(client_, std::move(path), "DELETE", std::move(query), std::nullopt, std::move(key));
}

Task<ChatSessionInfo> PlatformChat::restore(std::string sessionID, std::string key) const {
    std::string path;
    try {
        path = sessionPath(sessionID) + "/restore";
    } catch (const OrvanAPIError& error) {
        return failing<ChatSessionInfo>(error);
    }
    // The route takes no values, so the body is an empty object. The restored session comes back
    // and is recorded like any other write.
    return sendSessionWrite(client_, std::move(path), "POST", nlohmann::json::object(), std::move(key));
}

// Success means only that the platform accepted the request; nothing is read back, and the state
// of the operation comes from operation().
Task<void> PlatformChat::cancel(std::string operationID, std::string key) const {
    std::string path;
    try {
        path = "v1/ai/operations/" + pathSegment(operationID) + "/cancel";
    } catch (const OrvanAPIError& error) {
        return failing<void>(error);
    }
    return sendIgnoringReply(client_, std::move(path), "POST", {}, nlohmann::json::object(), std::move(key));
}

// A plain read without a key, so it can be repeated to follow an operation.
Task<OperationInfo> PlatformChat::operation(std::string operationID) const {
    std::string path;
    try {
        path = "v1/ai/operations/" + pathSegment(operationID);
    } catch (const OrvanAPIError& error) {
        return failing<OperationInfo>(error);
    }
    return client_.get<OperationInfo>(std::move(path));
}

Task<ToolPrices> PlatformChat::toolPrices() const { return client_.get<ToolPrices>("v1/ai/tool-prices"); }

// Returns the address itself, not a task, so there is no awaited call that could report a bad id.
URL PlatformChat::eventsURL(const std::string& operationID) const {
    // Never fails: an id that could name another route is written with its dots escaped.
    std::string segment = percentEncodePathSegment(operationID);
    // Percent-encoding leaves dots alone, as they are ordinary characters in a URL, and a bare dot
    // segment would be resolved away. The id ".." therefore gives
    // "v1/ai/operations/%2E%2E/events".
    if (operationID == ".") segment = "%2E";
    if (operationID == "..") segment = "%2E%2E";
    return client_.url("v1/ai/operations/" + segment + "/events");
}

// The ids are handed over as they came, without the check the writes above make here. The
// downloader is shared and moves into the call, so the caller need not hold on to it.
Task<std::int64_t> PlatformChat::download(
    std::string sessionID, std::string fileID, std::filesystem::path target,
    std::shared_ptr<FileDownloading> downloader,
    std::function<void(std::int64_t, std::optional<std::int64_t>)> progress) const {
    return downloadChatFile(client_, std::move(sessionID), std::move(fileID), std::move(target), std::move(downloader),
                            std::move(progress));
}

}  // namespace orvan
