#pragma once

#include <functional>
#include <string>

namespace orvan {
class URL;
}

namespace orvan::ui {

// Opens a web page (http or https only) in the person's default browser; false when it could not be
// handed to one.
bool openInBrowser(const URL& page);

// The same through the desktop's opener (xdg-open), watched until it ends: false when it could not be started;
// `notOpened` runs later, on the main thread, when the opener ends in failure (no browser is set up, say).
// A browser that keeps the opener waiting while it runs is simply left running. The opener
// SystemBrowserWebAuthProvider takes.
bool openInBrowser(const URL& page, std::function<void()> notOpened);

// Opens a new mail in the person's mail program from a "mailto:" address (no other scheme); false when it could
// not be handed to one.
bool openMailDraft(const std::string& address);

}  // namespace orvan::ui
