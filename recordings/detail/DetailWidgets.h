#pragma once

// The small widget makers the recording page, its cards, the preview and the actions tab share: buttons, texts,
// rows and columns without margins, the page's scroll area, the cards' panel, the state tag and the notice line
// under "Chat about this". Included by the views' sources only.

#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/Observable.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan {
struct StateTag;
}  // namespace orvan

namespace orvan::ui {
class OrvanTag;
}  // namespace orvan::ui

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

// A vertical scroll area over the page's own background. Its scroll bar stays shown whenever there is more to
// scroll to (it never fades out), and a column that fits shows none, as the desktop's lists do.
inline QScrollArea* scrollArea(QWidget* content) {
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

// The rounded panel of the page's cards: the subtle fill inside a hairline.
void paintCard(QWidget& widget, double radius);

// The state tag in `row` at `index`: made the first time and again for a new look; a new text alone (a live
// recording's length) is set in place, and an unchanged tag is left as it is, so that it is not painted again.
void showStateTag(const StateTag& look, ui::OrvanTag*& tag, QBoxLayout& row, int index);

// The one line under a "Chat about this" that did not open: the notice, until the next try.
ui::TextView* chatNoticeLine();
// Shows `notice` in `line` as it changes (hidden while there is none).
[[nodiscard]] Observable::Subscription followNotice(ui::TextView* line,
                                                    const ObservableValue<std::optional<std::string>>& notice);

}  // namespace orvan::detailwidgets
