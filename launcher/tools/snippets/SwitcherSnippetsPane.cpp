#include "launcher/tools/snippets/SwitcherSnippetsPane.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QVBoxLayout>

#include "launcher/tools/snippets/SnippetEditor.h"
#include "launcher/tools/snippets/SnippetService.h"
#include "launcher/tools/snippets/SwitcherSnippetsRules.h"
#include "launcher/tools/switcher/WindowSwitcher.h"
#include "launcher/tools/switcher/WindowSwitcherPreferences.h"
#include "os/hotkeys/GlobalShortcuts.h"
#include "ui/design/FieldFrame.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanSelect.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Rule.h"
#include "ui/design/SettingsControls.h"
#include "ui/design/Strings.h"
#include "ui/design/TextArea.h"
#include "ui/design/TextField.h"
#include "ui/design/TextView.h"
#include "ui/design/ViewKit.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/HostWindow.h"
#include "ui/qt/Retire.h"

namespace orvan {
namespace {

using ui::q;
namespace rules = switcher_settings;

constexpr const char* privacyNote =
    "Both stay on this computer. Window previews are captured only while switching, kept in memory and never "
    "uploaded. Snippets keep no log of what you type, skip password fields and leave your clipboard as it is.";
constexpr const char* exceptionsInfo =
    "Hide leaves an app\u2019s windows out. Ignore key lets a remote desktop, a virtual machine or a game keep the "
    "key. A window class ending in .* matches that app\u2019s family.";

OrvanButtonStyle quiet(double height = 28, double size = 13) {
    return OrvanButtonStyle{.kind = OrvanButtonKind::quiet, .height = height, .fontSize = size};
}

ui::OrvanSwitch* toggle(const char* name, const QString& label, bool on, bool enabled, std::function<void(bool)> set) {
    ui::OrvanSwitch* s = ui::kit::named(ui::kit::toggle(label, std::move(set)), name);
    ui::kit::setOnQuietly(s, on);
    s->setEnabled(enabled);
    return s;
}

// A row of the pane's cards (never a card's first): the title block, then the trailing controls flush right.
QWidget* row(const char* name, const std::string& title, const std::optional<std::string>& note,
             std::vector<QWidget*> trailing, int minHeight = 44) {
    QWidget* r = ui::settingsRow({.minHeight = minHeight}, nullptr, ui::rowTitle(title, note, false), trailing);
    r->setObjectName(name);
    return r;
}

QCheckBox* checkbox(const QString& label, bool on, std::function<void(bool)> set) {
    auto* box = new QCheckBox(label);
    box->setFont(ui::font(12.5));
    box->setChecked(on);
    QPalette palette = box->palette();
    palette.setColor(QPalette::WindowText, ui::color(OrvanColor::textPrimary, box));
    box->setPalette(palette);
    QObject::connect(box, &QCheckBox::toggled, box, [set = std::move(set)](bool value) { set(value); });
    return box;
}

}  // namespace

SwitcherSnippetsPane::SwitcherSnippetsPane(Services services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    setObjectName("switcherSnippetsPane");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    body_ = new QWidget(this);
    auto* inner = new QVBoxLayout(body_);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(14);
    column->addWidget(body_);
    const auto later = [this] {
        if (std::exchange(rebuildPosted_, true)) return;
        QMetaObject::invokeMethod(
            this, [this] { rebuild(); }, Qt::QueuedConnection);
    };
    subscriptions_.push_back(services_.preferences.changes().observe(later));
    subscriptions_.push_back(services_.shortcuts.changes().observe(later));
    if (services_.switcher != nullptr) subscriptions_.push_back(services_.switcher->changes().observe(later));
    if (services_.snippets != nullptr) subscriptions_.push_back(services_.snippets->observeStatus(later));
    if (services_.recorder.changes != nullptr) subscriptions_.push_back(services_.recorder.changes->observe(later));
    build();
}

SwitcherSnippetsPane::~SwitcherSnippetsPane() = default;

QWidget* SwitcherSnippetsPane::editor() const { return editor_ && editor_->isVisible() ? editor_.get() : nullptr; }

void SwitcherSnippetsPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (services_.snippets != nullptr) services_.snippets->start();
}

void SwitcherSnippetsPane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (services_.recorder.recording && services_.recorder.recording() == recordingTarget && services_.recorder.stop)
        services_.recorder.stop();
}

void SwitcherSnippetsPane::rebuild() {
    rebuildPosted_ = false;
    auto* inner = static_cast<QVBoxLayout*>(body_->layout());
    ui::retireAll(inner);
    build();
}

void SwitcherSnippetsPane::build() {
    auto* inner = static_cast<QVBoxLayout*>(body_->layout());
    inner->addWidget(switcherCard());
    if (services_.preferences.enabled()) inner->addWidget(exceptionsCard());
    inner->addWidget(snippetsCard());
    if (services_.snippets != nullptr && services_.snippets->enabled())
        inner->addWidget(ui::settingsNote(
            "Keywords are case-sensitive and need no space after them. Password fields and secure input are left "
            "alone."));
    const std::optional<std::string> problem = services_.recorder.problem ? services_.recorder.problem() : std::nullopt;
    if (problem) {
        QWidget* note = ui::settingsNote(*problem);
        note->setObjectName("refusal");
        inner->addWidget(note);
    }
    inner->addWidget(ui::settingsNote(privacyNote));
}

QWidget* SwitcherSnippetsPane::switcherCard() {
    WindowSwitcherPreferences& prefs = services_.preferences;
    auto* card = new ui::OrvanCard;
    card->setObjectName("switcherCard");
    card->addRow(new ui::OrvanCardRow(
        {.title = "Window switcher",
         .subtitle = "Every window of every app on one key. Hold the modifier and press the key again to move on; "
                     "Shift moves back, the arrow keys choose, Escape cancels, and letting go switches.",
         .first = true,
         .minHeight = 56,
         .strong = true},
        toggle("switcherEnabled", "Window switcher", prefs.enabled(), true,
               [&prefs](bool on) { prefs.setEnabled(on); })));
    if (!prefs.enabled()) return card;

    const bool recording = services_.recorder.recording && services_.recorder.recording() == recordingTarget;
    const std::optional<Shortcut> key = services_.shortcuts.shortcut(shortcutName);
    auto* keyButton = new ui::KeyButton(recording ? "Type a key\u2026" : (key ? key->description() : "None"), true,
                                        [this] { toggleKeyRecording(); });
    keyButton->setObjectName("switcherKey");
    auto* preview = new ui::OrvanButton("Preview", quiet());
    preview->setObjectName("preview");
    QObject::connect(preview, &QPushButton::clicked, preview, [this] {
        WindowSwitcher* switcher = services_.switcher;
        if (switcher == nullptr || !switcher->listening()) {
            previewRefused_ = true;
            rebuild();
            return;
        }
        switcher->beginPreview();
    });
    card->addRow(row("keyRow", "Key",
                     "Use Ctrl, Alt or Super with it. Give the desktop\u2019s own switcher another key first.",
                     {keyButton, preview}));
    std::optional<std::string> status = services_.switcher != nullptr ? services_.switcher->status() : std::nullopt;
    // A switcher that does not listen says why itself (the desktop holds its key, no window manager): Preview
    // keeps that reason, which tells the person what to change.
    if (previewRefused_ && !status && (services_.switcher == nullptr || !services_.switcher->listening()))
        status = std::string(rules::previewNeedsListener);
    if (!status && services_.switcher == nullptr)
        status = "This desktop gives the switcher no windows to list (it needs an X11 session).";
    if (status) {
        QWidget* statusRow = ui::settingsRow(
            {.minHeight = 36}, new ui::OrvanTag({.text = *status, .tone = OrvanTone::saffron}), nullptr, {});
        statusRow->setObjectName("statusRow");
        card->addRow(statusRow);
    }
    card->addRow(row("allApps", "Windows of every app", std::nullopt,
                     {toggle("allApplications", "Windows of every app", prefs.allApplications(), true,
                             [&prefs](bool on) { prefs.setAllApplications(on); })}));
    card->addRow(row("allSpaces", "Windows on other workspaces",
                     "Off, only the windows you can see now; full-screen windows count as on other workspaces",
                     {toggle("allSpacesSwitch", "Windows on other workspaces", prefs.allSpaces(), true,
                             [&prefs](bool on) { prefs.setAllSpaces(on); })}));
    card->addRow(row("minimized", "Minimized windows", std::nullopt,
                     {toggle("includeMinimized", "Minimized windows", prefs.includeMinimized(), prefs.allSpaces(),
                             [&prefs](bool on) { prefs.setIncludeMinimized(on); })}));
    card->addRow(row("hidden", "Hidden apps", std::nullopt,
                     {toggle("includeHidden", "Hidden apps", prefs.includeHidden(), prefs.allSpaces(),
                             [&prefs](bool on) { prefs.setIncludeHidden(on); })}));
    auto* display = new ui::OrvanSelect(rules::displayLabel(prefs.display()), [&prefs] {
        std::vector<std::optional<ui::OrvanSelect::Choice>> choices;
        for (const auto& [value, title] : rules::displayChoices())
            choices.push_back(ui::OrvanSelect::Choice{.title = title,
                                                      .checked = prefs.display() == value,
                                                      .enabled = true,
                                                      .action = [&prefs, value = value] { prefs.setDisplay(value); }});
        return choices;
    });
    display->setObjectName("display");
    card->addRow(row("showOn", "Show on", std::nullopt, {display}));
    card->addRow(row("previews", "Window previews",
                     "Without a compositor, the switcher shows each app\u2019s icon and the window\u2019s title",
                     {toggle("thumbnails", "Window previews", prefs.thumbnails(), true,
                             [&prefs](bool on) { prefs.setThumbnails(on); })}));
    QWidget* accessibility = accessibilityButton();
    auto* again = new ui::OrvanButton("Check again", quiet());
    again->setObjectName("checkAgain");
    QObject::connect(again, &QPushButton::clicked, again, [this] {
        previewRefused_ = false;
        if (services_.switcher != nullptr) services_.switcher->restartListener();
        rebuild();
    });
    card->addRow(row("permissions", "Permissions", "Accessibility to listen for the key; a compositor for the previews",
                     {accessibility, again}));
    return card;
}

QWidget* SwitcherSnippetsPane::accessibilityButton() {
    if (!services_.openAccessibility) return nullptr;  // this desktop has no such page
    auto* button = new ui::OrvanButton("Accessibility\u2026", quiet());
    button->setObjectName("openAccessibility");
    QObject::connect(button, &QPushButton::clicked, button, [this] { services_.openAccessibility(); });
    return button;
}

void SwitcherSnippetsPane::toggleKeyRecording() {
    KeyRecording& recorder = services_.recorder;
    if (!recorder.start || !recorder.stop) return;
    if (recorder.recording && recorder.recording() == recordingTarget) {
        recorder.stop();
        return;
    }
    recorder.start(recordingTarget, [this](const Shortcut& pressed) -> std::optional<std::string> {
        const bool held = services_.desktopHolds && services_.desktopHolds(pressed);
        if (auto refusal = rules::switcherKeyRefusal(pressed, held)) return refusal;
        services_.shortcuts.setShortcut(pressed, shortcutName);
        if (services_.switcher != nullptr) services_.switcher->restartListener();
        return std::nullopt;
    });
}

QWidget* SwitcherSnippetsPane::exceptionsCard() {
    WindowSwitcherPreferences& prefs = services_.preferences;
    auto* card = new ui::OrvanCard;
    card->setObjectName("exceptionsCard");
    card->addRow(ui::settingsCardTitle({.title = "App exceptions", .info = exceptionsInfo}));
    for (const SwitcherException& exception : prefs.exceptions()) {
        auto* name = new ui::TextView(q(exception.bundleID), ui::monoFont(12.5), OrvanColor::textPrimary, 1);
        name->setToolTip(q(exception.bundleID));
        QHBoxLayout* line = nullptr;
        QWidget* r = ui::settingsRow({}, nullptr, name, {}, &line);
        r->setObjectName(q("exception:" + exception.bundleID));
        const UUID id = exception.id;
        const auto update = [&prefs, id](auto change) {
            std::vector<SwitcherException> all = prefs.exceptions();
            for (SwitcherException& e : all)
                if (e.id == id) change(e);
            prefs.setExceptions(std::move(all));
        };
        line->addWidget(checkbox("Hide", exception.hide,
                                 [update](bool on) { update([on](SwitcherException& e) { e.hide = on; }); }));
        line->addWidget(checkbox("Ignore key", exception.ignoreShortcut,
                                 [update](bool on) { update([on](SwitcherException& e) { e.ignoreShortcut = on; }); }));
        auto* remove = new ui::OrvanButton("Remove", quiet(26, 12));
        remove->setObjectName("remove");
        QObject::connect(remove, &QPushButton::clicked, remove,
                         [&prefs, id] { prefs.setExceptions(rules::withoutException(prefs.exceptions(), id)); });
        line->addWidget(remove);
        card->addRow(r);
    }
    auto* adding = new QWidget;
    adding->setMinimumHeight(44);
    new ui::Rule(OrvanColor::hairline, ui::Rule::Edge::top, adding);
    auto* line = new QHBoxLayout(adding);
    line->setContentsMargins(16, 8, 16, 8);
    line->setSpacing(8);
    bundleField_ = new ui::TextField;
    bundleField_->setObjectName("bundleID");
    bundleField_->setPlaceholderText("App window class");
    bundleField_->setAccessibleName("App window class");
    bundleField_->setFont(ui::monoFont(12.5));
    bundleField_->setText(q(bundleText_));
    line->addWidget(bundleField_, 1);
    auto* add = new ui::OrvanButton("Add", quiet());
    add->setObjectName("addException");
    const auto blank = [](const QString& text) { return text.trimmed().isEmpty(); };
    add->setEnabled(!blank(bundleField_->text()));
    QObject::connect(bundleField_, &QLineEdit::textEdited, add, [this, add, blank](const QString& text) {
        bundleText_ = text.toStdString();
        add->setEnabled(!blank(text));
    });
    QObject::connect(bundleField_, &QLineEdit::returnPressed, add, [this] { addException(bundleText_); });
    QObject::connect(add, &QPushButton::clicked, add, [this] { addException(bundleText_); });
    line->addWidget(add);
    auto* choose = new ui::OrvanButton("Choose app\u2026", quiet());
    QObject::connect(choose, &QPushButton::clicked, choose, [this] { chooseApp(); });
    line->addWidget(choose);
    card->addRow(adding);
    return card;
}

void SwitcherSnippetsPane::addException(const std::string& bundleID) {
    const auto added = rules::withException(services_.preferences.exceptions(), bundleID);
    if (!added) return;  // empty, or that class has a rule already: the field keeps its text
    bundleText_.clear();
    services_.preferences.setExceptions(*added);
}

void SwitcherSnippetsPane::chooseApp() {
    // Apps are desktop entries here: the class comes from the entry's StartupWMClass.
    auto* dialog = new QFileDialog(window(), "Choose app", "/usr/share/applications", "Applications (*.desktop)");
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return;
        const QByteArray contents = file.read(256 * 1024);
        if (auto name = rules::desktopEntryClass(path.toStdString(), contents.toStdString())) addException(*name);
    });
    dialog->open();
}

QWidget* SwitcherSnippetsPane::snippetsCard() {
    auto* card = new ui::OrvanCard;
    card->setObjectName("snippetsCard");
    SnippetService* service = services_.snippets;
    card->addRow(new ui::OrvanCardRow(
        {.title = "Text snippets",
         .subtitle = "Type a keyword such as @@ in any app, and your saved text replaces it at once. Orvan stays "
                     "hidden.",
         .first = true,
         .minHeight = 56,
         .strong = true},
        toggle("snippetsEnabled", "Text snippets", service != nullptr && service->enabled(), service != nullptr,
               [this, service](bool on) {
                   if (service == nullptr) return;
                   service->setEnabled(on);
                   rebuild();
               })));
    if (service == nullptr || !service->enabled()) return card;
    for (const TextSnippet& snippet : service->snippets()) {
        auto* keyword = new ui::TextView(q(snippet.keyword), ui::monoFont(12.5), OrvanColor::textPrimary, 1);
        keyword->setFixedWidth(110);
        QHBoxLayout* line = nullptr;
        QWidget* r = ui::settingsRow(
            {.minHeight = 40}, keyword, new ui::TextView(q(snippet.text), ui::font(13), OrvanColor::textSecondary, 1),
            {snippet.enabled ? nullptr : new ui::OrvanTag({.text = "Paused", .tone = OrvanTone::neutral})}, &line);
        r->setObjectName(q("snippet:" + snippet.id.lowercase()));
        auto* edit = new ui::OrvanButton("Edit", quiet());
        edit->setAccessibleName(q("Edit " + snippet.keyword));
        QObject::connect(edit, &QPushButton::clicked, edit, [this, snippet] { editSnippet(snippet); });
        line->addWidget(edit);
        card->addRow(r);
    }
    QWidget* accessibility = accessibilityButton();
    auto* add = new ui::OrvanButton("Add snippet", OrvanButtonStyle{.kind = OrvanButtonKind::secondary});
    add->setObjectName("addSnippet");
    QObject::connect(add, &QPushButton::clicked, add, [this] { editSnippet({UUID::random(), "", "", true}); });
    const std::string status = service->status();
    card->addRow(row("snippetSummary", rules::summary(service->snippets().size()),
                     status.empty() ? std::nullopt : std::optional<std::string>(status), {accessibility, add}));
    return card;
}

void SwitcherSnippetsPane::editSnippet(const TextSnippet& snippet) {
    if (services_.snippets == nullptr) return;
    if (editor_) {
        editor_->hide();
        editor_.release()->deleteLater();
    }
    editor_ = std::make_unique<SnippetEditor>(
        *services_.snippets, snippet,
        [this] {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (editor_) editor_.release()->deleteLater();
                    rebuild();
                },
                Qt::QueuedConnection);
        },
        this);
    editor_->show();
}

}  // namespace orvan
