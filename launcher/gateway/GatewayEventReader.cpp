#include "launcher/gateway/GatewayEventReader.h"

#include <cstring>
#include <limits>

#include "base/Text.h"
#include "launcher/gateway/PlatformError.h"

namespace orvan {

namespace {

// An optional "+" or "-", then decimal digits only, within 64 bits.
std::optional<std::int64_t> parseEventID(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t magnitude = 0;
    const std::uint64_t limit =
        negative ? std::uint64_t{1} << 63 : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    for (const char c : text) {
        if (!text::isASCIIDigit(c)) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (negative) {
        return magnitude == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                                     : -static_cast<std::int64_t>(magnitude);
    }
    return static_cast<std::int64_t>(magnitude);
}

}  // namespace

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
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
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
        id_ = value.empty() ? std::nullopt : parseEventID(value);
    } else if (field == "event") {
        event_ = std::string(value);
    } else if (field == "data") {
        if (hasData_) data_.push_back('\n');
        data_.append(value);
        hasData_ = true;
    }
    return std::nullopt;
}

}  // namespace orvan
