#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvan {

// The longest "mailto" link that may be opened, in bytes as written: a mail program is handed it whole.
inline constexpr std::size_t kMailLinkLimit = 8192;

// The one test of which links in an answer may be opened: "http" and "https" (any case) with a non-empty
// host, and "mailto" with an address (one that holds no escaped "?", which a mail program may read as the start of a
// query) and no longer than kMailLinkLimit. Everything else (files, scripts, the app's own links, relative links,
// text that does not form a URL) is refused.
bool isOpenableLink(std::string_view url);

// The link as it is opened, nullopt when it may not be: a "mailto" link keeps its address and only its
// "subject" and "body" fields (any case, percent-encoded or not), so that an answer cannot add recipients
// ("cc", "bcc", "to", a second address) or files ("attach") to the mail a mail program starts; the address and each
// kept value are escaped again (everything but letters, digits and "-._~"), so that a "?", ";", "&" or "," in them
// starts no other field or recipient; its fragment goes too. One whose address or subject holds a line break once
// decoded may not be opened (a body may). Other links stay as they are.
std::optional<std::string> openableLink(std::string_view url);

}  // namespace orvan
