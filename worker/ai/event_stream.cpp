/*
 * Parses an event stream incrementally: feed() cuts the buffered bytes into lines, and line()
 * gathers fields until an empty line completes a frame. Partial lines and fields stay in the
 * reader between chunks, so a chunk may end anywhere.
 */
#include "worker/ai/event_stream.h"

#include <algorithm>

#include "base/Json.h"
#include "base/Text.h"

namespace orvan::worker {

namespace {

constexpr std::string_view kFrameBudget = "Operation frame exceeds its budget";

bool valid_event_id(std::string_view value) {
    // Ids stay text: 30 digits would overflow a 64-bit integer.
    if (value.empty() || value.size() > 30) return false;
    return std::all_of(value.begin(), value.end(), text::isASCIIDigit);
}

}  // namespace

void FrameReader::feed(std::string_view chunk, const Sink& sink) {
    buffer_.append(chunk);
    std::size_t start = 0;
    while (true) {
        // Skips bytes searched in earlier calls, so a long line arriving in small chunks is not
        // rescanned each time.
        const std::size_t newline = buffer_.find('\n', std::max(start, scanned_));
        if (newline == std::string::npos) break;
        const std::size_t length = newline - start;
        frame_size_ += length + 1;
        if (frame_size_ > kMaxFrameBytes) throw EventStreamError(std::string(kFrameBudget));
        line(std::string_view(buffer_).substr(start, length), sink);
        start = newline + 1;
    }
    // After "data: 1\n\nda", start is 9 and "da" remains, with scanned_ at 2.
    buffer_.erase(0, start);
    scanned_ = buffer_.size();
    // Counts the unfinished line too, or one without a line feed could grow the buffer without
    // limit.
    if (buffer_.size() + frame_size_ > kMaxFrameBytes) throw EventStreamError(std::string(kFrameBudget));
}

void FrameReader::finish() {
    buffer_.clear();
    scanned_ = 0;
    reset();
}

void FrameReader::reset() {
    frame_size_ = 0;
    id_.reset();
    event_ = "message";
    data_.clear();
}

void FrameReader::line(std::string_view raw, const Sink& sink) {
    if (!text::isValidUTF8(raw)) throw EventStreamError("Invalid UTF-8 in event stream");
    while (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (raw.empty()) {
        if (!data_.empty()) {
            std::string joined;
            for (std::size_t i = 0; i < data_.size(); ++i) {
                if (i > 0) joined.push_back('\n');
                joined += data_[i];
            }
            auto data = tryParseJson(joined);
            if (!data) throw EventStreamError("Event data is not JSON");
            Frame frame{std::move(id_), std::move(event_), std::move(*data)};
            // Restores the moved-from fields to their defaults before the sink runs.
            reset();
            sink(std::move(frame));
        } else {
            // Without data no frame is made, and a pending id or event name is dropped.
            reset();
        }
        return;
    }
    if (raw.front() == ':') return;
    std::string_view field = raw;
    std::string_view value;
    if (const auto colon = raw.find(':'); colon != std::string_view::npos) {
        field = raw.substr(0, colon);
        value = raw.substr(colon + 1);
        // Removes one space only: "data:  x" keeps the second.
        if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    }
    if (field == "id") {
        if (!valid_event_id(value)) throw EventStreamError("Invalid event ID");
        id_ = std::string(value);
    } else if (field == "event") {
        event_ = std::string(value);
    } else if (field == "data") {
        data_.emplace_back(value);
    }
}

std::vector<Frame> frames(std::string_view body) {
    std::vector<Frame> out;
    FrameReader reader;
    reader.feed(body, [&](Frame f) { out.push_back(std::move(f)); });
    reader.finish();
    return out;
}

}  // namespace orvan::worker
