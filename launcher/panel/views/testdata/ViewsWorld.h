#pragma once

// The launcher state over fakes (PanelFakes), with a gateway that records the runs it is asked for, the list
// model over scripted applications, and a character picker, file search and clipboard tab that record calls.

#include <memory>
#include <string>
#include <vector>

#include "launcher/panel/views/LauncherListModel.h"
#include "os/workspace/Workspace.h"
#include "tests/support/launcher/PanelFakes.h"

namespace orvan::testing {

class RecordingNeighbours final : public LauncherCharacterPicker,
                                  public LauncherFileSearch,
                                  public LauncherClipboardTab {
public:
    std::vector<std::string> calls;

    // LauncherCharacterPicker
    void copyHighlighted() override {}
    void insertSelected(bool) override {}
    void moveHorizontally(int) override {}
    void moveVertically(int) override {}
    void open(Kind kind) override { calls.push_back(kind == Kind::emoji ? "picker emoji" : "picker symbol"); }
    // LauncherFileSearch
    void cancel() override { calls.push_back("files cancel"); }
    void goToParent() override {}
    void openSelected() override {}
    void moveSelection(int) override {}
    void browseSelected() override {}
    bool highlightedIsFolder() const override { return false; }
    bool searching() const override { return false; }
    std::string query() const override { return {}; }
    void setQuery(const std::string& query) override { calls.push_back("files query '" + query + "'"); }
    void refresh() override { calls.push_back("files refresh"); }
    // LauncherClipboardTab
    std::optional<ItemKind> selectedKind() const override { return std::nullopt; }
    void useSelected(bool) override {}
    void deleteSelected() override {}
    void askChatAboutSelected() override {}
    void open(std::optional<RunningApplication> target, std::optional<FocusSnapshot>) override {
        calls.push_back("clipboard open " + (target ? target->name : std::string("none")));
    }
};

class ViewsWorld : public LauncherPanelTest {
protected:
    // Makes the state (signed in unless told) with a gateway that records runs, and the list model.
    void makeWorld(bool signedIn = true) {
        AppState::RunGateway gateway;
        gateway.signedIn = [] { return true; };
        gateway.listModels = [](bool) -> Task<std::vector<LLMModel>> { return models(); };
        gateway.stream = [this](LLMRequest request, std::optional<std::string>) {
            auto [stream, feed] = AnswerStream::make();
            requests.push_back(std::move(request));
            feeds.push_back(feed);
            return std::move(stream);
        };
        gateway.pendingRuns = []() -> Task<std::vector<PlatformRun>> { return noRuns(); };
        make(std::move(gateway), signedIn);
        state->neighbours().characters = &recorder;
        state->neighbours().files = &recorder;
        state->neighbours().clipboard = &recorder;
        state->neighbours().noteTip = [this](const std::string& tip) { tips.push_back(tip); };
        LauncherListModel::Options options;
        options.state = state;
        options.workspace = &workspace;
        options.scan = [this] {
            ++scans;
            return installed;
        };
        options.blocking = &blocking;
        list = std::make_unique<LauncherListModel>(std::move(options));
    }
    ~ViewsWorld() override {
        list.reset();
        loop.runUntilIdle();
    }

    static Task<std::vector<LLMModel>> models() {
        LLMModel m;
        m.id = "m1";
        m.display_name = "Model One";
        m.kind = "chat";
        m.callable = true;
        co_return std::vector<LLMModel>{m};
    }
    static Task<std::vector<PlatformRun>> noRuns() { co_return std::vector<PlatformRun>{}; }

    static InstalledApplication app(std::string name) {
        InstalledApplication a;
        a.url = "/usr/share/applications/" + name + ".desktop";
        a.name = std::move(name);
        a.arguments = {"true"};
        return a;
    }

    // Types the text one character at a time, as the query field reports it.
    void type(const std::string& text) {
        for (char c : text) {
            state->setQuery(state->query() + c);
            state->queryChanged();
        }
        loop.runUntilIdle();
    }
    void paste(const std::string& text) {
        state->setQuery(state->query() + text);
        state->queryChanged();
        loop.runUntilIdle();
    }

    SimulatedWorkspace workspace{clock};
    RecordingNeighbours recorder;
    std::vector<std::string> tips;
    std::vector<InstalledApplication> installed;
    int scans = 0;
    std::vector<LLMRequest> requests;
    std::vector<AnswerStream::Continuation> feeds;
    std::unique_ptr<LauncherListModel> list;
};

}  // namespace orvan::testing
