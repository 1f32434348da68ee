#pragma once

// The canvas page of one main window: its route, the published page in the reader, the failure text of the
// section and, once the section is first shown, the page's web view. It answers the page's owner operations
// (folders, downloads, prices, sign-in, navigation, events) and carries the app's state into the page. Every
// model with a page is reached by the app-wide pushes (appearance, still mode, session, folder states,
// progress). Main thread only.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Observable.h"
#include "base/UUID.h"
#include "base/async/TaskScope.h"
#include "canvas/bridge/CanvasBoot.h"
#include "canvas/bridge/CanvasBridge.h"
#include "ui/qt/Hook.h"
#include "windows/scene/WindowModels.h"

namespace orvan {

class Clock;
class CanvasWebView;
class FolderWorkHost;
class RunLoop;
class UserDefaults;
struct ToolPrices;

// The tool prices object the page reads: "currency" "EUR" and "research" with each priced tier ("pro" 2–10
// minutes, "ultra" 5–25) as its "amount" and "minutes"; a tier without a price is left out.
nlohmann::json canvasToolPrices(const ToolPrices& prices);

class CanvasModel final : public WindowCanvas {
public:
    static constexpr const char* missingText = "The canvas isn't part of this build.";
    static constexpr const char* failedText = "The canvas couldn't start.";
    // How long a page no section shows is kept before it ends (with it the web engine's renderer and its memory);
    // the next showing starts a fresh one.
    static constexpr std::chrono::seconds keptHidden{30};

    // What the models use of the app; shared by every window's model.
    struct Services {
        ui::HookSet hooks;  // before the hooks
        RunLoop* loop = nullptr;
        UserDefaults* defaults = nullptr;
        std::string routeKey = "orvan.canvas.route.v1";
        std::optional<std::filesystem::path> pageRoot;  // none: the page is not part of this build
        ui::Hook<nlohmann::json()> appearance{hooks, "appearance"};
        ui::Hook<nlohmann::json()> session{hooks, "session"};
        ui::Hook<std::optional<std::string>()> deviceID{hooks, "deviceID"};
        std::string publicOrigin;
        CanvasBridge::Services bridge;  // the proxy's backend, token and transport, and the app's actions
        FolderWorkHost* folders = nullptr;
        ui::Hook<bool()> isRecording{hooks, "isRecording"};
        // Choosers: a folder to attach, a place to save (the suggested name); none when cancelled.
        ui::Hook<Task<std::optional<std::filesystem::path>>()> chooseFolder{hooks, "chooseFolder"};
        ui::Hook<Task<std::optional<std::filesystem::path>>(std::string)> chooseSaveFile{hooks, "chooseSaveFile"};
        // The chats' tool prices, loaded when not yet; none when they cannot be.
        ui::Hook<Task<std::optional<ToolPrices>>()> toolPrices{hooks, "toolPrices"};
        // The account's event stream: a page's listener is added while the page exists.
        using EventListener =
            std::function<void(std::int64_t cursor, const std::string& kind, const std::string& data)>;
        ui::Hook<void(const UUID&, EventListener)> addListener{hooks, "addListener"};
        ui::Hook<void(const UUID&)> removeListener{hooks, "removeListener"};
        ui::Hook<void()> signIn{hooks, "signIn"};
        ui::Hook<nlohmann::json()> contextOffers{hooks, "contextOffers"};
        ui::Hook<void(WindowScene&, const std::string&)> openChat{hooks, "openChat"};
        ui::Hook<void(const std::string& link)> openAppLink{hooks, "openAppLink"};  // "orvan://recording/<id>"
        ui::Hook<void()> showSettings{hooks, "showSettings"};
        ui::Hook<void()> openAccount{hooks, "openAccount"};
        ui::Hook<void(const std::string&)> setTextSize{hooks,
                                                       "setTextSize"};  // stores it and tells the settings' observers
        ui::Hook<void()> libraryChanged{hooks, "libraryChanged"};
        ui::Hook<void(const std::string&)> log{hooks, "log"};
    };

    CanvasModel(const std::optional<std::string>& routeText, std::shared_ptr<Services> services);
    ~CanvasModel() override;

    // WindowCanvas
    std::optional<std::string> routeText() const override;
    std::optional<std::string> canvasID() const override;
    std::optional<std::string> reader() const override;
    void showCanvas(const CanvasRoute& route) override;
    void detach() override;
    void setScene(std::weak_ptr<WindowScene> scene) override { scene_ = std::move(scene); }
    const Observable& changes() const override { return changes_; }

    // What the model uses of the app, its hooks among them; none when it was made without.
    const Services* services() const { return services_.get(); }
    const nlohmann::json& route() const { return route_; }
    const std::optional<std::string>& failure() const { return failure_; }
    CanvasWebView* view() const { return view_.get(); }
    // What the page's bridge hands its owner operations to.
    std::shared_ptr<CanvasHostDelegate> delegate() const;
    // The page, made on first use; none when the page files are missing.
    CanvasWebView* ensureView();
    // A section view of this model came on screen or left it (hidden, or gone). Once none shows the page for
    // `keptHidden`, the page ends.
    void sectionShown();
    void sectionHidden();
    void showRoute(nlohmann::json route);
    void showReader(std::string slug, std::optional<std::string> open);
    void pushContextOffers();

    // App-wide pushes into every model's page.
    static void pushAppearance();
    static void setStill(bool still);
    static void pushSession();
    static void pushFolderStates();
    static void pushLocalProgress();
    // Ends the page of every window (the account signed out): the next showing starts a fresh one.
    static void detachAll();

private:
    class Owner;
    friend class Owner;

    void handleEvent(const std::string& name, const nlohmann::json& body);
    void openTarget(const nlohmann::json& target);
    void callHost(const std::string& function, nlohmann::json value, const char* name);
    static std::vector<CanvasModel*>& live();

    std::shared_ptr<Services> services_;
    nlohmann::json route_;
    std::optional<CanvasReader> reader_;
    std::optional<std::string> failure_;
    std::unique_ptr<CanvasWebView> view_;
    std::optional<UUID> eventsID_;
    int shownSections_ = 0;
    std::uint64_t hiddenSince_ = 0;  // counts the times the last section left the screen
    std::shared_ptr<Owner> owner_;
    std::weak_ptr<WindowScene> scene_;
    Observable changes_;
    TaskScope tasks_;  // last: goes first
};

}  // namespace orvan
