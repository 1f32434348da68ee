#include "base/async/SerialQueue.h"

#include "base/async/WorkerThreads.h"

namespace orvan {

SerialQueue::SerialQueue() { startThreads({.minThreads = 1, .maxThreads = 1}); }

SerialQueue::~SerialQueue() { stopThreads(); }

}  // namespace orvan
