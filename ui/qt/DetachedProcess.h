#pragma once

#include <string>
#include <vector>

namespace orvan::ui {

// Starts a program (first argument, looked up on the PATH) detached from the app; false when it could not be
// started. The launcher SystemSettingsLinks takes.
bool startDetached(const std::vector<std::string>& arguments);

}  // namespace orvan::ui
