// Routing of any link handed to the app (AppLinks::open): a link that is not the app's opens nothing; signed
// out, an app link shows only the panel (its sign-in) until sign-in; signed in, every destination reached is one a link
// may reach (a known launcher tool, an offered action that is only selected, a known settings pane, a bounded draft).
// There is no app group here, so no shared item is read or removed.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "app/links/AppLinks.h"
#include "app/links/SharedItemsFolder.h"
#include "fuzz/FuzzInput.h"
#include "os/paths/AppPaths.h"

namespace {

using namespace orvan;

const std::set<std::string, std::less<>> kTools{"quick",       "bexil-chat",   "bexil-apps", "bexil-calculator",
                                                "bexil-emoji", "bexil-symbols"};

class Destinations : public LinkDestinations {
public:
    bool isSignedIn = true;
    int opened = 0;  // calls that show or change something, the panel aside
    int panel = 0;

    bool signedIn() const override { return isSignedIn; }
    std::optional<std::string> platformUserId() const override { return "user-1"; }
    std::optional<std::string> accountChangedText() const override { return std::nullopt; }
    void activateWith(const std::function<void()>& route) override { route(); }
    void showPanel() override { ++panel; }
    void showLauncherMessage(const std::string&) override { ++opened; }
    void openTool(std::string_view tool) override {
        ++opened;
        ORVAN_FUZZ_CHECK(kTools.contains(tool));
    }
    void openClipboardHistory() override { ++opened; }
    void openFilesTab() override { ++opened; }
    void openChat(const std::string& id) override {
        ++opened;
        ORVAN_FUZZ_CHECK(!id.empty());
    }
    void newChat() override { ++opened; }
    std::optional<std::uint64_t> launcherShowing() const override { return 1; }
    std::optional<std::string> unsentChat() const override { return "chat-1"; }
    void keepChat() override {}
    std::string chatDraft() const override { return "draft"; }
    std::size_t chatFileCount() const override { return 1; }
    void setChatDraft(const std::string& text) override {
        ++opened;
        ORVAN_FUZZ_CHECK(text.size() <= 4 * AppLinks::maximumDraft);
    }
    void attachCurrentSelection() override { ++opened; }
    void addChatFiles(std::vector<std::filesystem::path> files, std::function<void(bool added)> done) override {
        ++opened;
        ORVAN_FUZZ_CHECK(files.empty());  // no app group: no shared item
        done(true);
    }
    void showChatNotice(const std::string&) override { ++opened; }
    bool shareIntegrationEnabled() const override { return true; }
    std::vector<Action> actions() const override { return {{"summarise", "sum"}, {"translate", std::nullopt}}; }
    std::optional<std::string> clipboardText() override { return "copied"; }
    void selectAction(const std::string& id, const std::optional<std::string>&) override {
        ++opened;
        ORVAN_FUZZ_CHECK(id == "summarise" || id == "translate");
    }
    bool isSettingsPane(std::string_view id) const override { return id == "general" || id == "account"; }
    void showSettings(const std::optional<std::string>& pane) override {
        ++opened;
        ORVAN_FUZZ_CHECK(!pane || isSettingsPane(*pane));
    }
    std::optional<std::string> localRecording(const std::string&) const override { return std::nullopt; }
    void openRecording(const std::string&) override { ++opened; }
    void openRecordingsHome() override { ++opened; }
    void openCanvas(const std::string& id) override {
        ++opened;
        ORVAN_FUZZ_CHECK(!id.empty());
    }
    void openCanvasHome() override { ++opened; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static AppPaths paths("/nonexistent/orvan-fuzz");
    static SharedItemsFolder shared(std::nullopt, paths, [] { return SharedItemsFolder::WallClock::now(); });
    const std::string link(fuzz::text(data, size));
    const bool appsOwn = link.starts_with("orvan:");

    Destinations signedOut;
    signedOut.isSignedIn = false;
    int callbacks = 0;
    AppLinks waiting(signedOut, shared, [&](const std::string&) { ++callbacks; });
    waiting.open({link});
    ORVAN_FUZZ_CHECK(signedOut.opened == 0);
    ORVAN_FUZZ_CHECK(signedOut.panel == 0 || waiting.pendingLink() == link);

    Destinations to;
    AppLinks links(to, shared, [&](const std::string&) { ++callbacks; });
    links.open({link});
    if (!appsOwn) ORVAN_FUZZ_CHECK(to.opened == 0 && to.panel == 0 && callbacks == 0);
    links.ensureSameAccount(link, "user-2");
    links.routePendingLink();
    return 0;
}
