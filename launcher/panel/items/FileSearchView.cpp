/*
 * Shows the Files tab with Qt widgets: a search field, a section line, the list beside a preview,
 * and a footer of key hints. Input goes one way, from the field, rows and buttons into the model.
 * Its changes come back through two subscriptions: the first applies row differences to the lazy
 * list, the second redraws everything else from the model's current state. The view keeps no copy
 * of the results, only the highlight it last showed, to know when to scroll. Colours are looked up
 * while painting, so they follow the appearance.
 */
#include "launcher/panel/items/FileSearchView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "base/Text.h"
#include "base/async/BlockingExecutor.h"
#include "base/async/RunLoop.h"
#include "launcher/panel/items/FilePreviewHost.h"
#include "launcher/panel/items/FileSearchModel.h"
#include "launcher/panel/items/LauncherChrome.h"
#include "launcher/panel/items/LauncherChromeViews.h"
#include "launcher/panel/items/LauncherIcons.h"
#include "ui/design/LazyList.h"
#include "ui/design/OrvanIconButton.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Spinner.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan {
namespace {

using ui::q;

// The list's part of the body's width; the preview takes the rest. A body 1000 wide gives the list
// 440.
constexpr double kListShare = 0.44;

}  // namespace

std::string FilesTabTexts::itemCount(std::size_t count) { return std::to_string(count) + " items"; }

// The order of the checks decides: an entry marked as both folder and application reads "Folder".
// Otherwise the last extension counts: "report.pdf" gives "PDF" and "a.tar.gz" gives "GZ".
std::string FilesTabTexts::kind(const LocalFile& file) {
    if (file.isDirectory) return "Folder";
    if (file.isApplication) return "Application";
    const std::string extension = std::filesystem::path(file.name).extension().string();
    // Without an extension the text is empty, and a name ending in a dot has just "." here. A name
    // such as ".hidden" has none either, since a leading dot does not start an extension.
    if (extension.size() <= 1) return "";
    // The fixed locale keeps the result the same on every system; under Turkish rules "i" would
    // not become a plain "I".
    return text::uppercased(extension.substr(1), "en_US");
}

// Counts in steps of 1000 with one decimal, in US English whatever the system's language: 1500
// bytes read "1.5 kB".
std::string FilesTabTexts::size(std::int64_t bytes) {
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat)
        .toStdString();
}

// ---------------------------------------------------------------------------------------------------------

MiddleElidedText::MiddleElidedText(const QFont& font, ColorRef color, QWidget* parent)
    : QWidget(parent), color_(color) {
    setFont(font);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MiddleElidedText::setText(const QString& text) {
    // The view sets the text on each change of the model, so an equal one must cost no new layout
    // or paint.
    if (text == text_) return;
    text_ = text;
    // Screen readers get the whole text, even when the painted one is cut.
    setAccessibleName(text_);
    updateGeometry();
    update();
}

QSize MiddleElidedText::sizeHint() const {
    const QFontMetricsF metrics(font());
    // Rounded up, because a width even a fraction too small would make the painter cut a text that
    // should fit.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))),
            static_cast<int>(std::ceil(metrics.height()))};
}

// No minimum width, so a long folder path is cut in the middle instead of forcing the panel wider.
QSize MiddleElidedText::minimumSizeHint() const { return {0, sizeHint().height()}; }

void MiddleElidedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetricsF metrics(font());
    painter.setPen(ui::color(color_, this));
    // drawText takes the baseline, so the ascent puts the top of the text at the widget's top
    // edge.
    painter.drawText(QPointF(0, metrics.ascent()), metrics.elidedText(text_, Qt::ElideMiddle, width()));
}

// ---------------------------------------------------------------------------------------------------------

KeyHintButton::KeyHintButton(std::string key, std::string title, QWidget* parent)
    : ui::OrvanPlainButton(8, parent), key_(std::move(key)), title_(std::move(title)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setText(q(title_));
    setAccessibleName(q(title_));
}

void KeyHintButton::setTitle(std::string title) { LauncherIcons::retitle(*this, title_, std::move(title)); }

// Must agree with paintLook: key cap, a gap of 6, then the title at 11 points. A change there
// without one here would cut the title or leave a gap.
QSize KeyHintButton::sizeHint() const {
    const double width =
        LauncherIcons::keyCapWidth(q(key_)) + 6 + QFontMetricsF(ui::font(11)).horizontalAdvance(q(title_));
    return {static_cast<int>(std::ceil(width)), 22};
}

void KeyHintButton::paintLook(QPainter& painter) {
    const double capWidth = LauncherIcons::keyCapWidth(q(key_));
    const double middle = height() / 2.0;
    LauncherIcons::paintKeyCap(painter, QRectF(0, middle - 10, capWidth, 20), q(key_), false, this);
    const QFont font = ui::font(11);
    painter.setFont(font);
    painter.setPen(ui::color(LauncherColors::ink, this));
    const QFontMetricsF metrics(font);
    // Centres the text's height on the middle line: with middle 11, ascent 10 and descent 3 the
    // baseline is 14.5, so the text reaches from 4.5 to 17.5.
    painter.drawText(QPointF(capWidth + 6, middle + (metrics.ascent() - metrics.descent()) / 2), q(title_));
}

// ---------------------------------------------------------------------------------------------------------

// One entry of the list: its icon at 28 points and its name (13, cut in the middle), on the accent when
// highlighted. A click and a double click name the entry by its id.
class FileRow final : public QWidget {
public:
    static constexpr int rowHeight = 48;

    FileRow(const LocalFile& file, bool highlighted, QWidget* parent = nullptr) : QWidget(parent) {
        setFixedHeight(rowHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        set(file, highlighted);
    }

    // Fills a new row and also refreshes an existing one when the list updates it, so it has to
    // cope with a different file as well as with just a new highlight.
    void set(const LocalFile& file, bool highlighted) {
        if (file == file_ && highlighted == highlighted_ && !icon_.isNull()) return;
        // The icon is looked up only for another file or while there is none; a moving highlight
        // costs only a repaint. A row whose lookup gave no icon tries again on the next call.
        if (!(file == file_) || icon_.isNull()) {
            file_ = file;
            icon_ = LauncherIcons::file(file_);
            setObjectName(q("file:" + file_.url));
            setAccessibleName(q(file_.name));
        }
        highlighted_ = highlighted;
        update();
    }
    const LocalFile& file() const { return file_; }
    bool isHighlighted() const { return highlighted_; }

    std::function<void(const std::string&)> onClick;
    std::function<void(const std::string&)> onDoubleClick;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && onClick) onClick(file_.id());
    }
    // Qt delivers the first click of a double click as a press, so onClick has already run. The
    // base class is not called, since it would treat this event as another press.
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && onDoubleClick) onDoubleClick(file_.id());
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (highlighted_) {
            ui::paintBox(painter, rect(), {.fill = ui::color(LauncherColors::indigo, this), .radius = 10});
        }
        const double middle = height() / 2.0;
        // The fallback symbol is passed along for files without an icon, in white on the accent so
        // that it stays readable.
        LauncherIcons::paint(painter, icon_, LauncherIcons::fallbackSymbol(file_), QRectF(10, middle - 14, 28, 28),
                             this, highlighted_ ? ColorRef::white() : ColorRef(LauncherColors::inkSecondary));
        const QFont font = ui::font(13);
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        painter.setPen(highlighted_ ? QColor(Qt::white) : ui::color(LauncherColors::ink, this));
        const double left = 10 + 28 + 10;
        // The name starts at 48 and stops 10 before the right edge: a row 300 wide leaves it 242.
        // The lower bound of 0 covers rows narrower than the margins.
        painter.drawText(QPointF(left, middle + (metrics.ascent() - metrics.descent()) / 2),
                         metrics.elidedText(q(file_.name), Qt::ElideMiddle, std::max(0.0, width() - left - 10)));
    }

private:
    LocalFile file_;
    bool highlighted_ = false;
    QIcon icon_;
};

// ---------------------------------------------------------------------------------------------------------

FileSearchView::FileSearchView(FileSearchModel& files, FilesTabHost host, QWidget* parent, RunLoop* loop,
                               Executor* blocking)
    : QWidget(parent), files_(files), host_(std::move(host)) {
    setObjectName(QStringLiteral("filesTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto* header = new QHBoxLayout();
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(10);
    auto* back =
        new ui::OrvanIconButton(QStringLiteral("chevron.left"), q(FilesTabTexts::back), 28, std::nullopt, [this] {
            // The host's callbacks may be unset, in which case the button does nothing.
            if (host_.backToActions) host_.backToActions();
        });
    back->setObjectName(QStringLiteral("back"));
    field_ = new QLineEdit();
    field_->setObjectName(QStringLiteral("fileSearchField"));
    field_->setPlaceholderText(q(FilesTabTexts::placeholder));
    field_->setFrame(false);
    field_->setFont(ui::font(16));
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    spinner_ = new ui::Spinner(QStringLiteral("Searching"));
    header->addWidget(back);
    header->addWidget(field_, 1);
    header->addWidget(spinner_);
    column->addLayout(header);
    column->addWidget(new Hairline());

    // Section line.
    auto* sectionRow = new QHBoxLayout();
    sectionRow->setContentsMargins(16, 10, 16, 10);
    section_ = new MiddleElidedText(ui::font(11), LauncherColors::inkSecondary);
    section_->setObjectName(QStringLiteral("sectionTitle"));
    count_ = new ui::TextView(QString(), ui::font(11), LauncherColors::inkSecondary, 1);
    count_->setObjectName(QStringLiteral("itemCount"));
    sectionRow->addWidget(section_, 1);
    sectionRow->addWidget(count_);
    column->addLayout(sectionRow);

    // Body: the list, a vertical hairline, the preview.
    body_ = new QWidget();
    auto* bodyRow = new QHBoxLayout(body_);
    bodyRow->setContentsMargins(0, 0, 0, 0);
    bodyRow->setSpacing(0);
    list_ = new QScrollArea();
    list_->setObjectName(QStringLiteral("fileList"));
    list_->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width. Together with the switched-off horizontal bar, this
    // makes long names get cut instead of scrolling sideways.
    list_->setWidgetResizable(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->viewport()->setAutoFillBackground(false);
    auto* listBody = new QWidget();
    auto* listColumn = new QVBoxLayout(listBody);
    listColumn->setContentsMargins(8, 8, 8, 8);
    listColumn->setSpacing(2);
    // The rows are built only in and near the list's shown part: a folder of any size lists without a widget
    // per entry.
    rows_ =
        new ui::LazyList({.make = [this](std::size_t i) -> QWidget* { return makeRow(i); },
                          .update =
                              [this](QWidget* row, std::size_t i) {
                                  // The cast holds because makeRow, the only source of these
                                  // widgets, builds nothing but FileRow.
                                  static_cast<FileRow*>(row)->set(files_.rows()[i].file, files_.rows()[i].highlighted);
                              },
                          .estimate = [](std::size_t, int) { return FileRow::rowHeight; }},
                         {.spacing = 2}, listBody);
    rows_->setObjectName(QStringLiteral("fileRows"));
    listColumn->addWidget(rows_);
    messageBox_ = new QWidget(listBody);
    auto* messageLayout = new QVBoxLayout(messageBox_);
    messageLayout->setContentsMargins(12, 12, 12, 12);
    message_ = new ui::TextView(QString(), ui::font(12), LauncherColors::inkSecondary, 0, messageBox_);
    message_->setObjectName(QStringLiteral("filesMessage"));
    messageLayout->addWidget(message_);
    listColumn->addWidget(messageBox_);
    // Takes the spare height, so a few rows or a lone message stay at the top.
    listColumn->addStretch(1);
    list_->setWidget(listBody);
    // Has to follow setWidget, which turns the background filling on; set earlier, it would be
    // undone and the list would hide the panel's background.
    listBody->setAutoFillBackground(false);
    bodyRow->addWidget(list_);
    bodyRow->addWidget(new Hairline(true));

    previewColumn_ = new QWidget();
    auto* previewLayout = new QVBoxLayout(previewColumn_);
    previewLayout->setContentsMargins(18, 18, 18, 18);
    previewLayout->setSpacing(12);
    emptyPreview_ = new ui::TextView(q(FilesTabTexts::selectToPreview), ui::font(13), LauncherColors::inkSecondary, 0);
    emptyPreview_->setObjectName(QStringLiteral("emptyPreview"));
    bigIcon_ = new QLabel();
    bigIcon_->setObjectName(QStringLiteral("bigIcon"));
    bigIcon_->setAlignment(Qt::AlignCenter);
    bigIcon_->setContentsMargins(0, 30, 0, 30);
    bigIcon_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Without a loop or executor from the caller, the preview uses the main loop and the shared
    // blocking executor.
    previewHost_ = new FilePreviewHost(loop ? *loop : RunLoop::main(), blocking ? *blocking : blockingExecutor());
    previewHost_->setTextColor(LauncherColors::ink);
    name_ = new ui::TextView(QString(), ui::font(13, QFont::DemiBold), LauncherColors::ink, 2);
    name_->setObjectName(QStringLiteral("previewName"));
    folder_ = new QLabel();
    folder_->setObjectName(QStringLiteral("previewFolder"));
    folder_->setTextFormat(Qt::PlainText);  // a folder's name is shown as it is, never as markup
    folder_->setFont(ui::font(11));
    folder_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    kind_ = new ui::TextView(QString(), ui::font(11), LauncherColors::inkSecondary, 1);
    kind_->setObjectName(QStringLiteral("previewKind"));
    size_ = new ui::TextView(QString(), ui::font(11), LauncherColors::inkSecondary, 1);
    size_->setObjectName(QStringLiteral("previewSize"));
    previewLayout->addWidget(emptyPreview_);
    previewLayout->addWidget(bigIcon_);
    previewLayout->addWidget(previewHost_, 100);  // the preview takes the height; the spacer below only what is left
    previewLayout->addWidget(name_);
    previewLayout->addWidget(folder_);
    previewLayout->addWidget(kind_);
    previewLayout->addWidget(size_);
    previewLayout->addStretch(1);
    bodyRow->addWidget(previewColumn_, 1);
    column->addWidget(body_, 1);
    // The list's width depends on the body's, and the body is a plain widget, so its resizes are
    // caught through a filter.
    body_->installEventFilter(this);
    column->addWidget(new Hairline());

    // Footer.
    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(12, 12, 12, 12);
    footer->setSpacing(12);
    open_ = new KeyHintButton(std::string(FilesTabTexts::openKey), std::string(FilesTabTexts::open));
    open_->setObjectName(QStringLiteral("open"));
    browse_ = new KeyHintButton(std::string(FilesTabTexts::browseKey), std::string(FilesTabTexts::browseFolder));
    browse_->setObjectName(QStringLiteral("browseFolder"));
    parent_ = new KeyHintButton(std::string(FilesTabTexts::parentKey), std::string(FilesTabTexts::parent));
    parent_->setObjectName(QStringLiteral("parent"));
    footer->addWidget(open_);
    footer->addWidget(browse_);
    footer->addWidget(parent_);
    footer->addStretch(1);
    column->addLayout(footer);

    // textEdited fires only for the user's typing, not for setText. The texts render() puts into
    // the field therefore do not come back as new searches.
    QObject::connect(field_, &QLineEdit::textEdited, this,
                     [this](const QString& text) { files_.setQuery(text.toStdString()); });
    QObject::connect(field_, &QLineEdit::returnPressed, this, [this] { files_.openSelected(); });
    QObject::connect(open_, &QAbstractButton::clicked, this, [this] { files_.openSelected(); });
    QObject::connect(browse_, &QAbstractButton::clicked, this, [this] {
        files_.browseSelected();
        // The click may have taken the focus; typing should go on in the field.
        focusField();
    });
    QObject::connect(parent_, &QAbstractButton::clicked, this, [this] {
        files_.goToParent();
        focusField();
    });

    // The model tells the rows' observers first, so the list already holds the new rows when
    // render() looks at the highlight.
    rowsSubscription_ = files_.rows().observe([this] { applyRows(files_.rows().lastDiff()); });
    subscription_ = files_.observe([this] { render(); });
    // The model may have been filled before this view existed. Its present rows are taken over as
    // inserted, since no earlier difference will be sent again.
    applyRows(ui::RowDiff::allInserted(files_.rows().size()));
    render();
}

// Done here because Qt deletes the child widgets only after this body has run, so the preview host
// still exists.
FileSearchView::~FileSearchView() { previewHost_->dispose(); }

QWidget* FileSearchView::row(std::size_t position) const {
    return position < rows_->count() ? rows_->rowAt(position) : nullptr;
}

std::size_t FileSearchView::rowCount() const { return rows_->count(); }

// Counts only rows that have a widget, while rowCount() counts all entries.
std::size_t FileSearchView::builtRowCount() const { return rows_->builtCount(); }

std::vector<std::string> FileSearchView::details() const {
    std::vector<std::string> out;
    // isHidden() tells whether the widget was hidden explicitly, so this also works while the view
    // itself is not on screen. With a selection the result has three texts, or four when the size
    // is known.
    if (name_->isHidden()) return out;
    out.push_back(name_->text().toStdString());
    out.push_back(folder_->text().toStdString());
    out.push_back(kind_->text().toStdString());
    if (!size_->isHidden()) out.push_back(size_->text().toStdString());
    return out;
}

void FileSearchView::render() {
    const QString query = q(files_.query());
    // setText moves the cursor to the end and clears the undo history, so it is skipped while the
    // field already holds the text, as it does during typing. It is needed when browsing or going
    // to the parent rewrites the query.
    if (field_->text() != query) field_->setText(query);
    spinner_->setVisible(files_.isSearching());
    section_->setText(q(files_.sectionTitle()));
    count_->setText(q(FilesTabTexts::itemCount(files_.entries().size())));
    message_->setText(files_.message() ? q(*files_.message()) : QString());
    messageBox_->setVisible(files_.message().has_value());
    // A highlight that moved is scrolled into view with the least movement, once the list's height has reached
    // the scroll area (on the next turn of the event loop).
    const int selection = files_.selectedIndex();
    if (selection != shownSelection_ && selection >= 0) {
        // The highlight is read again when the timer fires, since it or the rows may have changed
        // in between; hence also the check against the count. With `this` as the context, nothing
        // runs once the view is gone.
        QTimer::singleShot(0, this, [this] {
            const int selected = files_.selectedIndex();
            if (selected >= 0 && static_cast<std::size_t>(selected) < rows_->count())
                rows_->ensureVisible(rows_->keys()[static_cast<std::size_t>(selected)]);
        });
    }
    shownSelection_ = selection;
    renderPreview();

    const std::optional<LocalFile> selected = files_.selectedEntry();
    const bool folder = selected && selected->isDirectory;
    open_->setTitle(std::string(folder ? FilesTabTexts::openFolder : FilesTabTexts::open));
    open_->setEnabled(selected.has_value());
    browse_->setVisible(folder);
    // Words have no folder above them, so the button works only for a typed path.
    parent_->setEnabled(LocalFiles::isPath(files_.query()));
}

void FileSearchView::applyRows(const ui::RowDiff& diff) {
    // The difference describes the step from the list's present keys to these, so every one must
    // be applied, in order.
    rows_->apply(files_.rows().keys(), diff);
    // An empty list takes no room: the message, when there is one, stands at the top.
    rows_->setVisible(files_.rows().size() > 0);
}

QWidget* FileSearchView::makeRow(std::size_t index) {
    const FileSearchModel::Row& row = files_.rows()[index];
    auto* widget = new FileRow(row.file, row.highlighted);
    // The callbacks go by id, not by `index`: rows inserted or removed above shift the position
    // while the widget lives on.
    widget->onClick = [this](const std::string& id) {
        files_.select(id);
        focusField();
    };
    widget->onDoubleClick = [this](const std::string& id) {
        // openSelected() acts on the highlight, so the entry has to be selected first.
        files_.select(id);
        files_.openSelected();
    };
    return widget;
}

// Shows one of three states: the hint when nothing is selected, a large icon for folders and
// applications, or the file's preview. The icon and the preview are never shown together.
void FileSearchView::renderPreview() {
    const std::optional<LocalFile> entry = files_.selectedEntry();
    emptyPreview_->setVisible(!entry);
    name_->setVisible(entry.has_value());
    folder_->setVisible(entry.has_value());
    kind_->setVisible(entry.has_value());
    if (!entry) {
        bigIcon_->hide();
        previewHost_->hide();
        size_->hide();
        return;
    }
    const bool iconOnly = entry->isDirectory || entry->isApplication;
    bigIcon_->setVisible(iconOnly);
    previewHost_->setVisible(!iconOnly);
    if (iconOnly) {
        const QIcon icon = LauncherIcons::file(*entry);
        if (icon.isNull()) {
            // Drawn at the screen's resolution: at a ratio of 2 the pixmap has 220 by 220 pixels,
            // while the painter still works in 110 by 110 points.
            QPixmap symbol(QSize(110, 110) * devicePixelRatioF());
            symbol.setDevicePixelRatio(devicePixelRatioF());
            // A new pixmap's content is undefined, so it is cleared before the symbol is drawn.
            symbol.fill(Qt::transparent);
            QPainter painter(&symbol);
            LauncherIcons::paint(painter, icon, LauncherIcons::fallbackSymbol(*entry), QRectF(0, 0, 110, 110), this,
                                 LauncherColors::inkSecondary);
            // The painter must let go of the pixmap before the label takes it.
            painter.end();
            bigIcon_->setPixmap(symbol);
        } else {
            bigIcon_->setPixmap(icon.pixmap(QSize(110, 110), devicePixelRatioF()));
        }
    } else {
        // Runs on every change the model publishes, so the same path can be handed over several
        // times in a row.
        previewHost_->showFile(std::filesystem::path(entry->url));
    }
    name_->setText(q(entry->name));
    const std::filesystem::path folder = std::filesystem::path(entry->url).parent_path();
    folder_->setText(q(LocalFiles::displayPath(folder)));
    kind_->setText(q(FilesTabTexts::kind(*entry)));
    // A folder shows no size even if the entry carries one, and a file of unknown size hides the
    // line instead of showing 0.
    const bool showsSize = !entry->isDirectory && entry->size.has_value();
    size_->setVisible(showsSize);
    size_->setText(showsSize ? q(FilesTabTexts::size(*entry->size)) : QString());
}

void FileSearchView::applyColors() {
    const auto set = [](QWidget* widget, QPalette::ColorRole role, const QColor& color) {
        // This runs inside paintEvent, and setting a palette asks for another paint. Without the
        // comparison the view would repaint without end.
        if (widget->palette().color(role) == color) return;
        QPalette palette = widget->palette();
        palette.setColor(role, color);
        widget->setPalette(palette);
    };
    set(field_, QPalette::Text, ui::color(LauncherColors::ink, this));
    set(field_, QPalette::PlaceholderText, ui::color(LauncherColors::inkTertiary, this));
    set(folder_, QPalette::WindowText, ui::color(LauncherColors::inkSecondary, this));
}

void FileSearchView::paintEvent(QPaintEvent* event) {
    // The appearance is read while painting (it may have changed since the last paint).
    applyColors();
    QWidget::paintEvent(event);
}

// The fraction is dropped: a body 705 wide gives 310.2, so the list gets 310.
void FileSearchView::layOutBody() { list_->setFixedWidth(static_cast<int>(body_->width() * kListShare)); }

bool FileSearchView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == body_ && event->type() == QEvent::Resize) layOutBody();
    // The event is only watched, not consumed, so the body still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void FileSearchView::showEvent(QShowEvent* event) {
    // The base class goes first; then colours and list width are set before the first paint,
    // without waiting for a resize.
    QWidget::showEvent(event);
    applyColors();
    layOutBody();
    focusFieldLater();
}

void FileSearchView::panelShown() {
    // Setting the focus on a field that already has it does nothing, so it is taken away first and
    // the field gains it anew.
    field_->clearFocus();
    focusFieldLater();
}

// Waits for the next turn of the event loop and asks the host only then, so a tab switched in the
// meantime keeps its own focus. A host without showsFiles counts as showing the files.
void FileSearchView::focusFieldLater() {
    QTimer::singleShot(0, this, [this] {
        if (!host_.showsFiles || host_.showsFiles()) focusField();
    });
}

void FileSearchView::focusField() { field_->setFocus(Qt::OtherFocusReason); }

}  // namespace orvan
