// snap_launcher_actions_actionssnapshots <folder> [name...]: renders the Actions pane (the list, a stale list,
// the error, the place picker) and the action editor (a new Mac action, another's action in a conflict, a
// meetings action), dark and light, into <folder>/<name>-<appearance>.png for a person to look at.

#include <QApplication>
#include <QImage>

#include <filesystem>
#include <vector>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "core/service/HTTPTransport.h"
#include "launcher/actions/AccountActionsStore.h"
#include "launcher/actions/ActionEditorModel.h"
#include "launcher/actions/ActionEditorView.h"
#include "launcher/actions/ActionsPaneModel.h"
#include "launcher/actions/ActionsPaneView.h"
#include "os/defaults/UserDefaults.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/SnapshotRunner.h"

namespace orvan {
namespace {

// Four actions that differ in place, owner and optional fields: one is switched off and based on
// another, one runs by itself and names its creator. The editor snapshots pick entries by position
// (the front and index 2), so a change of order here can change what they show.
constexpr const char* kList = R"({"actions":[
  {"id":"o-fix","place":"mac","owner":"orvan","name":"Fix grammar","description":"Spelling and grammar, nothing else",
   "code":"fg","shortcut":"cmd+shift+g","instructions":"Fix {{input}}"},
  {"id":"p-shout","place":"mac","owner":"personal","name":"Shout","code":"sh","model":"fast","enabled":false,
   "based_on":{"id":"o-loud","owner":"team"},"instructions":"Shout {{input}}"},
  {"id":"t-minutes","place":"meetings","owner":"team","name":"Meeting minutes","auto_run":true,
   "created_by":{"id":"u2","name":"Ann"},"instructions":"Write the minutes."},
  {"id":"p-reply","place":"keyboard","owner":"personal","name":"Polite reply","instructions":"Reply kindly."}]})";

// Answers every request with `reply` (status, body).
class AnsweringTransport final : public HTTPTransport {
public:
    // A setup may replace this at any time; requests sent from then on get the new answer. It
    // starts as a success so that the first load fills the store.
    std::pair<int, std::string> reply{200, kList};
    Task<std::pair<Bytes, HTTPResponse>> send(HTTPRequest request) override {
        HTTPResponse response;
        response.status = reply.first;
        response.url = request.url;
        co_return std::make_pair(toBytes(reply.second), response);
    }
};

// One self-contained launcher for one picture. The order of the members matters: the loop uses the
// clock, the store uses the loop and the transport, and the pane points at the store, the
// navigation and the loop, so each must be built after what it uses and destroyed before it. The
// store's backend function captures `this`, so a World must stay where it was made.
struct World {
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<AnsweringTransport> transport = std::make_shared<AnsweringTransport>();
    ActionsNavigationState navigation;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    // The path is the same for every World, and each one empties it at both ends, so only one
    // World may be alive at a time.
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "orvan-actions-snapshots";
    AccountActionsStore store{
        AccountActionsStore::Account{
            .session =
                [] {
                    return std::optional(AccountActionsStore::Session{"iss", "sub", std::nullopt});
                },
            .deviceToken = []() -> Task<std::optional<std::string>> { co_return std::string("token"); },
            .backend = [this] { return std::optional(OrvanBackend("https://api.example.com", transport)); },
        },
        folder, nullptr, loop};
    ActionsPaneModel pane{{.store = &store,
                           .navigation = &navigation,
                           .defaults = defaults,
                           .automaticModel = [](const std::string&) { return std::optional<std::string>("Swift"); },
                           .modelNames =
                               [] {
                                   return std::map<std::string, std::string>{{"fast", "Fast"}};
                               },
                           .refreshAccess = {},
                           .loop = &loop}};

    // Clears what an earlier run may have left before the first load, so the picture depends on
    // `transport` alone. When the constructor returns, the list has been requested and answered.
    World() {
        std::filesystem::remove_all(folder);
        settle(store.reload());
    }
    ~World() { std::filesystem::remove_all(folder); }
    // Runs the task to its end, writes out the store's cache files and then runs whatever these
    // steps left on the loop, so that the next step starts from a quiet state.
    void settle(Task<void> task) {
        loop.runUntilDone(std::move(task));
        store.flushCacheFiles();
        loop.runUntilIdle();
    }
    // The model keeps pointers to this World's store, navigation and loop, so it must be destroyed
    // before the World. The account lookup gives nobody, and the one model offered has the id
    // "fast", which the "Shout" action in kList names.
    std::unique_ptr<ActionEditorModel> editor(const ActionEditTarget& target) {
        ActionEditorModel::Services services;
        services.store = &store;
        services.navigation = &navigation;
        services.me = [] { return std::optional<OrvanBackend::Me>(); };
        services.models = [] {
            return std::vector<PlatformAccount::Model>{
                {.id = "fast", .displayName = "Fast", .kind = "chat", .callable = true}};
        };
        services.appKeys = [] { return actionEditorAppKeys({}); };
        services.loop = &loop;
        return ActionEditorModel::forTarget(std::move(services), target);
    }
};

// Sizes the view twice because a layout may know its real height only after the widget has been
// shown and its events handled. The first height is an estimate; the second comes from the size
// hint at the final width, and only then is the picture taken.
QImage render(QWidget& view, Appearance appearance, int width) {
    ui::setAppearance(&view, appearance);
    // heightForWidth is -1 for a widget whose height doesn't depend on its width; the size hint is
    // used then.
    view.resize(width, view.heightForWidth(width) > 0 ? view.heightForWidth(width) : view.sizeHint().height());
    view.show();
    QApplication::processEvents();
    view.resize(width, view.sizeHint().height());
    QApplication::processEvents();
    QImage image = view.grab().toImage();
    view.hide();
    return image;
}

// `setUp` runs before the view exists, so the view is built from the finished state. The view is
// declared after the World and so destroyed before it.
QImage pane(Appearance appearance, const std::function<void(World&)>& setUp) {
    World world;
    setUp(world);
    ActionsPaneView view(world.pane, [&world](const ActionEditTarget& target) { return world.editor(target); });
    QImage image = render(view, appearance, 720);
    return ui::snapshotRow({image}, appearance);
}

// `make` prepares the World and returns the model, whose ownership passes to the view. The loop
// then runs until idle, so work the model has queued there is finished before the picture is
// taken.
QImage editor(Appearance appearance, const std::function<std::unique_ptr<ActionEditorModel>(World&)>& make) {
    World world;
    auto model = make(world);
    ActionEditorModel* raw = model.get();
    ActionEditorView view(std::move(model));
    (void)raw;
    world.loop.runUntilIdle();
    return ui::snapshotRow({render(view, appearance, 680)}, appearance);
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    // Every entry builds its own World when it is drawn, so a changed reply, filter or edit target
    // in one picture doesn't reach another.
    return ui::runSnapshots(argc, argv, "snap_launcher_actions_actionssnapshots", [] {
        return std::vector<ui::SnapshotView>{
            {"actions-pane", [](Appearance a) { return pane(a, [](World&) {}); }},
            {"actions-pane-mac-stale",
             [](Appearance a) {
                 // The World has already loaded the list with status 200, so this second load
                 // fails on top of good data and the pane has older actions to show.
                 return pane(a, [](World& w) {
                     w.transport->reply = {503, ""};
                     w.settle(w.store.reload());
                     w.navigation.setActionsFilter(ActionPlace::mac);
                 });
             }},
            {"actions-pane-error",
             [](Appearance a) {
                 // Dropping the loaded list first is what sets this apart from the stale picture:
                 // the failing load has no earlier actions behind it.
                 return pane(a, [](World& w) {
                     w.store.reset();
                     w.transport->reply = {503, ""};
                     w.settle(w.store.reload());
                 });
             }},
            {"actions-place-picker",
             [](Appearance a) {
                 // A new action without a place makes the pane ask for one; "action-editor-new"
                 // passes a place and goes straight to the editor.
                 return pane(a, [](World& w) { w.navigation.setEditing(ActionEditTarget::newAction(std::nullopt)); });
             }},
            {"action-editor-new",
             [](Appearance a) {
                 // The target goes into the navigation first and is read back from there, so
                 // `editing()` must hold a value when it is dereferenced. The fields are then
                 // filled through the model's own setters.
                 return editor(a, [](World& w) {
                     w.navigation.setEditing(ActionEditTarget::newAction(ActionPlace::mac));
                     auto m = w.editor(*w.navigation.editing());
                     m->setName("Summarize");
                     m->setInstructions("Summarize {{input}} in three sentences.");
                     m->setCode("sm");
                     m->shortcutKey(Shortcut{'u', Shortcut::command | Shortcut::shift});
                     return m;
                 });
             }},
            {"action-editor-conflict",
             [](Appearance a) {
                 // Nothing is sent to bring about the conflict: the 409 error is handed to the
                 // model directly, as if a save had failed.
                 return editor(a, [](World& w) {
                     w.navigation.setEditing(ActionEditTarget::editing(w.store.actions().front()));
                     auto m = w.editor(*w.navigation.editing());
                     m->show(std::make_exception_ptr(OrvanAPIError(409, "action_revision_conflict", false)));
                     return m;
                 });
             }},
            {"action-editor-meetings",
             [](Appearance a) {
                 // Index 2 is meant to be the meetings entry of kList; the 403 adds the message
                 // for someone who is not a team admin.
                 return editor(a, [](World& w) {
                     w.navigation.setEditing(ActionEditTarget::editing(w.store.actions()[2]));
                     auto m = w.editor(*w.navigation.editing());
                     m->show(std::make_exception_ptr(OrvanAPIError(403, "team_admin_required", false)));
                     return m;
                 });
             }},
        };
    });
}
