/*
 * Builds the widgets and layouts the dialog views are put together from. Each builder returns a
 * new object with no parent, so the caller must place it in a layout or under a widget that will
 * own it. Callbacks are tied to the widget that calls them and end with it.
 */
#include "recordings/dialogs/DialogViewParts.h"

#include <QHBoxLayout>

#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan::dialog_parts {

QString q(const std::string& text) { return QString::fromStdString(text); }

ui::OrvanButton* button(const std::string& text, OrvanButtonKind kind, double height, double fontSize,
                        std::function<void()> action, std::optional<ColorRef> color, std::string symbol) {
    OrvanButtonStyle style;
    style.kind = kind;
    style.height = height;
    style.fontSize = fontSize;
    style.color = color;
    auto* b = new ui::OrvanButton(q(text), std::move(symbol), style);
    // The button is also the context of the connection, so the action goes when the button does.
    // An empty action is allowed and does nothing.
    QObject::connect(b, &QPushButton::clicked, b, [action = std::move(action)] {
        if (action) action();
    });
    return b;
}

ui::TextView* text(const std::string& words, double points, ColorRef color, int lines, QFont::Weight weight) {
    return new ui::TextView(q(words), ui::font(points, weight), color, lines);
}

QHBoxLayout* row(int spacing) {
    auto* r = new QHBoxLayout;
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(spacing);
    return r;
}

// The new widget takes ownership of the layout.
QWidget* wrap(QLayout* layout) {
    auto* w = new QWidget;
    w->setLayout(layout);
    return w;
}

ui::OrvanCardRow* cardRow(const std::string& title, std::optional<std::string> subtitle, bool first, QWidget* trailing,
                          std::optional<std::string> symbol, double minHeight, ColorRef symbolColor) {
    ui::OrvanCardRowModel m;
    m.symbol = std::move(symbol);
    m.symbolColor = symbolColor;
    m.title = title;
    m.subtitle = std::move(subtitle);
    m.first = first;
    m.minHeight = minHeight;
    m.subtitleLines = 2;
    return new ui::OrvanCardRow(std::move(m), trailing);
}

// Unlike a button's action, `changed` is called without a check, so it must be set.
ui::OrvanSwitch* toggle(const QString& label, std::function<void(bool)> changed) {
    auto* s = new ui::OrvanSwitch(label);
    QObject::connect(s, &QPushButton::toggled, s, [changed = std::move(changed)](bool on) { changed(on); });
    return s;
}

void setOnQuietly(ui::OrvanSwitch* s, bool on) {
    // Puts back the earlier blocking state rather than unblocking, so a caller that had blocked
    // the signals keeps them blocked.
    const bool blocked = s->blockSignals(true);
    s->setOn(on);
    s->blockSignals(blocked);
}

OrvanTone toneOf(OfflineHomeRow::Tone tone) {
    switch (tone) {
        case OfflineHomeRow::Tone::neutral: return OrvanTone::neutral;
        case OfflineHomeRow::Tone::saffron: return OrvanTone::saffron;
        case OfflineHomeRow::Tone::madder: return OrvanTone::madder;
    }
    // Reached for a value outside the three tones.
    return OrvanTone::neutral;
}

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Deleted later, because the widget may be the one whose click is being handled.
        if (QWidget* w = item->widget()) w->deleteLater();
        if (QLayout* inner = item->layout()) clearLayout(inner);
        // A nested layout is its own item, so this deletes it too, once it is empty.
        delete item;
    }
}

}  // namespace orvan::dialog_parts
