/*
 * Lays out the panel that lists the older copies and asks whether to remove them. Buttons and keys
 * all end in one callback, with true for removing and false for keeping; the view neither closes
 * itself nor touches a file, which is left to its owner. `PathText` shows a path on at most two
 * lines, and its height and its painting both come from `lines()`, so they agree on where the text
 * breaks.
 */
#include "app/identity/OldCopiesView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/identity/OlderCopiesPanel.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/PanelParts.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan {

namespace {

// The copies on a rounded, outlined box; a hairline above every row but the first.
class CopyList : public QWidget {
public:
    explicit CopyList(QWidget* parent = nullptr) : QWidget(parent) {
        layout_ = new QVBoxLayout(this);
        // Without margins or spacing the rows touch, so the top of each row is also the place of
        // the line between it and the one above.
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(0);
    }
    void addRow(QWidget* row) { layout_->addWidget(row); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor hairline = ui::color(OrvanColor::hairline, this);
        ui::paintBox(painter, rect(),
                     {.fill = ui::color(OrvanColor::subtleFill, this), .line = hairline, .radius = 10, .inset = 0.5});
        painter.setPen(QPen(hairline, 1));
        for (int i = 1; i < layout_->count(); ++i) {
            // The half pixel centres the one-pixel pen on a pixel row: a row starting at 40 gets
            // its line at 40.5, which fills pixel 40 instead of blurring over 39 and 40. Starting
            // at x = 1 and ending one short of the width keeps it inside the outline.
            const int y = layout_->itemAt(i)->geometry().top();
            painter.drawLine(QPointF(1, y + 0.5), QPointF(width() - 1, y + 0.5));
        }
    }

private:
    QVBoxLayout* layout_;
};

}  // namespace

PathText::PathText(QString path, QWidget* parent) : QWidget(parent), path_(std::move(path)) {
    setFont(ui::font(13));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Breaks at any character, not just at slashes. With a width of 100 and an average character of 6,
// the limit for both lines is 2 * 100 - 12 = 188: a path 250 wide is shortened in the middle to
// 188 and then split, one 150 wide is split whole. A width of zero or less gives the path back
// uncut.
QStringList PathText::lines(int width) const {
    const QFontMetrics metrics(font());
    if (width <= 0 || metrics.horizontalAdvance(path_) <= width) return {path_};
    QString text = path_;
    if (metrics.horizontalAdvance(text) > 2 * width - metrics.averageCharWidth() * 2) {
        text = metrics.elidedText(text, Qt::ElideMiddle, 2 * width - metrics.averageCharWidth() * 2);
    }
    // Searches backwards for the longest beginning that fits, but keeps at least one character
    // however narrow the line is.
    int split = static_cast<int>(text.size());
    while (split > 1 && metrics.horizontalAdvance(text.left(split)) > width) --split;
    // The first line can end short of the width, which pushes more into the second, so that one is
    // shortened again if needed.
    return {text.left(split), metrics.elidedText(text.mid(split), Qt::ElideMiddle, width)};
}

QSize PathText::sizeHint() const { return {320, heightForWidth(320)}; }

int PathText::heightForWidth(int width) const {
    return static_cast<int>(lines(width).size()) * QFontMetrics(font()).lineSpacing();
}

void PathText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(ui::color(OrvanColor::textSecondary, this));
    const QFontMetrics metrics(font());
    // `drawText` takes the baseline, so the first line starts one ascent down; at 0 it would be
    // cut off at the top.
    int y = metrics.ascent();
    for (const QString& line : lines(width())) {
        painter.drawText(0, y, line);
        y += metrics.lineSpacing();
    }
}

// The list is read only while the rows are built; afterwards the view keeps just the callback.
OldCopiesView::OldCopiesView(std::vector<std::filesystem::path> copies, std::function<void(bool)> answer,
                             QWidget* parent)
    : QWidget(parent), answer_(std::move(answer)) {
    using Texts = OlderCopiesPanel::Texts;
    // A fixed width settles where the paths break: 460 less 2 * 18 for the column and 2 * 14 for
    // the row leaves 396 for the icon, the gap of 10 and the path.
    setFixedWidth(460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(
        new IconTile("square.on.square", 14, QFont::Medium, 9, OrvanColor::saffron, OrvanColor::saffronText), 0,
        Qt::AlignTop);
    auto* titleColumn = new QVBoxLayout;
    titleColumn->setContentsMargins(0, 8, 0, 0);
    auto* title = new ui::TextView(OlderCopiesPanel::title(copies.size()), ui::font(15, QFont::DemiBold),
                                   OrvanColor::textPrimary, 0);
    title->setObjectName("title");
    titleColumn->addWidget(title);
    header->addLayout(titleColumn, 1);
    column->addLayout(header);

    auto* list = new CopyList;
    list->setObjectName("copies");
    for (const auto& copy : copies) {
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(14, 10, 14, 10);
        rowLayout->setSpacing(10);
        auto* icon = new QWidget;
        auto* iconLayout = new QVBoxLayout(icon);
        iconLayout->setContentsMargins(0, 2, 0, 0);
        iconLayout->addWidget(new ui::SymbolView("app", 12, OrvanColor::textTertiary, 14));
        rowLayout->addWidget(icon, 0, Qt::AlignTop);
        auto* path = new PathText(QString::fromStdString(copy.string()));
        // All rows share this name. Tests look up `path` and `remove` by name, so renaming them
        // here breaks those lookups.
        path->setObjectName("path");
        rowLayout->addWidget(path, 1);
        list->addRow(row);
    }
    column->addWidget(list);

    auto* explanation = new ui::TextView(Texts::explanation, ui::font(12), OrvanColor::textTertiary, 0);
    explanation->setObjectName("explanation");
    column->addWidget(explanation);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* keep = new ui::OrvanButton(Texts::keep, {.kind = OrvanButtonKind::secondary});
    keep->setObjectName("keep");
    auto* remove = new ui::OrvanButton(Texts::remove, {.kind = OrvanButtonKind::primary});
    remove->setObjectName("remove");
    // With the view as context, the connection ends when the view is destroyed.
    QObject::connect(keep, &QPushButton::clicked, this, [this] { answer_(false); });
    QObject::connect(remove, &QPushButton::clicked, this, [this] { answer_(true); });
    buttons->addWidget(keep);
    buttons->addWidget(remove);
    column->addLayout(buttons);
}

// Escape answers like the keep button, Return and the keypad's Enter like the remove button,
// whichever button has been drawn as primary. The answer may dismiss the window, so nothing more
// is done with the event after it.
void OldCopiesView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) return answer_(false);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return answer_(true);
    QWidget::keyPressEvent(event);
}

void OldCopiesView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ui::color(OrvanColor::panel, this));
}

}  // namespace orvan
