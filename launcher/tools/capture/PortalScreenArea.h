#pragma once

// The desktop portal (org.freedesktop.portal.Screenshot, interactive) as the screen-area capture's picker.

#include <filesystem>

#include "launcher/tools/capture/ScreenArea.h"

namespace orvan {

// The picker on the session bus; the capture's folder goes in `runtimeFolder`. Main thread (Qt's) only.
ScreenAreaSystem portalScreenAreaSystem(std::filesystem::path runtimeFolder);

// $XDG_RUNTIME_DIR when set and absolute, else the temporary folder.
std::filesystem::path runtimeFolder();

}  // namespace orvan
