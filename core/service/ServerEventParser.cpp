/*
 * Carries the event-stream parser's copying, buffer growth and comparison. Both append forms hand
 * the line to take and copy the returned view into an owned event at once, before another line can
 * overwrite the buffers.
 */
#include "core/service/ServerEventParser.h"

#include <algorithm>
#include <utility>

namespace orvan {

ServerEventParser::ServerEventParser(const ServerEventParser& other)
    : id_(other.id_), kind_(other.kind_), hasKind_(other.hasKind_), hasData_(other.hasData_) {
    appendData(std::string_view(other.data_.get(), other.dataSize_));
}

ServerEventParser& ServerEventParser::operator=(const ServerEventParser& other) {
    // The copy is built in full before it is moved in, so a failed allocation leaves this parser
    // as it was.
    if (this != &other) *this = ServerEventParser(other);
    return *this;
}

void ServerEventParser::growData(std::size_t more) {
    if (more > dataLimit - dataSize_) throw EventTooLarge();
    // Doubles from a floor of 256 and stops at dataLimit: a full buffer of 256 bytes that needs
    // one more becomes 512. The check above ensures that even the capped size has room for `more`.
    const std::size_t capacity =
        std::min(std::max(dataSize_ + more, std::max<std::size_t>(2 * dataCapacity_, 256)), dataLimit);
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
