#include "launcher/tools/LauncherToolbox.h"

#include "base/async/RunLoop.h"
#include "launcher/foundation/characters/CharacterPageStore.h"
#include "launcher/panel/LauncherNeighbours.h"
#include "launcher/tools/BackgroundCapture.h"
#include "launcher/tools/CalculatorModel.h"
#include "launcher/tools/CharacterPickerModel.h"
#include "launcher/tools/MarkupWindows.h"
#include "launcher/tools/ToolHost.h"

namespace orvan {

// Forwards to the attached launcher; without one the tools act as signed out and do nothing.
class LauncherToolbox::HostSlot final : public ToolHost {
public:
    void attach(ToolHost* host) {
        host_ = host;
        tickForward_ =
            host != nullptr ? host->observeSessionTick([this] { tick_.notify(); }) : Observable::Subscription();
    }
    bool requireSignIn() override { return host_ != nullptr && host_->requireSignIn(); }
    CaptureSnapshot snapshot() const override { return host_ != nullptr ? host_->snapshot() : CaptureSnapshot{}; }
    void hidePanel() override {
        if (host_ != nullptr) host_->hidePanel();
    }
    void insert(std::string text, CaptureSnapshot snapshot) override {
        if (host_ != nullptr) host_->insert(std::move(text), std::move(snapshot));
    }
    void returnFocus(std::optional<RunningApplication> app, std::optional<FocusSnapshot> focus) override {
        if (host_ != nullptr) host_->returnFocus(std::move(app), std::move(focus));
    }
    void moveTab(int step) override {
        if (host_ != nullptr) host_->moveTab(step);
    }
    bool showsCharacters() const override { return host_ != nullptr && host_->showsCharacters(); }
    std::uint64_t generation() const override { return host_ != nullptr ? host_->generation() : 0; }
    Observable::Subscription observeSessionTick(std::function<void()> changed) override {
        return tick_.observe(std::move(changed));
    }

private:
    ToolHost* host_ = nullptr;
    Observable tick_;
    Observable::Subscription tickForward_;
};

LauncherToolbox::LauncherToolbox(Options options) : host_(std::make_unique<HostSlot>()) {
    RunLoop& loop = *options.loop;
    capture_ = std::make_unique<BackgroundCapture>(
        BackgroundCapture::Options{.loop = &loop,
                                   .pasteboard = options.pasteboard,
                                   .readers = options.readers,
                                   .ownProcessID = options.ownProcessID,
                                   .ownAppID = options.ownAppID,
                                   .captureClipboard = std::move(options.captureClipboard)});
    calculator_ = std::make_unique<CalculatorModel>(CalculatorModel::Options{
        .host = host_.get(), .pasteboard = options.pasteboard, .defaults = options.defaults, .clock = &loop.clock()});
    characters_ = std::make_unique<CharacterPickerModel>(CharacterPickerModel::Options{
        .host = host_.get(),
        .pasteboard = options.pasteboard,
        .defaults = options.defaults,
        .loop = &loop,
        .store = options.store ? std::move(options.store) : CharacterPageStore::shared()});
}

LauncherToolbox::~LauncherToolbox() = default;

void LauncherToolbox::attach(ToolHost* host) { host_->attach(host); }

ToolHost& LauncherToolbox::host() { return *host_; }

MarkupWindows& LauncherToolbox::markupWindows() { return MarkupWindows::shared(); }

void LauncherToolbox::fill(LauncherNeighbours& neighbours) {
    neighbours.calculator = calculator_.get();
    neighbours.characters = characters_.get();
    neighbours.capture = capture_.get();
}

}  // namespace orvan
