/*
 * Splits absolute URLs into checked parts, edits copies of them and joins them into text again.
 * URL::parse checks characters and escapes up front and stores the parts still percent-encoded;
 * decoding waits for queryItems, so an encoded "&" or "=" is not taken for a separator.
 * appendingPath and withQueryItems encode what they add, which lets str simply join the stored
 * parts. parseAppLink runs URL::parse and then narrows what it accepts, whereas rawSchemeAndHost
 * cuts the text by itself and checks no characters.
 */
#include "base/URL.h"

#include <arpa/inet.h>

#include <cstring>

#include "base/Encoding.h"
#include "base/Text.h"

namespace orvan {

namespace {

bool isUnreserved(char c) { return text::isASCIIAlphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
// strchr also finds the terminating NUL, so without the first test a zero byte would count as
// allowed.
bool isSubDelim(char c) { return c != '\0' && std::strchr("!$&'()*+,;=", c) != nullptr; }

// A fragment is checked as Part::query, since both allow the same characters.
enum class Part { userInfo, host, path, query };

bool allowedIn(Part part, char c) {
    if (isUnreserved(c) || isSubDelim(c)) return true;
    switch (part) {
        case Part::userInfo: return c == ':';
        case Part::host: return false;
        case Part::path: return c == ':' || c == '@' || c == '/';
        case Part::query: return c == ':' || c == '@' || c == '/' || c == '?';
    }
    return false;
}

// Every byte allowed in the part, and every "%" starts a two-digit escape.
bool valid(std::string_view text, Part part) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Two more bytes must follow the "%". In "%4" i is 0 and the size 2, so 0 + 2 >= 2
            // refuses it before text[i + 2] is read.
            if (i + 2 >= text.size() || !text::isASCIIHexDigit(text[i + 1]) || !text::isASCIIHexDigit(text[i + 2]))
                return false;
            i += 2;
            continue;
        }
        if (!allowedIn(part, c)) return false;
    }
    return true;
}

// Works byte by byte, so a two-byte UTF-8 character becomes two escapes: "é" gives "%C3%A9". keep
// must refuse "%", or the result could not be decoded back.
std::string percentEncode(std::string_view text, bool (*keep)(char)) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (keep(c)) {
            out += c;
        } else {
            out += '%';
            appendHexByte(out, static_cast<std::uint8_t>(c), true);
        }
    }
    return out;
}

// Leaves out "&" and "=", which splitQuery cuts at, and "+", which form decoders read as a space.
bool keepInQueryComponent(char c) {
    return isUnreserved(c) || (c != '\0' && std::strchr("!$'()*,;:@/?", c) != nullptr);
}

// Path text for appendingPath: allowed characters and valid escapes stay, everything else is encoded.
std::string encodeForPath(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Only the "%" is judged here; its two digits pass as ordinary letters and digits on the
        // next rounds. "%41" therefore stays, while "%zz" becomes "%25zz".
        const bool escape =
            c == '%' && i + 2 < text.size() && text::isASCIIHexDigit(text[i + 1]) && text::isASCIIHexDigit(text[i + 2]);
        if (escape || (c != '%' && allowedIn(Part::path, c))) {
            out += c;
        } else {
            out += '%';
            appendHexByte(out, static_cast<std::uint8_t>(c), true);
        }
    }
    return out;
}

std::vector<QueryItem> splitQuery(std::string_view query) {
    std::vector<QueryItem> items;
    std::size_t start = 0;
    // For the last piece end is query.size() and start moves one past it, which ends the loop. An
    // empty query runs once and yields no item.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view piece = query.substr(start, end - start);
        if (!piece.empty()) {
            QueryItem item;
            const std::size_t equals = piece.find('=');
            if (equals == std::string_view::npos) {
                // Falls back to the raw text if decoding fails. A query stored in a URL had its
                // escapes checked by parse or was encoded by withQueryItems, so it does not need
                // the fallback.
                item.name = percentDecode(piece).value_or(std::string(piece));
            } else {
                item.name = percentDecode(piece.substr(0, equals)).value_or(std::string(piece.substr(0, equals)));
                const std::string_view value = piece.substr(equals + 1);
                item.value = percentDecode(value).value_or(std::string(value));
            }
            items.push_back(std::move(item));
        }
        start = end + 1;
    }
    return items;
}

}  // namespace

std::optional<URL> URL::parse(std::string_view text) {
    // scheme
    const std::size_t colon = text.find("://");
    // A colon index above 0 proves that the text is not empty, so text[0] can be read.
    if (colon == std::string_view::npos || colon == 0 || !text::isASCIIAlpha(text[0])) return std::nullopt;
    URL url;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        if (!text::isASCIIAlphanumeric(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
        url.scheme_ += text::asciiLowercase(c);
    }
    std::string_view rest = text.substr(colon + 3);

    // fragment, query, path, authority
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        const std::string_view fragment = rest.substr(hash + 1);
        if (!valid(fragment, Part::query)) return std::nullopt;
        url.fragment_ = std::string(fragment);
        rest = rest.substr(0, hash);
    }
    if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
        const std::string_view query = rest.substr(question + 1);
        if (!valid(query, Part::query)) return std::nullopt;
        // An empty query is stored as "", not nullopt, so str writes the bare "?" again.
        url.query_ = std::string(query);
        rest = rest.substr(0, question);
    }
    std::string_view authority = rest;
    if (const std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
        const std::string_view path = rest.substr(slash);
        if (!valid(path, Part::path)) return std::nullopt;
        url.path_ = std::string(path);
        authority = rest.substr(0, slash);
    }

    // The last "@" ends the user info. An earlier one then falls inside it, where it is not
    // allowed, so "a@b@h" is refused.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        if (!valid(userInfo, Part::userInfo)) return std::nullopt;
        url.userInfo_ = std::string(userInfo);
        authority = authority.substr(at + 1);
    }

    std::string_view host = authority;
    std::optional<std::string_view> port;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        const std::string literal(authority.substr(1, close - 1));
        unsigned char address[16];
        if (literal.empty() || ::inet_pton(AF_INET6, literal.c_str(), address) != 1) return std::nullopt;
        host = authority.substr(1, close - 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
        }
    } else {
        // Cut at the first ":", so "h:80:90" gives the port text "80:90", which fails the digit
        // check below.
        if (const std::size_t portColon = authority.find(':'); portColon != std::string_view::npos) {
            host = authority.substr(0, portColon);
            port = authority.substr(portColon + 1);
        }
        if (!valid(host, Part::host)) return std::nullopt;
    }
    if (host.empty() && url.scheme_ != "file") return std::nullopt;
    url.host_ = text::asciiLowercased(host);

    if (port) {
        // At most five digits keep value at 99999 or less, so the sum cannot overflow. Leading
        // zeros pass: "00080" is stored as 80 and written back as "80".
        if (port->empty() || port->size() > 5) return std::nullopt;
        int value = 0;
        for (char c : *port) {
            if (!text::isASCIIDigit(c)) return std::nullopt;
            value = value * 10 + (c - '0');
        }
        if (value < 1 || value > 65535) return std::nullopt;
        url.port_ = value;
    }
    return url;
}

std::vector<QueryItem> URL::queryItems() const {
    if (!query_) return {};
    return splitQuery(*query_);
}

std::string URL::str() const {
    std::string out = scheme_ + "://";
    if (userInfo_) out += *userInfo_ + "@";
    // A ":" in host_ marks an IPv6 literal, because parse refuses it in other hosts; the brackets
    // dropped there come back here.
    if (host_.find(':') != std::string::npos) out += "[" + host_ + "]";
    else out += host_;
    if (port_) out += ":" + std::to_string(*port_);
    out += path_;
    if (query_) out += "?" + *query_;
    if (fragment_) out += "#" + *fragment_;
    return out;
}

// "?" and "#" in relativePath are encoded and cannot start a query or fragment; "." and ".." are
// kept, not resolved. An empty relativePath still adds the "/".
URL URL::appendingPath(std::string_view relativePath) const {
    URL url = *this;
    url.query_.reset();
    url.fragment_.reset();
    std::string base = path_;
    while (!base.empty() && base.back() == '/') base.pop_back();
    while (!relativePath.empty() && relativePath.front() == '/') relativePath.remove_prefix(1);
    url.path_ = base + "/" + encodeForPath(relativePath);
    return url;
}

URL URL::withQueryItems(const std::vector<QueryItem>& items) const {
    URL url = *this;
    if (items.empty()) {
        url.query_.reset();
        return url;
    }
    std::string query;
    for (const auto& item : items) {
        if (!query.empty()) query += '&';
        query += percentEncodeQueryComponent(item.name);
        if (item.value) {
            query += '=';
            query += percentEncodeQueryComponent(*item.value);
        }
    }
    url.query_ = std::move(query);
    return url;
}

std::string percentEncodePathSegment(std::string_view text) { return percentEncode(text, isUnreserved); }

std::string percentEncodeQueryComponent(std::string_view text) { return percentEncode(text, keepInQueryComponent); }

// One pass only: "%2541" gives "%41", not "A". The result may hold zero bytes.
std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !text::isASCIIHexDigit(text[i + 1]) || !text::isASCIIHexDigit(text[i + 2]))
            return std::nullopt;
        out += static_cast<char>(text::hexDigitValue(text[i + 1]) << 4 | text::hexDigitValue(text[i + 2]));
        i += 2;
    }
    return out;
}

std::optional<AppLink> parseAppLink(std::string_view text, std::string_view scheme, bool allowFragment) {
    // The length test comes first because substr throws when it starts past the end of the text.
    if (scheme.empty() || text.size() < scheme.size() + 3) return std::nullopt;
    if (!text::equalsIgnoringASCIICase(text.substr(0, scheme.size()), scheme)) return std::nullopt;
    if (text.substr(scheme.size(), 3) != "://") return std::nullopt;

    const auto url = URL::parse(text);
    if (!url || url->userInfo() || url->port()) return std::nullopt;
    if (url->fragment() && !allowFragment) return std::nullopt;

    // Host: dot-separated, non-empty labels of letters, digits and "-".
    const std::string& host = url->host();
    // A leading dot is refused here, so i is at least 1 when the loop reads host[i - 1]. host can
    // be empty when the scheme is "file".
    if (host.empty() || host.front() == '.' || host.back() == '.') return std::nullopt;
    for (std::size_t i = 0; i < host.size(); ++i) {
        const char c = host[i];
        if (c == '.') {
            if (host[i - 1] == '.') return std::nullopt;
            continue;
        }
        if (!text::isASCIIAlphanumeric(c) && c != '-') return std::nullopt;
    }

    AppLink link;
    link.host = host;
    link.path = url->path();
    link.queryItems = url->queryItems();
    link.fragment = url->fragment();
    return link;
}

// Both views point into text, so its storage must outlive them.
std::pair<std::string_view, std::string_view> rawSchemeAndHost(std::string_view text) {
    const auto schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos) return {};
    std::string_view scheme = text.substr(0, schemeEnd);
    std::string_view authority = text.substr(schemeEnd + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return {scheme, authority};
        return {scheme, authority.substr(1, close - 1)};
    }
    return {scheme, authority.substr(0, authority.find(':'))};
}

}  // namespace orvan
