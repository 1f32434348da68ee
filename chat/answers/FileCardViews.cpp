/*
 * Builds the widgets for an answer's files. A card or launcher list asks the row rules for its
 * rows, creates one child widget for each, and binds the caller's actions to a copy of that row's
 * item. Each item row combines an icon, a name over a status line, and buttons; a making row has a
 * pulsing dot and a label instead. Dragging lives in the common row base, which asks a provider
 * for the data only once the pointer has moved far enough. Widgets belong to their Qt parents, so
 * destroying a card destroys its rows.
 */
#include "chat/answers/FileCardViews.h"

#include <QApplication>
#include <QDrag>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanIconButton.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan {

namespace {

using ui::q;

// One line of text cut in the middle when too narrow (file names keep their start and their extension).
class MiddleElidedText : public QWidget {
public:
    // The text is also set as the accessible name, so a screen reader gets the whole name even
    // when the painted one is cut.
    MiddleElidedText(const QString& text, const QFont& font, ColorRef color, QWidget* parent)
        : QWidget(parent), text_(text), color_(color) {
        setFont(font);
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setMinimumHeight(static_cast<int>(std::ceil(QFontMetricsF(font).height())));
    }
    // Rounded up, because a width even a fraction of a pixel short of the text would make shown()
    // cut it.
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))),
                     static_cast<int>(std::ceil(metrics.height())));
    }
    // Narrower than the whole text is fine: the middle goes.
    QSize minimumSizeHint() const override { return QSize(24, sizeHint().height()); }
    // Worked out from the current width on every call, so a resize needs no cached text to be
    // refreshed.
    QString shown() const { return QFontMetricsF(font()).elidedText(text_, Qt::ElideMiddle, width()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(ui::color(color_, this));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown());
    }

private:
    QString text_;
    ColorRef color_;
};

// Returns the column for the caller's layout and hands the status line back through `status`, so
// that the row can keep a pointer to it. Both belong to the column, and the column to `parent`.
QWidget* nameAndStatus(const FileCardItem& item, double nameSize, int spacing, FileStatusLineView*& status,
                       QWidget* parent) {
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    auto* name = new MiddleElidedText(q(item.name), ui::font(nameSize, QFont::Medium), OrvanColor::textPrimary, column);
    name->setObjectName("fileName");
    layout->addWidget(name);
    status = new FileStatusLineView(item, column);
    layout->addWidget(status);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return column;
}

}  // namespace

// ---- Status line

FileStatusLineView::FileStatusLineView(const FileCardItem& item, QWidget* parent) : QWidget(parent) {
    setObjectName("fileStatus");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The dot and both text views are made once and setItem only switches their visibility; the
    // layout gives no room to hidden ones. The limits of 1 and 2 lines given to the views repeat
    // the maxLines values of fileStatusLine, so they have to change together.
    dot_ = new ui::PulsingDot(OrvanColor::link, 6, true, this);
    text_ = new ui::TextView(QString(), ui::font(11.5), OrvanColor::textTertiary, 1, this);
    failure_ = new ui::TextView(QString(), ui::font(11.5), OrvanColor::saffronText, 2, this);
    failure_->setObjectName("fileFailure");
    layout->addWidget(dot_, 0, Qt::AlignVCenter);
    layout->addWidget(text_, 1);
    layout->addWidget(failure_, 1);
    setItem(item);
}

// Can be called again as a download proceeds. The warning tone alone decides which text view
// shows; the other is hidden and keeps its old text, which does no harm as its text is set again
// before it is next seen.
void FileStatusLineView::setItem(const FileCardItem& item) {
    line_ = fileStatusLine(item);
    const bool failed = line_.tone == FileStatusLine::Tone::warning;
    dot_->setVisible(line_.pulsingDot);
    text_->setVisible(!failed);
    failure_->setVisible(failed);
    (failed ? failure_ : text_)->setText(q(line_.text));
}

// ---- Row base

FileRowBase::FileRowBase(bool hairline, FileDragProvider drag, QWidget* parent)
    : QWidget(parent), hairline_(hairline), drag_(std::move(drag)) {}

// The line lies inside the row, over its top pixel, so it adds nothing to the row's height.
void FileRowBase::paintEvent(QPaintEvent*) {
    if (!hairline_) return;
    QPainter painter(this);
    painter.fillRect(QRectF(0, 0, width(), 1), ui::color(OrvanColor::hairline, this));
}

// Only remembers where the press happened; whether it becomes a drag is decided as the pointer
// moves. A press of another button clears pressed_, so it cannot start one.
void FileRowBase::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    pressedAt_ = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void FileRowBase::mouseMoveEvent(QMouseEvent* event) {
    // An empty provider means the row cannot be dragged, and the move is left to QWidget.
    if (!drag_ || !pressed_ || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    // The distance is the sum of both axes. With a start distance of 10, going from (20, 10) to
    // (26, 13) counts 9 and is still a click; (26, 14) counts 10 and starts the drag.
    if ((event->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance()) return;
    // Cleared before the provider runs, so one press asks for data at most once, even when the
    // provider returns null or further moves arrive while the drag is running.
    pressed_ = false;
    QMimeData* data = drag_();
    if (data == nullptr) return;
    // The drag takes ownership of the data, and Qt disposes of the drag object itself, so neither
    // is deleted here. exec returns only when the drag has ended.
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
}

// ---- Thread row

ThreadFileRow::ThreadFileRow(const FileCardItem& item, bool first, std::function<void()> preview,
                             std::function<void()> save, std::function<void()> openInCanvas, FileDragProvider drag,
                             QWidget* parent)
    : FileRowBase(!first, std::move(drag), parent) {
    setObjectName("fileRow:" + q(item.id));
    setAccessibleName(q(item.name));
    setMinimumHeight(44);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(12);
    auto* icon = new ui::SymbolView(q(item.symbol), 13, OrvanColor::textSecondary, 16, this);
    layout->addWidget(icon);
    // The stretch of 1 gives spare width to the name column, while the buttons stay at their fixed
    // size. A long name is therefore cut in the middle before the buttons lose room.
    layout->addWidget(nameAndStatus(item, 13, 2, status_, this), 1);

    const OrvanButtonStyle style{
        .kind = OrvanButtonKind::quiet, .height = 24, .fontSize = 12, .fill = false, .strongLabel = true};
    // The click handler owns its action, and with the button as context the connection ends when
    // the button does. An empty action leaves a button that does nothing.
    const auto addButton = [&](const QString& title, const char* name, std::function<void()> action) {
        auto* button = new ui::OrvanButton(title, style, this);
        button->setObjectName(name);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] {
            if (action) action();
        });
        layout->addWidget(button);
    };
    // Same conditions and order as threadRowButtons, which is not called here: a button added to
    // one belongs in the other as well.
    if (item.preview) addButton(q(*item.preview), "preview", std::move(preview));
    if (item.opensInCanvas) addButton("Open in canvas", "openInCanvas", std::move(openInCanvas));
    addButton(QString::fromUtf8("Save\xE2\x80\xA6"), "save", std::move(save));
}

// ---- Launcher row

LauncherFileRow::LauncherFileRow(const FileCardItem& item, std::function<void()> save, std::function<void()> copy,
                                 FileDragProvider drag, QWidget* parent)
    : FileRowBase(false, std::move(drag), parent) {
    setObjectName("fileRow:" + q(item.id));
    setAccessibleName(q(item.name));
    setMaximumWidth(420);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 4, 4);
    layout->setSpacing(8);
    layout->addWidget(new ui::SymbolView(q(item.symbol), 12, OrvanColor::textSecondary, 14, this));
    layout->addWidget(nameAndStatus(item, 12.5, 1, status_, this), 1);
    layout->addSpacing(4);
    auto* saveButton =
        new ui::OrvanIconButton("square.and.arrow.down", "Save", 26, QString("Save"), std::move(save), this);
    saveButton->setObjectName("save");
    auto* copyButton = new ui::OrvanIconButton("doc.on.doc", "Copy", 26, QString("Copy"), std::move(copy), this);
    copyButton->setObjectName("copy");
    layout->addWidget(saveButton);
    layout->addWidget(copyButton);
}

// Replaces the base's painting, hairline included: launcher rows stand apart with no card behind
// them, so each draws its own box.
void LauncherFileRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ui::paintBox(painter, rect(),
                 {.fill = ui::color(OrvanColor::subtleFill, this),
                  .line = ui::color(OrvanColor::rule, this),
                  .radius = 7,
                  .inset = 0.5});
}

// ---- Making row

FileMakingRow::FileMakingRow(const QString& label, bool first, bool compact, QWidget* parent)
    : FileRowBase(!first && !compact, nullptr, parent) {
    setObjectName("fileMaking");
    setAccessibleName(label);
    setMinimumHeight(compact ? 32 : 44);
    auto* layout = new QHBoxLayout(this);
    // Margins and spacing on the left follow the item rows of the same list. The label starts at
    // 16 + 16 + 12 = 44 in a card and at 10 + 14 + 8 = 32 when compact, counting the dot's box
    // between them.
    layout->setContentsMargins(compact ? 10 : 16, compact ? 0 : 8, compact ? 10 : 16, compact ? 0 : 8);
    layout->setSpacing(compact ? 8 : 12);
    auto* dotBox = new QWidget(this);
    dotBox->setFixedWidth(compact ? 14 : 16);
    auto* dotLayout = new QHBoxLayout(dotBox);
    dotLayout->setContentsMargins(0, 0, 0, 0);
    dotLayout->addWidget(new ui::PulsingDot(OrvanColor::link, 6, true, dotBox), 0, Qt::AlignCenter);
    layout->addWidget(dotBox);
    layout->addWidget(new MiddleElidedText(label, ui::font(compact ? 12.5 : 13), OrvanColor::textSecondary, this), 1);
    // Maximum keeps a compact row no wider than its content but lets it shrink, and the label then
    // loses its middle; in a card the row fills the width.
    setSizePolicy(compact ? QSizePolicy::Maximum : QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// ---- Cards

ThreadFileCard::ThreadFileCard(const std::vector<FileCardItem>& items, const std::optional<std::string>& making,
                               ItemAction preview, ItemAction save, ItemAction openInCanvas,
                               std::function<QMimeData*(const FileCardItem&)> drag, QWidget* parent)
    : QWidget(parent) {
    setObjectName("fileCard");
    setMaximumWidth(680);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const FileCardRow& row : threadCardRows(items, making)) {
        if (!row.item) {
            layout->addWidget(new FileMakingRow(q(row.makingLabel), row.first, false, this));
            continue;
        }
        // The handlers run long after the list of rows is gone, so they capture this copy and not
        // a reference into the list.
        const FileCardItem item = *row.item;
        FileDragProvider provider;
        // Wrapped only when there is a drag function: a lambda around an empty one would look like
        // a provider to the row, which would then call it and throw.
        if (drag) provider = [drag, item] { return drag(item); };
        layout->addWidget(new ThreadFileRow(
            item, row.first, [preview, item] { preview(item); }, [save, item] { save(item); },
            [openInCanvas, item] { openInCanvas(item); }, std::move(provider), this));
    }
}

// The card paints one box behind all its rows; these paint nothing but their hairlines, so the
// fill shows through.
void ThreadFileCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ui::paintBox(painter, rect(),
                 {.fill = ui::color(OrvanColor::subtleFill, this),
                  .line = ui::color(OrvanColor::hairline, this),
                  .radius = 12,
                  .inset = 0.5});
}

LauncherFileRows::LauncherFileRows(const std::vector<FileCardItem>& items, const std::optional<std::string>& making,
                                   ItemAction save, ItemAction copy,
                                   std::function<QMimeData*(const FileCardItem&)> drag, QWidget* parent)
    : QWidget(parent) {
    setObjectName("launcherFiles");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (const FileCardRow& row : launcherFileRows(items, making)) {
        if (!row.item) {
            // Left alignment lets a row keep its own preferred width instead of being stretched
            // across the list.
            layout->addWidget(new FileMakingRow(q(row.makingLabel), true, true, this), 0, Qt::AlignLeft);
            continue;
        }
        const FileCardItem item = *row.item;
        FileDragProvider provider;
        if (drag) provider = [drag, item] { return drag(item); };
        layout->addWidget(
            new LauncherFileRow(
                item, [save, item] { save(item); }, [copy, item] { copy(item); }, std::move(provider), this),
            0, Qt::AlignLeft);
    }
}

}  // namespace orvan
