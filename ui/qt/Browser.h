#pragma once

namespace orvan {
class URL;
}

namespace orvan::ui {

// Opens a web page (http or https only) in the person's default browser; false when it could not be
// handed to one. The opener SystemBrowserWebAuthProvider takes.
bool openInBrowser(const URL& page);

}  // namespace orvan::ui
