#pragma once

// The tips catalogue and the guidance state: the cards the app ships ("discover.json" among its resources,
// this platform's only), and which tips the person has been shown, used or closed. The guidance is kept in the
// user defaults and mirrored to the account backend ("api/v1/guidance"): a change is uploaded 2 seconds after
// the last of a burst, a fetch merges the service's state in (the higher reset generation wins), and a sign-out
// forgets it. One instance for the app, made by the app. Main thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Bytes.h"
#include "base/Observable.h"
#include "base/async/Spawn.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"

namespace orvan {

class Clock;
class Executor;
class UserDefaults;

class DiscoverModel {
public:
    struct Card {
        struct Try {
            std::optional<std::string> label;
            std::optional<std::string> link;
            std::optional<std::string> where;
            bool operator==(const Try&) const = default;
        };
        std::string id;
        std::string app;
        std::vector<std::string> topics;
        std::string title;
        std::string words;
        std::vector<std::string> keys;
        Try tryIt;  // "try"
        std::string tip;
        bool operator==(const Card&) const = default;
    };

    struct Guidance {
        std::int64_t generation = 0;
        std::set<std::string> used;
        std::set<std::string> shown;
        std::set<std::string> dismissed;
        std::optional<std::string> lastShownAt;
        bool operator==(const Guidance&) const = default;
    };

    struct Catalogue {
        std::map<std::string, std::vector<std::string>> tabs;
        std::vector<Card> cards;
    };

    // A call to the account backend under the device token: method, path, JSON body, idempotency key; the
    // reply's body, or OrvanAPIError.
    using Request = std::function<Task<Bytes>(std::string method, std::string path, std::optional<nlohmann::json> body,
                                              std::optional<std::string> idempotencyKey)>;

    struct Options {
        UserDefaults& defaults;
        Clock& clock;
        Executor& main;
        Request request;
        std::optional<std::filesystem::path> catalogue;  // the catalogue file; none: no cards
        bool production = false;                         // picks the guidance key
        std::function<std::string()> newKey;             // reset keys; default: a new lowercase UUID
    };

    static constexpr const char* showTipsKey = "orvan.tips.show";
    // The symbol of a card (and of its tip) by its id; "sparkles" for any other id.
    static std::string_view cardSymbol(std::string_view id);
    static constexpr const char* platform = "macos";  // the cards and tabs this app keeps
    static constexpr const char* newTopic = "New";
    static constexpr const char* resetConflict = "guidance_reset_conflict";
    static constexpr double pushDelay = 2.0;  // seconds, continuous clock
    // "orvan.tips.guidance.v1", with ".production" in production.
    static std::string guidanceKey(bool production);
    // Strict: a missing key or a wrong type throws (nlohmann::json::exception); unknown keys are ignored.
    static Catalogue decodeCatalogue(const nlohmann::json& json);
    static Guidance decodeGuidance(const nlohmann::json& json);
    static nlohmann::json encodeGuidance(const Guidance& guidance);

    explicit DiscoverModel(Options options);
    ~DiscoverModel();
    DiscoverModel(const DiscoverModel&) = delete;
    DiscoverModel& operator=(const DiscoverModel&) = delete;

    // Reads the catalogue file off the loop, then takes this platform's cards and tabs; a missing or unreadable
    // file changes nothing.
    Task<void> loadCatalogue();

    const std::vector<Card>& cards() const { return cards_; }
    const std::vector<std::string>& tabs() const { return tabs_; }
    const Guidance& guidance() const { return guidance_; }
    bool showTips() const { return showTips_; }
    const Observable& changes() const { return changes_; }

    void setShowTips(bool show);
    // Marks by feature id (recorded under the id's tip key); an unchanged guidance is neither stamped, saved
    // nor uploaded.
    void noteUse(const std::string& id);
    void markShown(const std::string& id);
    void dismiss(const std::string& id);
    void markNewShown();
    // The card to show as a one-time tip for the feature: none while tips are off, for an unknown id, or
    // when its tip was shown or closed already.
    std::optional<Card> firstUseTip(const std::string& id) const;
    std::vector<Card> cardsInTab(const std::string& tab) const;
    // New cards whose tip was neither shown nor used.
    int newCount() const;
    // The tip of the first card with the id, else "orvan.tip." and the id.
    std::string tipKey(const std::string& id) const;

    // Fetches the service's guidance and merges it in (no upload follows); nothing changes on failure.
    Task<void> refresh();
    // Asks the service to start every tip over (one retry after a generation conflict).
    Task<void> resetTips();
    // Signed out: the pending upload is cancelled and the guidance forgotten, here and in the user defaults.
    void signedOut();

private:
    void mark(std::set<std::string> Guidance::*set, const std::string& key);
    void changed(Guidance guidance);
    void save();
    void replace(Guidance guidance);
    void push();
    Task<void> pushLater();

    Options options_;
    std::string guidanceKey_;
    std::vector<Card> cards_;
    std::vector<std::string> tabs_{"All"};
    Guidance guidance_;
    bool showTips_ = true;
    Observable changes_;
    std::optional<TaskHandle<void>> sending_;
    TaskScope tasks_;  // last: its tasks use the model
};

}  // namespace orvan
