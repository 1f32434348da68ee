/*
 * Turns the bytes of an event stream into events. Both feed() forms collect a line in line_ until
 * a line feed, endLine() trims and checks it, and read() interprets it. The id, name and data
 * gathered by read() wait in the members until an empty line hands them over and resets them.
 */
#include "launcher/gateway/GatewayEventReader.h"

#include <cstring>

#include "base/Encoding.h"
#include "base/Text.h"
#include "launcher/gateway/PlatformError.h"

namespace orvan {

std::optional<GatewayEvent> GatewayEventReader::feed(std::uint8_t byte) {
    if (byte != '\n') {
        if (line_.size() >= maxLineBytes) throw PlatformError("invalid_response");
        line_.push_back(static_cast<char>(byte));
        return std::nullopt;
    }
    return endLine();
}

void GatewayEventReader::feed(std::span<const std::uint8_t> bytes, std::vector<GatewayEvent>& events) {
    const auto* data = bytes.data();
    std::size_t remaining = bytes.size();
    while (remaining > 0) {
        const auto* newline = static_cast<const std::uint8_t*>(std::memchr(data, '\n', remaining));
        const std::size_t run = newline != nullptr ? static_cast<std::size_t>(newline - data) : remaining;
        // line_ does not grow past maxLineBytes, so this subtraction cannot wrap below zero.
        if (run > maxLineBytes - line_.size()) {
            // The same point of failure as byte by byte: the line is full, one more byte arrives.
            line_.append(reinterpret_cast<const char*>(data), maxLineBytes - line_.size());
            throw PlatformError("invalid_response");
        }
        line_.append(reinterpret_cast<const char*>(data), run);
        if (newline == nullptr) return;
        if (auto event = endLine()) events.push_back(std::move(*event));
        data += run + 1;
        remaining -= run + 1;
    }
}

std::optional<GatewayEvent> GatewayEventReader::endLine() {
    // The carriage return was counted as part of the line, so a line of exactly maxLineBytes fails
    // if one follows it.
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    // Checked on the whole line, so a character split between two chunks is accepted.
    if (!text::isValidUTF8(line_)) throw PlatformError("invalid_response");
    auto event = read(line_);
    line_.clear();
    return event;
}

std::optional<GatewayEvent> GatewayEventReader::read(std::string_view line) {
    if (line.empty()) {
        std::optional<GatewayEvent> result;
        if (hasData_) result = GatewayEvent{id_, std::move(event_), std::move(data_)};
        id_.reset();
        event_ = "message";
        data_.clear();
        hasData_ = false;
        return result;
    }
    if (line.front() == ':') return std::nullopt;

    std::string_view field = line;
    std::string_view value;
    if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        field = line.substr(0, colon);
        value = line.substr(colon + 1);
        if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    }
    if (field == "id") {
        // An id that does not parse clears one set earlier in the same event.
        id_ = value.empty() ? std::nullopt : parseDecimalInteger(value);
    } else if (field == "event") {
        event_ = std::string(value);
    } else if (field == "data") {
        // Comparing with the room left avoids an overflowing sum; the joining line feed needs a
        // byte too.
        if (value.size() + (hasData_ ? 1 : 0) > maxEventDataBytes - data_.size())
            throw PlatformError("invalid_response");
        if (hasData_) data_.push_back('\n');
        data_.append(value);
        hasData_ = true;
    }
    return std::nullopt;
}

}  // namespace orvan
