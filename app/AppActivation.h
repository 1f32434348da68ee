#pragma once

#include <functional>

class QObject;

namespace orvan {

// Whether one of the app's windows is active (the person is using the app).
bool appIsActive();

// Calls `activated` each time the app becomes active again (the person comes back from another program or the
// desktop's settings), for as long as `context` lives.
void onAppActivated(QObject* context, std::function<void()> activated);

}  // namespace orvan
