#pragma once

// Absolute URLs (scheme://authority/path?query#fragment), percent-encoding, and the app's own links.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvan {

struct QueryItem {
    std::string name;
    std::optional<std::string> value;  // nullopt for "name" without "="

    bool operator==(const QueryItem&) const = default;
};

class URL {
public:
    // Absolute URLs only. The scheme and host are lower-cased; everything else is kept as given. Refused:
    // no "://", an empty host (except for "file"), a port outside 1..65535 or an empty one, spaces, control
    // and non-ASCII bytes, characters RFC 3986 does not allow in their part, bad "%" escapes, an unclosed
    // or malformed IPv6 literal.
    static std::optional<URL> parse(std::string_view text);

    const std::string& scheme() const noexcept { return scheme_; }
    const std::optional<std::string>& userInfo() const noexcept { return userInfo_; }
    // The host without brackets for IPv6 literals ("::1").
    const std::string& host() const noexcept { return host_; }
    std::optional<int> port() const noexcept { return port_; }
    // Percent-encoded, as given ("" when the URL has no path).
    const std::string& path() const noexcept { return path_; }
    // The raw query after "?" (nullopt when there is no "?").
    const std::optional<std::string>& query() const noexcept { return query_; }
    const std::optional<std::string>& fragment() const noexcept { return fragment_; }

    // The query split on "&" (empty pieces skipped) and at the first "=", percent-decoded; "+" stays "+".
    std::vector<QueryItem> queryItems() const;

    std::string str() const;

    // Joins a relative path onto this URL's path with exactly one "/" between them, so "api/v1/session"
    // against "https://h/base" and "https://h/base/" both give "https://h/base/api/v1/session". Characters
    // not allowed in a path are percent-encoded. The result has neither query nor fragment.
    URL appendingPath(std::string_view relativePath) const;

    // The same URL with its query replaced by the encoded items (none when the list is empty). Names and
    // values are percent-encoded for a query component, "&", "=", "+", "#" and space included.
    URL withQueryItems(const std::vector<QueryItem>& items) const;

    bool operator==(const URL&) const = default;

private:
    URL() = default;

    std::string scheme_;
    std::optional<std::string> userInfo_;
    std::string host_;
    std::optional<int> port_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

// The scheme and host of an absolute address exactly as written (URL::parse lower-cases both), for checks
// that must be case-sensitive. The host has no user info, port or IPv6 brackets. Both are empty when the
// text has no "://".
std::pair<std::string_view, std::string_view> rawSchemeAndHost(std::string_view text);

// Everything but A-Z a-z 0-9 "-" "." "_" "~" as %XX (upper-case hex), so "/" becomes "%2F".
std::string percentEncodePathSegment(std::string_view text);
// Encodes for a query name or value: like the above but also keeping "!$'()*,;:@/?" as they are.
std::string percentEncodeQueryComponent(std::string_view text);
// Decodes %XX escapes; a "%" not followed by two hex digits gives nullopt. The bytes are returned as they
// are (no UTF-8 check).
std::optional<std::string> percentDecode(std::string_view text);

// A link into the app such as "orvan://auth/callback?code=...&state=...".
struct AppLink {
    std::string host;                     // lower case, e.g. "auth"
    std::string path;                     // percent-encoded as given, "" or starting with "/"
    std::vector<QueryItem> queryItems;    // decoded
    std::optional<std::string> fragment;  // only when allowed

    bool operator==(const AppLink&) const = default;
};

// Strict: `scheme` must match (either case), "://" follows, no user info, no port, a host of dot-separated
// labels of letters, digits and "-" (lower-cased), then an optional path and query. A fragment is refused
// unless allowFragment.
std::optional<AppLink> parseAppLink(std::string_view text, std::string_view scheme, bool allowFragment = false);

}  // namespace orvan
