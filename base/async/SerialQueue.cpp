#include "base/async/SerialQueue.h"

namespace orvan {

void SerialQueue::post(std::function<void()> fn) { worker_.post(std::move(fn)); }

bool SerialQueue::isCurrent() const { return worker_.isCurrent(); }

}  // namespace orvan
