#include "launcher/foundation/LauncherCode.h"

#include "base/Text.h"

namespace orvan::LauncherCode {

bool Typing::changed(std::string_view query) {
    if (query.empty()) {
        typed = 0;
        last.clear();
        return false;
    }
    if (typed && query.size() > last.size() && query.substr(0, last.size()) == last &&
        text::graphemeCount(query) == text::graphemeCount(last) + 1 &&
        text::graphemePrefix(query, text::graphemeCount(last)) == last) {
        const int count = *typed + 1;
        typed = count;
        last = std::string(query);
        return count == 2;
    }
    typed.reset();
    last = std::string(query);
    return false;
}

std::optional<std::string> match(std::string_view query, const std::vector<std::optional<std::string>>& codes) {
    const std::string wanted = text::lowercased(text::trimWhitespace(query), "");
    if (text::graphemeCount(wanted) != 2) return std::nullopt;
    for (const auto& code : codes) {
        if (code && text::lowercased(*code, "") == wanted) return *code;
    }
    return std::nullopt;
}

}  // namespace orvan::LauncherCode
