#include <memory>

#include "launcher/panel/AppState.h"
#include "launcher/tools/ToolHost.h"

namespace orvan {
namespace {

class AppStateToolHost final : public ToolHost {
public:
    explicit AppStateToolHost(AppState& state) : state_(state) {}

    bool requireSignIn() override { return state_.requireSignIn(); }
    CaptureSnapshot snapshot() const override { return state_.snapshot(); }
    void hidePanel() override {
        if (LauncherPanelActions* panel = state_.panel()) panel->hide();
    }
    void insert(std::string text, CaptureSnapshot snapshot) override {
        if (LauncherPanelActions* panel = state_.panel()) panel->insert(std::move(text), std::move(snapshot));
    }
    void returnFocus(std::optional<RunningApplication> app, std::optional<FocusSnapshot> focus) override {
        if (LauncherPanelActions* panel = state_.panel()) panel->returnFocus(std::move(app), std::move(focus));
    }
    void moveTab(int step) override { state_.switchTab(step); }
    bool showsCharacters() const override { return state_.mode() == AppState::Mode::characters; }
    std::uint64_t generation() const override { return LauncherGeneration::value(); }

    Observable::Subscription observeSessionTick(std::function<void()> changed) override {
        // The state tells of every field change; only a new tick is passed on.
        auto last = std::make_shared<int>(state_.sessionTick());
        return state_.changes().observe([this, last, changed = std::move(changed)] {
            if (state_.sessionTick() == *last) return;
            *last = state_.sessionTick();
            changed();
        });
    }

private:
    AppState& state_;
};

}  // namespace

std::unique_ptr<ToolHost> makeAppStateToolHost(AppState& state) { return std::make_unique<AppStateToolHost>(state); }

}  // namespace orvan
