// Every hook a view of the main window declares is set by the app's own wiring: a view test fills the hooks it
// needs itself and passes whether or not the app does, so this goes through every section, a recording's page on
// both tabs and the home list, the recorder while a capture runs, the recordings dialogs and the library's delete
// dialog, against the local backend fixture, and asks each object under the app's windows which of its hooks are
// left unset. The second test follows the sidebar's hook for job badges to the row it draws.

#include <gtest/gtest.h>
#include <httplib.h>

#include <QApplication>
#include <QObject>
#include <QWidget>

#include <cxxabi.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>

#include <nlohmann/json.hpp>

#include "account/session/OrvanAccount.h"
#include "app/account/AccountModule.h"
#include "app/library/LibraryModule.h"
#include "app/recordings/RecordingsModule.h"
#include "app/windows/AppWindows.h"
#include "core/jobs/JobManager.h"
#include "recordings/controller/RecordingsModel.h"
#include "tests/support/LocalBackendRecordings.h"
#include "tests/support/app/LocalBackendAppFixture.h"
#include "ui/design/TextView.h"
#include "ui/qt/Hook.h"
#include "windows/library/LibraryModel.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/SidebarState.h"
#include "windows/scene/WindowRegistry.h"
#include "windows/scene/WindowScene.h"

namespace orvan {
namespace {

using nlohmann::json;

std::string classOf(const QObject& object) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(object).name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? std::string(name.get()) : typeid(object).name();
}

struct ViewHooksEndToEndTest : testing::LocalBackendAppFixture {
    ViewHooksEndToEndTest() : LocalBackendAppFixture(json{{"name", "view hooks"}}) {}

    const UUID weekly = *UUID::parse(testing::LocalBackendRecordings::kWeeklySyncID);

    // What the walks found: the classes of the objects under the app's windows, those with hooks, and the
    // required hooks left unset as "<class>.<hook>".
    std::set<std::string> classes;
    std::set<std::string> holders;
    std::set<std::string> unset;

    std::shared_ptr<WindowScene> scene() { return app->windows().registry().openScenes().front(); }

    // Walks every object under the app's windows as they stand now.
    void walk() {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            QList<QObject*> objects = top->findChildren<QObject*>();
            objects.prepend(top);
            for (QObject* object : objects) {
                const std::string name = classOf(*object);
                classes.insert(name);
                for (const ui::HookState& hook : ui::hooksOf(*object)) {
                    holders.insert(name);
                    if (hook.optionalReason.empty() && !hook.set) unset.insert(name + "." + std::string(hook.name));
                }
            }
        }
    }

    // Runs until an object of the class is under the app's windows, walking them each time.
    bool reach(const std::string& viewClass) {
        return settleUntil(
            [&] {
                walk();
                return classes.contains(viewClass);
            },
            std::chrono::seconds(20));
    }
};

TEST_F(ViewHooksEndToEndTest, EveryHookOfTheViewsAPersonCanReachIsSetByTheApp) {
    audio->addSource({.name = "mic", .description = "Microphone", .rate = 48000, .channels = 1});
    audio->setDefaultSource("mic");
    launchWithRecordings();
    ASSERT_TRUE(signInThroughBrowser());
    RecordingsModel& controller = app->recordings().controller();
    ASSERT_TRUE(driveFor([&] { return controller.libraryEntries().empty(); }));
    ASSERT_TRUE(reach("orvan::MainWindowView"));
    MainNavigation& navigation = scene()->navigation();

    const std::map<MainNavigation::Overlay::Kind, std::string> dialogs = {
        {MainNavigation::Overlay::Kind::importAudio, "orvan::(anonymous namespace)::ImportDialog"},
        {MainNavigation::Overlay::Kind::recoverUploads, "orvan::(anonymous namespace)::RetryUploads"},
        {MainNavigation::Overlay::Kind::share, "orvan::(anonymous namespace)::ShareDialog"},
        {MainNavigation::Overlay::Kind::translate, "orvan::(anonymous namespace)::TranslateDialog"},
        {MainNavigation::Overlay::Kind::deleteFromThisMac, "orvan::(anonymous namespace)::DeleteHere"},
    };

    // Each section of the main window.
    const std::map<MainNavigation::Section, std::string> sections = {
        {MainNavigation::Section::chat, "orvan::Sidebar"},
        {MainNavigation::Section::recordings, "orvan::RecordingsSection"},
        {MainNavigation::Section::canvas, "orvan::CanvasSection"},
        {MainNavigation::Section::recentlyDeleted, "orvan::RecentlyDeletedView"},
        {MainNavigation::Section::discover, "orvan::DiscoverView"},
        {MainNavigation::Section::activity, "orvan::ActivityView"},
    };
    for (const auto& [section, view] : sections) {
        navigation.show(section);
        EXPECT_TRUE(reach(view)) << view;
    }

    // A recording's page on both of its tabs, and the home list.
    for (MainNavigation::RecordingTab tab :
         {MainNavigation::RecordingTab::transcript, MainNavigation::RecordingTab::actions}) {
        navigation.open(MainNavigation::Page::recordingPage(weekly, tab));
        EXPECT_TRUE(reach(tab == MainNavigation::RecordingTab::actions ? "orvan::RecordingActionsView"
                                                                       : "orvan::RecordingDetailView"));
    }
    navigation.open(MainNavigation::Page::home());
    EXPECT_TRUE(reach("orvan::RecordingsHomeView"));

    // The recorder while a capture runs.
    auto started = spawn(
        loop, controller.startRecording("Standup", {SourceKind::microphone}, true, false, std::nullopt, std::nullopt));
    ASSERT_TRUE(driveFor([&] { return !started.isDone(); }));
    ASSERT_TRUE(controller.activeID().get().has_value()) << controller.notice().get().value_or("no notice");
    navigation.open(MainNavigation::Page::recorder());
    EXPECT_TRUE(reach("orvan::RecorderView"));
    const UUID recorded = *controller.activeID().get();
    auto finished = spawn(loop, controller.finishRecording());
    ASSERT_TRUE(driveFor([&] { return !finished.isDone(); }));

    // The dialogs over the recordings section.
    for (const MainNavigation::Overlay& overlay :
         {MainNavigation::Overlay::importAudio(), MainNavigation::Overlay::recoverUploads(),
          MainNavigation::Overlay::share(weekly), MainNavigation::Overlay::translate(weekly),
          MainNavigation::Overlay::deleteFromThisMac(recorded)}) {
        navigation.present(overlay);
        EXPECT_TRUE(reach(dialogs.at(overlay.kind))) << dialogs.at(overlay.kind);
        navigation.setOverlay(std::nullopt);
    }

    // The delete dialog of an item of the library.
    LibraryModel& library = app->library().model();
    ASSERT_TRUE(driveFor([&] { return library.items().empty(); }));
    scene()->sidebar().setDeleting(DeleteRequest{library.items().front(), false});
    EXPECT_TRUE(reach("orvan::DeleteDialog"));
    scene()->sidebar().setDeleting(std::nullopt);

    // The walks reached the views that hold hooks, and every required hook was set.
    for (const char* holder : {"orvan::MainWindowView", "orvan::Sidebar", "orvan::RecordingsSection",
                               "orvan::RecordingDetailView", "orvan::RecordingActionsView", "orvan::CanvasSection",
                               "orvan::RecentlyDeletedView", "orvan::DiscoverView", "orvan::DeleteDialog"})
        EXPECT_TRUE(holders.contains(holder)) << holder << " was not reached or has no hooks";
    for (const auto& [kind, dialog] : dialogs)
        EXPECT_TRUE(holders.contains(dialog)) << dialog << " was not reached or has no hooks";
    std::string list;
    for (const std::string& hook : unset) list += "\n  " + hook;
    EXPECT_TRUE(unset.empty()) << "hooks the app leaves unset (view class.hook):" << list;
}

// The sidebar follows the job manager's jobs by item: a job running on a chat of the library shows as that chat's
// row badge.
TEST_F(ViewHooksEndToEndTest, AJobOnALibraryChatShowsAsItsSidebarBadge) {
    httplib::Client fixture("127.0.0.1", local.port());
    const auto made = fixture.Post("/local/chat?title=Planning&key=" + local.key());
    ASSERT_TRUE(made && made->status / 100 == 2) << (made ? made->body : "no answer");
    launch();
    ASSERT_TRUE(signInThroughBrowser());
    LibraryModel& library = app->library().model();
    const auto chat = [&]() -> std::optional<LibraryItem> {
        for (const LibraryItem& item : library.allItems(LibraryFilter{}))
            if (item.kind == LibraryItem::Kind::chat) return item;
        return std::nullopt;
    };
    ASSERT_TRUE(driveFor([&] { return !chat(); }));
    const QString name = "row:" + QString::fromStdString(chat()->id);
    const auto row = [&]() -> QWidget* {
        for (QWidget* top : QApplication::topLevelWidgets())
            for (QWidget* shown : top->findChildren<QWidget*>(name))
                if (shown->isVisibleTo(top)) return shown;
        return nullptr;
    };
    const auto badge = [&]() -> QString {
        QWidget* shown = row();
        auto* text = shown != nullptr ? shown->findChild<ui::TextView*>("badge") : nullptr;
        return text != nullptr && text->isVisibleTo(shown) ? text->text() : QString();
    };
    ASSERT_TRUE(settleUntil([&] { return row() != nullptr; }, std::chrono::seconds(20)));
    EXPECT_TRUE(badge().isEmpty()) << badge().toStdString();

    auto registered = spawn(
        loop, app->account().account()->jobs()->registerJob("chat.turn", ItemRef::chat(chat()->id), JobExecutor::device,
                                                            JobState::running(), JobRemote{}, UUID::random()));
    ASSERT_TRUE(driveFor([&] { return !registered.isDone(); }));
    registered.wait();
    EXPECT_TRUE(settleUntil([&] { return !badge().isEmpty(); }, std::chrono::seconds(20)));
}

}  // namespace
}  // namespace orvan
