#pragma once

#include <string_view>

namespace orvan {

// The one test of which links in an answer may be opened: "http" and "https" (any case) with a non-empty
// host, and "mailto" with an address. Everything else (files, scripts, the app's own links, relative links,
// text that does not form a URL) is refused.
bool isOpenableLink(std::string_view url);

}  // namespace orvan
