#pragma once

#include <QColor>

#include "markdown/model/MarkdownAttributedText.h"

class QPainter;
class QPointF;
class QTextDocument;

namespace orvan {

// Fills a text document with attributed text: paragraphs with their styles, code blocks and quotes as frames,
// tables as text tables, colours resolved for the appearance. Links take `linkColor` and no underline; rules
// and table outlines take `ruleColor`. `trimOuter`: no margin above the first or below the last paragraph, box
// or table (for text stacked in a column that spaces its parts). The document is laid out once, at the end.
void fillDocument(QTextDocument& document, const AttributedText& text, Appearance appearance,
                  const MarkdownColor& linkColor, const MarkdownColor& ruleColor, bool trimOuter = false);

// The same as fillDocument, for a document that `previous` filled last with the same appearance, colours and
// trim (none: fill it anew): when neither text holds a box or a table, the paragraphs before the first that
// changed keep their blocks and layouts, and that one keeps its block and the characters both texts share, so a
// text that grows at its end is appended to in place and laid out only there, in one change.
void refillDocument(QTextDocument& document, const AttributedText* previous, const AttributedText& text,
                    Appearance appearance, const MarkdownColor& linkColor, const MarkdownColor& ruleColor,
                    bool trimOuter = false);

// Draws what the document's formats cannot: the bar on the leading edge of every quote frame (a frame's border
// is the same on all sides) and the line across every rule. `offset` is where the document's origin is in
// the painter's coordinates; `radius` rounds the bars' corners.
void paintDecorations(QPainter& painter, QTextDocument& document, const QPointF& offset, double radius = 0);

}  // namespace orvan
