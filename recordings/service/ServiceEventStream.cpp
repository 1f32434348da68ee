/*
 * Reads a server-sent event stream and hands the data of each snapshot event to a callback.
 * startEventStream spawns readInto on the thread pool; that runs readStream, which opens the
 * reply, checks its status and feeds the body chunk by chunk to one framer. The framer keeps an
 * unfinished line and the event's fields between chunks. Reading stops when the framer returns
 * false, the body ends or something throws, and readInto then reports the outcome through onEnd.
 */
#include "recordings/service/ServiceEventStream.h"

#include <cstring>
#include <exception>

#include "base/Json.h"
#include "base/Text.h"
#include "base/async/Attempt.h"
#include "base/async/Cancellation.h"
#include "base/async/ThreadPool.h"
#include "core/service/EventStreamFollower.h"
#include "recordings/service/ServiceClient.h"
#include "recordings/service/ServiceError.h"

namespace orvan {

namespace {

// Whether the text is plain ASCII, 32 bytes at a time; then it is valid UTF-8 without a closer look.
bool asciiOnly(std::string_view text) {
    std::size_t i = 0;
    for (; i + 32 <= text.size(); i += 32) {
        // memcpy is used because the text may start at any address, which a direct read as 64-bit
        // words does not allow.
        std::uint64_t w[4];
        std::memcpy(w, text.data() + i, 32);
        // The mask picks the top bit of every byte, which is set in each byte of a non-ASCII
        // character. Joining the four words first leaves one branch per 32 bytes; a text of 70
        // bytes takes two rounds, and the loop below checks the last 6.
        if ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull) return false;
    }
    for (; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) & 0x80) return false;
    return true;
}

[[noreturn]] void failOnErrorEvent(const std::string& data) {
    const nlohmann::json parsed = parseJson(data);  // a JsonError for text that is not JSON
    if (!parsed.is_object() && !parsed.is_array()) throw JsonError::malformed("the error event is not a JSON document");
    // An array is accepted as a document but can hold no code or status, so it gets the general
    // failure.
    if (!parsed.is_object()) throw AssistantFailure("stream_unavailable", 503);
    const auto status = parsed.find("status");
    // Only a JSON integer counts: a status of "401" as text becomes 503 and not a sign-in failure.
    const bool integerStatus = status != parsed.end() && status->is_number_integer();
    if (integerStatus && *status == 401) throw ServiceError::unauthorized();
    const auto code = parsed.find("code");
    throw AssistantFailure(code != parsed.end() && code->is_string() ? code->get<std::string>() : "stream_unavailable",
                           integerStatus ? status->get<int>() : 503);
}

}  // namespace

bool ServiceEventFramer::feed(std::span<const std::uint8_t> bytes) {
    const char* at = reinterpret_cast<const char*>(bytes.data());
    const char* end = at + bytes.size();
    while (at < end) {
        const char* lf = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        const std::size_t piece = static_cast<std::size_t>((lf ? lf : end) - at);
        // Checked before anything is appended, so line_ never outgrows the limit, even when no LF
        // ever comes. The LF is not counted, but a CR before it is: exactly 1048576 bytes pass.
        if (line_.size() + piece > kLimit) throw ServiceError::unavailable();
        if (!lf) {
            line_.append(at, piece);
            break;
        }
        bool goOn;
        // With nothing left over from an earlier chunk, the line is read in place without a copy.
        // Otherwise its start is in line_, which is cleared right after the call, so the data must
        // not keep a view into it; hence the false.
        if (line_.empty()) {
            goOn = line(std::string_view(at, piece), true);
        } else {
            line_.append(at, piece);
            goOn = line(line_, false);
            line_.clear();
        }
        // The rest of the bytes is left unread and the event's fields are not cleared, so the
        // framer must not be fed again.
        if (!goOn) return false;
        at = lf + 1;
    }
    // Data that points into these bytes is kept as a copy past them.
    if (!dataView_.empty()) {
        // Assigning loses nothing: dataView_ is set only while data_ is empty, so at most one of
        // the two holds data.
        data_.assign(dataView_);
        dataView_ = {};
    }
    return true;
}

bool ServiceEventFramer::line(std::string_view text, bool inPiece) {
    // Done before the test for an empty line, so that a line of CR LF alone also dispatches the
    // event.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    // Checked on whole lines, since a chunk may end in the middle of a character.
    if (!asciiOnly(text) && !text::isValidUTF8(text)) throw ServiceError::unavailable();
    if (text.empty()) return dispatch();
    if (text.starts_with("event:")) {
        // A later "event:" line replaces the earlier name. The match is exact: "Event:" or "event
        // :" is ignored like any unknown field.
        event_ = text::trimSpaces(text.substr(6));
    } else if (text.starts_with("data:")) {
        const std::string_view value = text::trimSpaces(text.substr(5));
        if (data_.size() + dataView_.size() + value.size() > kLimit) throw ServiceError::unavailable();
        if (inPiece && data_.empty() && dataView_.empty()) {
            dataView_ = value;
        } else {
            // A second data line ends the use of the view: what it showed is copied first, then
            // the new value follows with nothing in between. `{"a":` and `1}` thus become
            // `{"a":1}`, without the LF that the event stream standard puts there.
            if (!dataView_.empty()) data_.append(dataView_);
            dataView_ = {};
            data_.append(value);
        }
    }
    return true;
}

bool ServiceEventFramer::dispatch() {
    const std::string_view data = dataView_.empty() ? std::string_view(data_) : dataView_;
    if (event_ == "snapshot") {
        // Called even when the event had no data, then with an empty view. The view holds only
        // during the call, so a receiver that keeps the data must copy it.
        onSnapshot_(data);
    } else if (event_ == "error") {
        failOnErrorEvent(std::string(data));
    } else if (event_ == "complete" || event_ == "reconnect") {
        return false;
    }
    // Events with another name or none end up here as well, so their data does not run into the
    // next event.
    event_.clear();
    data_.clear();
    dataView_ = {};
    return true;
}

namespace {

// Opens the stream; a reply that is not HTTP is ServiceError::unavailable, other failures pass.
Task<StreamedResponse> openStream(std::shared_ptr<StreamTransport> transport, HTTPRequest request) {
    try {
        co_return co_await transport->open(std::move(request));
    } catch (const StreamError& error) {
        if (error.kind != StreamError::Case::transport || error.code != "no_http_response") throw;
    } catch (const HTTPError& error) {
        if (error.kind != HTTPError::Kind::notHTTP) throw;
    }
    // Only an answer that is not HTTP gets here.
    throw ServiceError::unavailable();
}

Task<void> readStream(std::shared_ptr<StreamTransport> transport, HTTPRequest request,
                      std::function<void(std::string_view)> onSnapshot) {
    StreamedResponse opened = co_await openStream(std::move(transport), std::move(request));
    const int status = opened.response.status;
    if (status == 401) throw ServiceError::unauthorized();
    // Any status but 200 is refused, even another success such as 204, and the body is not read.
    if (status != 200) throw AssistantFailure("stream_unavailable", status);
    ServiceEventFramer framer(std::move(onSnapshot));
    for (;;) {
        co_await checkCancelled();
        auto chunk = co_await opened.body.next();
        if (!chunk) co_return;  // the end of the body: whatever is pending is dropped
        if (!framer.feed(*chunk)) co_return;
    }
}

Task<void> readInto(std::shared_ptr<StreamTransport> transport, HTTPRequest request,
                    std::function<void(std::string_view)> onSnapshot, std::function<void(std::exception_ptr)> onEnd) {
    // attempt hands a failure back as a value, so onEnd is reached after a failed read as well as
    // after a complete one.
    std::exception_ptr failure =
        (co_await attempt(readStream(std::move(transport), std::move(request), std::move(onSnapshot)))).failure;
    onEnd(failure);
}

}  // namespace

TaskHandle<void> ServiceClient::startEventStream(HTTPRequest request, std::function<void(std::string_view)> onSnapshot,
                                                 std::function<void(std::exception_ptr)> onEnd) const {
    request.headers.set("Accept", "text/event-stream");
    request.timeoutSeconds = kStreamTimeoutSeconds;
    // The transport pointer and the request go into the task by value, so the read does not use
    // this client object once spawned.
    return spawn(threadPool(), readInto(streams_, std::move(request), std::move(onSnapshot), std::move(onEnd)));
}

}  // namespace orvan
