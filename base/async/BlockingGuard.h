#pragma once

// The blocking guard: a loop's thread never blocks. Calls that wait on the outside world (files, processes,
// the keychain, D-Bus round trips, display connections) start with assertBlockingAllowed("what"); on a
// thread that drives a RunLoop (the main thread in the app, a test's loop thread in tests) that is a fault:
// the work belongs in `co_await offload(...)`.
//
//   std::optional<std::string> commandOutput(const std::vector<std::string>& arguments) {
//       assertBlockingAllowed("commandOutput");   // fails loudly on the main loop's thread
//       ...
//   }
//
// A RunLoop guards the thread that drives it from the first time it runs work until it is destroyed: code
// that runs before the loop first runs (start-up) is not checked, and at shutdown, once the outside event
// loop that drove the main loop has ended, endBlockingGuardOnThisThread() lets the thread block again. A
// thread that must block while it drives a loop holds an AllowBlocking for that stretch.
//
// The check is compiled into debug builds (NDEBUG unset, as the sanitizer builds the tests run in); in
// release builds assertBlockingAllowed does nothing.

#include <functional>
#include <memory>

namespace orvan {

// Whether the guard is compiled into this build.
constexpr bool kBlockingGuardEnabled =
#ifdef NDEBUG
    false;
#else
    true;
#endif

// Reports `what` (the blocking call's name) when the calling thread may not block now; returns normally
// otherwise. The default report writes the call's name and a stack trace to standard error and aborts;
// with ORVAN_BLOCKING_GUARD=report in the environment it writes the same and goes on (to list every
// offending call of a run at once).
void assertBlockingAllowed(const char* what);

// False on a guarded loop thread that holds no AllowBlocking (always true when the guard is compiled out).
bool blockingAllowed() noexcept;

// Shutdown: the calling thread may block from now on, whatever loops it drives (saving at quit).
void endBlockingGuardOnThisThread() noexcept;

// Allows blocking calls on this thread while it lives: start-up and shutdown work on the main thread, and
// tests that prepare files while their loop runs. Nests.
class AllowBlocking {
public:
    AllowBlocking() noexcept;
    ~AllowBlocking();
    AllowBlocking(const AllowBlocking&) = delete;
    AllowBlocking& operator=(const AllowBlocking&) = delete;
};

// Replaces what a refused call does (tests of the guard record the call instead); an empty function puts
// the default back. Returns the handler it replaced. Thread-safe.
using BlockingFaultHandler = std::function<void(const char* what)>;
BlockingFaultHandler setBlockingFaultHandler(BlockingFaultHandler handler);

namespace detail {

// A loop's claim on the thread that drives it: while one lives, that thread is guarded. Released from any
// thread (a loop may be destroyed elsewhere).
class LoopThreadMark {
public:
    virtual ~LoopThreadMark() = default;
};

// Marks the calling thread as a loop's thread until the mark is destroyed.
std::unique_ptr<LoopThreadMark> markLoopThread();

}  // namespace detail

}  // namespace orvan
