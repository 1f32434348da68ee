#include "base/async/SerialQueue.h"

#include "base/async/WorkerThreads.h"

namespace orvan {

// Its one thread starts with the first work and then stays, so that all the queue's work runs on one thread.
SerialQueue::SerialQueue() : SerialQueue("orvan-serial") {}

SerialQueue::SerialQueue(const char* name) { startThreads({.minThreads = 0, .maxThreads = 1, .name = name}); }

SerialQueue::SerialQueue(Duration keepAlive, Clock& clock) {
    startThreads({.minThreads = 0, .maxThreads = 1, .keepAlive = keepAlive, .clock = &clock, .name = "orvan-serial"});
}

SerialQueue::~SerialQueue() { stopThreads(); }

unsigned SerialQueue::threadCount() const { return threads_->threadCount(); }

}  // namespace orvan
