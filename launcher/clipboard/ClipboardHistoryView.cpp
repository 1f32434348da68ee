/*
 * Builds the launcher's clipboard tab: a searchable list of clipboard items beside a preview of
 * the selected one, with buttons to paste, copy or delete it. Typing and clicks are passed to
 * LauncherClipboard, whose two notifications come back here: applyRows hands row changes to the
 * lazy list, and render refreshes the other widgets from the model's state. Pictures load in
 * coroutines that resume later: ClipboardPictures keeps thumbnails by item id for the tiles, while
 * ClipboardPreview loads one larger picture at a time and cancels the previous one. The thumbnail
 * cache has to exist before the list makes its first row, and the rows have to be in the list
 * before render asks which ids are listed.
 */
#include "launcher/clipboard/ClipboardHistoryView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "base/Encoding.h"
#include "base/async/Cancellation.h"
#include "base/async/Offload.h"
#include "base/async/RunLoop.h"
#include "launcher/clipboard/ClipboardHistoryModel.h"
#include "launcher/clipboard/ClipboardTabTexts.h"
#include "launcher/clipboard/CloudClipboard.h"
#include "launcher/clipboard/LauncherClipboard.h"
#include "launcher/panel/items/LauncherChrome.h"
#include "launcher/panel/items/LauncherChromeViews.h"
#include "launcher/panel/items/LauncherIcons.h"
#include "ui/design/Indicators.h"
#include "ui/design/LazyList.h"
#include "ui/design/OrvanTone.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Symbols.h"

namespace orvan {
namespace {

namespace Texts = ClipboardTabTexts;
using ui::q;

// A null pointer, a size of zero or less, or an empty pixel buffer gives a null QImage, which
// callers read as "no picture".
QImage toImage(const ImageCodec::Bitmap* bitmap) {
    if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0 || bitmap->pixels.empty()) return {};
    // The QImage constructor only borrows the pixels, so copy() is what lets the result outlive
    // the bitmap. The stride is four bytes per pixel with no padding between lines: a bitmap 100
    // wide has lines of 400 bytes.
    return QImage(reinterpret_cast<const uchar*>(bitmap->pixels.data()), bitmap->width, bitmap->height,
                  bitmap->width * 4, QImage::Format_ARGB32_Premultiplied)
        .copy();
}

// The picture of an image row: a local record's from the history (bounded), a cloud item's from its Base64
// preview (decoded on the work executor by the tab's codec, as the history decodes its own: only as the raster
// format its bytes name, so that an SVG from the service never loads the files it names). A null image when
// there is none; at most `longest` pixels on its longer side.
Task<QImage> loadPicture(LauncherClipboard& model, LauncherClipboardItem item, bool thumbnail) {
    // The origin is looked at only for images, so a text item costs no work and comes back as a
    // null image.
    if (item.kind != ClipboardRecord::Kind::image) co_return QImage();
    const int longest = thumbnail ? ClipboardHistoryModel::thumbnailPixels : ClipboardHistoryModel::previewPixels;
    if (const ClipboardItem* cloud = item.origin.cloudItem()) {
        if (!cloud->preview) co_return QImage();
        // The lambda runs on another executor, so it takes its own copy of the preview string and
        // does not refer to the item. The codec is held by pointer and belongs to the model, which
        // must therefore outlive the work. Base64 that does not decode and bytes that give no
        // bitmap both end as a null image.
        co_return co_await offload(model.work(), [preview = *cloud->preview, longest, images = &model.images()] {
            const auto bytes = base64Decode(preview);
            if (!bytes) return QImage();
            const std::optional<ImageCodec::Bitmap> bitmap = images->bitmap(*bytes, longest);
            return bitmap ? toImage(&*bitmap) : QImage();
        });
    }
    // An image that is not a cloud item must have a local record, because localRecord() is
    // dereferenced without a check.
    auto loading = model.history().image(*item.origin.localRecord(), thumbnail);
    // The awaited result lives until the end of this statement, and toImage copies the pixels
    // within it, so the returned image does not depend on the history's bitmap.
    co_return toImage((co_await std::move(loading)).get());
}

void paintSymbol(QPainter& painter, std::string_view symbol, const QRectF& box, double points, const QColor& color) {
    ui::drawSymbol(painter, symbol, box, points, color);
}

// A segment of the device filter.
class Segment final : public ui::OrvanPlainButton {
public:
    Segment(std::string title, std::optional<std::string> symbol, QWidget* parent = nullptr)
        : ui::OrvanPlainButton(8, parent), title_(std::move(title)), symbol_(std::move(symbol)) {
        setObjectName(q("segment:" + title_));
        setAccessibleName(q(title_));
        setText(q(title_));
        setFixedHeight(26);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // The starting state is unselected, so a first call with false returns early and the button
    // does not become checkable until it is first selected. The checked state mirrors selected_,
    // while paintLook goes by selected_ alone.
    void setSelected(bool selected) {
        if (selected == selected_) return;
        selected_ = selected;
        setCheckable(true);
        setChecked(selected);
        update();
    }
    bool isSelected() const { return selected_; }
    // Must add up the same pieces that paintLook draws: 12 points of margin on either side (the
    // 24), then the symbol's box and a gap of 6 if there is a symbol, then the title. With a title
    // 70.3 wide and no symbol the sum is 94.3, rounded up to 95 so that the text is not cut.
    QSize sizeHint() const override {
        const double symbol = symbol_ ? ui::symbolBoxSize(11) + 6 : 0;
        return {static_cast<int>(
                    std::ceil(24 + symbol + QFontMetricsF(ui::font(12, QFont::Medium)).horizontalAdvance(q(title_)))),
                26};
    }

protected:
    // Draws from left to right with x as the pen position: it starts at the margin of 12 and moves
    // past the symbol and its gap only when there is one. The capsule behind both segments is not
    // drawn here but in ClipboardHistoryView::paintEvent.
    void paintLook(QPainter& painter) override {
        painter.setRenderHint(QPainter::Antialiasing);
        if (selected_) {
            ui::paintBox(painter, rect(), {.fill = ui::color(LauncherColors::ruleStrong, this), .radius = 6});
        }
        const QColor ink = ui::color(selected_ ? LauncherColors::ink : LauncherColors::inkSecondary, this);
        double x = 12;
        if (symbol_) {
            const double box = ui::symbolBoxSize(11);
            paintSymbol(painter, *symbol_, QRectF(x, (height() - box) / 2, box, box), 11, ink);
            x += box + 6;
        }
        const QFont font = ui::font(12, QFont::Medium);
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(QPointF(x, ui::centredBaseline(QFontMetricsF(font), height() / 2.0)), q(title_));
    }

private:
    std::string title_;
    std::optional<std::string> symbol_;
    bool selected_ = false;
};

// The cloud-off banner: Saffron at 12 % with a 35 % outline, the message and the settings button.
class Banner final : public QWidget {
public:
    explicit Banner(std::function<void()> openSettings, QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("cloudOffBanner"));
        setFixedHeight(36);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 12, 0);
        row->setSpacing(10);
        auto* icon = new QLabel();
        icon->setFixedSize(static_cast<int>(ui::symbolBoxSize(13)), static_cast<int>(ui::symbolBoxSize(13)));
        icon_ = icon;
        text_ = new ui::TextView(q(Texts::bannerText), ui::font(12.5), OrvanColor::saffronText, 1);
        text_->setObjectName(QStringLiteral("bannerText"));
        button_ = new ui::OrvanButton(q(Texts::bannerButton),
                                      OrvanButtonStyle{.kind = OrvanButtonKind::quiet,
                                                       .height = 26,
                                                       .fontSize = 12.5,
                                                       .color = ColorRef(LauncherColors::indigoAccent)});
        button_->setObjectName(QStringLiteral("turnOnInSettings"));
        // The callback is moved into the connection, which then owns it. It may be empty, in which
        // case a click does nothing.
        QObject::connect(button_, &QAbstractButton::clicked, this, [openSettings = std::move(openSettings)] {
            if (openSettings) openSettings();
        });
        row->addWidget(icon);
        row->addWidget(text_, 1);
        row->addWidget(button_);
    }
    QAbstractButton* button() const { return button_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Fill and outline start as the same colour and differ only in alpha, so both follow the
        // appearance together.
        QColor fill = ui::color(OrvanColor::saffron, this);
        QColor line = fill;
        fill.setAlphaF(0.12);
        line.setAlphaF(0.35);
        ui::paintBox(painter, QRectF(rect()),
                     {.fill = fill, .line = line, .radius = 9, .inset = 0.5, .lineInside = true});
        // The symbol is rendered at paint time and not in the constructor, so its colour and pixel
        // density are those in force when the banner is drawn.
        icon_->setPixmap(
            ui::symbolPixmap("icloud.slash", 13, ui::color(OrvanColor::saffronText, this), devicePixelRatioF()));
    }

private:
    QLabel* icon_;
    ui::TextView* text_;
    ui::OrvanButton* button_;
};

// The preview box: a rounded, filled and outlined rectangle that clips nothing of its own.
class PreviewBox final : public QWidget {
public:
    explicit PreviewBox(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ui::paintBox(painter, QRectF(rect()),
                     {.fill = ui::color(LauncherColors::hoverFill, this),
                      .line = ui::color(LauncherColors::rule, this),
                      .radius = 12,
                      .inset = 0.5,
                      .lineInside = true});
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------

ClipboardPictures::ClipboardPictures(LauncherClipboard& model, RunLoop& loop, Arrived arrived)
    : model_(model), arrived_(std::move(arrived)), loads_(loop) {}

// Running loads hold a bare pointer to this object, so they are closed here, before the members
// they write to are destroyed.
ClipboardPictures::~ClipboardPictures() { loads_.close(); }

// Answers at once and does not wait. A cached picture is returned; otherwise a load is started if
// none is running for this id, and the caller gets a null image for now. The picture itself is
// delivered later through arrived_, so a tile that got a null image draws its symbol until then.
QImage ClipboardPictures::thumbnail(const LauncherClipboardItem& item) {
    if (item.kind != ClipboardRecord::Kind::image) return {};
    if (const auto it = pictures_.find(item.id); it != pictures_.end()) return it->second;
    // insert reports false when the id is already there, so several requests for one item during
    // its load still lead to a single load.
    if (!loading_.insert(item.id).second) return {};
    // The lambda captures nothing and takes what it needs as parameters, because a coroutine's
    // parameters are copied into its frame while captures would die with the temporary lambda. The
    // item is taken by value for the same reason: the caller's reference may be gone when the load
    // resumes.
    loads_.spawn([](ClipboardPictures* self, LauncherClipboardItem item) -> Task<void> {
        auto loading = loadPicture(self->model_, item, true);
        QImage picture = co_await std::move(loading);
        // Checked straight after the wait and before self is used again, since a cancelled load
        // may be resuming while the cache is being torn down.
        if (co_await isCancelled()) co_return;
        self->loading_.erase(item.id);
        // A null result is stored too, so an item whose picture could not be made is not loaded
        // again at each request. It is tried anew only after keep has dropped its entry.
        self->pictures_[item.id] = picture;
        // No call is made for a null picture: the tile already shows its symbol and has nothing to
        // change.
        if (!picture.isNull() && self->arrived_) self->arrived_(item.id, picture);
    }(this, item));
    return {};
}

// Trims only once the cache holds more than `kept` entries, and then drops each one that is not
// listed, not merely the surplus. Entries still listed stay even if they alone exceed the limit,
// so `kept` is a threshold and not a hard maximum. An item that is listed again later has its
// picture loaded afresh.
void ClipboardPictures::keep(const std::function<bool(const std::string& id)>& listed) {
    if (pictures_.size() <= kept) return;
    std::erase_if(pictures_, [&](const auto& entry) { return !listed(entry.first); });
}

ClipboardTile::ClipboardTile(ClipboardPictures& pictures, QWidget* parent) : QWidget(parent), pictures_(pictures) {
    setFixedSize(32, 32);
    // Mouse events pass through the tile to the row beneath it, so a click on the picture selects
    // the row as a click on its text does.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Called again for the same item whenever its row changes. The id decides whether the picture is
// still right: with the same id only the stored item and the selection are brought up to date, and
// the picture is kept.
void ClipboardTile::setItem(const LauncherClipboardItem& item, bool selected) {
    const bool sameItem = item_ && item_->id == item.id;
    item_ = item;
    if (selected != selected_) {
        selected_ = selected;
        update();
    }
    if (sameItem) return;
    // Null while the thumbnail is still loading. This also clears the previous item's picture, so
    // a reused tile does not show it under the new item; the new one comes in through setPicture.
    picture_ = pictures_.thumbnail(item);
    update();
}

void ClipboardTile::setPicture(QImage picture) {
    picture_ = std::move(picture);
    update();
}

void ClipboardTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    painter.setClipPath(clip);
    painter.fillRect(rect(),
                     selected_ ? ui::color(ColorRef::white(0.22), this) : ui::color(LauncherColors::ruleStrong, this));
    if (!picture_.isNull()) {
        // Fill and crop, keeping the aspect ratio.
        const QSizeF size = QSizeF(picture_.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatioByExpanding);
        // The target may be larger than the tile, and the clip path cuts off the rest equally on
        // both sides. A picture of 320 by 160 scales to 64 by 32, so its left edge lies at (32 -
        // 64) / 2 = -16 and 16 points are lost at each end.
        const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
        painter.drawImage(target, picture_);
        return;
    }
    if (!item_) return;
    const double box = ui::symbolBoxSize(13);
    paintSymbol(painter, item_->symbolName(), QRectF((width() - box) / 2, (height() - box) / 2, box, box), 13,
                selected_ ? QColor(Qt::white) : ui::color(LauncherColors::ink, this));
}

// ---------------------------------------------------------------------------------------------------------

ClipboardRow::ClipboardRow(LauncherClipboard& model, ClipboardPictures& pictures, QWidget* parent)
    : ui::OrvanPlainButton(10, parent), model_(model), tile_(new ClipboardTile(pictures, this)) {
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tile_->move(12, 11);
}

// Compares the whole item and not just its id, so a changed title, note or time still reaches the
// screen, while an update that changes nothing costs no repaint.
void ClipboardRow::setItem(const LauncherClipboardItem& item, bool selected) {
    if (item_ && *item_ == item && selected == selected_) return;
    item_ = item;
    selected_ = selected;
    setObjectName(q("row:" + item.id));
    setAccessibleName(q(item.title));
    setCheckable(true);
    setChecked(selected);
    tile_->setItem(item, selected);
    update();
}

QSize ClipboardRow::sizeHint() const { return {320, rowHeight}; }

// Lays the row out from the right: the note's tag takes its width first and the two text lines
// share what is left. In a row 320 wide without a note the text runs from 56 to 308, which is 252
// points. A tag 60 wide moves the right limit to 308 - 60 - 12 = 236 and leaves 180.
void ClipboardRow::paintLook(QPainter& painter) {
    if (!item_) return;
    painter.setRenderHint(QPainter::Antialiasing);
    if (selected_ || isHovered()) {
        ui::paintBox(
            painter, rect(),
            {.fill = ui::color(selected_ ? LauncherColors::indigo : LauncherColors::hoverFill, this), .radius = 10});
    }
    double right = width() - 12;
    if (item_->note) {
        // The note's tag, drawn as the design's tag draws: semibold text on its tinted rounded background.
        const OrvanTagStyle style = OrvanTagStyle::of(Texts::noteTone(*item_->note), false, selected_);
        const QFont font = ui::font(style.fontSize, QFont::DemiBold);
        const QFontMetricsF metrics(font);
        const QString text = q(*item_->note);
        const double tagWidth = std::ceil(metrics.horizontalAdvance(text) + 2 * style.horizontalPadding);
        right -= tagWidth;
        const QRectF box(right, (height() - style.height) / 2, tagWidth, style.height);
        ui::paintBox(painter, box, {.fill = ui::color(style.background, this), .radius = OrvanTagStyle::cornerRadius});
        painter.setFont(font);
        painter.setPen(ui::color(style.text, this));
        painter.drawText(QPointF(box.left() + style.horizontalPadding, ui::centredBaseline(metrics, box.center().y())),
                         text);
        right -= 12;
    }
    // Margin, tile and gap: this has to agree with the tile's size of 32 and its position at x =
    // 12, both set elsewhere.
    const double left = 12 + 32 + 12;
    // A wide tag in a narrow row can push the right limit past the left one; the width then stays
    // at zero instead of going negative.
    const double width = std::max(0.0, right - left);
    const QFont titleFont = ui::font(14, QFont::DemiBold);
    const QFont lineFont = ui::font(12.5);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF lineMetrics(lineFont);
    // Centres the title, a gap of 1 and the second line as one block. Text is drawn at its
    // baseline, so each line adds its font's ascent to its own top.
    const double top = (height() - titleMetrics.height() - 1 - lineMetrics.height()) / 2;
    painter.setFont(titleFont);
    painter.setPen(selected_ ? QColor(Qt::white) : ui::color(LauncherColors::ink, this));
    painter.drawText(QPointF(left, top + titleMetrics.ascent()),
                     titleMetrics.elidedText(q(item_->title), Qt::ElideRight, width));

    QColor second =
        selected_ ? QColor(255, 255, 255, static_cast<int>(0.82 * 255)) : ui::color(LauncherColors::inkSecondary, this);
    const double lineTop = top + titleMetrics.height() + 1;
    const double symbolBox = ui::symbolBoxSize(10.5);
    paintSymbol(painter, Texts::deviceSymbol(item_->device),
                QRectF(left, lineTop + (lineMetrics.height() - symbolBox) / 2, symbolBox, symbolBox), 10.5, second);
    painter.setFont(lineFont);
    painter.setPen(second);
    // The age is worked out against the model's clock at each paint and is not stored, so it moves
    // on only when the row is painted again.
    const std::string line = item_->device + " · " + LauncherClipboardItem::relativeTime(item_->time, model_.now());
    painter.drawText(QPointF(left + symbolBox + 4, lineTop + lineMetrics.ascent()),
                     lineMetrics.elidedText(q(line), Qt::ElideRight, std::max(0.0, width - symbolBox - 4)));
}

// ---------------------------------------------------------------------------------------------------------

ClipboardPreview::ClipboardPreview(LauncherClipboard& model, RunLoop& loop, QWidget* parent)
    : QWidget(parent), model_(model), loads_(loop) {
    setObjectName(QStringLiteral("clipboardPreview"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    text_ = new QTextEdit();
    text_->setObjectName(QStringLiteral("previewText"));
    text_->setReadOnly(true);
    text_->setFrameShape(QFrame::NoFrame);
    // Comes after setReadOnly, which sets the interaction flags itself and would otherwise undo
    // the choice. Text can be selected by mouse and keyboard but not edited.
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setFont(ui::font(13));
    // Both the style sheet and the viewport must leave the background unfilled, or the editor
    // would cover the PreviewBox behind it.
    text_->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    text_->viewport()->setAutoFillBackground(false);
    layout->addWidget(text_);
    text_->hide();
}

// A picture load writes to this widget through a bare pointer, so the loads are closed before the
// members go.
ClipboardPreview::~ClipboardPreview() { loads_.close(); }

// Asks isHidden and not isVisible, because isVisible is also false while a parent is hidden. The
// answer thus tells which kind of item is set even when the tab is not on screen.
bool ClipboardPreview::showsText() const { return !text_->isHidden(); }

// Goes by the id alone: a second call with the id already shown returns at once, which lets
// renderPreview call this at each render without restarting a load or losing the text selection
// and scroll position.
void ClipboardPreview::setItem(const LauncherClipboardItem& item) {
    if (shownID_ == item.id) return;
    shownID_ = item.id;
    // The previous item's load is cancelled and its picture dropped before anything new is shown,
    // so that item's picture is neither left standing nor able to arrive late over this one.
    loads_.cancelAll();
    picture_ = QImage();
    const auto& text = item.origin.text();
    if (text) {
        QPalette palette = text_->palette();
        QColor ink = ui::color(LauncherColors::ink, this);
        ink.setAlphaF(0.88);
        palette.setColor(QPalette::Text, ink);
        text_->setPalette(palette);
        text_->setPlainText(q(*text));
        // 13-point text on lines 7.15 points apart.
        QTextBlockFormat format;
        format.setLineHeight(7.15, QTextBlockFormat::LineDistanceHeight);
        QTextCursor cursor(text_->document());
        cursor.select(QTextCursor::Document);
        // Merged after setPlainText, which replaces the document's blocks, and through a cursor
        // that selects the whole document, so that the line distance reaches each paragraph and
        // not just the first.
        cursor.mergeBlockFormat(format);
        text_->show();
    } else {
        text_->hide();
        if (item.kind == ClipboardRecord::Kind::image) {
            loads_.spawn(
                [](ClipboardPreview* preview, LauncherClipboard& model, LauncherClipboardItem item) -> Task<void> {
                    auto loading = loadPicture(model, item, false);
                    QImage image = co_await std::move(loading);
                    // If another item was chosen during the wait, its setItem has cancelled this
                    // load, and returning here keeps the old picture out of picture_.
                    if (co_await isCancelled()) co_return;
                    preview->picture_ = std::move(image);
                    preview->update();
                }(this, model_, item));
        }
    }
    update();
}

// Nothing is painted while the text editor is shown. Otherwise the picture is drawn, or the photo
// symbol if there is none, so the symbol stands both for a picture still loading and for one that
// could not be loaded.
void ClipboardPreview::paintEvent(QPaintEvent*) {
    if (showsText()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!picture_.isNull()) {
        // Fits the whole picture without cropping, unlike the tile, and enlarges small ones as
        // well. In an area of 402 by 300, a picture of 804 by 400 becomes 402 by 200 and starts
        // (300 - 200) / 2 = 50 points down.
        const QSizeF size = QSizeF(picture_.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
        painter.drawImage(
            QRectF((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height()),
            picture_);
        return;
    }
    const double box = ui::symbolBoxSize(22);
    paintSymbol(painter, "photo", QRectF((width() - box) / 2, (height() - box) / 2, box, box), 22,
                ui::color(LauncherColors::inkTertiary, this));
}

// ---------------------------------------------------------------------------------------------------------

ClipboardActionButton::ClipboardActionButton(std::string symbol, std::string title, std::string key,
                                             OrvanButtonStyle style, QWidget* parent)
    : ui::OrvanButton(q(title), style, parent),
      symbol_(std::move(symbol)),
      title_(std::move(title)),
      key_(std::move(key)) {
    // Reads the member, because the title parameter has been moved from by now. The base class
    // could still use the parameter, since a base is initialised before the members.
    setAccessibleName(q(title_));
}

void ClipboardActionButton::setTitle(std::string title) { LauncherIcons::retitle(*this, title_, std::move(title)); }

// Must add up the same pieces as paintEvent, or the key cap would run over the edge. With no
// symbol, a title 60 wide and a cap 24 wide, the sum is the two side paddings plus 60 + 6 + 24 =
// 90.
QSize ClipboardActionButton::sizeHint() const {
    double width = 2 * OrvanButtonStyle::horizontalPadding + QFontMetricsF(font()).horizontalAdvance(q(title_));
    if (!symbol_.empty()) width += ui::symbolBoxSize(12) + 6;
    if (!key_.empty()) width += 6 + LauncherIcons::keyCapWidth(q(key_));
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::lround(buttonStyle().height))};
}

void ClipboardActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(OrvanButtonStyle::opacity(isEnabled(), isDown()));
    const OrvanButtonStyle::Colors colors = buttonStyle().colors(isHovered());
    ui::paintBox(painter, QRectF(rect()),
                 {.fill = ui::color(colors.background, this),
                  .line = ui::color(colors.border, this),
                  .radius = OrvanButtonStyle::cornerRadius,
                  .lineInside = true});
    const QColor label = ui::color(colors.label, this);
    double x = OrvanButtonStyle::horizontalPadding;
    if (!symbol_.empty()) {
        const double box = ui::symbolBoxSize(12);
        paintSymbol(painter, symbol_, QRectF(x, (height() - box) / 2, box, box), 12, label);
        x += box + 6;
    }
    painter.setFont(font());
    painter.setPen(label);
    const QFontMetricsF metrics(font());
    painter.drawText(QPointF(x, ui::centredBaseline(metrics, height() / 2.0)), q(title_));
    x += metrics.horizontalAdvance(q(title_)) + 6;
    if (!key_.empty()) {
        const double capWidth = LauncherIcons::keyCapWidth(q(key_));
        // The cap is 20 high and centred: in a button 32 high it runs from 16 - 10 = 6 down to 26.
        LauncherIcons::paintKeyCap(painter, QRectF(x, height() / 2.0 - 10, capWidth, 20), q(key_),
                                   buttonStyle().kind == OrvanButtonKind::primary, this);
    }
}

// ---------------------------------------------------------------------------------------------------------

ClipboardHistoryView::ClipboardHistoryView(LauncherClipboard& model, ClipboardViewHost host, QWidget* parent,
                                           RunLoop* loop)
    : QWidget(parent), model_(model), host_(std::move(host)), loop_(loop ? *loop : RunLoop::main()) {
    setObjectName(QStringLiteral("clipboardTab"));
    // Set up before the list, because makeRow passes *pictures_ to each new row. The callback
    // looks the row up by id when a picture arrives. If the list has no widget for that id,
    // nothing is lost: the picture is already cached and the tile finds it when its row is made.
    // The cast holds because makeRow is the list's only source of rows.
    pictures_ =
        std::make_unique<ClipboardPictures>(model_, loop_, [this](const std::string& id, const QImage& picture) {
            if (auto* row = static_cast<ClipboardRow*>(rows_->row(id))) row->tile()->setPicture(picture);
        });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The cloud-off banner.
    auto* bannerRow = new QHBoxLayout();
    bannerRow->setContentsMargins(12, 10, 12, 4);
    banner_ = new Banner([this] { openSettings(); });
    bannerRow->addWidget(banner_);
    column->addLayout(bannerRow);

    // The search row.
    column->addWidget(new Hairline());
    auto* searchBox = new QWidget();
    searchBox->setFixedHeight(50);
    auto* search = new QHBoxLayout(searchBox);
    search->setContentsMargins(12, 0, 14, 0);
    search->setSpacing(10);
    auto* glass = new QLabel();
    glass->setObjectName(QStringLiteral("searchSymbol"));
    glass->setFixedSize(static_cast<int>(ui::symbolBoxSize(14)), static_cast<int>(ui::symbolBoxSize(14)));
    field_ = new QLineEdit();
    field_->setObjectName(QStringLiteral("clipboardSearchField"));
    field_->setPlaceholderText(q(Texts::placeholder));
    field_->setAccessibleName(q(Texts::searchLabel));
    field_->setFrame(false);
    field_->setFont(ui::font(15));
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    filter_ = new QWidget();
    filter_->setObjectName(QStringLiteral("deviceFilter"));
    auto* segments = new QHBoxLayout(filter_);
    segments->setContentsMargins(2, 2, 2, 2);
    segments->setSpacing(0);
    all_ = new Segment(std::string(Texts::allDevices), std::string("cloud"));
    here_ = new Segment(std::string(Texts::thisComputer), std::nullopt);
    segments->addWidget(all_);
    segments->addWidget(here_);
    summary_ = new ui::TextView(QString(), ui::font(12), LauncherColors::inkSecondary, 1);
    summary_->setObjectName(QStringLiteral("clipboardSummary"));
    search->addWidget(glass);
    search->addWidget(field_, 1);
    search->addWidget(filter_);
    search->addWidget(summary_);
    column->addWidget(searchBox);
    column->addWidget(new Hairline());
    glass->setPixmap(
        ui::symbolPixmap("magnifyingglass", 14, ui::color(LauncherColors::inkSecondary, this), devicePixelRatioF()));

    // The list beside the preview.
    auto* body = new QHBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    list_ = new QScrollArea();
    list_->setObjectName(QStringLiteral("clipboardList"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setWidgetResizable(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->viewport()->setAutoFillBackground(false);
    auto* listContent = new QWidget();
    listContent->setAutoFillBackground(false);
    auto* listColumn = new QVBoxLayout(listContent);
    listColumn->setContentsMargins(12, 10, 8, 8);
    listColumn->setSpacing(2);
    eyebrow_ = new ui::Eyebrow("");
    eyebrow_->setObjectName(QStringLiteral("clipboardEyebrow"));
    eyebrow_->setContentsMargins(12, 0, 12, 0);
    eyebrow_->setFixedHeight(26);
    listColumn->addWidget(eyebrow_);
    // Make and update both read model_.rows() by index, so the list's order and length must match
    // the model's whenever they run; applyRows keeps them in step. The estimate is the rows' real
    // fixed height, so it stays right for rows not yet built.
    rows_ = new ui::LazyList({.make = [this](std::size_t index) -> QWidget* { return makeRow(index); },
                              .update =
                                  [this](QWidget* row, std::size_t index) {
                                      const LauncherClipboard::Row& shown = model_.rows()[index];
                                      static_cast<ClipboardRow*>(row)->setItem(shown.item, shown.selected);
                                  },
                              .estimate = [](std::size_t, int) { return ClipboardRow::rowHeight; }},
                             {.spacing = 2, .letGo = true});
    rows_->setObjectName(QStringLiteral("clipboardRows"));
    rows_->setAutoFillBackground(false);
    listColumn->addWidget(rows_);
    empty_ = new ui::TextView(QString(), ui::font(12.5), LauncherColors::inkSecondary, 1);
    empty_->setObjectName(QStringLiteral("clipboardEmpty"));
    empty_->setContentsMargins(12, 0, 12, 0);
    empty_->setFixedHeight(40);
    listColumn->addWidget(empty_);
    listColumn->addStretch(1);
    list_->setWidget(listContent);
    listContent->setAutoFillBackground(false);  // the scroll area turns it on
    body->addWidget(list_, 1);
    body->addWidget(new Hairline(true));

    previewPane_ = new QWidget();
    previewPane_->setObjectName(QStringLiteral("previewPane"));
    previewPane_->setFixedWidth(470);
    auto* pane = new QVBoxLayout(previewPane_);
    pane->setContentsMargins(0, 0, 0, 0);
    placeholder_ = new ui::TextView(q(Texts::selectToPreview), ui::font(13), LauncherColors::inkTertiary, 1);
    placeholder_->setObjectName(QStringLiteral("selectToPreview"));
    pane->addWidget(placeholder_, 0, Qt::AlignCenter);
    // Holds all that needs a selected item. renderPreview shows either this box or the
    // placeholder, so the two share the pane without being visible together.
    selectedBox_ = new QWidget();
    auto* selected = new QVBoxLayout(selectedBox_);
    selected->setContentsMargins(20, 16, 20, 16);
    selected->setSpacing(12);
    auto* header = new QVBoxLayout();
    header->setSpacing(3);
    subtitle_ = new ui::TextView(QString(), ui::font(15, QFont::DemiBold), LauncherColors::ink, 1);
    subtitle_->setObjectName(QStringLiteral("previewSubtitle"));
    detail_ = new ui::TextView(QString(), ui::font(12), LauncherColors::inkSecondary, 1);
    detail_->setObjectName(QStringLiteral("previewDetail"));
    storage_ = new ui::TextView(QString(), ui::font(12), LauncherColors::inkSecondary, 1);
    storage_->setObjectName(QStringLiteral("previewStorage"));
    auto* lines = new QVBoxLayout();
    lines->setSpacing(3);
    lines->addWidget(detail_);
    lines->addWidget(storage_);
    header->addWidget(subtitle_);
    header->addLayout(lines);
    selected->addLayout(header);
    auto* box = new PreviewBox();
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(14, 14, 14, 14);
    preview_ = new ClipboardPreview(model_, loop_);
    boxLayout->addWidget(preview_);
    selected->addWidget(box, 1);
    auto* actions = new QVBoxLayout();
    actions->setSpacing(6);
    auto* first = new QHBoxLayout();
    first->setSpacing(6);
    const OrvanButtonStyle primary{.kind = OrvanButtonKind::primary};
    const OrvanButtonStyle quiet{.kind = OrvanButtonKind::quiet};
    paste_ =
        new ClipboardActionButton("doc.on.clipboard", std::string(Texts::paste), std::string(Texts::pasteKey), primary);
    paste_->setObjectName(QStringLiteral("paste"));
    plain_ = new ClipboardActionButton("", std::string(Texts::pastePlain), std::string(Texts::plainKey), quiet);
    plain_->setObjectName(QStringLiteral("pastePlain"));
    copy_ = new ClipboardActionButton("doc.on.doc", std::string(Texts::copy), "", quiet);
    copy_->setObjectName(QStringLiteral("copy"));
    delete_ = new ClipboardActionButton(
        "trash", std::string(Texts::remove), std::string(Texts::deleteKey),
        OrvanButtonStyle{.kind = OrvanButtonKind::quiet, .color = ColorRef(LauncherColors::madderInk)});
    delete_->setObjectName(QStringLiteral("delete"));
    first->addWidget(paste_);
    first->addWidget(plain_);
    first->addWidget(copy_);
    first->addStretch(1);
    actions->addLayout(first);
    auto* second = new QHBoxLayout();
    second->addWidget(delete_);
    second->addStretch(1);
    actions->addLayout(second);
    selected->addLayout(actions);
    pane->addWidget(selectedBox_, 1);
    body->addWidget(previewPane_);
    column->addLayout(body, 1);

    // The status line and the footer.
    status_ = new ui::TextView(QString(), ui::font(12), LauncherColors::inkSecondary, 1);
    status_->setObjectName(QStringLiteral("clipboardStatus"));
    status_->setFixedHeight(28);
    // The text view draws from its own edge, so the line's side margins are its row's.
    auto* statusRow = new QHBoxLayout();
    statusRow->setContentsMargins(16, 0, 16, 0);
    statusRow->addWidget(status_);
    column->addLayout(statusRow);
    auto* trailing = new QWidget();
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(12);
    auto* settingsLink = new LauncherFooterLinkView(
        LauncherFooterLink{"slider.horizontal.3", std::string(Texts::settingsLink), [this] { openSettings(); }});
    settingsLink->setObjectName(QStringLiteral("clipboardSettings"));
    trailingRow->addWidget(settingsLink);
    trailingRow->addWidget(
        new LauncherKeyLabelView(LauncherKeyLabel{std::string(Texts::escapeKey), std::string(Texts::close)}));
    // These labels are fixed once built, unlike the delete button, whose title renderPreview
    // changes with the item.
    footer_ = new LauncherFooter({{std::string(Texts::pasteKey), std::string(Texts::paste)},
                                  {std::string(Texts::plainKey), std::string(Texts::plainLabel)},
                                  {std::string(Texts::deleteKey), std::string(Texts::remove)},
                                  {std::string(Texts::chatKey), std::string(Texts::chatLabel)}},
                                 trailing);
    column->addWidget(footer_);

    // Wraps an action so that the selection is read when the signal fires and not when it is
    // connected. Without a selection the action is skipped. The item is a local copy, so it stays
    // valid even if the action changes the model's rows.
    const auto act = [this](auto action) {
        return [this, action] {
            if (const auto selected = model_.selectedItem()) action(*selected);
        };
    };
    // textEdited fires for the user's typing but not for setText, so when render writes the query
    // into the field it does not come back here as a new query.
    QObject::connect(field_, &QLineEdit::textEdited, this,
                     [this](const QString& text) { model_.setQuery(text.toStdString()); });
    QObject::connect(field_, &QLineEdit::returnPressed, this,
                     act([this](const auto& item) { model_.use(item, true); }));
    QObject::connect(paste_, &QAbstractButton::clicked, this,
                     act([this](const auto& item) { model_.use(item, true); }));
    // Checks the kind itself as well as relying on renderPreview, which disables this button for
    // items that are not text.
    QObject::connect(plain_, &QAbstractButton::clicked, this, act([this](const auto& item) {
                         if (item.kind == ClipboardRecord::Kind::text) model_.use(item, true);
                     }));
    QObject::connect(copy_, &QAbstractButton::clicked, this,
                     act([this](const auto& item) { model_.use(item, false); }));
    QObject::connect(delete_, &QAbstractButton::clicked, this, [this] { model_.removeSelected(); });
    QObject::connect(all_, &QAbstractButton::clicked, this, [this] { model_.setAllDevices(true); });
    QObject::connect(here_, &QAbstractButton::clicked, this, [this] { model_.setAllDevices(false); });

    rowsSubscription_ = model_.rows().observe([this] { applyRows(); });
    subscription_ = model_.observe([this] { render(); });
    // Rows the model already holds are given to the list as if all had just been inserted; later
    // changes come as differences through applyRows. render follows, so that it meets a filled
    // list.
    rows_->apply(model_.rows().keys(), ui::RowDiff::allInserted(model_.rows().size()));
    render();
}

ClipboardHistoryView::~ClipboardHistoryView() = default;

std::size_t ClipboardHistoryView::rowCount() const { return rows_->count(); }

// A position past the end gives null, for instance position 3 when there are three rows.
ClipboardRow* ClipboardHistoryView::row(std::size_t position) const {
    return position < rows_->count() ? static_cast<ClipboardRow*>(rows_->rowAt(position)) : nullptr;
}

// A segment that the user cannot choose counts as absent: with the cloud off, "all devices" is
// hidden and gives null. Unknown titles give null too.
QWidget* ClipboardHistoryView::segment(std::string_view title) const {
    if (title == Texts::allDevices) return all_->isHidden() ? nullptr : all_;
    if (title == Texts::thisComputer) return here_;
    return nullptr;
}

void ClipboardHistoryView::openSettings() {
    if (host_.openSettings) host_.openSettings();
}

// Does the opening work for the first show only. Later openings are announced through panelShown,
// so being hidden and shown again does not by itself reset the selection.
void ClipboardHistoryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    model_.setSelectedIndex(0);
    if (model_.cloud().enabled()) model_.cloud().refresh();
    focusFieldLater();
}

void ClipboardHistoryView::panelShown() {
    model_.setSelectedIndex(0);
    if (model_.cloud().enabled()) model_.cloud().refresh();
    // Focus is given up first so that the later setFocus is a real change of focus even if the
    // field still had it from the last time.
    field_->clearFocus();
    focusFieldLater();
}

// Waits for the next turn of the event loop, so that the show in progress is finished first.
// Whether the clipboard is showing is asked at that point, as the user may have moved on; a host
// without that callback counts as showing it. The timer is tied to this view and does not fire
// once the view is gone.
void ClipboardHistoryView::focusFieldLater() {
    QTimer::singleShot(0, this, [this] {
        if (!host_.showsClipboard || host_.showsClipboard()) field_->setFocus(Qt::OtherFocusReason);
    });
}

void ClipboardHistoryView::paintEvent(QPaintEvent*) {
    // The field's colours follow the appearance (set only when they change: setting a palette repaints).
    const QColor ink = ui::color(LauncherColors::ink, this);
    const QColor faint = ui::color(LauncherColors::inkTertiary, this);
    if (field_->palette().color(QPalette::Text) != ink || field_->palette().color(QPalette::PlaceholderText) != faint) {
        QPalette palette = field_->palette();
        palette.setColor(QPalette::Text, ink);
        palette.setColor(QPalette::PlaceholderText, faint);
        field_->setPalette(palette);
    }
    QPainter painter(this);
    QColor line = ui::color(LauncherColors::rule, this);
    painter.setPen(Qt::NoPen);
    // The filter's capsule: fill with a 1-point outline, drawn behind its segments.
    const QRect box = filter_->geometry().translated(filter_->parentWidget()->mapTo(this, QPoint()));
    painter.setRenderHint(QPainter::Antialiasing);
    ui::paintBox(painter, QRectF(box),
                 {.fill = ui::color(LauncherColors::hoverFill, this),
                  .line = line,
                  .radius = 8,
                  .inset = 0.5,
                  .lineInside = true});
}

// Safe to repeat at any time, in that it sets each widget from the model's present state and does
// not depend on what changed. The rows themselves are left to applyRows.
void ClipboardHistoryView::render() {
    const std::optional<LauncherClipboardItem> selected = model_.selectedItem();
    CloudClipboard& cloud = model_.cloud();
    ClipboardHistoryModel& history = model_.history();

    banner_->setVisible(!cloud.enabled());
    const QString query = q(history.query());
    // Written only when it differs, because setText moves the cursor to the end and drops the
    // selection, which would disturb someone typing in the middle of the query.
    if (field_->text() != query) field_->setText(query);
    all_->setVisible(cloud.enabled());
    // The members are declared with a more general type than Segment, which is private to this
    // unit. The casts hold because the constructor puts nothing but Segments in them.
    static_cast<Segment*>(all_)->setSelected(model_.showsAllDevices());
    static_cast<Segment*>(here_)->setSelected(!model_.showsAllDevices());
    const auto summary = model_.summary();
    summary_->setVisible(summary.has_value());
    summary_->setText(summary ? q(*summary) : QString());

    eyebrow_->setText(q(Texts::eyebrow(model_.showsAllDevices(), history.enabled(), host_.wayland)).toUpper());
    empty_->setVisible(model_.rows().size() == 0);
    empty_->setText(q(Texts::emptyText(!history.query().empty(), model_.showsAllDevices())));
    // "Listed" means having a place in the list, not being on screen, so scrolling a row out of
    // sight does not lose its thumbnail.
    pictures_->keep([this](const std::string& id) { return rows_->indexOf(id).has_value(); });
    // Scrolls only when the selected index has changed. Otherwise a render for another reason,
    // such as a new status line, would pull the list back from where the user had scrolled it.
    if (model_.selectedIndex() != shownIndex_) {
        shownIndex_ = model_.selectedIndex();
        scrollToSelection();
    }
    renderPreview(selected);

    const auto status = model_.status();
    status_->setVisible(status.has_value());
    status_->setText(status ? q(*status) : QString());
    update();
}

ClipboardRow* ClipboardHistoryView::makeRow(std::size_t index) {
    auto* row = new ClipboardRow(model_, *pictures_);
    const LauncherClipboard::Row& shown = model_.rows()[index];
    row->setItem(shown.item, shown.selected);
    // The id is read from the row at the click, because the list's update step can give the same
    // widget another item. The row is the connection's context, so the connection ends with it.
    // Focus goes back to the search field so that typing carries on there.
    QObject::connect(row, &QAbstractButton::clicked, row, [this, row] {
        model_.select(row->item().id);
        field_->setFocus(Qt::MouseFocusReason);
    });
    return row;
}

// The difference has to lead from the keys the list holds now to the keys passed with it, so this
// runs on the rows' own notification and is not left to render.
void ClipboardHistoryView::applyRows() { rows_->apply(model_.rows().keys(), model_.rows().lastDiff()); }

// The selection is read again when the timer fires, so after several quick changes the list goes
// to the latest one, and it stays put if nothing is selected by then.
void ClipboardHistoryView::scrollToSelection() {
    QTimer::singleShot(0, this, [this] {
        // The selected row, once the list's height has reached the scroll area.
        const std::optional<LauncherClipboardItem> selected = model_.selectedItem();
        if (selected) rows_->ensureVisible(selected->id);
    });
}

void ClipboardHistoryView::renderPreview(const std::optional<LauncherClipboardItem>& selected) {
    placeholder_->setVisible(!selected);
    selectedBox_->setVisible(selected.has_value());
    if (!selected) return;
    subtitle_->setText(q(selected->subtitle()));
    const bool cloudOn = model_.cloud().enabled();
    detail_->setText(q(selected->detail(model_.now())));
    storage_->setText(q(Texts::storageLine(cloudOn, selected->note)));
    preview_->setItem(*selected);
    // All four buttons are off while a paste is under way, so a second action cannot be started
    // from them. Otherwise only the plain one depends on the item: for an image it stays off while
    // paste, copy and delete are on.
    const bool pasting = model_.history().isPasting();
    paste_->setEnabled(!pasting);
    plain_->setEnabled(!pasting && selected->kind == ClipboardRecord::Kind::text);
    copy_->setEnabled(!pasting);
    delete_->setEnabled(!pasting);
    // The title depends on the item's origin, so that someone deleting a cloud item is told it
    // goes everywhere. The choice is made at each render because the same button serves both
    // kinds.
    delete_->setTitle(std::string(selected->origin.cloudItem() ? Texts::removeEverywhere : Texts::remove));
}

}  // namespace orvan
