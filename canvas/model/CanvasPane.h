#pragma once

// The settings window's "Canvas" pane: whether canvases read folders on this computer and how many folder
// questions run at once (kept in the user defaults; folder work is told of each change), whether answers show
// their sources, the reading text size and the visuals (the appearance settings). Changes take effect at once.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "base/Observable.h"
#include "ui/design/OrvanSelect.h"

namespace orvan {

class AppearanceSettings;
class UserDefaults;

namespace ui {
class OrvanCardRow;
class OrvanSegments;
class OrvanSwitch;
}  // namespace ui

class CanvasPane final : public QWidget {
public:
    static constexpr const char* readFoldersKey = "orvan.canvas.readFolders";
    static constexpr const char* folderQuestionsKey = "orvan.canvas.folderQuestions";

    struct Services {
        AppearanceSettings& appearance;
        UserDefaults& defaults;
        std::function<void()> readFoldersChanged;      // folder work starts or stops
        std::function<void()> folderQuestionsChanged;  // folder work starts again with the new number
    };

    explicit CanvasPane(Services services, QWidget* parent = nullptr);

    bool readFolders() const;
    // As stored (any integer); 2 when missing or no integer.
    std::int64_t atOnce() const;
    // The subtitle's count phrase for a stored number, held to 1–4: "One runs" … "Four run".
    static std::string countPhrase(std::int64_t atOnce);
    std::vector<std::optional<ui::OrvanSelect::Choice>> folderQuestionChoices();
    std::vector<std::optional<ui::OrvanSelect::Choice>> visualsChoices();
    void chooseFolderQuestions(int count);
    void setVisuals(const std::string& visuals);

private:
    void render();

    Services services_;
    ui::OrvanSwitch* readFolders_ = nullptr;
    ui::OrvanSelect* atOnce_ = nullptr;
    ui::OrvanCardRow* atOnceRow_ = nullptr;
    ui::OrvanSwitch* showSources_ = nullptr;
    ui::OrvanSegments* textSize_ = nullptr;
    ui::OrvanSelect* visuals_ = nullptr;
    ui::OrvanCardRow* visualsRow_ = nullptr;
    Observable::Subscription appearanceChanges_;
};

}  // namespace orvan
