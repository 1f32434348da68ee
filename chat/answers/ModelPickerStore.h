#pragma once

// ModelPickerStore: the one app-wide holder of the model picker's entries (the app owns it). It loads the
// account's chat models from the platform at most once a minute unless forced, lets later callers join a load
// that runs, and sends the person's request to put a model into the picker or take it out, reloading after.
// Main thread only; no operation reports an error to its caller.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/streams/StreamNeighbours.h"
#include "base/Observable.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "base/async/Task.h"
#include "core/platform/ModelPicker.h"
#include "core/platform/PlatformAccountAPI.h"

namespace orvan {

// The one visibility request behind the picker's "Add" and the models pane's switches: asks the platform to
// show the model in the picker (shown) or to hide it.
Task<void> sendModelVisibility(PlatformAccountAPI api, std::string model, bool shown);

class ModelPickerStore final : public ModelPickerEvents {
public:
    // The platform client of the signed-in account, or none while nobody is signed in.
    using MakeClient = std::function<std::optional<PlatformAccountAPI>()>;
    // Asks the launcher to reload its own model list.
    using ReloadLauncherModels = std::function<Task<void>()>;

    static constexpr std::chrono::seconds staleAfter{60};
    static constexpr const char* changeFailed = "This couldn\u2019t be changed. Check your connection and try again.";

    ModelPickerStore(Clock& clock, MakeClient makeClient, ReloadLauncherModels reloadLauncherModels,
                     RunLoop& loop = RunLoop::main());
    ~ModelPickerStore() override;

    const std::vector<ModelPicker::Entry>& entries() const;
    // The message of the last failed change; cleared by a successful change, or by a later successful load
    // (the reload that follows the failed change keeps it).
    const std::optional<std::string>& problem() const;
    bool isLoading() const;
    // Notified after `entries` or `problem` change.
    const Observable& changes() const;

    // Refreshes the entries: joins a running load; without `force` does nothing within a minute of the last
    // successful load; signed out does nothing. Never fails.
    Task<void> load(bool force);
    // Shows (or hides) the model in the account's picker, then reloads (forced) and has the launcher reload its
    // models. Signed out does nothing. Never fails.
    Task<void> setShown(std::string model, bool shown);
    // Forgets the signed-in account's entries (at sign-out) and cancels a running load; `problem` stays.
    void reset();

    // ModelPickerEvents: the person stream's models-changed event.
    Task<void> forceLoad() override { return load(true); }

private:
    struct State;
    static Task<void> loadIn(std::shared_ptr<State> state, bool force);
    static Task<void> fetch(std::shared_ptr<State> state, PlatformAccountAPI api, std::uint64_t generation,
                            std::uint64_t problemEpoch);
    static Task<void> setShownIn(std::shared_ptr<State> state, std::string model, bool shown);

    std::shared_ptr<State> state_;
};

}  // namespace orvan
