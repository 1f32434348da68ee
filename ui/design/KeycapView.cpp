/*
 * A shortcut is turned into Qt's terms in two independent halves, modifier flags and a key code,
 * which are joined at the end into a sequence of one combination.
 */
#include "ui/design/KeycapView.h"

#include <QString>

namespace orvan::ui {
namespace {

Qt::Key specialKey(Keycap::SpecialKey key) {
    using K = Keycap::SpecialKey;
    // There is no default case, so a compiler that checks switches over enums can point out a new
    // SpecialKey left unmapped.
    switch (key) {
        case K::returnKey: return Qt::Key_Return;
        case K::tab: return Qt::Key_Tab;
        case K::space: return Qt::Key_Space;
        case K::deleteKey: return Qt::Key_Backspace;
        case K::escape: return Qt::Key_Escape;
        case K::leftArrow: return Qt::Key_Left;
        case K::rightArrow: return Qt::Key_Right;
        case K::upArrow: return Qt::Key_Up;
        case K::downArrow: return Qt::Key_Down;
    }
    return Qt::Key_unknown;
}

}  // namespace

QKeySequence toKeySequence(const Keycap::KeyEquivalent& key, const Keycap::Modifiers& modifiers) {
    Qt::KeyboardModifiers mods;
    if (modifiers.command) mods |= Qt::ControlModifier;
    if (modifiers.control) mods |= Qt::MetaModifier;
    if (modifiers.option) mods |= Qt::AltModifier;
    if (modifiers.shift) mods |= Qt::ShiftModifier;
    Qt::Key code = Qt::Key_unknown;
    if (const auto* special = std::get_if<Keycap::SpecialKey>(&key.key)) {
        code = specialKey(*special);
    } else {
        const QString text = QString::fromStdString(std::get<std::string>(key.key)).toUpper();
        // Whole code points are read rather than UTF-16 units, so a character outside the basic
        // plane is not cut in half. Only the first counts: "e" with a combining accent gives the
        // code of "E".
        const auto scalars = text.toUcs4();
        if (!scalars.isEmpty()) code = static_cast<Qt::Key>(scalars.front());
    }
    return QKeySequence(QKeyCombination(mods, code));
}

}  // namespace orvan::ui
