#pragma once

// How a dialog's model follows the controller's changes it shows: the hook calls `changed` at each one for as
// long as the model keeps the subscriptions it returned. A model made without one follows nothing.

#include <functional>
#include <vector>

#include "base/Observable.h"

namespace orvan {

using FollowChanges = std::function<std::vector<Observable::Subscription>(std::function<void()> changed)>;

}  // namespace orvan
