#pragma once

// The chat pane of the settings: this computer's chat defaults (web search, the deep research length, the
// effort), the account's default chat model, attaching the selection by itself, the attachment limits and the
// accessibility permission that inserting answers needs. Four settings live in the user defaults under
// "orvan.chat." keys (read once when the pane is made, written at each change); the default model lives with
// the account, through the settings model. objectNames: "search", "research", "defaultModel", "effort",
// "attachSelection", "limits", "accessibility", "openSettings".

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/async/TaskScope.h"
#include "chat/answers/ModelSettings.h"
#include "ui/design/OrvanSelect.h"

namespace orvan {

class UserDefaults;
namespace ui {
class OrvanCardRow;
class OrvanSwitch;
}  // namespace ui

class ChatPane : public QWidget {
public:
    struct Services {
        ModelSettings& settings;
        UserDefaults& defaults;
        std::function<bool()> accessibilityTrusted;
        std::function<void()> openAccessibilitySettings;
        Executor& main;
    };

    static constexpr const char* searchKey = "orvan.chat.searchDefault";
    static constexpr const char* researchKey = "orvan.chat.researchDefault";
    static constexpr const char* effortKey = "orvan.chat.effort";
    static constexpr const char* attachSelectionKey = "orvan.chat.attachSelection";

    // The stored Bools; a missing value or one of another type reads as the default (true; false).
    static bool searchDefault(const UserDefaults& defaults);
    static bool attachSelection(const UserDefaults& defaults);
    // "Automatic" for the empty effort, else each word capitalised ("Medium").
    static std::string effortTitle(const std::string& effort);
    static std::string researchNote(const std::string& research);
    static std::string modelNote(const std::optional<OrvanBackend::Settings>& settings);
    static std::string modelLabel(const std::optional<OrvanBackend::Settings>& settings,
                                  const std::vector<PlatformAccount::Model>& models);
    // The default model's menu: Automatic, then the callable, visible chat models.
    std::vector<std::optional<ui::OrvanSelect::Choice>> modelChoices();

    explicit ChatPane(Services services, QWidget* parent = nullptr);
    ~ChatPane() override;

    bool search() const { return search_; }
    const std::string& research() const { return research_; }
    const std::string& effort() const { return effort_; }
    bool selection() const { return selection_; }
    bool trusted() const { return trusted_; }
    ui::OrvanSelect* select(const std::string& name) const;

    void setSearch(bool on);
    void setResearch(std::string research);
    void setEffort(std::string effort);
    void setSelection(bool on);
    // Reads the permission again (the app became active).
    void recheckTrust();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();

    Services services_;
    bool search_;
    std::string research_;
    std::string effort_;
    bool selection_;
    bool trusted_;
    ui::OrvanSwitch* searchSwitch_ = nullptr;
    ui::OrvanSwitch* selectionSwitch_ = nullptr;
    ui::OrvanCardRow* researchRow_ = nullptr;
    ui::OrvanCardRow* modelRow_ = nullptr;
    ui::OrvanCardRow* effortRow_ = nullptr;
    ui::OrvanSelect* researchSelect_ = nullptr;
    ui::OrvanSelect* modelSelect_ = nullptr;
    ui::OrvanSelect* effortSelect_ = nullptr;
    QWidget* tagSlot_ = nullptr;
    QWidget* tag_ = nullptr;
    Observable::Subscription watch_;
    TaskScope tasks_;  // last: its tasks use the pane
};

}  // namespace orvan
