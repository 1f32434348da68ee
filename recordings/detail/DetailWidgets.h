#pragma once

// The small widget makers the recording page and its actions tab share: buttons, texts, rows and columns
// without margins, and the page's scroll area. Included by the views' sources only.

#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>
#include <string>
#include <utility>

#include "ui/design/OrvanButton.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan::detailwidgets {

inline ui::OrvanButton* button(const std::string& text, OrvanButtonKind kind, double height, double fontSize,
                               std::function<void()> action, bool strong = false) {
    OrvanButtonStyle style;
    style.kind = kind;
    style.height = height;
    style.fontSize = fontSize;
    style.strongLabel = strong;
    auto* b = new ui::OrvanButton(ui::q(text), style);
    QObject::connect(b, &QPushButton::clicked, b, [action = std::move(action)] {
        if (action) action();
    });
    return b;
}

inline ui::TextView* text(const std::string& words, double points, ColorRef color, int lines = 0,
                          QFont::Weight weight = QFont::Normal) {
    return new ui::TextView(ui::q(words), ui::font(points, weight), color, lines);
}

inline QHBoxLayout* hrow(int spacing, QWidget* parent = nullptr) {
    auto* r = new QHBoxLayout(parent);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(spacing);
    return r;
}

inline QVBoxLayout* vcol(int spacing, QWidget* parent = nullptr) {
    auto* c = new QVBoxLayout(parent);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(spacing);
    return c;
}

// A vertical scroll area over the page's own background, its indicator always shown.
inline QScrollArea* scrollArea(QWidget* content) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);  // setWidget turned it on
    return scroll;
}

}  // namespace orvan::detailwidgets
