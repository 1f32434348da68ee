/*
 * Defines the non-template task helper, a coroutine whose body does nothing but return.
 */
#include "app/launch/LaunchServices.h"

namespace orvan {

Task<void> finishedTask() { co_return; }

}  // namespace orvan
