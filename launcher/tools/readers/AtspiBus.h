#pragma once

// The accessibility bus, one question at a time on a thread of its own. libatspi keeps caches and D-Bus
// connections that are not safe from two threads: every use of the accessibility module runs here, in order, and
// after each piece of work the thread runs what the bus's connections have pending (the module keeps them off the
// app's main loop). Callers on any other thread wait for their turn; on the bus's own thread they run at once.

#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

#include "base/async/SerialQueue.h"
#include "launcher/tools/readers/accessibility/AccessibilityModule.h"

namespace orvan {

class AtspiBus {
public:
    // The module, connected to the bus; null when it cannot be loaded or the bus cannot be reached. Called once, on
    // the bus's thread.
    using Connect = std::function<const OrvanAccessibilityFunctions*()>;

    // The process's bus over the app's own accessibility module.
    static AtspiBus& shared();

    explicit AtspiBus(Connect connect);
    ~AtspiBus();
    AtspiBus(const AtspiBus&) = delete;
    AtspiBus& operator=(const AtspiBus&) = delete;

    // Runs `fn(module)` on the bus's thread (module null: no bus) and answers its result. Blocking: for blocking work
    // (the blocking executor's threads wait here as they wait for any other answer of another process).
    template <class F>
    std::invoke_result_t<F&, const OrvanAccessibilityFunctions*> call(F fn) {
        using R = std::invoke_result_t<F&, const OrvanAccessibilityFunctions*>;
        if (queue_.isCurrent()) return settled(fn);
        // A job the queue refuses (it closed) is let go unrun, and the wait ends with its broken promise.
        auto job = std::make_shared<std::packaged_task<R()>>([this, &fn] { return settled(fn); });
        std::future<R> result = job->get_future();
        queue_.post([job] { (*job)(); });
        return result.get();
    }
    // Runs `fn(module)` there later.
    void post(std::function<void(const OrvanAccessibilityFunctions*)> fn);
    // The bus's thread as an executor: work posted to it runs in turn with every other use of the bus (and may call
    // `call`).
    Executor& executor() { return queue_; }

private:
    const OrvanAccessibilityFunctions* module();
    // Runs fn, then what the connections have pending.
    template <class F>
    std::invoke_result_t<F&, const OrvanAccessibilityFunctions*> settled(F& fn) {
        struct Dispatch {
            AtspiBus& bus;
            ~Dispatch() { bus.dispatch(); }
        } after{*this};
        return fn(module());
    }
    void dispatch();

    Connect connect_;
    bool connected_ = false;
    const OrvanAccessibilityFunctions* module_ = nullptr;
    SerialQueue queue_{"orvan-atspi"};  // last: its work ends before the rest goes
};

}  // namespace orvan
