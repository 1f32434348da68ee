#pragma once

// One line of unfinished work as the dialogs before a decision list it (quitting, signing out). No Qt.

#include <string>

#include "ui/design/OrvanPalette.h"

namespace orvan::ui {

// A small symbol in its colour, then the text after an optional bold lead-in.
struct WorkLine {
    std::string symbol;
    OrvanColor color;
    std::string bold;  // the bold lead-in, may be empty
    std::string text;  // follows the lead-in
    bool operator==(const WorkLine&) const = default;
};

}  // namespace orvan::ui
