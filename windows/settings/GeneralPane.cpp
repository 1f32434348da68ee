/*
 * Builds the general settings: launch at login, the tray mark, the launcher's key and updates.
 * Controls call callbacks from the services or write to the defaults, and render() reads the state
 * back when one of the services' observables changes. Most callbacks may be empty, in which case a
 * control does nothing and its state reads as off or absent. Whether there is an update feed is
 * asked once, in the constructor, and decides which update controls exist at all; render() has to
 * respect that choice.
 */
#include "windows/settings/GeneralPane.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "os/defaults/UserDefaults.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/Rule.h"
#include "ui/design/SettingsControls.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/design/ViewKit.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Retire.h"
#include "windows/settings/SettingsNavigation.h"

namespace orvan {
namespace {

using ui::q;
using namespace ui::kit;

constexpr const char* keyPlain = "Opens the launcher from any app";
// Shared by the row's first text and render(), which may add a separator to it.
constexpr const char* holdLine = "An update that arrives during capture waits for Finish";

}  // namespace

// The clash is appended to the plain sentence, so the row still says what the key does while it
// names the fallback.
std::string GeneralPane::keySubtitle(bool clashes) {
    if (!clashes) return keyPlain;
    return std::string(keyPlain) + " \u00b7 the desktop holds Ctrl+Space \u2014 answering on Alt+Space";
}

GeneralPane::GeneralPane(Services services, QWidget* parent) : QWidget(parent), services_(std::move(services)) {
    setObjectName("generalPane");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* first = new ui::OrvanCard(this);
    login_ = named(toggle("Launch at login",
                          [this](bool on) {
                              if (services_.setLaunchAtLogin) services_.setLaunchAtLogin(on);
                          }),
                   "launchAtLogin");
    first->addRow(
        named(cardRow("Launch at login", "Orvan starts with your computer; the window stays hidden until you open it",
                      true, login_, std::nullopt, 44),
              "launchAtLoginRow"));
    // Written straight to the defaults under the key that render() reads; no service callback is
    // involved.
    mark_ = named(toggle("Show the mark in the tray",
                         [&defaults = services_.defaults](bool on) { defaults.set(menuBarMarkKey, on); }),
                  "menuBarMark");
    first->addRow(named(
        cardRow("Show the mark in the tray", "Activity count, Record, the launcher", false, mark_, std::nullopt, 44),
        "menuBarMarkRow"));
    auto* keyControls = new QWidget;
    auto* keyLine = new QHBoxLayout(keyControls);
    keyLine->setContentsMargins(0, 0, 0, 0);
    keyLine->setSpacing(8);
    // The key is shown here but changed elsewhere: a click moves the settings navigation to the
    // shortcuts pane.
    key_ = new ui::KeyButton("None", true,
                             [&navigation = services_.navigation] { navigation.setPane(SettingsPane::shortcuts); });
    key_->setObjectName("launcherKey");
    key_->setToolTip("Change it in Shortcuts");
    keyLine->addWidget(key_);
    // Created once and kept in the layout; render() shows it while the launcher's key clashes.
    fix_ = new ui::OrvanButton("Fix", OrvanButtonStyle{.kind = OrvanButtonKind::quiet, .height = 26, .fontSize = 12});
    fix_->setObjectName("fixLauncherKey");
    QObject::connect(fix_, &QPushButton::clicked, fix_, [this] {
        if (services_.showLauncherKeyPrompt) services_.showLauncherKeyPrompt();
    });
    keyLine->addWidget(fix_);
    keyRow_ = named(cardRow("The launcher\u2019s key", keySubtitle(false), false, keyControls, std::nullopt, 44),
                    "launcherKeyRow");
    first->addRow(keyRow_);
    column->addWidget(first);

    auto* updates = new ui::OrvanCard(this);
    // Read a single time, so a feed that appears later adds no controls to a pane already built.
    const bool feed = services_.updateFeed && services_.updateFeed();
    // A null button doubles as the mark for "no feed", which render() tests before it touches the
    // update controls.
    check_ =
        feed ? new ui::OrvanButton("Check for updates", OrvanButtonStyle{.kind = OrvanButtonKind::secondary}) : nullptr;
    if (check_ != nullptr) {
        check_->setObjectName("checkForUpdates");
        QObject::connect(check_, &QPushButton::clicked, check_, [this] {
            // Asks again at the moment of the click, because the button's enabled state dates from
            // the last render and may be out of date.
            if (services_.checkForUpdates && services_.canCheckForUpdates && services_.canCheckForUpdates())
                services_.checkForUpdates();
        });
    }
    // The subtitle starts empty and is filled with the version line by the render() that ends the
    // constructor.
    updatesRow_ = named(cardRow("Updates", "", true, check_, std::nullopt, 44), "updatesRow");
    updates->addRow(updatesRow_);
    column->addWidget(updates);
    if (feed) addUpdateControls(*updates, *column);

    // Null entries are skipped, so a caller may list observables it does not have. Subscribing
    // comes after all controls are made, since render() uses them.
    for (const Observable* changes : services_.changes)
        if (changes != nullptr) subscriptions_.push_back(changes->observe([this] { render(); }));
    render();
}

// Called from the constructor when there is a feed. It sets the automatic switch, the hold
// subtitle, the tag's host and the install button, which render() uses without further checks once
// it has seen the check button.
void GeneralPane::addUpdateControls(ui::OrvanCard& updates, QVBoxLayout& column) {
    automatic_ = named(toggle("Check for updates automatically",
                              [this](bool on) {
                                  if (services_.setAutomaticChecks) services_.setAutomaticChecks(on);
                              }),
                       "automaticChecks");
    updates.addRow(
        named(cardRow("Check for updates automatically", "Downloads in the background; asks before installing", false,
                      automatic_, std::nullopt, 44),
              "automaticChecksRow"));
    // Laid out by hand because this row has a line for a tag beneath its subtitle, next to the
    // usual title and button.
    auto* hold = new QWidget;
    hold->setObjectName("installAfterRecording");
    hold->setMinimumHeight(44);
    auto* holdRow = new QHBoxLayout(hold);
    holdRow->setContentsMargins(16, 8, 16, 8);
    holdRow->setSpacing(12);
    auto* detail = new QVBoxLayout;
    detail->setSpacing(4);
    auto* titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(1);
    titleBlock->addWidget(
        new ui::TextView("Install after the recording", ui::font(13), OrvanColor::textPrimary, 1, hold));
    holdSubtitle_ = new ui::TextView(holdLine, ui::font(11.5), OrvanColor::textTertiary, 2, hold);
    titleBlock->addWidget(holdSubtitle_);
    detail->addLayout(titleBlock);
    tagHost_ = new QWidget(hold);
    auto* tagRow = new QHBoxLayout(tagHost_);
    tagRow->setContentsMargins(0, 0, 0, 0);
    // The stretch stays last and pushes the tag to the left; render() inserts the tag before it,
    // at index 0.
    tagRow->addStretch(1);
    detail->addWidget(tagHost_);
    holdRow->addLayout(detail, 1);
    installNow_ = new ui::OrvanButton("Install now", OrvanButtonStyle{.kind = OrvanButtonKind::quiet});
    installNow_->setObjectName("installNow");
    QObject::connect(installNow_, &QPushButton::clicked, installNow_, [this] {
        if (services_.installNow) services_.installNow();
    });
    holdRow->addWidget(installNow_, 0, Qt::AlignVCenter);
    new ui::Rule(OrvanColor::hairline, ui::Rule::Edge::top, hold);  // the divider above a row that is not first
    updates.addRow(hold);
    column.addWidget(ui::settingsNote(
        "An update never interrupts a recording or an upload; it installs when this computer is idle.", this));
}

// Asks for the login state and the key's state again each time the pane is shown, as both can
// change while it is hidden. It does not render, so a new answer reaches the controls through one
// of the observed changes.
void GeneralPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (services_.refreshLaunchAtLogin) services_.refreshLaunchAtLogin();
    if (services_.checkLauncherKey) services_.checkLauncherKey();
}

void GeneralPane::render() {
    setOnQuietly(login_, services_.launchAtLogin && services_.launchAtLogin());
    // A mark setting that was never stored counts as on.
    setOnQuietly(mark_, services_.defaults.boolValue(menuBarMarkKey).value_or(true));
    const std::optional<std::string> key = services_.launcherKey ? services_.launcherKey() : std::nullopt;
    key_->setKeyText(key.value_or("None"));
    // Without a key there can be no clash, so the Fix button and the longer subtitle stay away
    // when the row says "None".
    const bool clashes = key && services_.launcherKeyClashes && services_.launcherKeyClashes();
    fix_->setVisible(clashes);
    keyRow_->subtitleView()->setText(q(keySubtitle(clashes)));

    updatesRow_->subtitleView()->setText(q(services_.versionLine ? services_.versionLine() : std::string("Orvan")));
    // This return also protects the lines below: without a feed, the controls they use were never
    // created and are null.
    if (check_ == nullptr) return;  // no feed: the version line alone
    check_->setEnabled(services_.canCheckForUpdates && services_.canCheckForUpdates());
    setOnQuietly(automatic_, services_.automaticChecks && services_.automaticChecks());
    const std::optional<std::string> waiting = services_.waitingFor ? services_.waitingFor() : std::nullopt;
    // The trailing dot leads the eye from this line to the tag below it, so it appears just while
    // something is waiting.
    holdSubtitle_->setText(q(std::string(holdLine) + (waiting ? " \u00b7" : "")));
    // The tag is replaced on each render instead of updated. Clearing the pointer matters when
    // nothing is waiting any more, as the next render would otherwise retire the same tag twice.
    if (waitingTag_ != nullptr) {
        ui::retire(waitingTag_);
        waitingTag_ = nullptr;
    }
    if (waiting) {
        // With "the upload" as the awaited thing, the tag reads "Update ready · installs after the
        // upload".
        waitingTag_ =
            new ui::OrvanTag({.text = "Update ready \u00b7 installs after " + *waiting, .tone = OrvanTone::saffron});
        waitingTag_->setObjectName("updateWaiting");
        static_cast<QHBoxLayout*>(tagHost_->layout())->insertWidget(0, waitingTag_);
    }
    // Hides the whole host and not just the tag, so the empty line takes no room in the row.
    tagHost_->setVisible(waiting.has_value());
    installNow_->setVisible(waiting.has_value());
}

}  // namespace orvan
