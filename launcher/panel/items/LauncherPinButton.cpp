/*
 * Draws the pin toggle and keeps its checked state, help tag and accessible name in line with one
 * flag, `pinned_`. A click never changes that flag: it calls the host's callback, and the state
 * moves only when setPinned is called. Changes of the key map go through the same refresh, so the
 * tag follows a new shortcut without a click.
 */
#include "launcher/panel/items/LauncherPinButton.h"

#include <QPainter>

#include "launcher/panel/items/LauncherChrome.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/keys/OrvanKeyMap.h"
#include "ui/qt/Symbols.h"

namespace orvan {

std::string LauncherPinTexts::help(bool pinned, std::string_view keys) {
    if (pinned)
        return "Pinned: stays open when you click elsewhere. esc or the launcher key closes it (" + std::string(keys) +
               " unpins)";
    return "Pin: keep this open when you click elsewhere (" + std::string(keys) + ")";
}

std::string_view LauncherPinTexts::label(bool pinned) { return pinned ? "Unpin" : "Pin"; }

LauncherPinButton::LauncherPinButton(OrvanKeyMap& keys, std::function<void()> toggle, QWidget* parent)
    : ui::OrvanPlainButton(8, parent), keys_(keys), toggle_(std::move(toggle)) {
    setObjectName(QStringLiteral("pin"));
    setFixedSize(static_cast<int>(side), static_cast<int>(side));
    setCheckable(true);  // carries the selected state for assistive technologies
    // The host decides the state: a click asks, setPinned shows the answer.
    QObject::connect(this, &QAbstractButton::clicked, this, [this] {
        // Qt has already flipped a checkable button when it emits clicked. Putting the old state
        // back first means that a refused pin leaves the button unchecked.
        setChecked(pinned_);
        if (toggle_) toggle_();
    });
    keyChanges_ = keys_.changes().observe([this] { refresh(); });
    // Needed for the first tag and name, since setPinned(false) on a new button returns early.
    refresh();
}

void LauncherPinButton::setPinned(bool pinned) {
    if (pinned == pinned_) return;
    pinned_ = pinned;
    refresh();
}

void LauncherPinButton::refresh() {
    setChecked(pinned_);
    const std::string keys = OrvanKeyMap::displayText(keys_.shortcut(OrvanKeyMap::Command::pinAnswer));
    setToolTip(QString::fromStdString(LauncherPinTexts::help(pinned_, keys)));
    const std::string_view label = LauncherPinTexts::label(pinned_);
    // The length is passed along because a string_view need not end in a null character.
    setAccessibleName(QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size())));
    update();
}

void LauncherPinButton::paintLook(QPainter& painter) {
    // Only the pinned button gets a box; unpinned, the symbol stands alone in the secondary ink.
    if (pinned_) {
        QColor fill = ui::color(LauncherColors::indigo, this);
        fill.setAlphaF(0.22f);
        QColor border = ui::color(LauncherColors::indigoAccent, this);
        border.setAlphaF(0.35f);
        ui::paintBox(painter, rect(), {.fill = fill, .line = border, .radius = 8, .inset = 0.5});
    }
    const ColorRef tint = pinned_ ? ColorRef(LauncherColors::indigoInk) : ColorRef(LauncherColors::inkSecondary);
    ui::drawSymbol(painter, symbol(), QRectF(rect()), 13, ui::color(tint, this));
}

}  // namespace orvan
