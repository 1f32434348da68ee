#include "markdown/model/OpenableLink.h"

#include <string>

#include "base/Text.h"

namespace orvan {

namespace {

// Characters that cannot stand unescaped in a URL: such text does not form one.
bool formsURL(std::string_view url) {
    for (unsigned char c : url) {
        if (c <= 0x20 || c >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
            c == '{' || c == '|' || c == '}') {
            return false;
        }
    }
    return true;
}

}  // namespace

bool isOpenableLink(std::string_view url) {
    if (!formsURL(url)) return false;
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !text::isASCIIAlpha(url[0])) return false;
    for (char c : url.substr(0, colon)) {
        if (!text::isASCIIAlpha(c) && !text::isASCIIDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    const std::string scheme = text::asciiLowercased(url.substr(0, colon));
    std::string_view rest = url.substr(colon + 1);
    if (scheme == "http" || scheme == "https") {
        if (rest.substr(0, 2) != "//") return false;
        std::string_view authority = rest.substr(2);
        authority = authority.substr(0, authority.find_first_of("/?#"));
        if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
            authority = authority.substr(at + 1);
        }
        std::string_view host;
        if (!authority.empty() && authority.front() == '[') {
            const std::size_t close = authority.find(']');
            if (close == std::string_view::npos) return false;
            host = authority.substr(1, close - 1);
        } else {
            host = authority.substr(0, authority.find(':'));
        }
        return !host.empty();
    }
    if (scheme == "mailto") {
        const std::string_view address = rest.substr(0, rest.find_first_of("?#"));
        return !address.empty();
    }
    return false;
}

}  // namespace orvan
