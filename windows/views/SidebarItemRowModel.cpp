/*
 * Decides what a sidebar row shows and follows a row dragged out of the app. The badge and
 * selection functions keep no state: they work from the item, jobs, navigation and recordings
 * passed in. The drag-out watch is a coroutine on the run loop, and its handle sits in one
 * process-wide slot, which is why starting a watch first cancels the previous one.
 */
#include "windows/views/SidebarItemRowModel.h"

#include "base/Text.h"
#include "base/async/Cancellation.h"
#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"
#include "core/jobs/CopyTable.h"
#include "core/jobs/ItemActivity.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/WindowModels.h"
#include "windows/scene/WindowScene.h"
#include "windows/views/SidebarRowMenu.h"

namespace orvan {

std::string_view SidebarItemRowModel::kindSymbol(LibraryItem::Kind kind) {
    switch (kind) {
        case LibraryItem::Kind::chat: return "bubble.left";
        case LibraryItem::Kind::canvas: return "point.3.connected.trianglepath.dotted";
        case LibraryItem::Kind::recording: return "mic";
    }
    // Reached only by a value outside the enum; the view is then empty.
    return {};
}

std::optional<std::string> SidebarItemRowModel::badge(const LibraryItem& item, const JobGroups& jobs, WallTime now,
                                                      const CopyTable* table) {
    ItemActivity::Local local;
    std::optional<ItemActivity::Server> server;
    std::optional<std::string> operation;
    if (item.kind == LibraryItem::Kind::chat) {
        // Groups are keyed by kind and id together, so a canvas with the same id does not lend its
        // jobs to a chat. Ended jobs are left out, and a group of nothing else counts like no
        // group.
        if (auto it = jobs.find(ItemRef::chat(item.id)); it != jobs.end())
            for (const Job& job : it->second)
                if (!job.state.isTerminal()) local.jobs.push_back(job.state);
        operation = item.runningOperationID;
    } else if (item.activityState) {
        server = ItemActivity::Server::make(*item.activityState);
    }
    const auto ref = ItemActivity::badge(local, server, operation, now, std::nullopt, ItemActivity::Surface::sidebar);
    if (!ref) return std::nullopt;
    if (table == nullptr) return ref->key;
    return table->words(*ref);
}

std::optional<std::string> SidebarItemRowModel::badge(const LibraryItem& item, const JobGroups& jobs,
                                                      const SidebarServices& services) {
    return badge(item, jobs, services.loop->clock().wallNow(), CopyTable::shared());
}

bool SidebarItemRowModel::selected(const LibraryItem& item, WindowScene& scene, const SidebarRecordings* recordings) {
    const MainNavigation& navigation = scene.navigation();
    switch (item.kind) {
        case LibraryItem::Kind::chat:
            return navigation.section() == MainNavigation::Section::chat && scene.chat().sessionID() == item.id;
        case LibraryItem::Kind::canvas:
            return navigation.section() == MainNavigation::Section::canvas && scene.canvas().canvasID() == item.id;
        case LibraryItem::Kind::recording: {
            if (navigation.section() != MainNavigation::Section::recordings ||
                navigation.page().kind != MainNavigation::Page::Kind::recording)
                return false;
            // The page may hold the local id while the item carries the service id. With local L
            // shown and S its service id, an item S matches through the lookup and an item L
            // through the last comparison. Letter case is ignored, as ids come in both forms.
            const UUID& shown = navigation.page().recording;
            if (recordings != nullptr)
                if (auto server = recordings->serverRecording(shown))
                    if (text::equalsIgnoringASCIICase(server->lowercase(), item.id)) return true;
            return text::equalsIgnoringASCIICase(shown.lowercase(), item.id);
        }
    }
    return false;
}

namespace {

struct WatchSlot {
    std::optional<TaskHandle<void>> task;
};
WatchSlot& slot() {
    static WatchSlot s;
    return s;
}

// The item, services and probe are parameters by value, so they live in the coroutine's frame; the
// clock is a bare pointer and must outlive the task.
Task<void> watchDragOut(LibraryItem item, SidebarServices services, DragOutWatch::Probe probe, Clock* clock) {
    const WallTime started = clock->wallNow();
    for (;;) {
        co_await checkCancelled();
        const PointerState pointer = probe.pointer();
        if (pointer.primaryPressed) {
            // At 25 ms a wait, 120 s allows at most 4800 waits. A button still held then ends the
            // watch with nothing opened.
            if (clock->wallNow() - started >= DragOutWatch::limit) co_return;
            try {  // a catch of its own: a cancelled wait is ended by the next pass's check
                co_await sleepFor(*clock, DragOutWatch::pollInterval, ClockKind::monotonic);
            } catch (const CancellationError&) {
                // the next pass stops
            }
            continue;
        }
        // Asked only once the button is up: a release over the app's own window is an ordinary
        // drop.
        if (probe.overAppWindow(pointer.location)) co_return;
        openInNewWindow(item, pointer.location, services);
        co_return;
    }
}

}  // namespace

void DragOutWatch::start(LibraryItem item, SidebarServices services, Probe probe, Clock& clock, RunLoop& loop) {
    cancel();
    slot().task = spawn(loop, watchDragOut(std::move(item), std::move(services), std::move(probe), &clock));
}

// Cancelling only asks: the coroutine ends when the loop next resumes it. The handle is dropped at
// once, so running() is false before that.
void DragOutWatch::cancel() {
    if (slot().task) slot().task->cancel();
    slot().task.reset();
}

bool DragOutWatch::running() { return slot().task && !slot().task->isDone(); }

}  // namespace orvan
