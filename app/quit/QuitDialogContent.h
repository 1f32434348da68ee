#pragma once

// What the quit dialog says for the work that runs: plain values, tested without Qt.

#include <string>
#include <vector>

#include "app/quit/QuitDecision.h"
#include "ui/design/OrvanPalette.h"
#include "ui/design/WorkLine.h"

namespace orvan {

// What the quit dialog shows for a piece of work: header, lines and buttons. Plain values.
struct QuitDialogContent {
    using Line = ui::WorkLine;
    std::string icon;
    OrvanColor tile;
    OrvanColor iconColor;
    std::string title;
    std::vector<Line> lines;
    std::string stayButton;
    std::string quitButton;
    bool quitIsDanger = false;  // "Finish and quit": no Return shortcut

    static QuitDialogContent of(const QuitWork& work);
};

}  // namespace orvan
