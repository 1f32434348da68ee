#pragma once

// PlatformChat: the client of the account platform's chat sessions and AI operations, a small value around
// the signed-in account's PlatformClient. Reads sessions and their messages, creates sessions, posts turns
// and regenerations, updates, deletes and restores sessions, cancels and reads operations, reads the tool
// prices and forms an operation's event-stream address.
//
// Every operation is a lazy task that keeps its own copy of the client, so a PlatformChat may be a
// temporary. Failures are OrvanAPIError (transport, non-2xx replies decoded, "invalid_response" for a 2xx
// reply that does not decode), CancellationError, or the token provider's own error. An id that is empty,
// "." or ".." fails with OrvanAPIError {0, "invalid_request", not retryable} before anything is sent; any
// other id goes into its path as one segment ("/", "%", "?" and the like percent-encoded).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Time.h"
#include "base/URL.h"
#include "base/async/Executor.h"
#include "base/async/Task.h"
#include "core/platform/ChatMessageInfo.h"
#include "core/platform/ChatSessionInfo.h"
#include "core/platform/Page.h"
#include "core/platform/TurnRecords.h"
#include "core/service/PlatformClient.h"

namespace orvan {

class FileDownloading;

class PlatformChat {
public:
    // The feature name under which sessions are created.
    static constexpr const char* feature = "chat";
    // Page size of the message read, and the most pages it follows before it gives up with an error.
    static constexpr int kMessagePageLimit = 100;
    static constexpr int kMaxMessagePages = 100;
    // Titles (session and context) are cut to this many user-perceived characters.
    static constexpr std::size_t kTitleCharacters = 200;

    // Every message of a session and the session's revision as of the last page.
    struct Messages {
        std::vector<ChatMessageInfo> messages;
        std::int64_t revision = 0;

        bool operator==(const Messages&) const = default;
    };

    // The context a new session starts with.
    struct NewContext {
        std::string title;
        std::string text;

        bool operator==(const NewContext&) const = default;
    };

    // What a regeneration may set; a member left out is not sent.
    struct RegenerateOptions {
        std::optional<std::string> model;
        std::optional<bool> search;
        std::optional<std::string> effort;
        std::optional<std::vector<std::string>> tools;  // sent only when this platform answers tools

        bool operator==(const RegenerateOptions&) const = default;
    };

    explicit PlatformChat(PlatformClient client);

    const PlatformClient& client() const noexcept { return client_; }

    // --- sessions and messages ---

    // One page of sessions: GET "v1/chat/sessions" with "limit", then "updated_since" (UTC, three fraction
    // digits, "Z"), "archived", "deleted" (only when true) and "cursor", each when given.
    Task<Page<ChatSessionInfo>> sessions(std::optional<TimePoint> updatedSince, std::optional<bool> archived,
                                         bool deleted, std::optional<std::string> cursor, std::int64_t limit) const;
    // One session; its tool answer is remembered for this platform.
    Task<ChatSessionInfo> session(std::string sessionID) const;
    // Every message of a session, page after page of 100. A page that repeats a cursor already sent, or more
    // than kMaxMessagePages pages, fails with "invalid_response": a server that never stops paging is not
    // followed for ever. Any failing page fails the whole read. Each page is parsed and decoded on `decoder`
    // (a pool: a long chat's page is megabytes of JSON), or where the read runs when it is null.
    Task<Messages> messages(std::string sessionID, Executor* decoder = nullptr) const;
    // Creates a session (POST "v1/chat/sessions" under the caller's idempotency key). The title and the
    // context's title are cut to 200 characters; the new session's tool answer is remembered.
    Task<ChatSessionInfo> create(std::string model, std::string deviceID, std::optional<std::string> system,
                                 std::optional<std::string> title, bool search, std::optional<NewContext> context,
                                 std::string key) const;

    // --- writes ---

    // Posts a turn. Tool names are sent only when this platform answers tools (asked of
    // PlatformToolsSupport; when it does not know yet, the session is read first and a failed read ignored).
    // The caller's request is not changed.
    Task<ChatTurnAnswer> turn(std::string sessionID, ChatTurnRequest request, std::string key) const;
    // Regenerates the answer to a message: POST ".../turns/<message>/regenerate", tools as for turn().
    Task<ChatTurnAnswer> regenerate(std::string sessionID, std::string messageID, std::int64_t expectedRevision,
                                    std::string deviceID, RegenerateOptions options, std::string key) const;
    // PATCH: only the given members are sent; the title is cut to 200 characters.
    Task<ChatSessionInfo> update(std::string sessionID, std::int64_t expectedRevision, std::optional<std::string> title,
                                 std::optional<bool> archived, std::optional<bool> search, std::string key) const;
    // DELETE, with "permanently=true" when asked; the reply body is not read. (`delete` in the platform's
    // own vocabulary; the name is taken by the language.)
    Task<void> deleteSession(std::string sessionID, bool permanently, std::string key) const;
    Task<ChatSessionInfo> restore(std::string sessionID, std::string key) const;
    // POST ".../cancel" with {}; the reply body is not read.
    Task<void> cancel(std::string operationID, std::string key) const;

    // --- operation reads ---

    Task<OperationInfo> operation(std::string operationID) const;
    Task<ToolPrices> toolPrices() const;
    // The address of an operation's event stream: base + "v1/ai/operations/" + id + "/events". Sends
    // nothing and never fails.
    URL eventsURL(const std::string& operationID) const;

    // --- chat files ---

    // Downloads one file that an answer made into `target` (see downloadChatFile); returns its size.
    Task<std::int64_t> download(std::string sessionID, std::string fileID, std::filesystem::path target,
                                std::shared_ptr<FileDownloading> downloader,
                                std::function<void(std::int64_t, std::optional<std::int64_t>)> progress) const;

private:
    PlatformClient client_;
};

}  // namespace orvan
