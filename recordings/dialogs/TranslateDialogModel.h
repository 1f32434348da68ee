#pragma once

// The translate dialog's state: the target language (the account's default once read), the make-default
// switch, the one request at a time and its failure line. Main thread only; the dialog's tasks end with it,
// while a batch already sent completes in the controller.

#include <cstddef>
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

namespace orvan {

class TranslateDialogModel {
public:
    struct Hooks {
        std::function<Task<std::string>()> defaultLanguage;  // the meeting settings' target, "en" on failure
        std::function<Task<bool>(UUID serverID, std::string target, bool makeDefault)> translate;
        std::function<std::optional<UUID>()> serverID;                   // worked out afresh at every use
        std::function<std::optional<std::size_t>(UUID)> loadedPassages;  // segments of the loaded window, if one
        // The language most passages of the loaded transcript are spoken in, if it says (unset: none known).
        std::function<std::optional<std::string>(UUID)> spokenLanguage;
        std::function<void()> close;  // clears the window's overlay while it still shows this dialog
        // The controller's changes the dialog reads afresh (the recording's service id, the loaded passages).
        FollowChanges follow;
    };

    static const std::vector<std::string>& targetLanguages();
    // `preferred`, unless it is the language `spoken` (by its primary subtag, "en-US" being "en"): then the first
    // target language that is not.
    static std::string offeredTarget(const std::string& preferred, const std::optional<std::string>& spoken);
    static constexpr const char* kFailure = "The translation didn't start. Check your connection and try again.";

    TranslateDialogModel(Hooks hooks, Executor& main);

    // Reads the default language once; it replaces whatever was picked before it arrived. A default in the
    // transcript's own language would translate it into itself: the first other language is offered then.
    void appeared();
    void setTarget(std::string code);
    void setMakeDefault(bool on);
    void translate();
    void cancel() { hooks_.close(); }

    const std::string& target() const { return target_; }
    bool makeDefault() const { return makeDefault_; }
    bool working() const { return working_; }
    const std::optional<std::string>& error() const { return error_; }
    bool canTranslate() const { return !working_ && hooks_.serverID().has_value(); }
    // "12 finalized passages", or "Finalized passages" without a loaded window for the recording.
    std::string scopeText() const;
    std::string makeDefaultTitle() const;

    const Observable& changed() const { return changed_; }

private:
    Observable changed_;
    Task<void> loadDefault();
    Task<void> run(UUID id, std::string target, bool makeDefault);

    Hooks hooks_;
    std::string target_ = "en";
    bool makeDefault_ = false;
    bool working_ = false;
    std::optional<std::string> error_;
    std::vector<Observable::Subscription> watches_;
    TaskScope tasks_;  // last
};

}  // namespace orvan
