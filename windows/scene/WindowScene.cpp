/*
 * Builds the models of one window, watches them, and translates between their state and a stored
 * WindowPlace. make() constructs the scene, links the router and canvas to it, applies the stored
 * place and only then subscribes to the models. From there each model change runs through
 * modelsChanged(), which tells the host at once and restarts a timer for the place report.
 * stopWatching() ends both, and the destructor calls it too.
 */
#include "windows/scene/WindowScene.h"

#include "base/async/RunLoop.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/SidebarState.h"
#include "windows/scene/WindowModels.h"

namespace orvan {
namespace {

// The title of a window on a chat not started yet.
constexpr const char* kNewChatTitle = "New chat";

}  // namespace

// The work after construction needs a shared_ptr to the scene, which does not exist yet inside the
// constructor. The private Token keeps other code from skipping these steps.
std::shared_ptr<WindowScene> WindowScene::make(const UUID& id, const std::optional<WindowPlace>& place,
                                               bool sidebarCollapsed, SceneServices services) {
    auto scene = std::make_shared<WindowScene>(Token{}, id, place, sidebarCollapsed, std::move(services));
    scene->navigation_->setScene(scene);
    scene->canvas_->setScene(scene);
    // Comes before the subscriptions, so that restoring a place is not reported back as a change.
    if (place) scene->apply(*place);

    // The scene owns the models whose observers hold this callback; a strong pointer would keep
    // the scene alive through itself.
    std::weak_ptr<WindowScene> weak = scene;
    auto changed = [weak] {
        if (auto s = weak.lock()) s->modelsChanged();
    };
    scene->watching_.push_back(scene->navigation_->changes().observe(changed));
    scene->watching_.push_back(scene->chat_->changes().observe(changed));
    scene->watching_.push_back(scene->canvas_->changes().observe(changed));
    scene->watching_.push_back(scene->sidebar_->changes().observe(changed));
    return scene;
}

// The defaults must be set, as they are dereferenced here; the loop and host may be null. The body
// reads services_ because the parameter has already been moved from.
WindowScene::WindowScene(Token, const UUID& id, const std::optional<WindowPlace>& place, bool sidebarCollapsed,
                         SceneServices services)
    : id_(id), services_(std::move(services)) {
    navigation_ = std::make_unique<MainNavigation>();
    chat_ = services_.makeChat ? services_.makeChat() : std::make_unique<DraftChat>();
    sidebar_ = std::make_unique<SidebarState>(*services_.defaults);
    sidebar_->setCollapsed(sidebarCollapsed);
    const std::optional<std::string> route = place ? place->canvasRoute : std::nullopt;
    canvas_ = services_.makeCanvas
                  ? services_.makeCanvas(route)
                  : std::make_unique<RouteCanvas>(route, *services_.defaults, services_.canvasRouteKey);
}

WindowScene::~WindowScene() { stopWatching(); }

void WindowScene::setHandoff(std::optional<std::string> link) {
    // Setting the same link again notifies nobody.
    if (link == handoff_) return;
    handoff_ = std::move(link);
    handoffChanges_.notify();
}

void WindowScene::bringForward() {
    if (services_.host != nullptr) services_.host->bringForward(*this);
}

// Drops the subscriptions first, then the waiting report, so a place change still in its quiet
// period is never reported. Calling it twice does no harm.
void WindowScene::stopWatching() {
    watching_.clear();
    if (pendingReport_ && services_.loop != nullptr) services_.loop->cancel(*pendingReport_);
    pendingReport_.reset();
}

// Each change restarts the quiet period: changes at 0 and 200 ms give two shownChanged() calls but
// one placeChanged(), at 500 ms.
void WindowScene::modelsChanged() {
    if (services_.host != nullptr) services_.host->shownChanged(*this);
    if (services_.loop == nullptr) return;
    if (pendingReport_) services_.loop->cancel(*pendingReport_);
    std::weak_ptr<WindowScene> weak = weak_from_this();
    pendingReport_ = services_.loop->postAfter(quietPeriod, [weak] {
        auto scene = weak.lock();
        if (!scene) return;
        // Cleared before the host is called, so that a report scheduled during that call keeps its
        // id.
        scene->pendingReport_.reset();
        // The host is looked up when the timer fires, since forgetHost() may have been called in
        // the meantime.
        if (scene->services_.host != nullptr) scene->services_.host->placeChanged(*scene);
    });
}

void WindowScene::apply(const WindowPlace& place) {
    // The chat is resumed whatever the section, so a window stored on a canvas still has its chat.
    if (place.chat) chat_->resume(*place.chat);
    navigation_->setSection(place.section);
    if (place.section == WindowPlace::Section::recentlyDeleted) sidebar_->filterRecentlyDeleted();
    // The recorder wins if a place names both. A recording id that does not parse leaves just the
    // section, and a valid one opens on the transcript because the place stores no tab.
    if (place.recorder) {
        navigation_->setPage(MainNavigation::Page::recorder());
    } else if (place.recording) {
        if (auto uuid = UUID::parse(*place.recording)) {
            navigation_->setPage(MainNavigation::Page::recordingPage(*uuid, MainNavigation::RecordingTab::transcript));
        }
    }
}

// Chat and canvas are filled in whatever section is showing, while recording and recorder both
// come from the page's kind and so exclude each other.
WindowPlace WindowScene::place() const {
    WindowPlace place;
    place.section = navigation_->section();
    place.chat = chat_->sessionID();
    place.canvasRoute = canvas_->routeText();
    place.canvas = canvas_->canvasID();
    const MainNavigation::Page& page = navigation_->page();
    if (page.kind == MainNavigation::Page::Kind::recording) place.recording = page.recording.uppercase();
    place.recorder = page.kind == MainNavigation::Page::Kind::recorder;
    return place;
}

std::string WindowScene::title() const {
    // The chat, a recording's page and a canvas name themselves; any other section goes by its own title.
    const MainNavigation::Section section = navigation_->section();
    if (section == MainNavigation::Section::chat) return chat_->sessionID() ? chat_->title() : kNewChatTitle;
    if (section == MainNavigation::Section::recordings) {
        const MainNavigation::Page& page = navigation_->page();
        if (page.kind == MainNavigation::Page::Kind::recording && services_.recordingTitle) {
            if (auto title = services_.recordingTitle(page.recording)) return *title;
        }
    }
    if (section == MainNavigation::Section::canvas) {
        const std::optional<std::string> id = canvas_->canvasID();
        // The lookup may be unset or find nothing; either way the section's own title is used.
        if (id && services_.canvasTitle) {
            if (auto title = services_.canvasTitle(*id)) return *title;
        }
    }
    return std::string(section.title());
}

}  // namespace orvan
