#include "markdown/model/OpenableLink.h"

#include <algorithm>
#include <string>

#include "base/Text.h"
#include "base/URL.h"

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

// A field name of a mailto query, percent-decoded and lowercased (as a mail program reads it).
std::string fieldName(std::string_view encoded) {
    return text::asciiLowercased(percentDecode(encoded).value_or(std::string(encoded)));
}

// A kept field's value as a mail program reads it, written again with everything but letters, digits and "-._~"
// escaped: a "?", ";" or "&" inside it (written out or escaped) cannot start another field or query there, in a
// program that splits the link before or after it decodes it. A value that does not decode is escaped as written.
std::string keptMailValue(std::string_view encoded) {
    return percentEncodePathSegment(percentDecode(encoded).value_or(std::string(encoded)));
}

// A mailto address holding an escaped "?": a program that decodes the address before it splits the link would
// read a query of the link's making there ("mailto:a@b%3Fattach=...").
bool hidesAQuery(std::string_view address) {
    for (std::size_t at = address.find('%'); at != std::string_view::npos; at = address.find('%', at + 1)) {
        if (text::asciiLowercased(address.substr(at, 3)) == "%3f") return true;
    }
    return false;
}

// Whether text holds a line break once decoded: in the address or the subject, a mail program that writes the
// fields into a message would start a header of the link's making there ("%0D%0ABcc:...").
bool breaksALine(std::string_view encoded) {
    const std::string decoded = percentDecode(encoded).value_or(std::string(encoded));
    return decoded.find_first_of("\r\n") != std::string::npos;
}

// "mailto:" and the address escaped as a kept value is (a "&", ";", "?" or "," in it starts no field or other
// recipient), then only the subject and body fields of the query, in their order, each value escaped so; nullopt
// when the address or the subject breaks a line. A body may hold line breaks: they are its text, never a header.
std::optional<std::string> keptMailFields(std::string_view url) {
    const std::size_t end = std::min(url.find('#'), url.size());
    const std::string_view link = url.substr(0, end);
    const std::size_t question = link.find('?');
    const std::size_t colon = link.find(':');
    const std::string_view address = link.substr(0, question).substr(colon + 1);
    if (breaksALine(address)) return std::nullopt;
    std::string kept(link.substr(0, colon + 1));
    kept += keptMailValue(address);
    if (question == std::string_view::npos) return kept;
    std::string_view query = link.substr(question + 1);
    char separator = '?';
    while (!query.empty()) {
        const std::size_t amp = std::min(query.find('&'), query.size());
        const std::string_view field = query.substr(0, amp);
        query.remove_prefix(std::min(amp + 1, query.size()));
        const std::string name = fieldName(field.substr(0, field.find('=')));
        if (name != "subject" && name != "body") continue;
        const std::size_t equals = field.find('=');
        if (name == "subject" && equals != std::string_view::npos && breaksALine(field.substr(equals + 1)))
            return std::nullopt;
        kept += separator;
        separator = '&';
        kept += field.substr(0, equals);
        if (equals == std::string_view::npos) continue;
        kept += '=';
        kept += keptMailValue(field.substr(equals + 1));
    }
    return kept;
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
        return url.size() <= kMailLinkLimit && !address.empty() && !hidesAQuery(address);
    }
    return false;
}

std::optional<std::string> openableLink(std::string_view url) {
    if (!isOpenableLink(url)) return std::nullopt;
    if (text::asciiLowercased(url.substr(0, 7)) == "mailto:") return keptMailFields(url);
    return std::string(url);
}

}  // namespace orvan
