#pragma once

// The async runtime in one include. See each header for its part:
//   Executor.h      Executor, ExecutorRef (shared handle), the thread's current executor, reportFault()
//   Clock.h         Clock, SystemClock, ManualClock, Duration, seconds()
//   RunLoop.h       RunLoop (post, postAfter, runUntilIdle, run, advance), RunLoop::main()
//   ThreadPool.h    ThreadPool, threadPool() (compute and Strands; never block there)
//   BlockingExecutor.h  BlockingExecutor, blockingExecutor() (blocking work, through offload())
//   Strand.h        Strand (actor-style serial executor, co_await strand.enter())
//   SerialQueue.h   SerialQueue (own thread, post / blocking sync)
//   Task.h          Task<T>, yieldNow(), currentExecutor()
//   Cancellation.h  checkCancelled(), isCancelled(), currentTaskIsCancelled(), onCancel()
//   Spawn.h         spawn(), TaskHandle<T>, blockOn()
//   TaskScope.h     TaskScope (an owner's tasks, cancelled and waited for when it goes)
//   Sleep.h         sleepFor(), sleepUntil()
//   RepeatingTimer.h
//   AsyncStream.h   AsyncStream<T>, BufferPolicy
//   SharedTask.h    SharedTask<T>
//   Continuation.h  withContinuation<T>(), Continuation<T>
//   WhenAll.h       whenAll(), whenAny(), withDeadline()
//   Offload.h       offload()

#include "base/async/AsyncStream.h"
#include "base/async/BlockingExecutor.h"
#include "base/async/Cancellation.h"
#include "base/async/CancellationState.h"
#include "base/async/Clock.h"
#include "base/async/Continuation.h"
#include "base/async/Executor.h"
#include "base/async/Offload.h"
#include "base/async/RepeatingTimer.h"
#include "base/async/RunLoop.h"
#include "base/async/SerialQueue.h"
#include "base/async/SharedTask.h"
#include "base/async/Sleep.h"
#include "base/async/Spawn.h"
#include "base/async/Strand.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "base/async/ThreadPool.h"
#include "base/async/WhenAll.h"
