#include "app/shell/ScriptShortcuts.h"

#include "app/launch/LaunchServices.h"
#include "app/launch/NotYetBuilt.h"
#include "app/links/AppLinks.h"
#include "app/shell/AccountShell.h"
#include "app/shell/DesktopActivation.h"
#include "launcher/actions/AccountActionsStore.h"
#include "launcher/actions/ShortcutsActions.h"

namespace orvan {

namespace {

struct AppSide final : ShortcutsApp {
    explicit AppSide(const ScriptShortcuts::Parts& p) : parts(p) {}

    bool signedIn() const override { return parts.account.accountSignedIn(); }
    // The account's Mac actions: what the launcher lists while signed in.
    std::vector<Action> launcherActions() const override { return parts.account.actions().launcherActions(); }
    void activate() override { parts.activation.activateApp(); }
    void askInNewChat(const std::string& draft) override {
        parts.links.ensureSameAccount("orvan://chat/new", std::nullopt);
        parts.chat.setChatDraft(draft);
    }
    void showPanel() override { parts.launcher.show(); }
    std::optional<std::string> pasteboardText() override { return parts.launcher.clipboardText(); }
    void setSelectedText(const std::string& text) override { selected = text; }
    void run(const Action&) override { parts.gaps.name("launcher state"); }
    std::vector<ClipboardEntry> clipboardRecords() const override {
        parts.gaps.name("clipboard history");
        return {};
    }

    ScriptShortcuts::Parts parts;
    std::optional<std::string> selected;
};

Task<void> nothing() { co_return; }
Task<std::vector<nlohmann::json>> noResults() { co_return std::vector<nlohmann::json>{}; }

struct RecordingsSide final : ShortcutsRecordings {
    explicit RecordingsSide(const ScriptShortcuts::Parts& p) : parts(p) {}

    bool startingRecording() const override { return false; }
    bool hasActiveRecording() const override { return parts.recordings.activeRecordingId().has_value(); }
    std::optional<std::string> notice() const override { return std::nullopt; }
    std::optional<bool> takeRecordOfflineOffer() override { return std::nullopt; }
    Task<void> startRecording() override {
        parts.gaps.name("recordings");
        return nothing();
    }
    void openRecorder() override { parts.gaps.name("recordings"); }
    bool finishRecording() override {
        if (!hasActiveRecording()) return false;
        parts.recordings.finishRecording();
        return true;
    }
    std::optional<std::string> token() const override { return std::nullopt; }
    std::optional<std::string> userID() const override { return std::nullopt; }
    std::vector<Recording> recordings() const override { return {}; }
    Task<std::vector<nlohmann::json>> actionResults(std::string, std::optional<std::string>) override {
        return noResults();
    }
    std::optional<std::string> minutesText(const std::vector<nlohmann::json>&, const std::string&) override {
        return std::nullopt;
    }

    ScriptShortcuts::Parts parts;
};

}  // namespace

struct ScriptShortcuts::Impl {
    explicit Impl(const Parts& parts) : app(parts), recordings(parts), actions(app, recordings) {}
    AppSide app;
    RecordingsSide recordings;
    ShortcutsActions actions;
    std::shared_ptr<void> served;
};

ScriptShortcuts::ScriptShortcuts(Parts parts, const Serve& serve) : impl_(std::make_unique<Impl>(parts)) {
    if (serve) impl_->served = serve(impl_->actions);
}

ScriptShortcuts::~ScriptShortcuts() { impl_->served.reset(); }

ShortcutsActions& ScriptShortcuts::actions() { return impl_->actions; }

}  // namespace orvan
