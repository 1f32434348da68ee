#pragma once

// The plain text of a Markdown answer, as a reader sees it: code-fence lines and heading marks go, inline
// emphasis, code spans and links keep only their text, and everything else (list bullets, quote marks, table
// bars, blank lines, spacing) stays as written. Pure; safe on any thread.

#include <string>
#include <string_view>

namespace orvan {

std::string markdownPlainText(std::string_view markdown);

}  // namespace orvan
