#include "recordings/controller/RecordingChatOpener.h"

#include "base/async/Cancellation.h"
#include "core/service/OrvanBackend.h"
#include "core/service/RecordingChat.h"

namespace orvan {

RecordingChatOpener::RecordingChatOpener(ServiceAccess access, std::function<void(std::string)> notice, Executor& main)
    : access_(std::move(access)), notice_(std::move(notice)), tasks_(main) {}

std::string RecordingChatOpener::idempotencyKey(const UUID& recording) {
    return "orvan:recording-chat:" + recording.lowercase();
}

Task<std::optional<std::string>> RecordingChatOpener::chatAbout(UUID recording) {
    return tasks_.spawn(open(recording)).value();
}

Task<std::optional<std::string>> RecordingChatOpener::open(UUID recording) {
    auto token = access_.token ? access_.token() : std::nullopt;
    if (!token) {
        if (notice_) notice_(kConnect);
        co_return std::nullopt;
    }
    std::string notice = kNotOpened;
    try {  // a catch of its own: the service's refusal code picks the notice
        // Refuses an endpoint that is neither https nor plain http to the loopback host.
        OrvanBackend backend(access_.backendBase, access_.transport ? access_.transport : sharedTransport());
        OrvanBackend::RecordingChat chat = co_await backend.chatAboutRecording(
            recording.lowercase(), std::nullopt, std::nullopt, idempotencyKey(recording), *token);
        co_return chat.sessionID;
    } catch (const CancellationError&) {
        throw;
    } catch (const OrvanAPIError& error) {
        if (error.code() == "chat_attach_unavailable") notice = kNothingTranscribed;
        if (error.code() == "transcript_too_long") notice = kTooLong;
    } catch (const std::exception&) {
        // Any other failure: the connection notice.
    }
    if (notice_) notice_(notice);
    co_return std::nullopt;
}

}  // namespace orvan
