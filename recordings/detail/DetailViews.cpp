/*
 * Draws a recording's page, the preview beside the list and the cards they share, and carries out
 * what is asked for there. Changes arrive through watches on the controller: a change calls
 * render(), which works out the facts again and updates widgets in place, making new ones only
 * where their shape differs. Facts from the service arrive through coroutines that store their
 * result and then call render() as well. Widgets can go while such a coroutine waits, so tasks
 * either belong to a task group of the view or reach it through a QPointer. Page and tab changes
 * go through MainNavigation, not through the widgets themselves.
 */
#include "recordings/detail/DetailViews.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "base/async/Spawn.h"
#include "chat/answers/OrvanWoven.h"
#include "core/jobs/CopyTable.h"
#include "recordings/controller/LocalPlayer.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/detail/DetailTexts.h"
#include "recordings/detail/DetailWidgets.h"
#include "recordings/detail/RecordingActionsModel.h"
#include "recordings/detail/RecordingActionsView.h"
#include "recordings/dialogs/DialogFrame.h"
#include "recordings/dialogs/OfflineRecordingCard.h"
#include "recordings/library/ServerLibrary.h"
#include "recordings/screens/RecordingRowModel.h"
#include "recordings/screens/RecordingsScreens.h"
#include "recordings/screens/RenamePrompt.h"
#include "recordings/screens/TranscriptViews.h"
#include "ui/design/Indicators.h"
#include "ui/design/KeycapView.h"
#include "ui/design/MenuLook.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanIconButton.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Rule.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/keys/CommandShortcut.h"
#include "ui/keys/OrvanKeyMap.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Retire.h"

namespace orvan {

namespace {

using detailwidgets::button;
using detailwidgets::hrow;
using detailwidgets::scrollArea;
using detailwidgets::text;
using detailwidgets::vcol;
using ui::q;

// A box with side insets around one widget, `top` above it.
QWidget* inset(QWidget* inner, int sides, int top) {
    auto* box = new QWidget;
    auto* layout = vcol(0, box);
    // The margins belong to the box, so the stop card and the audio-elsewhere card are shown and
    // hidden through it; hiding the inner widget alone would leave its insets in the column.
    layout->setContentsMargins(sides, top, sides, 0);
    layout->addWidget(inner);
    return box;
}

// The look shared by the delivery card, the stop card and the audio-elsewhere box. Colours are
// resolved against the widget at each paint, so nothing has to be refreshed here when the
// appearance changes.
void paintCard(QWidget& widget, double radius) {
    paintDialogPanel(widget, radius, ui::color(OrvanColor::subtleFill, &widget),
                     ui::color(OrvanColor::hairline, &widget));
}

// The switch has no default, so that a compiler can warn when a kind is added without a case; the
// return after it covers a value outside the enum.
OrvanButtonKind buttonKind(StopButton::Kind kind) {
    switch (kind) {
        case StopButton::Kind::primary: return OrvanButtonKind::primary;
        case StopButton::Kind::secondary: return OrvanButtonKind::secondary;
        case StopButton::Kind::quiet: return OrvanButtonKind::quiet;
    }
    return OrvanButtonKind::secondary;
}

// The entry's state tag, in `row` at `index`: made the first time and again for a new look; a new text alone (a
// live recording's length) is set in place, and an unchanged tag is left as it is, so that it is not painted again.
void showStateTag(RecordingsModel& model, const MeetingLibraryEntry& entry, const CopyTable* copy, ui::OrvanTag*& tag,
                  QBoxLayout& row, int index) {
    // An entry with no recording on this computer keeps these values: no elapsed time and nothing
    // waiting here.
    double elapsed = 0;
    bool waits = false;
    for (const RecordingManifest& m : *model.recordings())
        if (entry.localID && m.id == *entry.localID) {
            elapsed = model.elapsedSeconds(m);
            waits = audioWaitsOnThisMac(m);
        }
    const StateTagLook look = recordingStateTag(model.entryState(entry), elapsed, entry.deliveryPercent, waits);
    // The wanted look is built in full first, then compared with what the present tag shows; the
    // comparison leaves out the text, which can be changed without a new widget.
    ui::OrvanTagModel wanted;
    wanted.text = look.text(copy);
    wanted.tone = look.tone;
    if (look.dot) wanted.dot = ColorRef(*look.dot);
    wanted.pulse = look.pulse;
    // For example, a live recording whose length moves from 0:59 to 1:00 keeps its tone, dot and
    // pulse, so setText is enough and a pulsing dot goes on undisturbed. A change of tone goes on
    // to the replacement below.
    if (tag) {
        const ui::OrvanTagModel& shown = tag->model();
        if (shown.tone == wanted.tone && shown.dot == wanted.dot && shown.pulse == wanted.pulse) {
            tag->setText(wanted.text);
            return;
        }
        // The old tag leaves the layout before the new one goes in, so that `index` means the same
        // place as before: 1 in the preview, after the meta text, and 0 in the page's tag holder.
        row.removeWidget(tag);
        ui::retire(tag);
    }
    // `tag` is a reference to the caller's own pointer, so this assignment is what makes the next
    // call find the new widget rather than the retired one.
    tag = new ui::OrvanTag(wanted);
    tag->setObjectName("stateTag");
    row.insertWidget(index, tag);
}

// Gives a copy, not a pointer into the list, so the result stays good after the controller
// publishes another list. An entry without a local id and an id that is no longer listed both give
// nullopt.
std::optional<RecordingManifest> localOf(const RecordingsModel& model, const std::optional<UUID>& id) {
    if (!id) return std::nullopt;
    for (const RecordingManifest& m : *model.recordings())
        if (m.id == *id) return m;
    return std::nullopt;
}

// Opens the chat about the recording in the window; when none opens, the window stays where it is and
// `refused` is given the controller's notice that says why.
void startChat(const RecordingDetailDeps& deps, MainNavigation& navigation, UUID serverID,
               std::function<void(const std::string& notice)> refused) {
    // Without an executor there is nothing to run the task on, so the click does nothing.
    if (!deps.main) return;
    std::shared_ptr<RecordingsModel> model = deps.model;
    auto open = deps.openChat;
    MainNavigation* nav = &navigation;
    // The task holds the controller; the window outlives a click's task only while it is open, so the
    // navigation is reached through the scene it belongs to.
    std::weak_ptr<WindowScene> scene = navigation.scene();
    // Remembers whether there was a scene before the wait. A navigation that had none would
    // otherwise count as a closed window once the session arrives, and its chat would not open.
    const bool sceneKnown = !scene.expired();
    // The coroutine lambda has no captures on purpose: its parameters are copied into the
    // coroutine's frame, while captured values would live in the temporary lambda, which is gone
    // when this statement ends and before the wait is over.
    spawn(*deps.main,
          [](std::shared_ptr<RecordingsModel> model, UUID id, decltype(open) open, MainNavigation* nav,
             std::weak_ptr<WindowScene> scene, bool sceneKnown,
             std::function<void(const std::string&)> refused) -> Task<void> {
              const std::optional<std::string> session = co_await model->chatAboutRecording(id);
              // This test has to come before `nav` is used: it is a bare pointer, and the wait may
              // have outlasted the window. `refused` is skipped too, since there is nowhere left
              // to show it.
              if (sceneKnown && scene.expired()) co_return;
              if (!session) {
                  if (const std::optional<std::string>& notice = model->notice().get(); notice && refused)
                      refused(*notice);
                  co_return;
              }
              // The window is turned to the chat section and its overlay closed before `open` is
              // given the session, so the callback finds the chat already in front.
              nav->setSection(MainNavigation::Section::chat);
              nav->setOverlay(std::nullopt);
              if (open) open(*nav, *session);
          }(model, serverID, open, nav, scene, sceneKnown, std::move(refused)));
}

// The one line under a "Chat about this" that did not open: the controller's notice, until the next try.
ui::TextView* chatNoticeLine() {
    // Made hidden and empty; startChatShowingNotice is what fills and shows it. The preview and
    // the page each own one.
    auto* line = text({}, 12, OrvanColor::madderText, 0);
    line->setObjectName("chatNotice");
    line->hide();
    return line;
}

// Runs "Chat about this", the line hidden meanwhile and showing the notice when the chat did not open.
void startChatShowingNotice(const RecordingDetailDeps& deps, MainNavigation& navigation, UUID serverID,
                            ui::TextView* line) {
    // Hidden before the task starts, so a notice from an earlier try does not read as the answer
    // to this one.
    line->hide();
    // The line can be destroyed while the controller is still answering. The QPointer turns null
    // then and the notice is dropped, where a plain pointer would dangle.
    startChat(deps, navigation, serverID, [line = QPointer<ui::TextView>(line)](const std::string& notice) {
        if (!line) return;
        line->setText(q(notice));
        line->show();
    });
}

}  // namespace

// ---- Step box ----

StepBox::StepBox(const DeliveryRow& row, const CopyTable* copy, std::function<void()> retry, QWidget* parent)
    : QWidget(parent), copy_(copy), retry_(std::move(retry)) {
    auto* column = vcol(4, this);
    column->setContentsMargins(10, 8, 10, 8);
    header_ = hrow(6);
    header_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // A step's name wraps in a narrow box rather than losing its words.
    label_ = text({}, 12.5, OrvanColor::textTertiary, 0, QFont::DemiBold);
    header_->addWidget(label_, 1);
    column->addLayout(header_);
    detail_ = text({}, 11.5, OrvanColor::textTertiary);
    column->addWidget(detail_);
    // The button is made for each box and setRow decides whether it shows. The card gives a retry
    // function to one box alone, hence the test in the handler.
    retryButton_ = button(DetailTexts::retryUpload, OrvanButtonKind::secondary, 24, 11.5, [this] {
        if (retry_) retry_();
    });
    retryButton_->setObjectName("stepRetry");
    column->addWidget(retryButton_, 0, Qt::AlignLeft);
    column->addStretch(1);
    // Comes last because setRow writes to the label, the detail and the button made above. Here
    // row_ is still empty, so its early return is not taken and the icon is made.
    setRow(row);
}

// Brings the box to `row` with the least change. The card calls it at each redraw, so an equal row
// returns at once, and the icon is replaced only when its kind differs: two steps in a row that
// share the pulsing dot keep the same widget and its animation.
void StepBox::setRow(const DeliveryRow& row) {
    if (row_ == row) return;
    // Has to be worked out before row_ is overwritten in the next line, since it compares the old
    // step with the new one.
    const bool iconChanged = !row_ || stepIcon(row_->step) != stepIcon(row.step);
    row_ = row;
    setObjectName(q("step:" + row.label));
    setAccessibleName(q(row.label));
    setAccessibleDescription(q(stepWord(row.step)));
    if (iconChanged) {
        // Null the first time, when there is no icon to take away yet.
        if (icon_) {
            header_->removeWidget(icon_);
            ui::retire(icon_);
        }
        switch (stepIcon(row.step)) {
            case StepIcon::faintDot: icon_ = new ui::PulsingDot(OrvanColor::textFaint, 7, false); break;
            case StepIcon::pulsingDot: icon_ = new ui::PulsingDot(OrvanColor::saffron, 7, true); break;
            case StepIcon::stillDot: icon_ = new ui::PulsingDot(OrvanColor::saffron, 7, false); break;
            case StepIcon::attention:
                icon_ = new ui::SymbolView("exclamationmark.circle", 12, OrvanColor::madder, QSize(14, 14));
                break;
            case StepIcon::check: icon_ = new ui::SymbolView("checkmark", 11, OrvanColor::green, QSize(14, 14)); break;
        }
        // The dots are asked for at 7 and the symbols at 14. One fixed size for both keeps the
        // label from shifting sideways when a step goes from a dot to a check mark.
        icon_->setFixedSize(14, 14);
        header_->insertWidget(0, icon_, 0, Qt::AlignTop);
    }
    label_->setText(q(row.label));
    label_->setColor(stepLabelInked(row.step) ? OrvanColor::textPrimary : OrvanColor::textTertiary);
    const std::optional<std::string> detail = stepDetail(row, copy_);
    // A step without a detail hides the line, so the box gets shorter rather than keeping an empty
    // row. The old text may stay in the hidden widget, as it is set again before the line next
    // shows.
    detail_->setVisible(detail.has_value());
    if (detail) detail_->setText(q(*detail));
    switch (stepTone(row.step)) {
        case StepTone::muted: detail_->setColor(OrvanColor::textTertiary); break;
        case StepTone::amber: detail_->setColor(OrvanColor::saffronText); break;
        case StepTone::error: detail_->setColor(OrvanColor::madderText); break;
    }
    // Only visibility changes here; the function behind the button was fixed when the box was
    // made.
    retryButton_->setVisible(row.retry);
}

void StepBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, ui::color(OrvanColor::subtleFill, this));
}

// ---- Delivery card ----

DeliveryCardView::DeliveryCardView(RecordingsModel& model, MeetingLibraryEntry entry, bool compact,
                                   const CopyTable* copy, Executor& main, std::shared_ptr<DeliveryFactsMemo> memo,
                                   QWidget* parent)
    : QWidget(parent),
      model_(model),
      main_(main),
      entry_(std::move(entry)),
      compact_(compact),
      copy_(copy),
      memo_(std::move(memo)),
      followedState_(model.entryState(entry_)),
      tasks_(main) {
    setObjectName("deliveryCard");
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(12, 12, 12, 12);
    grid_->setHorizontalSpacing(6);
    grid_->setVerticalSpacing(6);
    grid_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // The watch lives as long as the card, and its callback redraws from the controller. It does
    // not read the service's facts again: that happens through setEntry, which the owner calls.
    watch_ = watchRecordings(
        model_, [this] { render(); }, ShowsTime::no);
    // Loading comes before the first drawing, so that render() finds the remembered facts of this
    // recording, or at least knows that facts are on their way.
    load();
    render();
}

// Called by the owner at each of its redraws, mostly with an entry that has not moved. A different
// entry or service id throws the service's facts away; a change of state alone keeps them on show
// while they are read again.
void DeliveryCardView::setEntry(MeetingLibraryEntry entry) {
    // Another recording's facts, or those of the service's recording it is no longer bound to, never stay: the
    // card starts again from the local facts alone.
    const bool other = entry.id() != entry_.id() || entry.serverID != entry_.serverID;
    // The service's facts are read again whenever the list's state of the recording moves on, so that the card
    // says what its row says (a recording sent again read "Transcript · Not started" beside its row's "Ready").
    const MeetingLibraryEntry::State state = model_.entryState(entry);
    const bool moved = state != followedState_;
    // Stored even when nothing is to be drawn: the retry function and render() look the recording
    // up through entry_ later. `other` and `moved` have been worked out by now, since the old
    // entry is gone after this.
    entry_ = std::move(entry);
    // Nothing else of the entry shows: the card's own watch draws the controller's changes.
    if (!other && !moved) return;
    followedState_ = state;
    if (other) {
        server_.reset();
        loading_ = false;
    }
    // Without this reset load() would return at once when the state moved on but the service id
    // stayed the same.
    loadedFor_.reset();
    load();
    render();
}

void DeliveryCardView::load() {
    // Starts a read of the service's facts unless there is no service id or this id has been asked
    // for already. loadedFor_ is set before the task starts, so repeated calls do not ask twice.
    if (!entry_.serverID || loadedFor_ == entry_.serverID) return;
    loadedFor_ = entry_.serverID;
    loading_ = true;
    // Facts remembered from an earlier card fill in at once, so reopening a recording does not
    // begin with a blank. They are provisional: the task started below replaces them with what the
    // service says.
    if (memo_) {
        const auto known = memo_->byServerID.find(*entry_.serverID);
        if (known != memo_->byServerID.end()) server_ = known->second;
    }
    // The task carries the number it was started with. If load 1 is still waiting when load 2
    // starts, generation_ is 2 and load 1 ends without storing anything, whichever answer comes
    // first.
    tasks_.spawn(loadTask(++generation_, *entry_.serverID));
}

Task<void> DeliveryCardView::loadTask(std::uint64_t generation, UUID serverID) {
    std::optional<DeliverySteps::Server> facts = co_await model_.loadDeliverySteps(serverID);
    if (generation != generation_) co_return;  // a later load replaced this one
    loading_ = false;
    // The memo follows the latest answer in both directions: new facts replace the old, and a read
    // that brought none removes them, so that the next card does not start from facts that could
    // not be read again.
    if (memo_) {
        if (facts) memo_->byServerID[serverID] = *facts;
        else memo_->byServerID.erase(serverID);
    }
    server_ = std::move(facts);
    render();
}

// Gathers what is known locally and from the service into DeliveryInputs, lets deliveryRows decide
// the rows, then fits the boxes to them. It can run before the facts arrive and again afterwards;
// nothing here waits.
void DeliveryCardView::render() {
    DeliveryInputs in;
    in.local = localOf(model_, entry_.localID);
    in.thisDevice = model_.deviceID().value_or("");
    if (in.local) {
        in.facts = model_.localStatus(*in.local);
        // The controller's own line for the audio, when it has one, goes in beside the local
        // status; it holds both a step and its words.
        if (const auto line = model_.audioDeliveryLine(*in.local)) {
            in.lineStep = line->step;
            in.lineText = line->text;
        }
        in.capturingThis = model_.activeID().get() == in.local->id;
        in.waitsHere = audioWaitsOnThisMac(*in.local);
    }
    in.server = server_;
    // Pending means that there is nothing to show yet. While known facts are being read again this
    // stays false, so the rows keep their content instead of falling back to a waiting look.
    in.serverPending = loading_ && !server_;
    std::vector<DeliveryRow> rows = deliveryRows(in);
    // Boxes are made again only when the number of rows changes. From 4 rows to 4 rows, each box
    // gets its new row by setRow; from 4 to 3, the whole set is replaced.
    const bool shape = rows.size() != rows_.size();
    rows_ = std::move(rows);
    if (shape) {
        for (StepBox* box : boxes_) {
            grid_->removeWidget(box);
            ui::retire(box);
        }
        boxes_.clear();
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            std::function<void()> retry;
            // The place of the retry box depends on the number of rows alone, and that number is
            // fixed for as long as these boxes live, so a later setRow can show or hide the button
            // without giving it a new function.
            if (i == deliveryRetryBox(rows_.size())) {
                retry = [this] {
                    // The recording is looked up at the click, not when the box is made, so the
                    // upload is asked for the entry the card holds by then. If it is no longer on
                    // this computer, nothing is sent.
                    if (const auto local = localOf(model_, entry_.localID)) spawn(main_, model_.sendAudio(local->id));
                };
            }
            boxes_.push_back(new StepBox(rows_[i], copy_, retry, this));
        }
        // Forgets the old arrangement. With the same column count as before, placeBoxes would
        // otherwise return early and leave the new boxes out of the grid.
        columns_ = 0;
        placeBoxes();
    } else {
        for (std::size_t i = 0; i < rows_.size(); ++i) boxes_[i]->setRow(rows_[i]);
    }
}

void DeliveryCardView::placeBoxes() {
    // Arranges the boxes in as many columns as the width allows. It runs at each resize, so it
    // returns before touching the grid unless the count has changed.
    const QMargins margins = grid_->contentsMargins();
    const int inner = width() - margins.left() - margins.right();
    // Until the card has its width it is laid out for the width it asks for, as wide as its boxes side by side.
    const int columns = deliveryColumns(compact_, boxes_.size(), testAttribute(Qt::WA_Resized) ? inner : 0);
    if (columns == columns_) return;
    columns_ = columns;
    for (StepBox* box : boxes_) grid_->removeWidget(box);
    // The columns in use share the width equally. The rest are set back to 0, because a column
    // keeps its stretch in the grid after its boxes have left and would go on taking room.
    for (int c = 0; c < 4; ++c) grid_->setColumnStretch(c, c < columns ? 1 : 0);
    // Fills row by row: with 4 boxes in 2 columns, box 2 goes to row 1, column 0 and box 3 to row
    // 1, column 1. The index is divided by the column count, so deliveryColumns has to give at
    // least 1 when there are boxes.
    for (std::size_t i = 0; i < boxes_.size(); ++i)
        grid_->addWidget(boxes_[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns, Qt::AlignTop);
}

void DeliveryCardView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBoxes();
}

void DeliveryCardView::paintEvent(QPaintEvent*) { paintCard(*this, 12); }

// ---- Stop card ----

StopCardView::StopCardView(Actions actions, const CopyTable* copy, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), copy_(copy) {
    setObjectName("stopCard");
    auto* column = vcol(8, this);
    column->setContentsMargins(14, 12, 14, 12);
    auto* head = hrow(8);
    ui::OrvanTagModel tag;
    tag.text = DetailTexts::stoppedTag;
    head->addWidget(new ui::OrvanTag(tag));
    title_ = text({}, 13, OrvanColor::textPrimary, 1, QFont::DemiBold);
    title_->setObjectName("stopTitle");
    head->addWidget(title_, 1);
    column->addLayout(head);
    text_ = text({}, 12.5, OrvanColor::textSecondary);
    text_->setObjectName("stopText");
    column->addWidget(text_);
    // Left empty here: which buttons a stop offers depends on its key, so setStop fills this row.
    buttons_ = hrow(6);
    buttons_->setAlignment(Qt::AlignLeft);
    column->addLayout(buttons_);
}

// The words are set at each call, since the parameters can change under the same key. The buttons
// depend on the key and are made again only when it differs, so a redraw does not replace a button
// while it is being pressed.
void StopCardView::setStop(const RecorderStop& stop) {
    title_->setText(q(stopTitle(stop.key, stop.params, copy_)));
    const std::string explanation = stopExplanation(stop.key, stop.params, copy_);
    text_->setText(q(explanation));
    text_->setVisible(!explanation.empty());
    if (stop.key == key_) return;
    key_ = stop.key;
    ui::retireAll(buttons_);
    // The sound settings button is offered according to whether there is something to open them
    // with, so the list is told if that action was given.
    for (const StopButton& b : stopButtons(stop.key, static_cast<bool>(actions_.openSoundSettings))) {
        std::function<void()> action;
        switch (b.action) {
            case StopButton::Action::newRecording: action = actions_.newRecording; break;
            case StopButton::Action::recoverUploads: action = actions_.recoverUploads; break;
            case StopButton::Action::signIn: action = actions_.signIn; break;
            case StopButton::Action::openSoundSettings: action = actions_.openSoundSettings; break;
        }
        auto* view = button(b.label, buttonKind(b.kind), 26, 12, action);
        view->setObjectName(q("stopButton:" + b.label));
        buttons_->addWidget(view);
    }
}

void StopCardView::paintEvent(QPaintEvent*) { paintCard(*this, 12); }

// ---- Audio elsewhere ----

AudioElsewhereBox::AudioElsewhereBox(std::function<void()> recoverUploads, const CopyTable* copy, QWidget* parent)
    : QWidget(parent) {
    setObjectName("audioElsewhere");
    auto* column = vcol(8, this);
    column->setContentsMargins(16, 14, 16, 14);
    auto* head = hrow(10);
    title_ = text(DetailTexts::thisRecording, 18, OrvanColor::textPrimary, 1, QFont::Bold);
    head->addWidget(title_, 1);
    ui::OrvanTagModel tag;
    // Without a table the tag shows the key itself, so it still has a text.
    tag.text = copy ? copy->words("badge.waiting.audio", {}) : std::string("badge.waiting.audio");
    tag.tone = OrvanTone::saffron;
    head->addWidget(new ui::OrvanTag(tag));
    column->addLayout(head);
    auto* says = hrow(8);
    says->addWidget(new ui::SymbolView("iphone", 13, OrvanColor::saffron, QSize(16, 18)), 0, Qt::AlignTop);
    says->addWidget(text(kAudioElsewhereText, 13, OrvanColor::textSecondary), 1);
    column->addLayout(says);
    column->addWidget(button(kAudioElsewhereButton, OrvanButtonKind::quiet, 28, 13, std::move(recoverUploads)), 0,
                      Qt::AlignLeft);
}

// The page calls this at each redraw, even while the box is hidden and perhaps with no recording,
// so the title is already right when the box appears.
void AudioElsewhereBox::setRecording(const std::optional<RecordingManifest>& recording) {
    title_->setText(q(audioElsewhereTitle(recording)));
}

void AudioElsewhereBox::paintEvent(QPaintEvent*) { paintCard(*this, 12); }

// ---- Preview ----

RecordingPreview::RecordingPreview(const RecordingDetailDeps& deps, MeetingLibraryEntry entry,
                                   MainNavigation& navigation, QWidget* parent)
    : QWidget(parent), deps_(deps), entry_(std::move(entry)), navigation_(navigation) {
    setObjectName("recordingPreview");
    ui::adoptHooks(this, deps_.hooks);
    auto* outer = vcol(0, this);
    auto* content = new QWidget;
    auto* column = vcol(12, content);
    column->setContentsMargins(20, 20, 20, 20);
    auto* header = vcol(3);
    auto* title = text(entry_.title, 15, OrvanColor::textPrimary, 2, QFont::DemiBold);
    title->setObjectName("previewTitle");
    header->addWidget(title);
    metaRow_ = hrow(4);
    meta_ = text({}, 12, OrvanColor::textTertiary, 1);
    meta_->setObjectName("previewMeta");
    metaRow_->addWidget(meta_);
    metaRow_->addStretch(1);
    header->addLayout(metaRow_);
    column->addLayout(header);

    auto* buttons = hrow(6);
    // The buttons hold the id by value. It names the page to open and stays the same however the
    // entry changes in the controller's list.
    const UUID pageID = entry_.id();
    auto* open = button(DetailTexts::open, OrvanButtonKind::secondary, 28, 13, [this, pageID] {
        navigation_.setPage(MainNavigation::Page::recordingPage(pageID, MainNavigation::RecordingTab::transcript));
    });
    open->setObjectName("previewOpen");
    auto* actions = button(DetailTexts::actionsTab, OrvanButtonKind::quiet, 28, 13, [this, pageID] {
        navigation_.setPage(MainNavigation::Page::recordingPage(pageID, MainNavigation::RecordingTab::actions));
    });
    actions->setObjectName("previewActions");
    buttons->addWidget(open);
    buttons->addWidget(actions);
    // A chat needs the service's id of the recording, so an entry without one gets neither the
    // button nor the line for its notice.
    if (entry_.serverID) {
        const UUID serverID = *entry_.serverID;
        // Made before the button because the button's handler holds it, but added to the column
        // after the row of buttons, so that the notice reads underneath them.
        ui::TextView* notice = chatNoticeLine();
        auto* chat = button(DetailTexts::chatAbout, OrvanButtonKind::quiet, 28, 13,
                            [this, serverID, notice] { startChatShowingNotice(deps_, navigation_, serverID, notice); });
        chat->setObjectName("previewChat");
        buttons->addWidget(chat);
        buttons->addStretch(1);
        column->addLayout(buttons);
        column->addWidget(notice);
    } else {
        buttons->addStretch(1);
        column->addLayout(buttons);
    }

    card_ = new DeliveryCardView(*deps_.model, entry_, true, deps_.copy, *deps_.main, deps_.deliveryFacts);
    column->addWidget(card_);

    auto* facts = vcol(6);
    facts->setContentsMargins(2, 0, 2, 0);
    // Adds one row with its label on the left and its value on the right. The value comes back
    // through the reference and the row as the result, so that the language row can be hidden as a
    // whole, label included.
    auto factRow = [&](const char* label, ui::TextView*& value) {
        auto* row = new QWidget;
        auto* r = hrow(12, row);
        r->addWidget(text(label, 12.5, OrvanColor::textTertiary, 1));
        r->addStretch(1);
        value = text({}, 12.5, OrvanColor::textPrimary, 1);
        r->addWidget(value);
        facts->addWidget(row);
        return row;
    };
    factRow(DetailTexts::audio, storage_);
    storage_->setObjectName("previewStorage");
    languageRow_ = factRow(DetailTexts::language, languages_);
    languages_->setObjectName("previewLanguages");
    column->addLayout(facts);
    column->addStretch(1);
    outer->addWidget(scrollArea(content));

    // The watch starts once the widgets exist, since its callback writes to them, and the direct
    // call after it makes the first drawing without waiting for a change.
    watch_ = watchRecordings(
        *deps_.model, [this] { render(); }, ShowsTime::no);
    render();
}

void RecordingPreview::render() {
    RecordingsModel& model = *deps_.model;
    meta_->setText(q(previewMeta(entry_, deps_.locale)));
    // The tag follows the controller's state of the entry now.
    MeetingLibraryEntry current = entry_;
    // The list is searched again at each drawing. If the entry is no longer in it, the one given
    // to the constructor is shown instead, so the preview keeps its content.
    for (const MeetingLibraryEntry& e : model.libraryEntries())
        if (e.id() == entry_.id()) current = e;
    showStateTag(model, current, deps_.copy, tag_, *metaRow_, 1);
    // The card follows the same entry: its service id (a recording sent again gets a new one) and its state.
    card_->setEntry(current);
    // nullopt when the recording is not on this computer. The audio line then gets no waiting
    // state and a progress of 0.
    const std::optional<RecordingManifest> local = localOf(model, entry_.localID);
    storage_->setText(
        q(previewStorage(local, local && audioWaitsOnThisMac(*local), local ? model.uploadProgress(*local) : 0)));
    // Languages come from a transcript window that the library already holds; the preview does not
    // start a load for them. Until there is one, the row stays hidden rather than showing an empty
    // value.
    std::optional<std::string> languages;
    if (current.serverID)
        if (const std::shared_ptr<ServerLibrary>& library = *model.library())
            if (auto w = library->windows().find(*current.serverID); w != library->windows().end())
                languages = previewLanguages(w->second.segments);
    languageRow_->setVisible(languages.has_value());
    if (languages) languages_->setText(q(*languages));
}

// ---- The page ----

RecordingDetailView::RecordingDetailView(const RecordingDetailDeps& deps, UUID id, MainNavigation::RecordingTab tab,
                                         MainNavigation& navigation, QWidget* parent)
    : QWidget(parent),
      deps_(deps),
      id_(id),
      tab_(tab),
      navigation_(navigation),
      actions_(RecordingActionsModel::create(*deps.main)),
      tasks_(*deps.main),
      loads_(*deps.main) {
    setObjectName("recordingPage");
    ui::adoptHooks(this, deps_.hooks);
    column_ = vcol(0, this);

    // Header bar.
    auto* bar = new QWidget;
    bar->setFixedHeight(52);
    auto* header = hrow(6, bar);
    header->setContentsMargins(14, 0, 12, 0);
    headerRow_ = header;
    auto* back = new ui::OrvanIconButton("chevron.left", DetailTexts::backToRecordings, 28, std::nullopt,
                                         [this] { navigation_.setPage(MainNavigation::Page::home()); });
    back->setObjectName("back");
    header->addWidget(back);
    back_ = back;
    titleMenu_ = button({}, OrvanButtonKind::quiet, 28, 13, {}, true);
    titleMenu_->setObjectName("pageTitle");
    titleMenu_->setAccessibleName(DetailTexts::titleMenu);
    // The first to give up width when the row is short.
    titleMenu_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    titleMenu_->setMinimumWidth(60);
    auto* titleMenu = new QMenu(titleMenu_);
    ui::followAppearance(titleMenu, this);
    // The menu is emptied and filled each time it opens, so its items and their enabled state come
    // from the facts at that moment and need no upkeep in render().
    connect(titleMenu, &QMenu::aboutToShow, this, [this, titleMenu] {
        titleMenu->clear();
        fillTitleMenu(*titleMenu);
    });
    titleMenu_->setMenu(titleMenu);
    header->addWidget(titleMenu_);
    // Keeps the tag's place between the title and the subtitle. The tag itself comes and goes in
    // renderHeader, which can then insert it at 0 without counting the header's other items.
    tagHolder_ = hrow(0);
    header->addLayout(tagHolder_);
    subtitle_ = text({}, 12, OrvanColor::textFaint, 1);
    subtitle_->setObjectName("pageSubtitle");
    // Whole or hidden (fitHeader): the title elides instead.
    subtitle_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    header->addSpacing(4);
    header->addWidget(subtitle_);
    header->addStretch(1);
    tabTranscript_ = button(DetailTexts::transcriptTab, OrvanButtonKind::quiet, 32, 13,
                            [this] { setTab(MainNavigation::RecordingTab::transcript); });
    tabTranscript_->setObjectName("tabTranscript");
    tabActions_ = button(DetailTexts::actionsTab, OrvanButtonKind::quiet, 32, 13,
                         [this] { setTab(MainNavigation::RecordingTab::actions); });
    tabActions_->setObjectName("tabActions");
    header->addWidget(tabTranscript_);
    header->addWidget(tabActions_);
    header->addSpacing(6);
    auto* rule = new ui::Rule(OrvanColor::rule, nullptr, Qt::Vertical);
    rule->setFixedHeight(18);
    header->addWidget(rule);
    header->addSpacing(6);
    commands_ = new QWidget;
    auto* commands = hrow(6, commands_);
    // The three command buttons go through give(), the same way as the menu items and the keys, so
    // a command does the same wherever it is asked for.
    chat_ = button(DetailTexts::chatAbout, OrvanButtonKind::secondary, 28, 13,
                   [this] { give(PageCommand::chatAbout, facts_); });
    chat_->setObjectName("chatAbout");
    commands->addWidget(chat_);
    OrvanKeyMap& pageKeys = OrvanKeyMap::shared();
    auto* chatCap =
        new ui::KeycapView(q(OrvanKeyMap::displayText(pageKeys.shortcut(OrvanKeyMap::Command::chatAboutThis))), false);
    chatCap->setObjectName("chatAboutKey");
    commands->addWidget(chatCap);
    translate_ = button(DetailTexts::translate, OrvanButtonKind::quiet, 28, 13,
                        [this] { give(PageCommand::translate, facts_); });
    translate_->setObjectName("translate");
    commands->addWidget(translate_);
    share_ = button(DetailTexts::share, OrvanButtonKind::quiet, 28, 13, [this] { give(PageCommand::share, facts_); });
    share_->setObjectName("share");
    commands->addWidget(share_);
    header->addWidget(commands_);
    auto* more = new ui::OrvanIconButton("ellipsis", DetailTexts::more, 28);
    more->setObjectName("more");
    auto* moreMenu = new QMenu(more);
    moreMenu->setObjectName("moreMenu");
    ui::followAppearance(moreMenu, this);
    connect(moreMenu, &QMenu::aboutToShow, this, [this, moreMenu] {
        moreMenu->clear();
        fillMoreMenu(*moreMenu);
    });
    connect(more, &QPushButton::clicked, this,
            [more, moreMenu] { moreMenu->popup(more->mapToGlobal(QPoint(0, more->height()))); });
    header->addWidget(more);
    more_ = more;
    column_->addWidget(bar);
    column_->addWidget(new ui::Rule(OrvanColor::hairline));

    // Cards.
    StopCardView::Actions stopActions;
    stopActions.newRecording = [this] { navigation_.setOverlay(MainNavigation::Overlay::newRecording(false)); };
    stopActions.recoverUploads = [this] { navigation_.setOverlay(MainNavigation::Overlay::recoverUploads()); };
    stopActions.signIn = deps_.signIn.function();
    stopActions.openSoundSettings = deps_.openSoundSettings.function();
    // The stop card is hidden through its inset box. renderCards shows and hides that same parent,
    // so the 48 and 16 of margin come and go with the card.
    stop_ = new StopCardView(stopActions, deps_.copy);
    column_->addWidget(inset(stop_, 48, 16));
    stop_->parentWidget()->hide();
    // The offline and delivery boxes start as empty holders at their place in the column.
    // renderCards puts a card into them when one is first needed, which leaves the order of the
    // cards fixed here.
    offlineBox_ = new QWidget;
    vcol(0, offlineBox_)->setContentsMargins(48, 20, 48, 0);
    column_->addWidget(offlineBox_);
    offlineBox_->hide();
    elsewhere_ = new AudioElsewhereBox([this] { navigation_.setOverlay(MainNavigation::Overlay::recoverUploads()); },
                                       deps_.copy);
    elsewhereBox_ = inset(elsewhere_, 48, 16);
    column_->addWidget(elsewhereBox_);
    elsewhereBox_->hide();
    deliveryBox_ = new QWidget;
    vcol(0, deliveryBox_)->setContentsMargins(48, 16, 48, 0);
    column_->addWidget(deliveryBox_);
    deliveryBox_->hide();
    attention_ = new QWidget;
    attention_->setObjectName("attentionRow");
    auto* a = hrow(10, attention_);
    a->setContentsMargins(48, 8, 48, 0);
    attentionText_ = text({}, 13, OrvanColor::saffronText, 0);
    a->addWidget(attentionText_, 1);
    signIn_ = button(DetailTexts::signInAgain, OrvanButtonKind::secondary, 28, 13, [this] {
        if (deps_.signIn) deps_.signIn();
    });
    a->addWidget(signIn_);
    a->addStretch(0);
    retry_ = button(DetailTexts::retryTranscription, OrvanButtonKind::secondary, 28, 13, [this] {
        // A second click during a retry is ignored. retrying_ is set before render(), which then
        // disables the button, and the task clears it at its very end.
        if (facts_.serverID && !retrying_) {
            retrying_ = true;
            render();
            // Spawned on the main executor rather than in loads_, because hideEvent cancels what
            // is in loads_ and a retry should go on after the page is left.
            spawn(*deps_.main, retryTask(*facts_.serverID));
        }
    });
    retry_->setObjectName("retryTranscription");
    a->addWidget(retry_);
    column_->addWidget(attention_);
    attention_->hide();
    chatNotice_ = chatNoticeLine();
    column_->addWidget(inset(chatNotice_, 48, 8));

    body_ = new QWidget;
    bodyLayout_ = vcol(0, body_);
    column_->addWidget(body_, 1);

    // The page's keys, wherever the focus is in the window (the section disables the page under a dialog).
    OrvanKeyMap& keys = OrvanKeyMap::shared();
    // The action stays enabled even when the button is not, so the handler asks pageCommandEnabled
    // itself. Without that the key would start a chat in a state where the button refuses one.
    auto* chatKey = new QAction(this);
    chatKey->setShortcutContext(Qt::WindowShortcut);
    bindCommandShortcut(*chatKey, keys, OrvanKeyMap::Command::chatAboutThis);
    connect(chatKey, &QAction::triggered, this, [this] {
        if (pageCommandEnabled(PageCommand::chatAbout, facts_, onTranscript())) give(PageCommand::chatAbout, facts_);
    });
    addAction(chatKey);
    auto* shareKey = new QAction(this);
    shareKey->setShortcutContext(Qt::WindowShortcut);
    bindCommandShortcut(*shareKey, keys, OrvanKeyMap::Command::share);
    connect(shareKey, &QAction::triggered, this, [this] {
        if (pageCommandEnabled(PageCommand::share, facts_, onTranscript())) give(PageCommand::share, facts_);
    });
    addAction(shareKey);

    // One callback serves all the sources. render() starts from fresh facts each time, so it does
    // not matter which of them changed or in what order they report.
    const auto redraw = [this] { render(); };
    watch_ = watchRecordings(*deps_.model, redraw, ShowsTime::no);
    watch_.push_back(deps_.model->stops().observe(redraw));
    if (deps_.player) watch_.push_back(deps_.player->observe(redraw));
    if (deps_.onLibraryChange) watch_.push_back(deps_.onLibraryChange(redraw));
    watch_.push_back(actions_->results.observe(redraw));

    // The actions view belongs to a page opened on that tab and starts without a service id;
    // render() hands it the id as soon as the facts have one.
    if (tab_ == MainNavigation::RecordingTab::actions) {
        actionsView_ = new RecordingActionsView(actions_, deps_, std::nullopt);
        bodyLayout_->addWidget(actionsView_);
    }
    render();
}

// The watches go first. Should closing the actions model publish a change, render() would
// otherwise be called on a page that is being taken apart.
RecordingDetailView::~RecordingDetailView() {
    watch_.clear();
    actions_->close();
}

// Collects what pageFacts decides from, read afresh from the controller. The order matters at the
// end: pageEntry searches `in`, so the entries and ids have to be filled in before the entry's
// attention state can be asked for.
PageInputs RecordingDetailView::inputs() const {
    RecordingsModel& model = *deps_.model;
    PageInputs in;
    in.entryID = id_;
    in.recordings = *model.recordings();
    in.entries = model.libraryEntries();
    if (deps_.deletedRecordings) in.deletedRecordings = deps_.deletedRecordings();
    // A pointer into the library's own map, not a copy of it, so what is derived from it is good
    // only as long as the library holds those windows. render() builds the facts again before it
    // draws.
    if (const std::shared_ptr<ServerLibrary>& library = *model.library()) in.windows = &library->windows();
    in.deviceID = model.deviceID();
    in.server = server_;
    if (const MeetingLibraryEntry* e = pageEntry(in))
        in.entryNeedsAttention = model.entryState(*e) == MeetingLibraryEntry::State::attention;
    return in;
}

// Facts first, since the header, the cards and the body read facts_ and have to agree with each
// other within one drawing.
void RecordingDetailView::render() {
    facts_ = pageFacts(inputs());
    renderHeader();
    renderCards();
    if (tab_ == MainNavigation::RecordingTab::transcript) {
        renderTranscript();
    } else if (actionsView_) {
        actionsView_->setServerID(facts_.serverID);
    }
    // A load starts when the service id differs from the one last loaded, for example when an
    // upload has just given the recording its id. While the page is hidden nothing is loaded;
    // showEvent catches up.
    if (facts_.serverID != loadedFor_ && isVisible()) startLoad();
}

void RecordingDetailView::renderHeader() {
    titleMenu_->setText(q(facts_.title + DetailTexts::titleMenuMark));
    titleMenu_->setEnabled(pageCommandEnabled(PageCommand::rename, facts_, onTranscript()));
    // Only what changed is set: the header is drawn again at every change of the controller.
    subtitle_->setVisible(facts_.entry.has_value());
    if (facts_.entry) {
        showStateTag(*deps_.model, *facts_.entry, deps_.copy, tag_, *tagHolder_, 0);
        subtitle_->setText(q(pageSubtitle(*facts_.entry, deps_.locale)));
    } else if (tag_) {
        // Reached when the entry has left the list. The pointer is cleared because showStateTag
        // and fitHeader take a non-null tag_ for a living widget.
        tagHolder_->removeWidget(tag_);
        ui::retire(tag_);
        tag_ = nullptr;
    }
    const std::size_t results = actions_->results.get().size();
    tabActions_->setText(q(DetailTexts::actionsTabWithResults(results)));
    for (auto [b, t] : {std::pair{tabTranscript_, MainNavigation::RecordingTab::transcript},
                        std::pair{tabActions_, MainNavigation::RecordingTab::actions}}) {
        const OrvanButtonKind kind = t == tab_ ? OrvanButtonKind::secondary : OrvanButtonKind::quiet;
        // The style is set only when the kind or the strong label differs, so a redraw does not
        // restyle both tabs. The rest of the style is taken over from the button as it is.
        if (b->buttonStyle().kind != kind || b->buttonStyle().strongLabel != (t == tab_)) {
            OrvanButtonStyle style = b->buttonStyle();
            style.kind = kind;
            style.strongLabel = t == tab_;
            b->setButtonStyle(style);
        }
        b->setAccessibleDescription(t == tab_ ? QStringLiteral("selected") : QString());
    }
    for (auto [b, command] : {std::pair{chat_, PageCommand::chatAbout}, std::pair{translate_, PageCommand::translate},
                              std::pair{share_, PageCommand::share}})
        b->setEnabled(pageCommandEnabled(command, facts_, onTranscript()));
    share_->setVisible(onTranscript());
    // Comes last: the title, tag, subtitle and tab texts set above change the widths it measures,
    // and it has the final say on whether the subtitle shows.
    fitHeader();
}

void RecordingDetailView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitHeader();
}

void RecordingDetailView::fitHeader() {
    // What the header takes beside a title of readable width (it elides the rest): the subtitle gives way first,
    // then the commands move into More.
    constexpr int titleRoom = 120;
    const int spacing = headerRow_->spacing();
    const QMargins margins = headerRow_->contentsMargins();
    // The title counts for at most 120: a wider one elides, a narrower one counts as it is. The 6
    // + 1 + 6 stands for the vertical rule between tabs and commands and the spacing on both sides
    // of it.
    int base = margins.left() + margins.right() + std::min(titleMenu_->sizeHint().width(), titleRoom) + 6 + 1 + 6;
    int items = 4;
    // tag_ is null when there is no entry, and then neither its width nor its gap is counted.
    // `items` counts the gaps of the row: 9 with the tag, 8 without.
    for (QWidget* w : std::initializer_list<QWidget*>{back_, tag_, tabTranscript_, tabActions_, more_}) {
        if (w == nullptr) continue;
        base += w->sizeHint().width();
        ++items;
    }
    base += spacing * items;
    const int commands = commands_->sizeHint().width() + spacing;
    // With a base of 480 and commands of 306, the limit is 786. At 900 there is 114 left, enough
    // for a subtitle of 80, which needs 90 with its gaps. At 800 only 14 is left and the subtitle
    // hides. At 780 the commands go, which frees 300, so the subtitle can show again.
    compactHeader_ = width() < base + commands;
    const int left = width() - base - (compactHeader_ ? 0 : commands);
    // The row's width is measured with the commands counted in whether or not they show, so hiding
    // them does not feed back into the decision. menuInputs passes compactHeader_ on to the More
    // menu.
    commands_->setVisible(facts_.serverID.has_value() && !compactHeader_);
    subtitle_->setVisible(facts_.entry.has_value() && left >= subtitle_->sizeHint().width() + 4 + spacing);
}

void RecordingDetailView::renderCards() {
    RecordingsModel& model = *deps_.model;
    // Recently deleted banner.
    const std::optional<UUID> bannerFor = facts_.deleted ? facts_.serverID : std::nullopt;
    // The banner is made again only when the id it speaks for changes, including to or from none.
    // Redraws in between leave the widget alone.
    if (bannerFor != bannerFor_) {
        bannerFor_ = bannerFor;
        if (banner_) {
            ui::retire(banner_);
            banner_ = nullptr;
        }
        if (bannerFor && deps_.deletedBanner) {
            banner_ = deps_.deletedBanner(*bannerFor, kDeletedRule, navigation_, this);
            // Places 0 and 1 of the column are the header bar and the rule under it, so 2 puts the
            // banner directly below the header and above the cards.
            if (banner_) column_->insertWidget(2, banner_);
        }
    }
    // Stop card.
    std::optional<RecorderStop> stop;
    if (facts_.local)
        if (auto found = model.stops()->find(facts_.local->id); found != model.stops()->end()) stop = found->second;
    stop_->parentWidget()->setVisible(stop.has_value());
    if (stop) stop_->setStop(*stop);
    // Offline card.
    offlineBox_->setVisible(facts_.offlineOnly);
    if (facts_.offlineOnly) {
        // Made the first time it is needed and kept afterwards, hidden with its box. The queue
        // actions hold the controller and the executor instead of the page, so their tasks do not
        // depend on it.
        if (!offline_) {
            OfflineRecordingCard::Actions actions;
            std::shared_ptr<RecordingsModel> shared = deps_.model;
            Executor* main = deps_.main;
            actions.queue = [shared, main](UUID id) { spawn(*main, shared->queueForTranscription(id)); };
            actions.unqueue = [shared, main](UUID id) { spawn(*main, shared->removeFromQueue(id)); };
            actions.deleteHere = [this](UUID id) {
                navigation_.setOverlay(MainNavigation::Overlay::deleteFromThisMac(id));
            };
            offline_ = new OfflineRecordingCard(actions, deps_.copy, deps_.locale);
            offlineBox_->layout()->addWidget(offline_);
        }
        // Reads the local recording without a test: this relies on pageFacts setting offlineOnly
        // only for a recording that is on this computer.
        offline_->render(*facts_.local, model.elapsedSeconds(*facts_.local));
    }
    // Audio elsewhere.
    elsewhereBox_->setVisible(facts_.audioElsewhereDevice.has_value());
    elsewhere_->setRecording(facts_.local);
    // Delivery card.
    const bool showDelivery = facts_.entry && !facts_.offlineOnly;
    deliveryBox_->setVisible(showDelivery);
    if (showDelivery) {
        // The first entry goes in through the constructor, later ones through setEntry, which
        // decides for itself whether facts have to be read again. The card is kept while hidden
        // and so keeps what it has loaded.
        if (!delivery_) {
            delivery_ = new DeliveryCardView(model, *facts_.entry, false, deps_.copy, *deps_.main, deps_.deliveryFacts);
            deliveryBox_->layout()->addWidget(delivery_);
        } else {
            delivery_->setEntry(*facts_.entry);
        }
    }
    // Attention row.
    attention_->setVisible(facts_.transcriptNeedsAttention && facts_.serverID);
    // The row also shows for a transcript that merely failed. The sign-in text and button join it
    // only when there is a team sign-in code, and the button needs a sign-in action besides.
    attentionText_->setVisible(facts_.teamSignInCode.has_value());
    signIn_->setVisible(facts_.teamSignInCode.has_value() && deps_.signIn);
    if (facts_.teamSignInCode) {
        const std::string key = teamSignInKey(*facts_.teamSignInCode);
        attentionText_->setText(q(deps_.copy ? deps_.copy->words(key, {}) : key));
        signIn_->setText(q(teamSignInButton(*facts_.teamSignInCode)));
    }
    retry_->setEnabled(!retrying_);
}

void RecordingDetailView::renderTranscript() {
    RecordingsModel& model = *deps_.model;
    // The pane is built at the first drawing of the transcript tab, so a page opened on the
    // actions tab does not make it. Afterwards its parts are only shown, hidden and filled.
    if (!pane_) {
        pane_ = new QWidget;
        auto* p = vcol(0, pane_);
        auto* summaryRow = new QWidget;
        summaryRow->setMaximumWidth(760);
        auto* s = hrow(8, summaryRow);
        s->setContentsMargins(48, 20, 48, 0);
        summary_ = text({}, 12, OrvanColor::textTertiary, 1);
        summary_->setObjectName("transcriptSummary");
        s->addWidget(summary_);
        s->addStretch(1);
        playback_ = button({}, OrvanButtonKind::quiet, 24, 12, [this] {
            if (!deps_.player || !facts_.local) return;
            // One button for both directions. Starting passes the player its own position, so
            // pausing at 42 seconds and pressing again goes on from 42 rather than from the start.
            if (deps_.player->playing() == facts_.local->id) {
                deps_.player->pause();
            } else {
                deps_.player->play(*facts_.local, deps_.player->position());
            }
        });
        playback_->setObjectName("playback");
        s->addWidget(playback_);
        translation_ = button({}, OrvanButtonKind::quiet, 24, 12, [this] {
            showTranslation_ = !showTranslation_;
            render();
        });
        translation_->setObjectName("translationSwitch");
        s->addWidget(translation_);
        p->addWidget(summaryRow);
        empty_ = new QWidget;
        empty_->setObjectName("emptyTranscript");
        auto* e = vcol(8, empty_);
        e->setAlignment(Qt::AlignCenter);
        auto* woven = new OrvanWoven(OrvanWoven::Scene::caravan, 2, {});
        woven->setMaximumWidth(360);
        woven_ = inset(woven, 0, 0);
        woven_->setContentsMargins(0, 0, 0, 8);
        e->addWidget(woven_, 0, Qt::AlignHCenter);
        emptyText_ = text({}, 13, OrvanColor::textTertiary, 1);
        e->addWidget(emptyText_, 0, Qt::AlignHCenter);
        readerError_ = text({}, 12, OrvanColor::madderText, 1);
        readerError_->setObjectName("readerError");
        e->addWidget(readerError_, 0, Qt::AlignHCenter);
        p->addWidget(empty_, 1);
        bodyLayout_->addWidget(pane_);
    }
    const TranscriptWindow* window = facts_.window;
    // A window that exists but holds no segments counts as an empty transcript, the same as no
    // window at all.
    const bool passages = window && !window->segments.empty();
    // Item 0 is the summary row, the first widget added to the pane. Putting something before it
    // would make this line hide the wrong widget.
    pane_->layout()->itemAt(0)->widget()->setVisible(passages);
    empty_->setVisible(!passages);
    if (passages) {
        summary_->setText(q(transcriptSummary(window->segments, showTranslation_)));
        const bool playable = offersPlayback(facts_) && deps_.player;
        playback_->setVisible(playable);
        if (playable) {
            // While the player holds playback back, its text takes the place of the label and the
            // button is disabled, so the button itself says why it does not play.
            const std::optional<std::string>& held = deps_.player->held();
            playback_->setEnabled(!held);
            playback_->setText(
                q(held ? *held : playbackLabel(deps_.player->playing() == facts_.local->id, deps_.player->position())));
        }
        const bool translations = hasTranslations(window->segments);
        translation_->setVisible(translations);
        translation_->setText(q(showTranslation_ ? DetailTexts::hideTranslation : DetailTexts::showTranslation));
        // The screens' list is made once and given the window at every drawing (it changes only what changed).
        if (deps_.screens) {
            if (!list_) {
                TranscriptList::Options options;
                options.showTranslation = showTranslation_;
                options.recordingID = facts_.serverID;
                auto* list = new TranscriptList(*deps_.screens, options, pane_);
                list->setMaximumWidth(808);
                static_cast<QVBoxLayout*>(pane_->layout())->addWidget(list, 1);
                list_ = list;
            }
            // The cast holds because a page with screens puts nothing but a TranscriptList into
            // list_; the plain scroll area below is made on the branch without them.
            auto* list = static_cast<TranscriptList*>(list_);
            list->setShowTranslation(showTranslation_);
            list->setWindow(window);
        } else if (!list_ || listShown_ != window->segments.size()) {
            // Without the screens the transcript is one plain text. It is built again when the
            // number of segments differs from listShown_, as when 12 become 13, so that other
            // redraws leave the reader's scroll position alone.
            if (list_) {
                pane_->layout()->removeWidget(list_);
                ui::retire(list_);
            }
            listShown_ = window->segments.size();
            std::string plain;
            for (const ServerSegment& segment : window->segments) plain += segment.text + "\n\n";
            auto* t = text(plain, 14, OrvanColor::textPrimary);
            t->setContentsMargins(48, 16, 48, 16);
            QScrollArea* scroll = scrollArea(t);
            scroll->setMaximumWidth(808);
            static_cast<QVBoxLayout*>(pane_->layout())->addWidget(scroll, 1);
            list_ = scroll;
        }
    } else {
        // The list is taken down and its pointer cleared, so that passages arriving later make a
        // new one. listShown_ can stay as it is, because a null list_ is tested first.
        if (list_) {
            pane_->layout()->removeWidget(list_);
            ui::retire(list_);
            list_ = nullptr;
        }
        std::optional<std::string> error;
        if (facts_.serverID)
            if (const std::shared_ptr<ServerLibrary>& library = *model.library())
                if (auto e = library->readerErrors().find(*facts_.serverID); e != library->readerErrors().end())
                    error = e->second;
        emptyText_->setText(q(emptyTranscriptText(facts_)));
        readerError_->setVisible(error.has_value());
        if (error) readerError_->setText(q(*error));
        // Starts as audio that is elsewhere, which is what holds when this computer has no copy; a
        // local recording replaces it with its own status.
        DeliverySteps::Local local = DeliverySteps::Local::elsewhere();
        if (facts_.local) local = model.localStatus(*facts_.local);
        const DeliverySteps steps = DeliverySteps::compute(model.deviceID().value_or(""), local, server_);
        DeliverySteps::State audio = steps.audio.state;
        if (facts_.local)
            if (const auto line = model.audioDeliveryLine(*facts_.local)) audio = line->step.state;
        // The picture shows while something is under way, judged from the facts, a reader error
        // and both steps. The audio state may by now be the controller's own line, the same source
        // the delivery card reads.
        woven_->setVisible(transcriptInProgress(facts_, error.has_value(), audio, steps.transcript.state));
    }
}

PageMenuInputs RecordingDetailView::menuInputs() const {
    RecordingsModel& model = *deps_.model;
    PageMenuInputs in;
    in.transcriptTab = onTranscript();
    in.compactHeader = compactHeader_;
    if (facts_.local) {
        in.waitsHere = audioWaitsOnThisMac(*facts_.local);
        in.capturingThis = model.activeID().get() == facts_.local->id;
    }
    // Deleting on the account goes through the confirmDelete callback, so the item is offered only
    // where there is one to call.
    in.canDeleteOnAccount = static_cast<bool>(deps_.confirmDelete);
    // The key as a menu shows one (the page's own key stays the one).
    in.chatKeys = OrvanKeyMap::displayText(OrvanKeyMap::shared().shortcut(OrvanKeyMap::Command::chatAboutThis));
    return in;
}

void RecordingDetailView::fillMenu(QMenu& menu, const std::vector<PageMenuItem>& items) {
    for (const PageMenuItem& item : items) {
        // An item without a command stands for a separator and has neither text nor action to set.
        if (!item.command) {
            menu.addSeparator();
            continue;
        }
        const PageCommand command = *item.command;
        // What the item acts on is what the menu was made for.
        QAction* action = menu.addAction(q(item.text), this, [this, command, facts = facts_] { give(command, facts); });
        action->setEnabled(item.enabled);
        switch (command) {
            case PageCommand::chatAbout: action->setObjectName("moreChatAbout"); break;
            case PageCommand::translate: action->setObjectName("moreTranslate"); break;
            case PageCommand::share: action->setObjectName("moreShare"); break;
            default: break;
        }
    }
}

void RecordingDetailView::fillTitleMenu(QMenu& menu) { fillMenu(menu, titleMenuItems(facts_, menuInputs())); }

void RecordingDetailView::fillMoreMenu(QMenu& menu) { fillMenu(menu, moreMenuItems(facts_, menuInputs())); }

// Carries out a command for the header's buttons, the keys and both menus. The facts are passed in
// because a menu hands over the copy it was filled with: its link, upload and delete items act on
// the recording shown when it opened.
void RecordingDetailView::give(PageCommand command, const PageFacts& facts) {
    switch (command) {
        case PageCommand::rename: rename(); break;
        case PageCommand::copyLink:
            if (facts.serverID && deps_.copyText) deps_.copyText(recordingLink(*facts.serverID));
            break;
        case PageCommand::chatAbout: chatAbout(); break;
        case PageCommand::translate: navigation_.setOverlay(MainNavigation::Overlay::translate(id_)); break;
        case PageCommand::share: navigation_.setOverlay(MainNavigation::Overlay::share(id_)); break;
        case PageCommand::retryUpload:
            if (facts.local) spawn(*deps_.main, deps_.model->sendAudio(facts.local->id));
            break;
        case PageCommand::deleteHere:
            if (facts.local) navigation_.setOverlay(MainNavigation::Overlay::deleteFromThisMac(facts.local->id));
            break;
        case PageCommand::deleteOnAccount:
            // The id and the callback are tested here too, as a command can arrive with facts that
            // have no service id.
            if (facts.serverID && deps_.confirmDelete) deps_.confirmDelete(*facts.serverID, facts.title, navigation_);
            break;
    }
}

void RecordingDetailView::rename() {
    auto* dialog =
        new RenamePrompt({.title = DetailTexts::renameTitle, .informative = {}, .name = q(facts_.title)}, window());
    dialog->setObjectName("renamePrompt");
    dialog->setWindowModality(Qt::ApplicationModal);
    QLineEdit* field = dialog->field();
    field->setObjectName("renameField");
    std::shared_ptr<RecordingsModel> model = deps_.model;
    Executor* main = deps_.main;
    // Copies, because the prompt belongs to the window and can stay open longer than the page. The
    // handler uses nothing of the page and the dialog is its context, so the rename still works
    // then.
    const std::optional<RecordingManifest> local = facts_.local;
    const std::optional<UUID> serverID = facts_.serverID;
    connect(dialog, &QDialog::accepted, dialog, [field, model, main, local, serverID] {
        std::string title = field->text().trimmed().toStdString();
        // A name of spaces alone is empty after trimming and changes nothing; "  Weekly plan " is
        // saved as "Weekly plan".
        if (title.empty()) return;
        // A recording only on the account is renamed there: the controller renames listed recordings by
        // either id.
        const std::optional<UUID> id = local ? std::optional<UUID>(local->id) : serverID;
        if (id) spawn(*main, model->rename(*id, std::move(title)));
    });
    dialog->open();
}

void RecordingDetailView::chatAbout() {
    if (facts_.serverID) startChatShowingNotice(deps_, navigation_, *facts_.serverID, chatNotice_);
}

// Goes through the navigation and leaves tab_ alone, so the page that the navigation holds and the
// tab on show cannot drift apart by a click here.
void RecordingDetailView::setTab(MainNavigation::RecordingTab tab) {
    navigation_.setPage(MainNavigation::Page::recordingPage(id_, tab));
}

void RecordingDetailView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The facts may date from before the page was hidden, so they are built again before the link
    // and the load take their id from them.
    facts_ = pageFacts(inputs());
    if (facts_.serverID && deps_.offerLink) {
        deps_.offerLink(navigation_, recordingLink(*facts_.serverID));
        linkOffered_ = true;
    }
    startLoad();
}

void RecordingDetailView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (deps_.offerLink) deps_.offerLink(navigation_, std::nullopt);
    linkOffered_ = false;
    if (deps_.player) deps_.player->stop();
    // The loads are stopped and loadedFor_ is forgotten together. With the reset missing, the next
    // showEvent would take a cancelled load for a finished one and read nothing.
    loads_.cancelAll();
    loadedFor_.reset();
}

void RecordingDetailView::startLoad() {
    // Two empty ids also compare equal; the second test lets that case go on, which cancels what
    // still runs and starts nothing. Setting loadedFor_ before the task matters, as the task calls
    // render(), which would start the load again.
    if (loadedFor_ == facts_.serverID && loadedFor_) return;
    loads_.cancelAll();
    loadedFor_ = facts_.serverID;
    if (facts_.serverID) loads_.spawn(loadTask(*facts_.serverID));
}

Task<void> RecordingDetailView::loadTask(UUID serverID) {
    // Held by the coroutine, so the controller stays alive through the waits. The page's members
    // are used after them too, which is why this task runs in loads_, where hideEvent can cancel
    // it.
    std::shared_ptr<RecordingsModel> model = deps_.model;
    if (std::shared_ptr<ServerLibrary> library = *model->library())
        co_await library->loadTranscript(serverID, false, std::nullopt);
    // The transcript is read first, as it is what the page mainly shows. The delivery facts follow
    // and are drawn at once, before the action results are asked for; those redraw the page
    // through their own watch.
    server_ = co_await model->loadDeliverySteps(serverID);
    render();
    co_await actions_->load(serverID, model->service(), model->token());
}

Task<void> RecordingDetailView::retryTask(UUID serverID) {
    // Leaving the page does not stop a retry; what it finds is kept only while the page lives.
    std::shared_ptr<RecordingsModel> model = deps_.model;
    // Turns null when the page is destroyed. After the first wait the page is reached only through
    // it, so the retry and the refresh below run to their end either way.
    QPointer<RecordingDetailView> page(this);
    if (std::shared_ptr<ServerLibrary> library = *model->library()) co_await library->retryTranscription(serverID);
    std::optional<DeliverySteps::Server> facts = co_await model->loadDeliverySteps(serverID);
    if (page) page->server_ = std::move(facts);
    if (std::shared_ptr<ServerLibrary> library = *model->library()) co_await library->refresh(std::nullopt, false);
    if (page) {
        // Cleared after the refresh, not right after the retry, so the button stays disabled until
        // the list has caught up. render() then enables it and draws the new facts.
        page->retrying_ = false;
        page->render();
    }
}

}  // namespace orvan
