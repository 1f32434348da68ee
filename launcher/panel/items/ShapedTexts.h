#pragma once

// Texts of the launcher's rows shaped ahead. QPainter::drawText shapes its text anew at every call (Qt keeps
// no shaping between calls), which is most of a new row's first paint; a text prepared here is shaped once, at
// idle, and drawn from its glyph runs, with the same pixels as drawText's.

#include <QFont>
#include <QPointF>
#include <QString>

#include <vector>

class QPainter;

namespace orvan::ShapedTexts {

// Main thread. Shapes `texts` in `font` over the next turns of the event loop, a few at each turn, and keeps
// them for the process; a text already kept for that font is skipped.
void prepare(const QFont& font, std::vector<QString> texts);
// Draws `text` in `font` and the painter's pen with its baseline's left end at `baseline`, as
// QPainter::drawText(baseline, text) draws it: from its kept shaping when it was prepared in that font.
void draw(QPainter& painter, const QFont& font, QPointF baseline, const QString& text);
// Whether `text` is kept, shaped, for `font`.
bool prepared(const QFont& font, const QString& text);
// Whether texts are still waiting to be shaped.
bool preparing();
// Forgets every kept text and every waiting one (tests).
void forget();

}  // namespace orvan::ShapedTexts
