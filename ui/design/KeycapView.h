#pragma once

#include <QKeySequence>

#include "ui/design/Indicators.h"
#include "ui/design/Keycap.h"

namespace orvan::ui {

// The shortcut as a Qt key sequence. Command is Qt's Ctrl modifier and Control its Meta modifier (the
// mapping Qt itself uses on the Mac), Option is Alt; a character key is its upper-case code point, as Qt
// numbers keys.
QKeySequence toKeySequence(const Keycap::KeyEquivalent& key, const Keycap::Modifiers& modifiers);

// One key shown as a key cap: a Kbd of `label`, white on an accent-coloured surface when onAccent.
class KeycapView : public Kbd {
public:
    KeycapView(const QString& label, bool onAccent, QWidget* parent = nullptr) : Kbd(label, onAccent, parent) {}
};

}  // namespace orvan::ui
