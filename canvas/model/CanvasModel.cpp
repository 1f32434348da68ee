/*
 * Holds one window's canvas: its route, the reader on top of it and the web view, which is built
 * when first needed and dropped after a time out of sight. Page events come in through `Owner` and
 * change the model or call the app's services; news for the page goes out through the view's host
 * calls. Background work keeps the `Owner`, whose pointer the destructor clears, and not the
 * model. The static pushes reach every window by walking `live()`. All of this state belongs to
 * the main thread.
 */
#include "canvas/model/CanvasModel.h"

#include <algorithm>
#include <charconv>

#include "base/Encoding.h"
#include "base/Files.h"
#include "base/UUID.h"
#include "base/async/Offload.h"
#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"
#include "base/async/Spawn.h"
#include "canvas/bridge/CanvasFiles.h"
#include "canvas/bridge/CanvasRules.h"
#include "canvas/web/CanvasWebView.h"
#include "canvas/web/WebEngine.h"
#include "core/platform/TurnRecords.h"
#include "folders/host/FolderWorkHost.h"
#include "os/defaults/UserDefaults.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/WindowScene.h"

namespace orvan {

namespace {

using nlohmann::json;

std::optional<std::string> text(const json& object, const char* key) { return textMember(object, key); }

// Replaces broken UTF-8; with its default handler `dump` would throw on it.
std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

// Builds the price object for the page. A tier without a price is left out, so "research" may be
// empty. A "pro" price of 1.5 becomes {"amount": 1.5, "minutes": [2, 10]}.
json canvasToolPrices(const ToolPrices& prices) {
    struct Tier {
        const char* name;
        int from, to;
    };
    json research = json::object();
    for (const Tier& tier : {Tier{"pro", 2, 10}, Tier{"ultra", 5, 25}}) {
        const std::optional<Decimal> price = prices.researchPrice(tier.name);
        if (!price) continue;
        // Read without the locale: the text always has a "." separator.
        const std::string digits = price->toString();
        double amount = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), amount);
        research[tier.name] = {{"amount", amount}, {"minutes", {tier.from, tier.to}}};
    }
    return {{"currency", "EUR"}, {"research", std::move(research)}};
}

// The bridge's owner: forwards to the model while it lives. Its coroutines read the model through it after
// every wait, so a window that closed meanwhile is never reached.
class CanvasModel::Owner final : public CanvasHostDelegate, public std::enable_shared_from_this<Owner> {
public:
    explicit Owner(CanvasModel* model) : model(model) {}
    // Null once the model is destroyed, so it has to be tested again after each wait.
    CanvasModel* model;

    Task<std::optional<json>> attachFolder(std::optional<std::string> nodeID,
                                           std::optional<std::string> canvasID) override {
        // The work is done in static coroutines that take the owner as a parameter. The
        // coroutine's frame then holds it, and the owner outlives the window for as long as the
        // call runs.
        return attach(shared_from_this(), std::move(nodeID), std::move(canvasID));
    }
    Task<std::optional<json>> relinkFolder(std::string sourceID) override {
        return relink(shared_from_this(), std::move(sourceID));
    }
    Task<void> download(std::string path, std::optional<std::string> filename) override {
        return fetchAndSave(shared_from_this(), std::move(path), std::move(filename));
    }
    Task<json> toolPrices() override { return prices(shared_from_this()); }
    void signIn() override {
        if (model && model->services_->signIn) model->services_->signIn();
    }
    void openTarget(const json& target) override {
        if (model) model->openTarget(target);
    }
    void handleEvent(const std::string& name, const json& body) override {
        if (model) model->handleEvent(name, body);
    }

private:
    // Attaches a known folder again: looks its source up among the host's folders and passes the
    // node or canvas it belongs to on to `attach`.
    static Task<std::optional<json>> relink(std::shared_ptr<Owner> self, std::string sourceID) {
        if (!self->model || !self->model->services_->folders) throw CanvasHostError("LOCAL_EXECUTION_UNAVAILABLE");
        std::optional<std::string> nodeID, canvasID;
        bool held = false;
        for (const FolderState& state : self->model->services_->folders->folders()) {
            if (state.sourceID != sourceID) continue;
            held = true;
            nodeID = state.nodeID;
            // The node wins: when the folder has one, its canvas is not passed on.
            canvasID = nodeID ? std::nullopt : state.canvasID;
            break;
        }
        // `held` is kept apart from the ids because a folder can be found with neither; that case
        // fails in `attach` with INVALID_SOURCE_SCOPE instead.
        if (!held) throw CanvasHostError("SOURCE_RELINK_REQUIRED");
        co_return co_await attach(self, std::move(nodeID), std::move(canvasID));
    }

    // Takes a node or a canvas as the target, the node if both are given. The scope is checked
    // before the model, so a call with neither fails the same way even when the window is gone.
    static Task<std::optional<json>> attach(std::shared_ptr<Owner> self, std::optional<std::string> nodeID,
                                            std::optional<std::string> canvasID) {
        FolderTarget target;
        if (nodeID) {
            target = {FolderTarget::Kind::node, *nodeID};
        } else if (canvasID) {
            target = {FolderTarget::Kind::canvas, *canvasID};
        } else {
            throw CanvasHostError("INVALID_SOURCE_SCOPE");
        }
        if (!self->model || !self->model->services_->folders) throw CanvasHostError("LOCAL_EXECUTION_UNAVAILABLE");
        // A copy of the shared pointer, so the services stay alive through the wait even if the
        // window closes and its model goes.
        std::shared_ptr<Services> services = self->model->services_;
        // The host asks from its own thread; the chooser is the main thread's.
        FolderPicker pick = [services]() -> Task<std::optional<std::filesystem::path>> {
            if (!services->chooseFolder) co_return std::nullopt;
            // Captures nothing and takes the services as a parameter. Parameters live in the
            // coroutine's frame, whereas captures live in the lambda object, which may be gone
            // when the coroutine resumes.
            auto onMain = [](std::shared_ptr<Services> s) -> Task<std::optional<std::filesystem::path>> {
                co_return co_await s->chooseFolder();
            };
            // Runs the chooser on the main loop and waits here for its answer.
            co_return co_await spawn(*services->loop, onMain(services)).value();
        };
        std::optional<JSON> result = co_await services->folders->attach(target, std::move(pick));
        if (!result) co_return std::nullopt;
        co_return result->foundation();
    }

    // Fetches the path through the bridge, asks where to save and writes the file. The bridge and
    // the services are taken before the first wait and the model is not read after it, so a
    // download can finish after its window has closed.
    static Task<void> fetchAndSave(std::shared_ptr<Owner> self, std::string path, std::optional<std::string> filename) {
        if (!self->model || !self->model->view_) throw CanvasHostError("HOST_UNAVAILABLE");
        // Shared, because the view that owns it may be dropped while the request runs.
        std::shared_ptr<CanvasBridge> bridge = self->model->view_->bridge();
        std::shared_ptr<Services> services = self->model->services_;
        json reply = co_await bridge->proxyRequest({{"path", path}, {"method", "GET"}});
        const auto body = text(reply, "body");
        // The body comes as base64 text; a reply without a text body leaves no bytes and fails
        // below.
        std::optional<Bytes> bytes = body ? base64Decode(*body) : std::nullopt;
        // The object test must come first, since `value` throws on any other JSON type. Just
        // status 200 passes; a 204 counts as failed too.
        if (!reply.is_object() || reply.value("status", json()) != json(200) || !bytes)
            throw CanvasHostError("DOWNLOAD_FAILED");
        const std::string name = downloadName(filename, text(reply, "contentType").value_or(""));
        if (!services->chooseSaveFile) co_return;
        std::optional<std::filesystem::path> place = co_await services->chooseSaveFile(name);
        if (!place) co_return;  // cancelled: no error
        // The lambda may hold references to `place` and `bytes` because this coroutine is
        // suspended, with both in its frame, until the write ends. An exception becomes false and
        // is reported as SAVE_FAILED afterwards.
        const bool saved = co_await offload([&place, &bytes] {
            try {
                writeFileAtomic(*place, *bytes, FileMode::privateFile);
                return true;
            } catch (const std::exception&) {
                return false;
            }
        });
        if (!saved) throw CanvasHostError("SAVE_FAILED");
    }

    // A missing price service and a service that has no prices give the page the same error code.
    static Task<json> prices(std::shared_ptr<Owner> self) {
        if (!self->model || !self->model->services_->toolPrices) throw CanvasHostError("PRICES_UNAVAILABLE");
        std::shared_ptr<Services> services = self->model->services_;
        std::optional<ToolPrices> value = co_await services->toolPrices();
        if (!value) throw CanvasHostError("PRICES_UNAVAILABLE");
        co_return canvasToolPrices(*value);
    }
};

// The models that exist now, in the order they were made. The constructor adds to the list and the
// destructor removes from it.
std::vector<CanvasModel*>& CanvasModel::live() {
    static std::vector<CanvasModel*> models;
    return models;
}

// Chooses the first route: the given text, else the saved bytes, else a saved string. `services`
// must not be null and must have a loop, as both are used at once.
CanvasModel::CanvasModel(const std::optional<std::string>& routeText, std::shared_ptr<Services> services)
    : services_(std::move(services)),
      route_(canvasHomeRoute()),
      owner_(std::make_shared<Owner>(this)),
      tasks_(*services_->loop) {
    std::optional<std::string> bytes = routeText;
    if (!bytes && services_->defaults) {
        if (auto data = services_->defaults->data(services_->routeKey)) bytes = std::string(data->begin(), data->end());
        else bytes = services_->defaults->string(services_->routeKey);
    }
    if (bytes) {
        // Text that is no route leaves the library home in place. A given text that cannot be read
        // does not fall back to the saved route.
        if (auto parsed = parseCanvasRoute(*bytes)) route_ = std::move(*parsed);
    }
    live().push_back(this);
}

CanvasModel::~CanvasModel() {
    // Comes first, so that anything still holding the owner finds no model while the rest is taken
    // down.
    owner_->model = nullptr;
    live().erase(std::remove(live().begin(), live().end(), this), live().end());
    if (eventsID_ && services_->removeListener) services_->removeListener(*eventsID_);
    if (view_) view_->previews().clear();
    view_.reset();
}

std::shared_ptr<CanvasHostDelegate> CanvasModel::delegate() const { return owner_; }

std::optional<std::string> CanvasModel::routeText() const { return compact(route_); }

// None while a reader is open, although the route beneath may still name a canvas.
std::optional<std::string> CanvasModel::canvasID() const {
    if (reader_) return std::nullopt;
    return text(route_, "canvasId");
}

std::optional<std::string> CanvasModel::reader() const {
    if (!reader_) return std::nullopt;
    return reader_->slug;
}

void CanvasModel::showCanvas(const CanvasRoute& route) {
    json object = json::object();
    for (const auto& [key, value] : route) object[key] = value;
    showRoute(std::move(object));
}

// Makes the route current, closes the reader, saves the route, tells the page and brings the
// window forward. The route's shape is not checked here; one without a text "view" would be
// refused when read back at the next start, and the library home used.
void CanvasModel::showRoute(json route) {
    route_ = std::move(route);
    reader_.reset();
    if (services_->defaults) {
        const std::string saved = compact(route_);
        // Saved as bytes, the form the constructor looks for first.
        services_->defaults->set(services_->routeKey, Bytes(saved.begin(), saved.end()));
    }
    if (view_) view_->callHost("showCanvas", {{"route", route_}});
    if (auto scene = scene_.lock()) {
        scene->navigation().setSection(MainNavigation::Section::canvas);
        scene->bringForward();
    }
    changes_.notify();
    pushContextOffers();
}

// The route is neither changed nor saved, so a new start returns to the route and not to the
// reader.
void CanvasModel::showReader(std::string slug, std::optional<std::string> open) {
    reader_ = CanvasReader{slug, open};
    if (view_) view_->showReader(slug, open);
    if (auto scene = scene_.lock()) {
        scene->navigation().setSection(MainNavigation::Section::canvas);
        scene->bringForward();
    }
    changes_.notify();
}

// Sends the offers now and once more 800 ms later, so offers that change shortly after the call
// still reach the page. Calls are not merged: each starts its own wait.
void CanvasModel::pushContextOffers() {
    if (!view_ || !services_->contextOffers) return;
    view_->callHost("setContextOffers", {{"offers", services_->contextOffers()}});
    std::shared_ptr<Owner> owner = owner_;
    Clock* clock = &services_->loop->clock();
    tasks_.spawn([](std::shared_ptr<Owner> owner, Clock* clock) -> Task<void> {
        try {
            co_await sleepFor(*clock, std::chrono::milliseconds(800), ClockKind::continuous);
        } catch (...) {}
        // Also reached when the sleep was broken off. The model is read afresh, so a closed window
        // or a dropped view ends it here.
        CanvasModel* model = owner->model;
        if (model && model->view_ && model->services_->contextOffers)
            model->view_->callHost("setContextOffers", {{"offers", model->services_->contextOffers()}});
    }(owner, clock));
}

// Returns the view, building it on the first call. On failure it gives null, sets `failure_` and
// notifies; nothing is kept, so a later call tries again.
CanvasWebView* CanvasModel::ensureView() {
    if (view_) return view_.get();
    if (!services_->pageRoot) {
        failure_ = missingText;
        changes_.notify();
        return nullptr;
    }
    if (std::optional<std::string> refused = webEngineRefusal()) {
        failure_ = std::move(*refused);
        changes_.notify();
        return nullptr;
    }
    // The page starts from the model's present state, which is how a view built after `detach`
    // shows the same route and reader as the one before.
    CanvasBoot boot;
    boot.route = route_;
    boot.reader = reader_;
    boot.appearance = services_->appearance ? services_->appearance() : json::object();
    // Without a session service the page is told that nobody is signed in.
    boot.session = services_->session ? services_->session() : json{{"user", nullptr}};
    boot.deviceID = services_->deviceID ? services_->deviceID() : std::nullopt;
    boot.publicOrigin = services_->publicOrigin;
    try {
        view_ = std::make_unique<CanvasWebView>(*services_->pageRoot, std::move(boot), owner_, services_->bridge);
    } catch (const WebEngineMissingError& error) {
        failure_ = error.what();
        changes_.notify();
        return nullptr;
    }
    // The console callback holds the services and not the model, so it does not depend on the
    // model's lifetime.
    std::shared_ptr<Services> services = services_;
    view_->setOnConsole([services](const std::string& line) {
        if (services->log) services->log("Orvan canvas: " + line);
    });
    // `setStill` below reaches just the views that exist, so one built during a recording has to
    // take the flag here.
    view_->setStill(services_->isRecording && services_->isRecording());
    if (services_->addListener) {
        // A new id for each view; `detach` and the destructor need it to remove the listener.
        eventsID_ = UUID::random();
        // Weak, so a listener still registered does not keep the owner alive. Events that come
        // while there is no view are dropped.
        std::weak_ptr<Owner> owner = owner_;
        services_->addListener(*eventsID_,
                               [owner](std::int64_t cursor, const std::string& kind, const std::string& data) {
                                   auto held = owner.lock();
                                   if (held && held->model && held->model->view_)
                                       held->model->view_->deliverEvent(cursor, kind, data);
                               });
    }
    return view_.get();
}

void CanvasModel::sectionShown() {
    ++shownSections_;
    ++hiddenSince_;  // a drop on its way finds it shown again
}

void CanvasModel::sectionHidden() {
    // Stops at zero, so a hide without a matching show does not upset the count.
    if (shownSections_ > 0) --shownSections_;
    if (shownSections_ > 0 || !view_) return;
    // Marks this hiding. If it makes the number 5, showing makes it 6 and the next hiding 7; the
    // first wait then finds 7 instead of 5 and does nothing, and the view gets the full time
    // again.
    const std::uint64_t hidden = ++hiddenSince_;
    tasks_.spawn([](std::shared_ptr<Owner> owner, Clock* clock, std::uint64_t hidden) -> Task<void> {
        try {
            co_await sleepFor(*clock, keptHidden, ClockKind::monotonic);
        } catch (...) {
            co_return;  // the model went first
        }
        CanvasModel* model = owner->model;
        // Both tests are needed: the count says the section is hidden now, the number that it has
        // been hidden since this wait began.
        if (model && model->shownSections_ == 0 && model->hiddenSince_ == hidden) model->detach();
    }(owner_, &services_->loop->clock(), hidden));
}

// Drops the view but keeps the route and the reader, from which `ensureView` builds it again. Host
// calls that still waited in the view go with it.
void CanvasModel::detach() {
    if (eventsID_ && services_->removeListener) services_->removeListener(*eventsID_);
    // Cleared so that the destructor does not remove the same listener again.
    eventsID_.reset();
    if (!view_) return;
    view_->previews().clear();
    view_.reset();
    changes_.notify();
}

void CanvasModel::detachAll() {
    // A copy, because `detach` notifies watchers, and a model made meanwhile would add to the list
    // being walked.
    const std::vector<CanvasModel*> models = live();
    for (CanvasModel* model : models) model->detach();
}

// Sends a call with one argument. Without a view it is dropped; a later view gets its state from
// the boot values and from what "ready" sends.
void CanvasModel::callHost(const std::string& function, json value, const char* name) {
    if (view_) view_->callHost(function, {{name, std::move(value)}});
}

// Acts on an event the page sent, by its name. Unknown names do nothing.
void CanvasModel::handleEvent(const std::string& name, const json& body) {
    if (name == "ready") {
        if (!view_) return;
        // Replays the waiting calls first, so the progress and folder states read below are the
        // last the page receives.
        view_->markReady();
        failure_.reset();
        changes_.notify();
        // Neither progress nor folder states are part of the boot values, so a page that loads
        // gets them here.
        if (FolderWorkHost* folders = services_->folders) {
            callHost("setLocalProgress", folders->progressJSON().foundation(), "value");
            json states = json::array();
            for (const FolderState& state : folders->folders())
                states.push_back(FolderWorkHost::folderStatesJSON(state).foundation());
            callHost("setFolderStates", std::move(states), "states");
        }
    } else if (name == "failed") {
        // The window shows a fixed text; the page's own message goes to the log.
        failure_ = failedText;
        changes_.notify();
        if (services_->log) services_->log("Orvan canvas failed: " + text(body, "message").value_or(""));
    } else if (name == "route") {
        auto route = body.find("route");
        // Takes the whole path of `showRoute`, so a route the page reports is saved and also sent
        // back to it as "showCanvas".
        if (route != body.end() && route->is_object()) showRoute(*route);
    } else if (name == "run") {
        if (services_->folders) tasks_.spawn(services_->folders->wake());
        if (services_->libraryChanged) services_->libraryChanged();
    } else if (name == "appearanceRequest") {
        const auto size = text(body.value("value", json::object()), "textSize");
        // Any other size is ignored. After a change the page is sent the appearance as the service
        // now reports it, not the value it asked for.
        if (size && (*size == "small" || *size == "default" || *size == "large") && services_->setTextSize) {
            services_->setTextSize(*size);
            if (services_->appearance) callHost("setAppearance", services_->appearance(), "appearance");
        }
    } else if (name == "console") {
        if (services_->log) services_->log("Orvan canvas: " + text(body, "message").value_or(""));
    }
}

// Opens what the page points at, by its "kind". A target with an unknown kind, or without the id
// or slug it needs, does nothing.
void CanvasModel::openTarget(const json& target) {
    const auto kind = text(target, "kind");
    if (!kind) return;
    auto scene = scene_.lock();
    if (*kind == "chat") {
        const auto id = text(target, "id");
        if (!id || !scene) return;
        scene->navigation().setSection(MainNavigation::Section::chat);
        // Closes any overlay, which would otherwise stay over the chat.
        scene->navigation().setOverlay(std::nullopt);
        if (services_->openChat) services_->openChat(*scene, *id);
        else scene->chat().resume(*id);
        scene->bringForward();
    } else if (*kind == "recording") {
        const auto id = text(target, "id");
        const auto uuid = id ? UUID::parse(*id) : std::nullopt;
        // The link is built from the parsed id, so just a well-formed UUID gets into it, in
        // lowercase.
        if (uuid && services_->openAppLink) services_->openAppLink("orvan://recording/" + uuid->lowercase());
    } else if (*kind == "canvas") {
        if (const auto id = text(target, "id")) showRoute({{"view", "canvas"}, {"canvasId", *id}});
    } else if (*kind == "settings") {
        if (services_->showSettings) services_->showSettings();
    } else if (*kind == "account") {
        if (services_->openAccount) services_->openAccount();
    } else if (*kind == "published") {
        if (const auto slug = text(target, "slug")) showReader(*slug, std::nullopt);
    }
}

void CanvasModel::pushAppearance() {
    for (CanvasModel* model : live())
        if (model->view_ && model->services_->appearance)
            model->callHost("setAppearance", model->services_->appearance(), "appearance");
}

void CanvasModel::setStill(bool still) {
    for (CanvasModel* model : live())
        if (model->view_) model->view_->setStill(still);
}

// Tells each page with a view who is signed in, then reports the library change once, however many
// windows are open.
void CanvasModel::pushSession() {
    std::function<void()> changed;
    for (CanvasModel* model : live()) {
        // Takes the first callback that is set, from a window with or without a view. It runs
        // after the walk, so it may open or close windows without disturbing the loop.
        if (!changed) changed = model->services_->libraryChanged.function();
        if (!model->view_) continue;
        if (model->services_->session) model->callHost("setSession", model->services_->session(), "session");
        auto device = model->services_->deviceID ? model->services_->deviceID() : std::nullopt;
        // A missing device id is sent as null, so the page does not keep an earlier one.
        model->callHost("setDeviceId", device ? json(*device) : json(nullptr), "id");
    }
    if (changed) changed();
}

void CanvasModel::pushFolderStates() {
    FolderWorkHost* read = nullptr;
    CanvasHostCalls::Written written;
    for (CanvasModel* model : live()) {
        if (!model->view_ || !model->services_->folders) continue;
        // The text is written again just when the host differs from the previous model's. Three
        // windows that share one host cost one writing.
        if (model->services_->folders != read) {
            read = model->services_->folders;
            json states = json::array();
            for (const FolderState& state : read->folders())
                states.push_back(FolderWorkHost::folderStatesJSON(state).foundation());
            written = CanvasHostCalls::writeOne(states);
        }
        model->view_->callHostWritten("setFolderStates", written);
    }
}

void CanvasModel::pushLocalProgress() {
    // Every window's model shares one folder work: its progress is read and written out once a push, not once a
    // page.
    FolderWorkHost* read = nullptr;
    CanvasHostCalls::Written written;
    for (CanvasModel* model : live()) {
        if (!model->view_ || !model->services_->folders) continue;
        if (model->services_->folders != read) {
            read = model->services_->folders;
            json value = read->progressJSON().foundation();
            // The page is given an object in every case, an empty one if the host's progress is
            // something else.
            if (!value.is_object()) value = json::object();
            written = CanvasHostCalls::writeOne(value);
        }
        // Passes the shared pointer on, so the text itself is not copied for each window.
        model->view_->callHostWritten("setLocalProgress", written);
    }
}

}  // namespace orvan
