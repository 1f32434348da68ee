#include "ui/design/ViewKit.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan::ui::kit {

OrvanButton* button(const std::string& text, OrvanButtonKind kind, double height, double fontSize,
                    std::function<void()> action, bool strong, ButtonExtras extras) {
    OrvanButtonStyle style;
    style.kind = kind;
    style.height = height;
    style.fontSize = fontSize;
    style.strongLabel = strong;
    style.color = extras.color;
    auto* b = new OrvanButton(q(text), std::move(extras.symbol), style);
    QObject::connect(b, &QPushButton::clicked, b, [action = std::move(action)] {
        if (action) action();
    });
    return b;
}

TextView* text(const std::string& words, double points, ColorRef color, int lines, QFont::Weight weight) {
    return new TextView(q(words), font(points, weight), color, lines);
}

namespace {

template <typename Box>
Box* bareBox(int spacing, QWidget* parent) {
    auto* box = new Box(parent);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    return box;
}

}  // namespace

QHBoxLayout* hrow(int spacing, QWidget* parent) { return bareBox<QHBoxLayout>(spacing, parent); }

QVBoxLayout* vcol(int spacing, QWidget* parent) { return bareBox<QVBoxLayout>(spacing, parent); }

QWidget* wrap(QLayout* layout) {
    auto* w = new QWidget;
    w->setLayout(layout);
    return w;
}

QScrollArea* scrollArea(QWidget* content) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);  // setWidget turned it on
    return scroll;
}

OrvanCardRow* cardRow(const std::string& title, std::optional<std::string> subtitle, bool first, QWidget* trailing,
                      std::optional<std::string> symbol, double minHeight, ColorRef symbolColor) {
    OrvanCardRowModel m;
    m.symbol = std::move(symbol);
    m.symbolColor = symbolColor;
    m.title = title;
    m.subtitle = std::move(subtitle);
    m.first = first;
    m.minHeight = minHeight;
    m.subtitleLines = 2;
    return new OrvanCardRow(std::move(m), trailing);
}

OrvanSwitch* toggle(const QString& label, std::function<void(bool)> changed) {
    auto* s = new OrvanSwitch(label);
    QObject::connect(s, &QPushButton::toggled, s, [changed = std::move(changed)](bool on) { changed(on); });
    return s;
}

void setOnQuietly(OrvanSwitch* s, bool on) {
    const bool blocked = s->blockSignals(true);
    s->setOn(on);
    s->blockSignals(blocked);
}

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        if (QLayout* inner = item->layout()) clearLayout(inner);
        delete item;
    }
}

}  // namespace orvan::ui::kit
