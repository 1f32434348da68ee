/*
 * Shows one file at a time, either as the head of its text or as a picture, and keeps the reading
 * off the main thread. showFile records the path in shown_, picks a part from the name alone and
 * spawns load, which reads the contents on the blocking executor and fills the part once it
 * resumes. Reads may overlap: a returning load checks shown_ and disposed_, so its result reaches
 * the widgets only while its file is still the one shown. The functions that read and draw touch
 * no widget, which lets them run on the executor.
 */
#include "launcher/panel/items/FilePreviewHost.h"

#include <QFile>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <algorithm>
#include <memory>

#include "base/async/BlockingExecutor.h"
#include "base/async/Offload.h"
#include "base/async/RunLoop.h"
#include "os/pdf/PdfDocument.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/RasterReader.h"
#include "ui/qt/SvgSelfContained.h"

namespace orvan {
namespace {

// Pictures are decoded no larger than this on their long side.
constexpr int kMaxSide = 1600;

// The longest SVG text drawn.
constexpr qint64 kMaxSvgBytes = 4 * 1024 * 1024;

// An SVG drawn from its text as checked, parsed once from that text; null when it is longer than kMaxSvgBytes,
// reaches outside itself or does not draw.
QImage drawnSvg(QIODevice& device) {
    // One byte past the limit tells a text of exactly kMaxSvgBytes, which is still drawn, from a
    // longer one without reading the rest.
    const QByteArray bytes = device.read(kMaxSvgBytes + 1);
    if (bytes.size() > kMaxSvgBytes) return {};
    // Must come before the renderer, since parsing is what would load the files the text names.
    // Check and renderer work from the same bytes, so a change on disk in between makes no
    // difference.
    if (!svgIsSelfContained(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) return {};
    QXmlStreamReader xml(QString::fromUtf8(bytes));
    QSvgRenderer renderer(&xml);
    QSize size = renderer.defaultSize();
    if (!renderer.isValid() || size.isEmpty()) return {};
    // A 3200 by 800 drawing becomes 1600 by 400; a smaller one keeps its default size.
    if (std::max(size.width(), size.height()) > kMaxSide) size.scale(kMaxSide, kMaxSide, Qt::KeepAspectRatio);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the drawing need not cover them all.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

// The first page, fitted into kMaxSide; null when the file cannot be read or the PDF reader is missing (the
// preview then shows the file's icon, as for any file it cannot draw).
QImage renderFirstPage(const std::filesystem::path& file) {
    std::unique_ptr<pdf::Document> document;
    try {
        document = pdf::Document::fromFile(file);
    } catch (const pdf::ReaderMissingError&) {
        return {};
    }
    if (!document || document->pageCount() < 1) return {};
    const std::optional<pdf::PageSize> box = document->pageSize(0);
    if (!box) return {};
    const double longSide = std::max(box->width, box->height);
    if (longSide <= 0) return {};
    // Page sizes are in points, 72 to the inch, so this is the dots per inch at which the long
    // side comes to kMaxSide pixels: 800 points give 72 * 1600 / 800 = 144. Below 400 points the
    // upper bound of 288 takes over, so a tiny page is not blown up to full size.
    const double resolution = std::clamp(72.0 * kMaxSide / longSide, 18.0, 288.0);
    const std::optional<pdf::PageImage> image = document->render(0, resolution, pdf::PixelFormat::argb32);
    if (!image) return {};
    const QImage view(image->pixels.data(), image->width, image->height, image->bytesPerRow, QImage::Format_ARGB32);
    // The view only borrows the pixels of `image`, which go when this function returns, so a deep
    // copy is handed out.
    return view.copy();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------

QuickLookView::QuickLookView(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("quickLook")); }

// Dropping the old picture at once leaves the area blank while the new file is read, instead of
// showing the previous file's image.
void QuickLookView::setItem(std::optional<std::filesystem::path> item) {
    item_ = std::move(item);
    image_ = QImage();
    update();
}

// A null image is accepted and leaves the area unpainted, which is how a file that cannot be drawn
// ends up.
void QuickLookView::setImage(QImage image) {
    image_ = std::move(image);
    update();
}

void QuickLookView::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    // Never larger than the picture itself at the screen's scale.
    const QSizeF natural = QSizeF(image_.size()) / devicePixelRatioF();
    // Both sizes have the picture's aspect ratio, so comparing widths is enough. In a 300 by 300
    // view at scale 1, a 40 by 20 picture would fit at 300 by 150 but is shown at 40 by 20, with
    // its corner at (130, 140).
    const QSizeF shown = fitted.width() > natural.width() ? natural : fitted;
    const QRectF target(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    painter.drawImage(target, image_);
}

// ---------------------------------------------------------------------------------------------------------

struct FilePreviewHost::Loaded {
    // Says which field below is filled: text for headText, image for image and pdf, neither for
    // blank.
    FilePreview::Presentation presentation = FilePreview::Presentation::blank;
    std::string text;
    QImage image;
};

FilePreviewHost::FilePreviewHost(QWidget* parent) : FilePreviewHost(RunLoop::main(), blockingExecutor(), parent) {}

FilePreviewHost::FilePreviewHost(RunLoop& loop, Executor& blocking, QWidget* parent)
    : QWidget(parent), blocking_(blocking), tasks_(loop) {
    setObjectName(QStringLiteral("filePreview"));
    auto* stack = new QStackedLayout(this);
    // Both parts lie on top of each other, and present() chooses between them by hiding and
    // showing, not by the layout's current index.
    stack->setStackingMode(QStackedLayout::StackAll);
    preview_ = new QuickLookView(this);
    headText_ = new QPlainTextEdit(this);
    headText_->setObjectName(QStringLiteral("headText"));
    headText_->setReadOnly(true);
    headText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    headText_->setFrameShape(QFrame::NoFrame);
    headText_->setFont(ui::monoFont(12));
    headText_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    headText_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    headText_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    headText_->setContentsMargins(4, 6, 4, 6);
    headText_->viewport()->setAutoFillBackground(false);
    headText_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    stack->addWidget(preview_);
    stack->addWidget(headText_);
    headText_->hide();
    preview_->hide();
}

FilePreviewHost::~FilePreviewHost() = default;

// Called on the main thread with `byNameOnly`, where the file must not be opened, and from load's
// offloaded work without it.
FilePreview::Presentation FilePreviewHost::presentationOf(const std::filesystem::path& file, bool byNameOnly) {
    static const QMimeDatabase database;
    const QMimeType type =
        database.mimeTypeForFile(QString::fromStdString(file.string()),
                                 byNameOnly ? QMimeDatabase::MatchExtension : QMimeDatabase::MatchDefault);
    const bool isText = type.inherits(QStringLiteral("text/plain"));
    bool isImage = false;
    // inherits() also accepts the type itself, so both a supported format and a kind of one count
    // as pictures.
    for (const QByteArray& supported : QImageReader::supportedMimeTypes()) {
        if (type.inherits(QString::fromLatin1(supported))) {
            isImage = true;
            break;
        }
    }
    return FilePreview::presentationFor(type.name().toStdString(), isText, isImage);
}

void FilePreviewHost::showFile(const std::filesystem::path& file) {
    if (disposed_ || shown_ == file) return;
    // Set before present(), which hands shown_ to the picture part, and before load, which
    // compares its own path with it.
    shown_ = file;
    // The name decides at once which part shows; the contents decide once they are read.
    present(presentationOf(file, true));
    tasks_.spawn(load(file));
}

// Empties the part it hides, so that no stale text or picture comes back when that part is next
// shown.
void FilePreviewHost::present(FilePreview::Presentation presentation) {
    if (presentation == FilePreview::Presentation::headText) {
        preview_->setItem(std::nullopt);
        preview_->hide();
        headText_->setPlainText(QString());
        headText_->show();
        return;
    }
    headText_->hide();
    headText_->setPlainText(QString());
    preview_->show();
    if (preview_->item() != shown_) preview_->setItem(shown_);
}

QImage FilePreviewHost::pictureOf(const std::filesystem::path& file) {
    QFile device(QString::fromStdString(file.string()));
    if (!device.open(QIODevice::ReadOnly)) return {};
    const std::unique_ptr<QImageReader> reader = ui::rasterReader(&device);
    // Without a raster reader the bytes are tried as SVG, whatever the file is called.
    if (!reader) return drawnSvg(device);
    reader->setAutoTransform(true);
    const QSize size = reader->size();
    // Set before read(), so that 4000 by 3000 is delivered as 1600 by 1200. The bound is square,
    // so a quarter turn by the auto transform does not break it.
    if (size.isValid() && std::max(size.width(), size.height()) > kMaxSide)
        reader->setScaledSize(size.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio));
    return reader->read();  // null when it cannot be read
}

// Takes the path by value, because the caller's reference may be gone once the coroutine has
// suspended.
Task<void> FilePreviewHost::load(std::filesystem::path file) {
    Loaded loaded;
    try {  // a catch of its own: a cancellation ends the preview quietly
        // The lambda holds its own copy of the path and no `this`, so the executor never touches
        // the host.
        loaded = co_await offload(blocking_, [file] {
            Loaded out;
            out.presentation = presentationOf(file, false);
            switch (out.presentation) {
                case FilePreview::Presentation::headText:
                    out.text = FilePreview::displayText(
                        FilePreview::readHead(file, FilePreview::headLines, FilePreview::headBytes));
                    break;
                case FilePreview::Presentation::image: out.image = pictureOf(file); break;
                case FilePreview::Presentation::pdf: out.image = renderFirstPage(file); break;
                case FilePreview::Presentation::blank: break;
            }
            return out;
        });
    } catch (const CancellationError&) {
        co_return;
    }
    // Another file may be on display by now, or the host ended.
    if (disposed_ || shown_ != file) co_return;
    // Switches only when contents and name disagree about text against picture, as for plain text
    // in a file without an extension. Image, pdf and blank share the picture part and need no
    // switch.
    if ((loaded.presentation == FilePreview::Presentation::headText) != showsText()) present(loaded.presentation);
    if (loaded.presentation == FilePreview::Presentation::headText) {
        headText_->setPlainText(QString::fromStdString(loaded.text));
        applyTextColor();
        headText_->moveCursor(QTextCursor::Start);
        headText_->ensureCursorVisible();
    } else {
        preview_->setImage(std::move(loaded.image));
    }
}

// Asks for the part's own hidden flag; isVisible() would also be false whenever the host itself is
// not on screen.
bool FilePreviewHost::showsText() const { return !headText_->isHidden(); }

void FilePreviewHost::dispose() {
    if (disposed_) return;
    disposed_ = true;
    shown_.reset();
    preview_->setItem(std::nullopt);
    preview_->hide();
    tasks_.cancelAll();
}

void FilePreviewHost::setTextColor(std::optional<ColorRef> color) {
    if (!color) return;
    textColor_ = color;
    applyTextColor();
}

// Resolves the stored ColorRef against this widget on each call, so the palette can follow a
// change of appearance.
void FilePreviewHost::applyTextColor() {
    if (!textColor_) return;
    QPalette palette = headText_->palette();
    palette.setColor(QPalette::Text, ui::color(*textColor_, this));
    headText_->setPalette(palette);
}

void FilePreviewHost::showEvent(QShowEvent* event) {
    applyTextColor();  // the appearance may have changed while hidden
    QWidget::showEvent(event);
}

}  // namespace orvan
