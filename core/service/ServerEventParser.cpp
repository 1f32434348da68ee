#include "core/service/ServerEventParser.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/Text.h"

namespace orvan {

std::optional<std::int64_t> parseEventID(std::string_view text) noexcept {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) return std::nullopt;
    // Accumulate as a negative number so that the smallest value fits.
    constexpr std::int64_t minimum = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (!text::isASCIIDigit(c)) return std::nullopt;
        const int digit = c - '0';
        if (value < (minimum + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative) return value;
    if (value == minimum) return std::nullopt;
    return -value;
}

ServerEventParser::ServerEventParser(const ServerEventParser& other)
    : id_(other.id_), kind_(other.kind_), hasKind_(other.hasKind_), hasData_(other.hasData_) {
    appendData(std::string_view(other.data_.get(), other.dataSize_));
}

ServerEventParser& ServerEventParser::operator=(const ServerEventParser& other) {
    if (this != &other) *this = ServerEventParser(other);
    return *this;
}

void ServerEventParser::growData(std::size_t more) {
    const std::size_t capacity = std::max(dataSize_ + more, std::max<std::size_t>(2 * dataCapacity_, 256));
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    if (dataSize_ != 0) std::memcpy(grown.get(), data_.get(), dataSize_);
    data_ = std::move(grown);
    dataCapacity_ = capacity;
}

std::optional<ServerEvent> ServerEventParser::append(std::string_view line) {
    if (auto completed = take(line)) return completed->event();
    return std::nullopt;
}

void ServerEventParser::append(std::string_view line, std::vector<ServerEvent>& events) {
    if (auto completed = take(line)) events.push_back(completed->event());
}

bool ServerEventParser::operator==(const ServerEventParser& other) const noexcept {
    const auto data = [](const ServerEventParser& p) { return std::string_view(p.data_.get(), p.dataSize_); };
    return id_ == other.id_ && hasKind_ == other.hasKind_ && (!hasKind_ || kind_ == other.kind_) &&
           hasData_ == other.hasData_ && (!hasData_ || data(*this) == data(other));
}

}  // namespace orvan
