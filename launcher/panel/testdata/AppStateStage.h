#pragma once

// Sets the launcher state's fields directly, for tests and snapshots that need a screen only a run, the
// platform, the catalogue or the stored settings would make (a streamed answer, an error with its way out, a
// model list, an action list, a configuration), or that check a rule of the state from a given start.
// Observers are told as by any change. The app changes the state through its operations only.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "launcher/panel/AppState.h"

namespace orvan::testing {

class AppStateStage {
public:
    explicit AppStateStage(AppState& state) : state_(state) {}

    AppStateStage& config(AppConfig config) {
        state_.config_.publish(std::move(config));
        return *this;
    }
    AppStateStage& library(std::vector<Action> actions) {
        state_.library_.publish(std::move(actions));
        return *this;
    }
    // The tab alone, without what opening it does (tests of the list, benchmarks).
    AppStateStage& selectedTab(std::string tab) {
        state_.selectedTab_.publish(std::move(tab));
        return *this;
    }
    AppStateStage& fetchedModels(std::map<std::string, std::vector<LLMModel>> models) {
        state_.fetchedModels_.publish(std::move(models));
        return *this;
    }
    AppStateStage& creditBalance(std::string balance) {
        state_.creditBalance_.publish(std::move(balance));
        return *this;
    }

    // ---- what a run leaves on screen ----
    AppStateStage& activeAction(std::optional<Action> action) {
        state_.activeAction_.publish(std::move(action));
        return *this;
    }
    AppStateStage& result(std::string text) {
        state_.result_.publish(std::move(text));
        return *this;
    }
    AppStateStage& sending(bool sending) {
        state_.isSending_.publish(sending);
        return *this;
    }
    AppStateStage& resultModelID(std::string id) {
        state_.resultModelID_.publish(std::move(id));
        return *this;
    }
    AppStateStage& retryModelID(std::string id) {
        state_.retryModelID_.publish(std::move(id));
        return *this;
    }
    AppStateStage& lastRequest(std::optional<LLMRequest> request) {
        state_.lastRequest_ = std::move(request);
        return *this;
    }
    AppStateStage& errorText(std::optional<std::string> text) {
        state_.errorText_.publish(std::move(text));
        return *this;
    }
    AppStateStage& recovery(std::string kind) {
        state_.recovery_.publish(std::move(kind));
        return *this;
    }

    // The progress of a two-letter code typed key by key.
    LauncherCode::Typing& codeTyping() { return state_.codeTyping_; }

private:
    AppState& state_;
};

}  // namespace orvan::testing
