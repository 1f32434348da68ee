#include "recordings/detail/DetailWidgets.h"

#include <QPointer>

#include <memory>

#include "base/async/Spawn.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/detail/RecordingDetail.h"
#include "recordings/dialogs/DialogFrame.h"
#include "recordings/screens/RecordingRowModel.h"
#include "ui/design/Indicators.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/Retire.h"

namespace orvan::detailwidgets {

using ui::q;

namespace {

// Opens the chat about the recording in the window; when none opens, the window stays where it is and
// `refused` is given the controller's notice that says why.
void startChat(const RecordingDetailDeps& deps, MainNavigation& navigation, UUID serverID,
               std::function<void(const std::string& notice)> refused) {
    if (!deps.main) return;
    std::shared_ptr<RecordingsModel> model = deps.model;
    auto open = deps.openChat;
    MainNavigation* nav = &navigation;
    // The task holds the controller; the window outlives a click's task only while it is open, so the
    // navigation is reached through the scene it belongs to.
    std::weak_ptr<WindowScene> scene = navigation.scene();
    const bool sceneKnown = !scene.expired();
    spawn(*deps.main,
          [](std::shared_ptr<RecordingsModel> model, UUID id, decltype(open) open, MainNavigation* nav,
             std::weak_ptr<WindowScene> scene, bool sceneKnown,
             std::function<void(const std::string&)> refused) -> Task<void> {
              const std::optional<std::string> session = co_await model->chatAboutRecording(id);
              if (sceneKnown && scene.expired()) co_return;
              if (!session) {
                  if (const std::optional<std::string> notice = model->notice().get(); notice && refused) {
                      refused(*notice);
                      model->clearNotice();  // seen where it was asked for
                  }
                  co_return;
              }
              nav->setSection(MainNavigation::Section::chat);
              nav->setOverlay(std::nullopt);
              if (open) open(*nav, *session);
          }(model, serverID, open, nav, scene, sceneKnown, std::move(refused)));
}

}  // namespace

void paintCard(QWidget& widget, double radius) {
    paintDialogPanel(widget, radius, ui::color(OrvanColor::subtleFill, &widget),
                     ui::color(OrvanColor::hairline, &widget));
}

void showStateTag(RecordingsModel& model, const MeetingLibraryEntry& entry, const CopyTable* copy, ui::OrvanTag*& tag,
                  QBoxLayout& row, int index) {
    double elapsed = 0;
    bool waits = false;
    for (const RecordingManifest& m : *model.recordings())
        if (entry.localID && m.id == *entry.localID) {
            elapsed = model.elapsedSeconds(m);
            waits = model.audioWaitsHere(m);
        }
    const StateTagLook look = recordingStateTag(model.entryState(entry), elapsed, entry.deliveryPercent, waits);
    ui::OrvanTagModel wanted;
    wanted.text = look.text(copy);
    wanted.tone = look.tone;
    if (look.dot) wanted.dot = ColorRef(*look.dot);
    wanted.pulse = look.pulse;
    if (tag) {
        const ui::OrvanTagModel& shown = tag->model();
        if (shown.tone == wanted.tone && shown.dot == wanted.dot && shown.pulse == wanted.pulse) {
            tag->setText(wanted.text);
            return;
        }
        row.removeWidget(tag);
        ui::retire(tag);
    }
    tag = new ui::OrvanTag(wanted);
    tag->setObjectName("stateTag");
    row.insertWidget(index, tag);
}

const RecordingManifest* localOf(const RecordingsModel& model, const std::optional<UUID>& id) {
    if (!id) return nullptr;
    for (const RecordingManifest& m : *model.recordings())
        if (m.id == *id) return &m;
    return nullptr;
}

ui::TextView* chatNoticeLine() {
    auto* line = text({}, 12, OrvanColor::madderText, 0);
    line->setObjectName("chatNotice");
    line->hide();
    return line;
}

void startChatShowingNotice(const RecordingDetailDeps& deps, MainNavigation& navigation, UUID serverID,
                            ui::TextView* line) {
    line->hide();
    startChat(deps, navigation, serverID, [line = QPointer<ui::TextView>(line)](const std::string& notice) {
        if (!line) return;
        line->setText(q(notice));
        line->show();
    });
}

}  // namespace orvan::detailwidgets
