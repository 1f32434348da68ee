#pragma once

class QLayout;
class QWidget;

namespace orvan::ui {

// The one way a view drops or replaces a child: the child leaves its window at once (hidden, unparented, out of
// the layout) and is deleted once the event being handled has returned. So a view may drop a child, or the
// child's parent, from inside that child's own click handler. A retired widget whose former parent is destroyed
// before the event loop turns is destroyed with it. Both accept nullptr.
void retire(QWidget* widget);

// Empties `layout`: every widget in it is retired, every other item deleted.
void retireAll(QLayout* layout);

// Puts `replacement` where `old` stands in `layout` (at the end when `old` is not in it) and retires `old`.
void replace(QLayout* layout, QWidget* old, QWidget* replacement);

}  // namespace orvan::ui
