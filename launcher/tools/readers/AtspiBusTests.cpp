/*
 * Drives one AtspiBus from four reader jobs and the test's own thread at once, over a fake
 * accessibility module, and checks that the module is entered from a single thread, one call at a
 * time. The module's functions capture nothing, so they record what they see through the global
 * `busWatch`, which must be set before the bus is first used and stay set until it is destroyed.
 * Counts of finished rounds show that the readers also got right answers, and a count of live
 * nodes shows that each one was released.
 */
#include "launcher/tools/readers/AtspiBus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "base/async/BlockingExecutor.h"
#include "base/async/RunLoop.h"
#include "launcher/tools/readers/CaretAccess.h"
#include "launcher/tools/readers/DesktopFocusRestorer.h"
#include "launcher/tools/readers/SelectionSource.h"
#include "os/log/LogCapture.h"
#include "tests/support/RunTask.h"

namespace orvan {
namespace {

// An accessibility module over a small desktop (three apps, each with one focused text field holding a caret and
// a selection) that notes on which threads its functions run and whether two ever run at once, as libatspi
// cannot bear.
struct AtspiBusWatch {
    // Guards the two sets; the other members are atomic. The test reads the sets without it, once
    // the bus and its thread are gone.
    std::mutex mutex;
    std::set<std::thread::id> threads;          // where questions ran
    std::set<std::thread::id> dispatchThreads;  // where pending events were run
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::atomic<int> dispatches{0};
    std::atomic<int> live{0};  // nodes handed out and not yet let go
};
AtspiBusWatch* busWatch = nullptr;

// Held for the length of one module call. fetch_add returns the count before it, so anything above
// 0 means another call is still inside, and `overlapped` then stays set. A module function that
// called another one while holding this would be reported as an overlap too.
struct InBusModule {
    InBusModule() {
        if (busWatch->inside.fetch_add(1) > 0) busWatch->overlapped = true;
        {
            std::lock_guard lock(busWatch->mutex);
            busWatch->threads.insert(std::this_thread::get_id());
        }
        std::this_thread::yield();  // a question is a round trip: give another caller its chance to overlap
    }
    ~InBusModule() { busWatch->inside.fetch_sub(1); }
};

enum class BusNodeKind { desktop, app, field };
struct BusNode {
    BusNodeKind kind;
    std::int32_t pid = 0;
};

// Makes a node the caller owns until the module's release function deletes it and lowers `live`.
// The handle is really a BusNode and may only be cast back to one.
OrvanAccessible* busNode(BusNodeKind kind, std::int32_t pid = 0) {
    busWatch->live.fetch_add(1);
    return reinterpret_cast<OrvanAccessible*>(new BusNode{kind, pid});
}
const BusNode& busNodeOf(OrvanAccessible* node) { return *reinterpret_cast<BusNode*>(node); }

// The entries are matched by position, so their order has to follow the members of
// OrvanAccessibilityFunctions.
const OrvanAccessibilityFunctions kFakeBusModule{
    kOrvanAccessibilityModuleVersion,
    [] {
        InBusModule in;
        return 1;
    },
    [] {
        // No InBusModule here: dispatching is recorded in a set of its own and takes no part in
        // the overlap check.
        std::lock_guard lock(busWatch->mutex);
        busWatch->dispatchThreads.insert(std::this_thread::get_id());
        busWatch->dispatches.fetch_add(1);
    },
    [] {
        InBusModule in;
        return busNode(BusNodeKind::desktop);
    },
    [](OrvanAccessible* node) {
        InBusModule in;
        busWatch->live.fetch_sub(1);
        delete reinterpret_cast<BusNode*>(node);
    },
    [](OrvanAccessible* node) {
        InBusModule in;
        return busNodeOf(node).kind == BusNodeKind::field ? 1 : 0;
    },
    [](OrvanAccessible* node, OrvanAccessibleTextSink sink, void* context) {
        InBusModule in;
        if (busNodeOf(node).kind != BusNodeKind::field) return 0;
        sink(context, "picked", 6);
        return 1;
    },
    [](OrvanAccessible* node) {
        InBusModule in;
        return busNodeOf(node).kind == BusNodeKind::desktop ? 3 : busNodeOf(node).kind == BusNodeKind::app ? 1 : 0;
    },
    [](OrvanAccessible* node, int index) -> OrvanAccessible* {
        InBusModule in;
        // Indexes 0, 1 and 2 give the apps with pids 10, 20 and 30; each app passes its pid on to
        // its one field.
        if (busNodeOf(node).kind == BusNodeKind::desktop) return busNode(BusNodeKind::app, 10 * (index + 1));
        if (busNodeOf(node).kind == BusNodeKind::app) return busNode(BusNodeKind::field, busNodeOf(node).pid);
        return nullptr;
    },
    [](OrvanAccessible* node, std::int32_t* pid) {
        InBusModule in;
        *pid = busNodeOf(node).pid;
        return 1;
    },
    [](OrvanAccessible*) {
        InBusModule in;
        return 0;
    },
    [](OrvanAccessible* node) -> OrvanAccessible* {
        InBusModule in;
        return busNodeOf(node).kind == BusNodeKind::app ? busNode(BusNodeKind::field, busNodeOf(node).pid) : nullptr;
    },
    [](OrvanAccessible* node) {
        InBusModule in;
        return busNodeOf(node).kind == BusNodeKind::field ? 1 : 0;
    },
    [](OrvanAccessible*, int* offset) {
        InBusModule in;
        *offset = 7;
        return 1;
    },
    [](OrvanAccessible*, int) {
        InBusModule in;
        return 1;
    },
    [](OrvanAccessible*) {
        InBusModule in;
        return 1;
    },
};

// The launcher's readers all at once, as a walk over an editor makes them: selections read as the launcher opens
// (from several blocking threads), carets noted and put back for inserts, fields let go as captures age.
TEST(AtspiBusTest, EveryUseOfTheBusRunsOnItsOneThreadOneAtATime) {
    // Declared outside the inner block, so it outlives the bus, whose last releases still write to
    // it.
    AtspiBusWatch watching;
    busWatch = &watching;
    {
        AtspiBus bus([] { return &kFakeBusModule; });
        AtspiCaretAccess carets(bus);
        const auto selections = std::make_unique<AtspiSelectionSource>(bus);
        ManualClock clock;
        RunLoop loop{clock};
        // The caret work runs on the bus's own thread, where a `call` runs at once instead of
        // waiting for itself.
        DesktopFocusRestorer restorer{
            {.caretWork = &bus.executor(), .carets = [&]() -> CaretAccess* { return &carets; }}};
        ScopedLogCapture log;

        std::atomic<int> selected{0};
        std::atomic<int> moved{0};
        // The readers ask from the blocking executor's threads, as the app's do.
        BlockingExecutor blocking;
        std::mutex doneMutex;
        std::condition_variable doneChanged;
        int readersDone = 0;
        for (int t = 0; t < 4; ++t) {
            blocking.post([&, t] {
                // `call` throws when the queue refuses its job. Catching that here lets the reader
                // still be counted below; otherwise the test would wait for it forever.
                try {
                    for (int i = 0; i < 40; ++i) {
                        // The readers are staggered over the apps: in round 0, reader 0 asks pid
                        // 10, reader 1 asks 20, reader 2 asks 30 and reader 3 asks 10 again.
                        if (selections->selectedText(10 * (1 + (i + t) % 3)) == "picked") selected.fetch_add(1);
                        const CaretCapture caret = carets.capture(20);
                        if (caret.spot && carets.put(*caret.spot).why.empty()) moved.fetch_add(1);
                    }
                } catch (const std::exception& refused) {
                    ADD_FAILURE() << "a reader could not ask the bus: " << refused.what();
                }
                std::lock_guard lock(doneMutex);
                ++readersDone;
                doneChanged.notify_all();
            });
        }
        int restored = 0;
        for (int i = 0; i < 40; ++i) {
            const FocusSnapshot focus = restorer.capture(30, 0);
            const FocusRestore::Plan plan =
                loop.runUntilDone(restorer.restoreFocus(focus, std::nullopt, std::chrono::seconds(5)));
            // A plan of `nothing` counts as well as a caret put back. The log is cleared after
            // each round so that an earlier line can't pass for this one's.
            if (log->contains("caret put back at 7") || plan == FocusRestore::Plan::nothing) ++restored;
            log->clear();
        }
        {
            // The readers use this block's locals by reference, so they must be finished before it
            // ends, and before their totals are read.
            std::unique_lock lock(doneMutex);
            doneChanged.wait(lock, [&] { return readersDone == 4; });
        }
        EXPECT_EQ(selected.load(), 160);
        EXPECT_EQ(moved.load(), 160);
        EXPECT_EQ(restored, 40);
        // The queue runs in order, so once this empty call returns, every release posted before it
        // has run.
        bus.call([](const OrvanAccessibilityFunctions*) { return 0; });  // what was let go has been released
    }
    EXPECT_FALSE(watching.overlapped.load()) << "two threads were in the module at once";
    ASSERT_EQ(watching.threads.size(), 1u) << "the module was used from several threads";
    EXPECT_NE(*watching.threads.begin(), std::this_thread::get_id());
    EXPECT_EQ(watching.dispatchThreads, watching.threads) << "pending events were run off the bus's thread";
    // At least two pieces of bus work for each of the 4 × 40 = 160 reader rounds and one for each
    // of the 40 restores, so 360 or more.
    EXPECT_GE(watching.dispatches.load(), 160 * 2 + 40);
    EXPECT_EQ(watching.live.load(), 0);
    busWatch = nullptr;
}

}  // namespace
}  // namespace orvan
