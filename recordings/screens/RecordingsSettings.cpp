/*
 * Builds the settings pane once, in the constructor, and from then on rewrites just what can
 * change. The model holds the state: a control calls a model method, the model notifies its
 * observers, and refresh() copies the new state back into the rows, so no handler here updates a
 * widget itself. Texts and switches are set in place, while the actions and sharing cards are
 * rebuilt inside their own slot layouts when their data differs from the copy kept of it. Showing
 * the pane starts a load in the model and hiding it tells the model to stop, with shown_ pairing
 * the two calls.
 */
#include "recordings/screens/RecordingsSettings.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

#include "recordings/screens/RecordingsColors.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanSelect.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/SettingsControls.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/design/ViewKit.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Retire.h"

namespace orvan {

namespace C = RecordingsColors;
using Model = RecordingsSettingsModel;

namespace {

constexpr double kTagSize = 10.5;

// The button is the context of its own connection, so the handler and what it captured go away
// with the button. An empty action is allowed and gives a button whose click does nothing.
ui::OrvanButton* quiet(const std::string& title, const char* name, std::function<void()> action,
                       QWidget* parent = nullptr) {
    auto* button =
        new ui::OrvanButton(ui::q(title), {.kind = OrvanButtonKind::quiet, .height = 24, .fontSize = 12}, parent);
    button->setObjectName(name);
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] {
        if (action) action();
    });
    return button;
}

// The symbol comes last, so a caller that wants one has to pass the parent too, if only as
// nullptr.
ui::OrvanButton* secondary(const std::string& title, const char* name, std::function<void()> action,
                           QWidget* parent = nullptr, std::string symbol = {}) {
    auto* button = new ui::OrvanButton(ui::q(title), std::move(symbol),
                                       {.kind = OrvanButtonKind::secondary, .height = 26, .fontSize = 12}, parent);
    button->setObjectName(name);
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] {
        if (action) action();
    });
    return button;
}

// Rows that refresh() rewrites must be given a subtitle from the start, even an empty one, because
// refresh() goes through subtitleView() without checking it.
ui::OrvanCardRow* row(const char* name, const std::string& title, const std::optional<std::string>& subtitle,
                      QWidget* trailing) {
    auto* r =
        new ui::OrvanCardRow({.title = title, .subtitle = subtitle, .minHeight = 44, .subtitleLines = 2}, trailing);
    r->setObjectName(name);
    return r;
}

// A card's title with its scope tag at the trailing end.
QWidget* cardTitle(const std::string& title, const std::optional<std::string>& scope) {
    return ui::settingsCardTitle({.title = title}, scope ? new ui::ScopeTag(*scope, kTagSize) : nullptr);
}

// Several trailing controls side by side.
QWidget* line(std::vector<QWidget*> widgets) {
    // Adding a widget to the box's layout makes the box its parent, so the box owns them all and
    // shows them in the order of the vector.
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget* w : widgets) layout->addWidget(w);
    return box;
}

}  // namespace

RecordingsSettings::RecordingsSettings(Model::Services services, QWidget* parent) : QWidget(parent) {
    setObjectName("recordingsPane");
    // The model comes before any row, since the rows below ask it for their first texts and their
    // handlers reach it through model_.
    model_ = std::make_unique<Model>(std::move(services));
    Model& m = *model_;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // Capture.
    auto* capture = new ui::OrvanCard(this);
    capture->addRow(cardTitle("Capture", "This computer"));
    // The choices are given as a callback, not a list, so each run asks the model again and sees
    // the devices and the checked entry of that moment. An empty entry is passed on as an empty
    // entry, at the same place.
    auto* change = new ui::OrvanSelect(
        "Change",
        [this] {
            std::vector<std::optional<ui::OrvanSelect::Choice>> out;
            for (const auto& choice : model_->microphoneChoices()) {
                if (!choice) {
                    out.push_back(std::nullopt);
                    continue;
                }
                // The device is copied out because the handler runs long after the loop's list is
                // gone. An empty device is a real choice here: it selects the system default.
                const std::optional<AudioDeviceID> device = choice->device;
                out.push_back(ui::OrvanSelect::Choice{choice->title, choice->checked, true,
                                                      [this, device] { model_->chooseMicrophone(device); }});
            }
            return out;
        },
        150, 24, 12);
    change->setObjectName("changeMicrophone");
    microphone_ = row("microphoneRow", "Microphone", m.microphoneNote(), change);
    capture->addRow(microphone_);
    // This holder stays in the row for good and starts empty; refresh() puts the current mark into
    // it and swaps it later. The layout installs itself on the widget, so its pointer need not be
    // kept.
    meetingAudioTrailing_ = new QWidget;
    new QHBoxLayout(meetingAudioTrailing_);
    meetingAudioTrailing_->layout()->setContentsMargins(0, 0, 0, 0);
    meetingAudio_ = row("meetingAudioRow", "Meeting audio from other apps",
                        "Recorded from what this computer plays; Orvan plays nothing meanwhile", meetingAudioTrailing_);
    capture->addRow(meetingAudio_);
    auto* retry = secondary(
        "Retry all", "retryAll", [this] { model_->recoverUploads(); }, nullptr, "arrow.clockwise");
    waiting_ = row("retryUploadRow", "Retry upload", m.waitingAudioNote(), retry);
    capture->addRow(waiting_);
    column->addWidget(capture);

    // Translation.
    auto* translation = new ui::OrvanCard(this);
    translation->addRow(cardTitle("Translation", "You"));
    // Label and subtitle start empty because refresh() fills both from the chosen language before
    // the constructor returns.
    language_ = new ui::OrvanSelect(
        "",
        [this] {
            std::vector<std::optional<ui::OrvanSelect::Choice>> out;
            for (const std::string& code : translationLanguages())
                out.push_back(ui::OrvanSelect::Choice{translationLanguageName(code),
                                                      code == model_->translation().target, true,
                                                      [this, code] { model_->chooseLanguage(code); }});
            return out;
        },
        150, 24, 12);
    language_->setObjectName("language");
    switch_ = ui::kit::named(
        ui::kit::toggle("Live translation", [this](bool on) { model_->setTranslationEnabled(on); }), "translationSwitch");
    translationRow_ = row("translationRow", "Live translation for new recordings", "", line({language_, switch_}));
    translation->addRow(translationRow_);
    // The message sits in a box of its own that carries the margins. Adding it to the box's layout
    // makes the box its parent, which is how refresh() finds the box to hide.
    problem_ = new ui::TextView(QString(), ui::font(11.5), C::madderInk, 0);
    problem_->setObjectName("saveProblem");
    auto* problemBox = new QWidget;
    auto* problemLine = new QHBoxLayout(problemBox);
    problemLine->setContentsMargins(16, 0, 16, 8);
    problemLine->addWidget(problem_);
    translation->addRow(problemBox);
    teamDefault_ = row("teamDefaultRow", "Team default",
                       "New recordings in the team start with it \u00b7 replaces members\u2019 choices when saved",
                       line({new ui::ScopeTag("Team \u00b7 admin", kTagSize),
                             quiet("Edit\u2026", "editDefault", [this] { model_->openWebSettings(); })}));
    translation->addRow(teamDefault_);
    column->addWidget(translation);

    // The two slots keep the places of the cards that get rebuilt: a new card lands between the
    // translation card and the stretch, actions before sharing, whatever the order in which they
    // change.
    actionsSlot_ = new QVBoxLayout;
    actionsSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(actionsSlot_);
    sharingSlot_ = new QVBoxLayout;
    sharingSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(sharingSlot_);
    column->addStretch(1);

    // The first refresh is made by hand, so that the empty rows and slots are filled without
    // waiting for the model to change.
    watches_.push_back(m.changed().observe([this] { refresh(); }));
    refresh();
}

// The subscriptions go first, so that nothing the model does while it stops can call refresh() on
// a pane being destroyed. A pane destroyed while on screen has to report it here, since its own
// hideEvent() no longer runs once this destructor has finished.
RecordingsSettings::~RecordingsSettings() {
    watches_.clear();
    if (shown_) model_->disappeared();
}

void RecordingsSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A second show without a counted hide in between, as after the window was minimised, must not
    // start another load.
    if (shown_) return;
    shown_ = true;
    model_->appeared();
}

void RecordingsSettings::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, for instance when the window is minimised.
    // The pane still counts as shown then, and a running load goes on.
    if (!shown_ || event->spontaneous()) return;
    shown_ = false;
    model_->disappeared();
}

void RecordingsSettings::refresh() {
    Model& m = *model_;
    microphone_->subtitleView()->setText(ui::q(m.microphoneNote()));
    const bool allowed = m.meetingAudioAllowed();
    // The count covers the first call: meetingAudioShown_ starts false, so a computer with no
    // sound output would look unchanged and the holder would stay empty. Later calls leave the
    // mark alone until the answer flips.
    if (allowed != meetingAudioShown_ || meetingAudioTrailing_->layout()->count() == 0) {
        meetingAudioShown_ = allowed;
        ui::retireAll(meetingAudioTrailing_->layout());
        meetingAudioTrailing_->layout()->addWidget(
            allowed ? ui::okMark("Allowed")
                    : static_cast<QWidget*>(new ui::TextView("No sound output", ui::font(11.5), C::inkTertiary, 1)));
    }
    waiting_->subtitleView()->setText(ui::q(m.waitingAudioNote()));

    const std::string name = translationLanguageName(m.translation().target);
    language_->setLabel(name);
    translationRow_->subtitleView()->setText(ui::q(name + " \u00b7 can be turned off per recording"));
    // The switch is set quietly because this is the model's value coming back, not a choice;
    // passed through the toggle's handler it would ask the model for another save.
    ui::kit::setOnQuietly(switch_, m.translation().enabled);
    // Nothing changes while a save runs: the next choice waits for the account's answer.
    switch_->setEnabled(!m.saving());
    language_->setEnabled(!m.saving());
    // Hiding the parent box takes its margins away with the text, so no gap stays in the card when
    // there is no problem.
    problem_->parentWidget()->setVisible(m.saveProblem().has_value());
    problem_->setText(ui::q(m.saveProblem().value_or("")));
    teamDefault_->setVisible(m.sharing().canManageDefaults);
    showActions();
    showSharing();
}

// Rebuilds the whole card when the list differs in content or order, and otherwise keeps it, since
// refresh() also runs for changes that have nothing to do with actions. actionsMade_ is needed
// because an empty list equals the initial actionsShown_, and the card must appear even then, for
// its last row.
void RecordingsSettings::showActions() {
    std::vector<Model::MeetingAction> actions = model_->meetingActions();
    if (actionsMade_ && actions == actionsShown_) return;
    actionsMade_ = true;
    actionsShown_ = actions;
    auto* card = new ui::OrvanCard;
    card->setObjectName("actionsCard");
    card->addRow(cardTitle("Actions", std::nullopt));
    for (const Model::MeetingAction& action : actions) {
        // The handler keeps its own copy of the id, as the list is local to this call.
        const std::string id = action.id;
        auto* edit = quiet("Edit", "edit", [this, id] { model_->editAction(id); });
        edit->setAccessibleName(ui::q("Edit " + action.name));
        auto* r = row("", action.name, Model::actionNote(action), edit);
        r->setObjectName(ui::q("action:" + action.id));
        card->addRow(r);
    }
    auto* all = new ui::OrvanPlainButton(8);
    all->setObjectName("allActions");
    all->setAccessibleName("All actions");
    connect(all, &QPushButton::clicked, this, [this] { model_->allActions(); });
    auto* allLabel = new ui::TextView("All actions", ui::font(12), C::indigoAccent, 1, all);
    // The label covers the button, so it has to let mouse events through for a click to reach the
    // button beneath.
    allLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* allLine = new QHBoxLayout(all);
    allLine->setContentsMargins(0, 0, 0, 0);
    allLine->addWidget(allLabel);
    all->setFixedHeight(24);
    // The button has no text of its own to take a width from, so the label's width is set as its
    // minimum.
    all->setMinimumWidth(allLabel->sizeHint().width());
    auto* add = secondary(
        "New action", "newAction", [this] { model_->newAction(); }, nullptr, "plus");
    card->addRow(ui::settingsRow({.first = false, .minHeight = 44, .verticalPadding = 8}, nullptr, all, {add}));
    QWidget* old = actions_;
    actions_ = card;
    ui::replace(actionsSlot_, old, card);
}

// sharingShown_ starts without a value, which equals no status, so the first call always gets past
// this check. It is stored even when no card results, so the same status is not worked through
// again.
void RecordingsSettings::showSharing() {
    const Model::SharingStatus& status = model_->sharing();
    if (sharingShown_ == status) return;
    sharingShown_ = status;
    QWidget* card = nullptr;
    if (Model::showsSharing(status)) {
        auto* box = new ui::OrvanCard;
        box->setObjectName("sharingCard");
        box->addRow(cardTitle("Sharing and automation", "Team \u00b7 admin"));
        const auto web = [this] { model_->openWebSettings(); };
        box->addRow(row("publicLinksRow", "Public links", Model::publicLinksNote(status),
                        quiet("Manage links", "manageLinks", web)));
        box->addRow(
            row("webhooksRow", "Webhooks", Model::webhooksNote(status), quiet("Manage", "manageWebhooks", web)));
        box->addRow(row("shortcutsRow", "Shortcuts actions",
                        "Start recording \u00b7 Stop and transcribe \u00b7 Get latest minutes",
                        quiet("Integrations", "integrations", [this] { model_->showIntegrations(); })));
        card = box;
    }
    QWidget* old = sharingCard_;
    sharingCard_ = card;
    // A status that no longer warrants the card leaves sharingCard_ null and the slot without a
    // card; a later status that does warrants it builds one anew.
    if (card) {
        ui::replace(sharingSlot_, old, card);
    } else {
        ui::retire(old);
    }
}

}  // namespace orvan
