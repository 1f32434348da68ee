/*
 * Keeps one current window and ties its two endings, the returned function and the close notice,
 * to one shared state. Whichever comes first takes the window out of the keeper and hands the
 * result to `done`; the later one finds `finished` set and returns.
 */
#include "launcher/tools/MarkupWindows.h"

namespace orvan {

struct MarkupWindows::Keeper {
    std::shared_ptr<MarkupWindow> current;
};

MarkupWindows::MarkupWindows() : keeper_(std::make_shared<Keeper>()) {}
MarkupWindows::~MarkupWindows() = default;

MarkupWindows& MarkupWindows::shared() {
    static MarkupWindows windows;
    return windows;
}

std::shared_ptr<MarkupWindow> MarkupWindows::current() const { return keeper_->current; }

MarkupWindows::Done MarkupWindows::present(std::shared_ptr<MarkupWindow> window, Done done) {
    // The slot is emptied before close(), so the old window's finish finds no current window to
    // clear.
    if (std::shared_ptr<MarkupWindow> previous = std::exchange(keeper_->current, nullptr)) previous->close();

    struct State {
        bool finished = false;
        Observable::Subscription observer;
        std::weak_ptr<MarkupWindow> window;
        std::weak_ptr<Keeper> keeper;
        Done done;
    };
    auto state = std::make_shared<State>();
    state->window = window;
    state->keeper = keeper_;
    state->done = std::move(done);

    // Runs at most once per window, whichever way comes first.
    auto finish = [state](std::optional<Bytes> data, bool closing) {
        if (state->finished) return;
        state->finished = true;
        state->observer.reset();
        if (std::shared_ptr<MarkupWindow> shown = state->window.lock()) {
            if (std::shared_ptr<Keeper> keeper = state->keeper.lock(); keeper && keeper->current == shown) {
                keeper->current = nullptr;
            }
            // Skipped when the window is already closing, which is how finish was reached in that
            // case.
            if (!closing) shown->close();
        }
        // The window is out of the keeper by now, so `done` may present another one.
        Done done = std::move(state->done);
        if (done) done(std::move(data));
    };
    state->observer = window->observeWillClose([finish] { finish(std::nullopt, true); });
    keeper_->current = std::move(window);
    return [finish](std::optional<Bytes> data) { finish(std::move(data), false); };
}

}  // namespace orvan
