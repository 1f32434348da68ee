#pragma once

#include "app/identity/OlderCopiesPanel.h"

namespace orvan {

// The older copies panel's work on this system.
namespace older_copies {

// Sends SIGTERM (an ordinary request to quit) to every process of this user whose program lies in one of the
// copies (the file itself, or inside the folder). Returns how many were asked.
std::size_t askProgramsRunningFrom(const std::vector<std::filesystem::path>& copies);

// Moves the copies to the desktop's Trash (the XDG trash), off the main thread.
Task<OlderCopiesPanel::TrashResult> moveToTrash(std::vector<std::filesystem::path> copies);

}  // namespace older_copies
}  // namespace orvan
