#include "core/service/ServerEventParser.h"

#include <limits>
#include <utility>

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
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        if (value < (minimum + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative) return value;
    if (value == minimum) return std::nullopt;
    return -value;
}

bool ServerEventParser::finish(ServerEvent& event) {
    const bool complete = hasData_;
    if (complete) {
        event.id = id_;
        if (hasKind_) event.kind = std::move(kind_);
        event.data = std::move(data_);
    }
    id_.reset();
    kind_.clear();
    hasKind_ = false;
    data_.clear();
    hasData_ = false;
    return complete;
}

std::optional<ServerEvent> ServerEventParser::append(std::string_view line) {
    if (line.empty()) {
        ServerEvent event;
        if (!finish(event)) return std::nullopt;
        return event;
    }
    field(line);
    return std::nullopt;
}

void ServerEventParser::append(std::string_view line, std::vector<ServerEvent>& events) {
    if (!line.empty()) {
        field(line);
    } else if (hasData_) {
        finish(events.emplace_back());
    } else {
        ServerEvent unused;
        finish(unused);
    }
}

void ServerEventParser::field(std::string_view line) {
    if (line.front() == ':') return;  // a comment

    // Field names are short: a plain loop finds the colon sooner than a library search.
    std::size_t colon = 0;
    while (colon < line.size() && line[colon] != ':') ++colon;
    const std::string_view name = line.substr(0, colon);
    std::string_view value;
    if (colon < line.size()) {
        value = line.substr(colon + 1);
        if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    }

    if (name == "data") {
        if (hasData_) data_.push_back('\n');
        data_.append(value);
        hasData_ = true;
    } else if (name == "event") {
        kind_.assign(value);
        hasKind_ = true;
    } else if (name == "id") {
        id_ = value.empty() ? std::nullopt : parseEventID(value);
    }
    // Any other name, "retry" included, is ignored.
}

}  // namespace orvan
