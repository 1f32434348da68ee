#pragma once

// The settings window's "Canvas" pane as state: whether canvases read folders on this computer and how many folder
// questions run at once (kept in the user defaults; folder work is told of each change), whether answers show
// their sources, the reading text size and the visuals (the appearance settings), with the words the pane shows.
// Changes take effect at once; observe() tells of every change, the pane's own and the appearance settings'.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"

namespace orvan {

class AppearanceSettings;
class UserDefaults;

// The pane's words.
struct CanvasPaneTexts {
    static constexpr const char* readFolders = "Read folders on this computer";
    static constexpr const char* readFoldersSubtitle =
        "A canvas can chat over a folder. The index lives on this computer; only the excerpts a question needs "
        "leave it.";
    static constexpr const char* folderQuestions = "Folder questions at once";
    static constexpr const char* reindex = "Re-index";
    static constexpr const char* reindexManual = "Manual";
    static constexpr const char* reindexSubtitle =
        "Manual \u2014 press Re-index in the context panel when the folder changed";
    static constexpr const char* folderLimits = "Folder limits";
    static constexpr const char* folderLimitsSubtitle =
        "Up to 20,000 files or 32 MB of text per folder \u00b7 larger folders ask for a subfolder";
    static constexpr const char* whatLeaves = "What leaves this computer";
    static constexpr const char* whatLeavesSubtitle =
        "Your question, the excerpts picked for it, and the documents you attach. Never the whole folder, never "
        "files you did not attach.";
    static constexpr const char* showSources = "Show sources used under answers";
    static constexpr const char* showSourcesSubtitle = "Which excerpts each answer read";
    static constexpr const char* textSize = "Reading text size";
    static constexpr const char* visuals = "Visuals";
    static constexpr const char* visualsUseful = "Where useful";
    static constexpr const char* visualsNever = "Never";
    static constexpr const char* usefulSubtitle = "Diagrams where useful, in the canvas\u2019 own style";
    static constexpr const char* neverSubtitle = "No diagrams; the answers stay in words";
};

class CanvasPaneModel {
public:
    static constexpr const char* readFoldersKey = "orvan.canvas.readFolders";
    static constexpr const char* folderQuestionsKey = "orvan.canvas.folderQuestions";

    struct Services {
        AppearanceSettings& appearance;
        UserDefaults& defaults;
        std::function<void()> readFoldersChanged;      // folder work starts or stops
        std::function<void()> folderQuestionsChanged;  // folder work starts again with the new number
    };
    // One choice of a pop-up: its title, whether it is the one in force, and what picking it does.
    struct Choice {
        std::string title;
        bool checked = false;
        std::function<void()> pick;
    };

    explicit CanvasPaneModel(Services services);
    CanvasPaneModel(const CanvasPaneModel&) = delete;
    CanvasPaneModel& operator=(const CanvasPaneModel&) = delete;

    bool readFolders() const;
    // As stored (any integer); 2 when missing or no integer.
    std::int64_t atOnce() const;
    // The subtitle's count phrase for a stored number, held to 1–4: "One runs" … "Four run".
    static std::string countPhrase(std::int64_t atOnce);
    std::string folderQuestionsSubtitle() const;
    // 1 to 4; a stored number outside them checks none.
    std::vector<Choice> folderQuestionChoices();
    bool showSources() const;
    const std::string& textSize() const;
    std::string visualsLabel() const;
    std::string visualsSubtitle() const;
    std::vector<Choice> visualsChoices();

    void setReadFolders(bool on);
    void chooseFolderQuestions(int count);
    void setShowSources(bool on);
    void setTextSize(const std::string& size);
    void setVisuals(const std::string& visuals);

    [[nodiscard]] Observable::Subscription observe(std::function<void()> changed) const {
        return changes_.observe(std::move(changed));
    }

private:
    bool visualsNever() const;

    Services services_;
    Observable changes_;
    Observable::Subscription appearanceChanges_;
};

}  // namespace orvan
