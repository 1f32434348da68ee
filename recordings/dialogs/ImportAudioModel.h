#pragma once

// The import dialog's state: the chosen file and what its examination found, the two follow-ups, and the
// import the controller runs. Main thread only; the dialog's tasks end with it, while an import already
// started goes on in the controller.
//
// Every examination is tagged with the choice it belongs to: a late answer about a file chosen before is
// dropped, so it never overwrites the current file's facts. The import decides on the outcome the controller
// returns, not on whatever notice it last posted.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/UUID.h"
#include "base/async/Executor.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "recordings/dialogs/FollowChanges.h"
#include "recordings/store/RecordingProgress.h"

namespace orvan {

class CopyTable;

class ImportAudioModel {
public:
    struct Examination {
        std::optional<RecordingImportLimit::Refusal> refusal;
        bool hasVideo = false;
        double seconds = 0;                 // 0 when the length cannot be read
        std::optional<std::int64_t> bytes;  // none when the size cannot be read
    };
    struct Outcome {
        bool imported = false;
        std::optional<std::string> notice;  // why it did not import
    };
    struct Progress {
        std::string name;
        double fraction = 0;
        bool extracting = false;
    };
    struct Hooks {
        std::function<Task<Examination>(std::filesystem::path)> examine;
        std::function<Task<Outcome>(std::filesystem::path, std::optional<std::string> translateTo,
                                    std::optional<std::string> runAction)>
            importAudio;
        std::function<std::optional<Progress>()> importing;    // the controller's running import
        std::function<std::optional<UUID>()> minutesTemplate;  // the "Meeting minutes" template, if known
        std::function<void()> refreshTemplates;                // asked once when no template is known
        // Follows the account's templates: `changed` runs whenever they change (none: they are not followed).
        std::function<std::vector<Observable::Subscription>(std::function<void()> changed)> followTemplates;
        std::function<Task<std::string>()> defaultLanguage;  // "en" on failure
        std::function<void()> cancelImport;                  // the importer's and the extractor's cancel
        std::function<std::optional<std::filesystem::path>()> takePendingFile;  // empties the dropped-file slot
        std::function<void()> close;
        FollowChanges follow;  // the controller's running import
    };

    static constexpr const char* kTitle = "Import audio";
    static constexpr const char* kSubtitle =
        "The file is saved on this computer first, then uploaded and transcribed. Your original is never changed.";
    static constexpr const char* kDropPrompt = "Drop an audio or video file here, or choose one";

    ImportAudioModel(Hooks hooks, Executor& main);

    // Takes a dropped file, reads the default language, asks for templates once and follows them from then on
    // (the "Meeting minutes" row comes and goes with its template).
    void appeared();
    void choose(std::filesystem::path file);
    void setTranslate(bool on);
    void setMinutes(bool on);
    void start();
    void cancel();
    void close() { hooks_.close(); }

    const std::optional<std::filesystem::path>& file() const { return file_; }
    // How many times a file was chosen (the panel, a drop, the dropped-file slot): each choice counts, also of
    // the file already chosen.
    std::uint64_t choices() const { return choice_; }
    const std::string& detail() const { return detail_; }
    const std::optional<std::string>& refusal() const { return refusal_; }
    bool translate() const { return translate_; }
    bool minutes() const { return minutes_; }
    const std::string& target() const { return target_; }
    bool hasMinutesRow() const { return hooks_.minutesTemplate().has_value(); }
    std::optional<Progress> importing() const { return hooks_.importing(); }
    bool canImport() const { return file_ && !refusal_ && !hooks_.importing() && !starting_; }

    std::string zoneTitle() const;
    std::string zoneDetail(const CopyTable* copy) const;
    std::string chooseLabel() const { return file_ ? "Choose another\u2026" : "Choose a file\u2026"; }
    std::string translateTitle() const;
    // "Preparing name…" or "Taking the sound from name…".
    static std::string progressLabel(const Progress& progress);
    static std::string refusalText(RecordingImportLimit::Refusal refusal, const std::string& name);
    static std::string detailText(const Examination& examination);

    const Observable& changed() const { return changed_; }

private:
    Observable changed_;
    Task<void> examineTask(std::uint64_t choice, std::filesystem::path file);
    Task<void> loadDefault();
    Task<void> importTask(std::filesystem::path file, std::optional<std::string> translateTo,
                          std::optional<std::string> runAction);

    Hooks hooks_;
    std::optional<std::filesystem::path> file_;
    std::uint64_t choice_ = 0;
    std::string detail_;
    std::optional<std::string> refusal_;
    bool translate_ = false;
    bool minutes_ = false;
    bool starting_ = false;  // from the press until the controller answers
    std::string target_ = "en";
    std::vector<Observable::Subscription> templates_;
    std::vector<Observable::Subscription> watches_;
    TaskScope tasks_;  // last
};

}  // namespace orvan
