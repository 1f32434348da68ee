/*
 * Holds the tip cards of this platform and the record of which tips were used, shown or dismissed,
 * and keeps that record in step with the defaults and the service. A mark goes through changed(),
 * which saves, notifies and schedules an upload. State from the service comes back through
 * replace(), which saves and notifies but does not upload, so a reply cannot set off another
 * request. When the service answers with a reset conflict, refresh() fetches its state and merges
 * it or takes it over.
 */
#include "windows/discover/DiscoverModel.h"

#include <array>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "base/Files.h"
#include "base/Json.h"
#include "base/Time.h"
#include "base/UUID.h"
#include "base/async/Clock.h"
#include "base/async/Offload.h"
#include "base/async/Sleep.h"
#include "core/service/OrvanAPIError.h"
#include "os/defaults/UserDefaults.h"
#include "os/log/Log.h"

namespace orvan {

namespace {

constexpr std::size_t maxCatalogueBytes = 4 * 1024 * 1024;

// Also called from the offloaded catalogue read; a function-local static is initialised once even
// if threads meet here.
const Logger& discoverLog() {
    static const Logger logger = log::category("discover");
    return logger;
}

// A missing key and a JSON null both give no value; a value that is not a string throws.
std::optional<std::string> optionalString(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    return found->get<std::string>();
}

std::set<std::string> stringSet(const nlohmann::json& value) {
    std::set<std::string> out;
    // get_ref throws when the value is not an array. Plain iteration would accept an object, or a
    // single string as one entry. Duplicates collapse in the set.
    for (const nlohmann::json& entry : value.get_ref<const nlohmann::json::array_t&>())
        out.insert(entry.get<std::string>());
    return out;
}

DiscoverModel::Card decodeCard(const nlohmann::json& json) {
    const nlohmann::json& tryIt = json.at("try");
    // Checked by hand because find() on a value that is not an object just finds nothing: a "try"
    // holding a string would pass as a card with three empty fields.
    if (!tryIt.is_object()) throw nlohmann::json::type_error::create(302, "\"try\" is not an object", &tryIt);
    // at() throws on a missing key, so one malformed card fails the whole catalogue.
    return DiscoverModel::Card{
        .id = json.at("id").get<std::string>(),
        .app = json.at("app").get<std::string>(),
        .topics = json.at("topics").get<std::vector<std::string>>(),
        .title = json.at("title").get<std::string>(),
        .words = json.at("words").get<std::string>(),
        .keys = json.at("keys").get<std::vector<std::string>>(),
        .tryIt = {.label = optionalString(tryIt, "label"),
                  .link = optionalString(tryIt, "link"),
                  .where = optionalString(tryIt, "where")},
        .tip = json.at("tip").get<std::string>(),
    };
}

// A reply that is not a guidance object (or not JSON the guarded reader takes) is the service's fault, told as
// the backend's errors are.
DiscoverModel::Guidance decodeReply(const Bytes& body) {
    try {
        return DiscoverModel::decodeGuidance(parseJson(body));
    } catch (const JsonError&) {
        throw OrvanAPIError(200, "invalid_response", false);
    } catch (const nlohmann::json::exception&) {
        throw OrvanAPIError(200, "invalid_response", false);
    }
}

}  // namespace

// Production has a key of its own, so its guidance and that of other setups never overwrite each
// other in the same defaults.
std::string DiscoverModel::guidanceKey(bool production) {
    return production ? "orvan.tips.guidance.v1.production" : "orvan.tips.guidance.v1";
}

DiscoverModel::Catalogue DiscoverModel::decodeCatalogue(const nlohmann::json& json) {
    Catalogue catalogue;
    catalogue.tabs = json.at("tabs").get<std::map<std::string, std::vector<std::string>>>();
    for (const nlohmann::json& card : json.at("cards").get_ref<const nlohmann::json::array_t&>())
        catalogue.cards.push_back(decodeCard(card));
    return catalogue;
}

DiscoverModel::Guidance DiscoverModel::decodeGuidance(const nlohmann::json& json) {
    return Guidance{.generation = json.at("generation").get<std::int64_t>(),
                    .used = stringSet(json.at("used")),
                    .shown = stringSet(json.at("shown")),
                    .dismissed = stringSet(json.at("dismissed")),
                    .lastShownAt = optionalString(json, "last_shown_at")};
}

nlohmann::json DiscoverModel::encodeGuidance(const Guidance& guidance) {
    nlohmann::json json = {{"generation", guidance.generation},
                           {"used", guidance.used},
                           {"shown", guidance.shown},
                           {"dismissed", guidance.dismissed}};
    // Left out rather than written as null when there is no time. The same form is stored in the
    // defaults and sent to the service.
    if (guidance.lastShownAt) json["last_shown_at"] = *guidance.lastShownAt;
    return json;
}

// The later members are built from options_, not from the moved-from parameter, so options_ must
// be declared ahead of them.
DiscoverModel::DiscoverModel(Options options)
    : options_(std::move(options)), guidanceKey_(guidanceKey(options_.production)), tasks_(options_.main) {
    if (!options_.newKey) options_.newKey = [] { return UUID::random().lowercase(); };
    if (const std::optional<bool> show = options_.defaults.boolValue(showTipsKey)) showTips_ = *show;
    if (const std::optional<Bytes> stored = options_.defaults.data(guidanceKey_)) {
        try {
            // Decoding finishes before the assignment, so a failure leaves guidance_ empty instead
            // of half filled.
            guidance_ = decodeGuidance(parseJson(*stored));
        } catch (const std::exception&) {
            discoverLog().error("The stored guidance could not be read; it starts afresh.");
        }
    }
}

DiscoverModel::~DiscoverModel() = default;

Task<void> DiscoverModel::loadCatalogue() {
    if (!options_.catalogue) co_return;
    // The path is copied into the lambda, so the offloaded work reads nothing of the model. Errors
    // are caught inside and come back as an empty result, which leaves the present cards and tabs
    // as they were.
    std::optional<Catalogue> catalogue = co_await offload([path = *options_.catalogue]() -> std::optional<Catalogue> {
        try {
            return decodeCatalogue(parseJson(readFile(path, maxCatalogueBytes)));
        } catch (const std::exception& error) {
            discoverLog().error("The tips catalogue could not be read: %{public}s", error.what());
            return std::nullopt;
        }
    });
    if (!catalogue) co_return;
    // From here to the notification nothing is awaited, so observers see cards and tabs change
    // together.
    cards_.clear();
    std::ranges::copy_if(catalogue->cards, std::back_inserter(cards_),
                         [](const Card& card) { return card.app == platform; });
    const auto tabs = catalogue->tabs.find(platform);
    // Without tabs for this platform the one tab is "All", which cardsInTab() answers with every
    // card.
    tabs_ = tabs != catalogue->tabs.end() ? tabs->second : std::vector<std::string>{"All"};
    changes_.notify();
}

// A local setting: it is not part of the guidance and starts no upload.
void DiscoverModel::setShowTips(bool show) {
    showTips_ = show;
    options_.defaults.set(showTipsKey, show);
    changes_.notify();
}

// An id without a card, or one asked for before the catalogue is loaded, still gets a key: "files"
// becomes "orvan.tip.files".
std::string DiscoverModel::tipKey(const std::string& id) const {
    const auto card = std::ranges::find(cards_, id, &Card::id);
    return card != cards_.end() ? card->tip : "orvan.tip." + id;
}

void DiscoverModel::noteUse(const std::string& id) { mark(&Guidance::used, tipKey(id)); }
void DiscoverModel::markShown(const std::string& id) { mark(&Guidance::shown, tipKey(id)); }
void DiscoverModel::dismiss(const std::string& id) { mark(&Guidance::dismissed, tipKey(id)); }

void DiscoverModel::markNewShown() {
    // All new cards are marked on one copy, so they cost a single save and a single upload.
    Guidance next = guidance_;
    for (const Card& card : cards_)
        if (std::ranges::find(card.topics, newTopic) != card.topics.end()) next.shown.insert(card.tip);
    changed(std::move(next));
}

void DiscoverModel::mark(std::set<std::string> Guidance::*set, const std::string& key) {
    Guidance next = guidance_;
    (next.*set).insert(key);
    changed(std::move(next));
}

void DiscoverModel::changed(Guidance next) {
    // A repeated mark ends here, with no save, notification or upload. The comparison has to come
    // before the time is set, or a repeat would look like a change.
    if (next == guidance_) return;
    next.lastShownAt = formatRFC3339(options_.clock.wallNow());
    guidance_ = std::move(next);
    save();
    changes_.notify();
    push();
}

void DiscoverModel::save() { options_.defaults.set(guidanceKey_, toBytes(encodeGuidance(guidance_).dump())); }

void DiscoverModel::replace(Guidance guidance) {
    guidance_ = std::move(guidance);
    save();
    changes_.notify();
}

// Gives a copy of the card and records nothing; the tip stays eligible until markShown() or
// dismiss() is called. Having used the feature does not hold its tip back.
std::optional<DiscoverModel::Card> DiscoverModel::firstUseTip(const std::string& id) const {
    if (!showTips_) return std::nullopt;
    const auto card = std::ranges::find(cards_, id, &Card::id);
    if (card == cards_.end()) return std::nullopt;
    if (guidance_.shown.contains(card->tip) || guidance_.dismissed.contains(card->tip)) return std::nullopt;
    return *card;
}

std::vector<DiscoverModel::Card> DiscoverModel::cardsInTab(const std::string& tab) const {
    // "All" is handled apart from the topics. Any other name is matched against them, and an
    // unknown one gives an empty list.
    if (tab == "All") return cards_;
    std::vector<Card> out;
    std::ranges::copy_if(cards_, std::back_inserter(out),
                         [&tab](const Card& card) { return std::ranges::find(card.topics, tab) != card.topics.end(); });
    return out;
}

// A new card stops counting once its tip is shown or used; dismissing alone does not lower the
// count. After markNewShown() the count is 0.
int DiscoverModel::newCount() const {
    return static_cast<int>(std::ranges::count_if(cards_, [this](const Card& card) {
        return std::ranges::find(card.topics, newTopic) != card.topics.end() && !guidance_.shown.contains(card.tip) &&
               !guidance_.used.contains(card.tip);
    }));
}

void DiscoverModel::push() {
    // Each change cancels the upload before it and starts the delay again, so three marks in quick
    // succession lead to one request.
    if (sending_) sending_->cancel();
    sending_ = tasks_.spawn(pushLater());
}

Task<void> DiscoverModel::pushLater() {
    co_await sleepFor(options_.clock, seconds(pushDelay), ClockKind::continuous);
    if (!options_.request) co_return;
    try {  // a catch of its own: a reset conflict is told apart by the error's code
        // The guidance is encoded only after the delay, so the request carries every mark made
        // while waiting.
        const Bytes reply =
            co_await options_.request("PUT", "api/v1/guidance", encodeGuidance(guidance_), std::nullopt);
        replace(decodeReply(reply));
        co_return;
    } catch (const CancellationError&) {
        // Caught ahead of the general handler so that a cancelled task ends as cancelled and is
        // not taken for a failed upload.
        throw;
    } catch (const OrvanAPIError& error) {
        if (error.code() != resetConflict) {
            discoverLog().notice("The guidance was not uploaded (%{public}s); it goes with the next change.",
                                 error.code().c_str());
            co_return;
        }
    } catch (const std::exception&) {
        // The marks are already saved locally, and the next upload carries the whole guidance, so
        // nothing is queued here.
        co_return;
    }
    // Only a reset conflict gets this far. The call stands after the try block because co_await is
    // not allowed inside a handler.
    co_await refresh();  // the service's generation moved on: take its state in
}

Task<void> DiscoverModel::refresh() {
    if (!options_.request) co_return;
    Guidance remote;
    try {  // a catch of its own: the read and its decoding fail as one
        remote = decodeReply(co_await options_.request("GET", "api/v1/guidance", std::nullopt, std::nullopt));
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        discoverLog().notice("The guidance could not be fetched: %{public}s", error.what());
        co_return;
    }
    // Read again after the wait: marks made meanwhile are merged too.
    Guidance merged = guidance_;
    // With equal generations the sets are united: local used {a} and remote used {b} give {a, b}.
    // If the service is ahead, say 4 against 3, tips were reset there, and its state replaces the
    // local one so that old marks do not return.
    if (merged.generation >= remote.generation) {
        merged.used.insert(remote.used.begin(), remote.used.end());
        merged.shown.insert(remote.shown.begin(), remote.shown.end());
        merged.dismissed.insert(remote.dismissed.begin(), remote.dismissed.end());
    } else {
        merged = std::move(remote);
    }
    replace(std::move(merged));
}

Task<void> DiscoverModel::resetTips() {
    if (!options_.request) co_return;
    // At most two attempts: a conflict on the first refreshes and tries again, a conflict on the
    // second gives up. Other errors end it at once and leave the local guidance as it is.
    for (bool retry = true;; retry = false) {
        try {  // a catch of its own: a reset conflict is told apart by the error's code
            // Generation and key are both taken anew on each attempt. If the local generation is 2
            // and the service is at 3, the first request conflicts, refresh() takes over 3, and
            // the second sends 3.
            const Bytes reply =
                co_await options_.request("POST", "api/v1/guidance/reset",
                                          nlohmann::json{{"generation", guidance_.generation}}, options_.newKey());
            replace(decodeReply(reply));
            co_return;
        } catch (const CancellationError&) {
            throw;
        } catch (const OrvanAPIError& error) {
            if (error.code() != resetConflict || !retry) co_return;
        } catch (const std::exception&) {
            co_return;
        }
        co_await refresh();
    }
}

void DiscoverModel::signedOut() {
    // The waiting upload is cancelled before the guidance is emptied, because it would otherwise
    // encode the emptied state when its delay ends.
    if (sending_) sending_->cancel();
    sending_.reset();
    guidance_ = Guidance{};
    options_.defaults.remove(guidanceKey_);
    changes_.notify();
}

// The views point at string literals, so the result stays valid for the whole run; an id not in
// the table gets "sparkles".
std::string_view DiscoverModel::cardSymbol(std::string_view id) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> symbols{{
        {"context", "bubble.left"},
        {"insert", "character.cursor.ibeam"},
        {"share-answer", "square.and.arrow.up"},
        {"services", "list.bullet"},
        {"quick-actions", "wand.and.sparkles"},
        {"clipboard-history", "clipboard"},
        {"files", "folder"},
        {"action-codes", "command"},
        {"launcher-tools", "plusminus.circle"},
    }};
    for (const auto& [card, symbol] : symbols)
        if (card == id) return symbol;
    return "sparkles";
}

}  // namespace orvan
