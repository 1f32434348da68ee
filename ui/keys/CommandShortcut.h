#pragma once

#include "ui/keys/OrvanKeyMap.h"

class QAction;

namespace orvan {

// Gives the action the command's current keys and keeps them current: whenever the key map's overrides
// change, the action's shortcut follows (none when the keys do not parse). The binding lives as long as the
// action.
void bindCommandShortcut(QAction& action, OrvanKeyMap& map, OrvanKeyMap::Command command);

}  // namespace orvan
