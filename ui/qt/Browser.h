#pragma once

#include <string>

namespace orvan {
class URL;
}

namespace orvan::ui {

// Opens a web page (http or https only) in the person's default browser; false when it could not be
// handed to one. The opener SystemBrowserWebAuthProvider takes.
bool openInBrowser(const URL& page);

// Opens a new mail in the person's mail program from a "mailto:" address (no other scheme); false when it could
// not be handed to one.
bool openMailDraft(const std::string& address);

}  // namespace orvan::ui
