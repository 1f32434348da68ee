#pragma once

#include <functional>

class QObject;

namespace orvan {

// Whether one of the app's windows is active (the person is using the app).
bool appIsActive();

// Calls `activated` each time the app becomes active again (the person comes back from another program or the
// desktop's settings), for as long as `context` lives.
void onAppActivated(QObject* context, std::function<void()> activated);

// Calls `quitting` when the app is asked to quit, before it closes its windows (a quit closes every window
// first), for as long as `context` lives.
void onAppQuitting(QObject* context, std::function<void()> quitting);

}  // namespace orvan
