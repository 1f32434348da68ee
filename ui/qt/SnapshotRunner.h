#pragma once

// The main of a snapshot program: `<program> <folder> [name...]` renders each named view (all when none are
// named) in the dark and the light appearance into <folder>/<name>-<appearance>.png, for a person to look at.

#include <QImage>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

#include "ui/design/OrvanPalette.h"

namespace orvan::ui {

using SnapshotView = std::pair<QString, std::function<QImage(Appearance)>>;

// Makes the QApplication, installs the app's font and renders. `makeViews` runs once the application exists.
// Exit status: 0 when something was written or names were given (a program renders only the names it knows),
// 1 when a file cannot be written or there was nothing to render, 2 on a usage error.
int runSnapshots(int argc, char** argv, const char* program,
                 const std::function<std::vector<SnapshotView>()>& makeViews);

// The images side by side, top-aligned, 16 points apart and from the edges, on the window background of the
// appearance (at the first image's device pixel ratio).
QImage snapshotRow(const std::vector<QImage>& images, Appearance appearance);

}  // namespace orvan::ui
