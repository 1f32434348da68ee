/*
 * Builds a made file's viewer out of Qt widgets and fills it once, through a coroutine started at
 * the end of construction. The model says how the local copy is to be read; load() does the file
 * work through offload(), reports the outcome to the model and then builds the view that the
 * model's new state names. A spinner stays up until present() switches the stacked layout to that
 * view. The text read is kept in text_, which shares its storage with the code view's line index
 * and is what copyAll() starts from. The model must hear the outcome before showing() is asked,
 * because that answer selects the widget.
 */
#include "chat/answers/MadeFileViewer.h"

#include <QFile>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <QXmlStreamReader>

#include "os/pdf/PdfDocument.h"

#include <memory>

#include "base/Files.h"
#include "base/async/Offload.h"
#include "base/async/Sleep.h"
#include "base/async/Spawn.h"
#include "chat/answers/ThreadColor.h"
#include "markdown/views/MarkdownResultView.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Rule.h"
#include "ui/design/Spinner.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/design/ThinScrollBar.h"
#include "ui/design/WrappedText.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/RasterReader.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

OrvanButtonStyle headerButton(OrvanButtonKind kind) { return {kind, 26, 12.5, false, false, std::nullopt}; }

// A picture (raster or SVG) scaled to fit inside 24 points of padding, its aspect ratio kept.
class Picture final : public QWidget {
public:
    Picture(QImage image, const QString& name, QWidget* parent) : QWidget(parent), image_(std::move(image)) {
        setAccessibleName(name);
    }
    Picture(std::shared_ptr<QSvgRenderer> svg, const QString& name, QWidget* parent)
        : QWidget(parent), svg_(std::move(svg)) {
        setAccessibleName(name);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        // In a 448 by 348 widget the room is 400 by 300. An 800 by 400 picture is halved to 400 by
        // 200 and drawn at (24, 74); a 100 by 100 one is enlarged to 300 by 300.
        const QRectF room = QRectF(rect()).adjusted(24, 24, -24, -24);
        const QSizeF natural = svg_ ? QSizeF(svg_->defaultSize()) : QSizeF(image_.size());
        // A null image, or a widget with a side of 48 or less, leaves nothing to scale, so nothing
        // is drawn.
        if (natural.isEmpty() || room.isEmpty()) return;
        const QSizeF fitted = natural.scaled(room.size(), Qt::KeepAspectRatio);
        const QRectF target(room.center().x() - fitted.width() / 2, room.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        if (svg_) svg_->render(&painter, target);  // the document was parsed once, when the file loaded
        else painter.drawImage(target, image_);
    }

private:
    QImage image_;
    // Null for a raster picture; paintEvent() chooses between the two sources by this pointer
    // alone.
    std::shared_ptr<QSvgRenderer> svg_;
};

// What the text read hands back from offload(). A null text means that the copy couldn't be read;
// lines is filled only when the model wants the code view.
struct ReadText {
    std::shared_ptr<const MadeFileKinds::TextPrefix> text;
    CodeTextView::Lines lines;  // for the code view
};

QWidget* centredMessage(const QString& text, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    auto* label = new ui::WrappedText(text, ui::font(13), ThreadColor::icon, 0, 360, true, box);
    label->setObjectName(QStringLiteral("message"));
    layout->addStretch(1);
    layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return box;
}

QWidget* noteLabel(const QString& text, QWidget* parent) {
    auto* note = new ui::TextView(text, ui::font(12), ThreadColor::textSecondary, 0, parent);
    note->setObjectName(QStringLiteral("cutNote"));
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(note);
    return box;
}

}  // namespace

// The model is built from options_, not from the parameter, which has been moved from by then;
// this relies on options_ being declared before model_. An empty openInCanvas or page function
// becomes false here, and so decides whether the canvas button exists and whether a web page may
// be shown.
MadeFileViewer::MadeFileViewer(Options options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      model_(options_.file, static_cast<bool>(options_.openInCanvas), static_cast<bool>(options_.page)),
      tasks_(options_.loop ? *options_.loop : RunLoop::main()) {
    setObjectName(QStringLiteral("madeFileViewer"));
    // The background is painted in the appearance of the moment (paintEvent), under the header too; what takes its
    // colours from a palette is given them again when the appearance changes.
    followAppearance_ = ui::effectiveAppearanceChanges().observe([this] { followAppearance(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(52);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(12);
    row->addWidget(new ui::SymbolView(QString::fromUtf8(model_.symbol()), 13, ThreadColor::icon, 18, header));
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    auto* title = new ui::TextView(ui::q(model_.title()), ui::font(13, QFont::DemiBold), ThreadColor::text, 1, header);
    title->setObjectName(QStringLiteral("title"));
    words->addWidget(title);
    auto* subtitle = new ui::TextView(ui::q(model_.subtitle()), ui::font(11.5), ThreadColor::textSecondary, 1, header);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    words->addWidget(subtitle);
    row->addLayout(words, 1);
    row->addSpacing(8);
    if (model_.offersCopy()) {
        // Created with the longer title so that sizeHint() measures that one; the title it starts
        // with is set right after the width is fixed.
        copy_ =
            new ui::OrvanButton(ui::q(MadeFileViewerTexts::copied), headerButton(OrvanButtonKind::secondary), header);
        copy_->setObjectName(QStringLiteral("copy"));
        // As wide as its longer title: turning into "Copied" and back repaints the button alone, and the header
        // doesn't shift.
        copy_->setFixedWidth(copy_->sizeHint().width());
        copy_->setText(ui::q(MadeFileViewerTexts::copy));
        copy_->setVisible(false);  // once the text is shown
        QObject::connect(copy_, &QAbstractButton::clicked, this, [this] { tasks_.spawn(copyAll()); });
        row->addWidget(copy_);
    }
    if (model_.offersCanvas()) {
        canvas_ = new ui::OrvanButton(ui::q(MadeFileViewerTexts::openInCanvas),
                                      headerButton(OrvanButtonKind::secondary), header);
        canvas_->setObjectName(QStringLiteral("openInCanvas"));
        QObject::connect(canvas_, &QAbstractButton::clicked, this, [this] {
            if (options_.openInCanvas) options_.openInCanvas();
        });
        row->addWidget(canvas_);
    }
    auto* save = new ui::OrvanButton(ui::q(MadeFileViewerTexts::save), headerButton(OrvanButtonKind::primary), header);
    save->setObjectName(QStringLiteral("save"));
    QObject::connect(save, &QAbstractButton::clicked, this, [this] {
        if (options_.save) options_.save();
    });
    row->addWidget(save);
    column->addWidget(header);
    auto* rule = new ui::Rule(ThreadColor::hairline, this);
    rule->setFixedHeight(1);
    column->addWidget(rule);

    auto* area = new QWidget(this);
    // The spinner's box is the first widget added, which a stacked layout makes current by itself,
    // so it shows without a further call.
    content_ = new QStackedLayout(area);
    auto* spinnerBox = new QWidget(area);
    auto* spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->addWidget(new ui::Spinner(ui::q(MadeFileViewerTexts::loading), spinnerBox), 0, Qt::AlignCenter);
    content_->addWidget(spinnerBox);
    column->addWidget(area, 1);

    // Started last because load() uses content_ and copy_, which have to exist by then.
    loading_ = tasks_.spawn(load());
}

MadeFileViewer::~MadeFileViewer() = default;

// Waits on its own copy of the handle and swallows whatever the load throws, so a caller learns
// that loading has ended, not whether it succeeded.
Task<void> MadeFileViewer::loaded() {
    const TaskHandle<void> loading = loading_;
    try {
        co_await loading.value();
    } catch (...) {}
}

void MadeFileViewer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ui::color(ThreadColor::background, this));
}

// Finds the code view by its object name, so that name must stay the same as the one showText()
// sets. With another kind of content, or before any has loaded, only the repaint happens.
void MadeFileViewer::followAppearance() {
    if (auto* code = findChild<CodeTextView*>(QStringLiteral("code"))) {
        QPalette p = code->palette();
        p.setColor(QPalette::Text, ui::color(ThreadColor::text, this));
        code->setPalette(p);
    }
    update();
}

// The layout takes the widget over as a child of the content area. The spinner's box is not
// removed, only no longer current. load() gets here at most once, since the model's states exclude
// each other.
void MadeFileViewer::present(QWidget* content) {
    content_->addWidget(content);
    content_->setCurrentWidget(content);
}

void MadeFileViewer::showMessage() { present(centredMessage(ui::q(model_.message()), this)); }

// Call it only after the model's textRead(): both the choice of view and the note about a cut text
// come from the state set there. The lines are used by the code view alone.
void MadeFileViewer::showText(const MadeFileKinds::TextPrefix& text, CodeTextView::Lines lines) {
    const std::optional<std::string_view> cutNote = model_.cutNote();
    if (model_.showing() == MadeFileViewerModel::Showing::markdown) {
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        // Has no parent until setWidget() below gives it to the scroll area.
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(24, 24, 24, 24);
        MarkdownRenderModel::Options render;
        render.loop = options_.loop;
        auto* markdown = new MarkdownResultView(std::nullopt, render, page);
        markdown->setObjectName(QStringLiteral("markdown"));
        markdown->setMaximumWidth(680);
        markdown->setSource(text.text);
        auto* centred = new QHBoxLayout;
        // The fillers have no stretch of their own, so the Markdown takes the width first and they
        // share what is left beyond its maximum. In a row 1000 wide it gets 680, with about 160 on
        // either side.
        centred->addStretch(0);
        centred->addWidget(markdown, 1);
        centred->addStretch(0);
        layout->addLayout(centred);
        if (cutNote) layout->addWidget(noteLabel(ui::q(*cutNote), page));
        // Takes up the spare height, so that a short document stays at the top.
        layout->addStretch(1);
        scroll->setWidget(page);
        ui::applyThinScrollBar(scroll);
        present(scroll);
        return;
    }
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* code = new CodeTextView(box);
    code->setObjectName(QStringLiteral("code"));
    code->setFrameShape(QFrame::NoFrame);
    code->setFont(ui::monoFont(12));
    code->setAccessibleName(ui::q(MadeFileViewerTexts::fileContents));
    QPalette p = code->palette();
    // With a transparent base and an unfilled viewport, the background painted by the viewer's own
    // paintEvent() shows through behind the code.
    p.setColor(QPalette::Base, Qt::transparent);
    code->setPalette(p);
    code->viewport()->setAutoFillBackground(false);
    code->setLines(std::move(lines));
    ui::applyThinScrollBar(code);
    layout->addWidget(code, 1);
    if (cutNote) layout->addWidget(noteLabel(ui::q(*cutNote), box));
    present(box);
    followAppearance();  // the code's text colour
}

// The outcome of reading a PDF. A reader that couldn't be loaded is kept apart from a document
// that didn't open, because the model shows the first one's text as it is and has its own message
// for the second.
struct MadeFileViewer::Pages {
    std::vector<QImage> images;
    bool opened = false;
    std::string failure;  // why the PDF reader could not be loaded
};

// Each case reads, tells the model, and builds a widget only on success; failures fall through to
// the message at the end. The functions given to offload() capture copies of the path and limits,
// not the viewer, so they don't touch widgets or members while they run elsewhere.
Task<void> MadeFileViewer::load() {
    using Read = MadeFileViewerModel::Read;
    const fs::path path = options_.copy;
    switch (model_.read()) {
        case Read::nothing: model_.nothingToRead(); break;
        case Read::svg: {
            // Read once whole, decoded, checked, and parsed once from the text checked (a reader given text
            // ignores the document's encoding declaration).
            const std::size_t limit = model_.readLimit();
            // A document over the limit counts as unreadable instead of being cut, since part of
            // an SVG is of no use to the check or the parser.
            const auto document = co_await offload([path, limit]() -> std::optional<Bytes> {
                try {
                    return readFile(path, limit);
                } catch (const FileError&) {
                    return std::nullopt;  // can't be read, or longer than the limit
                }
            });
            const std::optional<std::string> text = MadeFileViewerModel::svgText(document);
            std::shared_ptr<QSvgRenderer> svg;
            // The check comes before the renderer is made, so text that fails it doesn't reach
            // Qt's SVG parser. From here on a null svg stands for every kind of failure:
            // unreadable, refused by the check, invalid, or of an unusable size.
            if (MadeFileViewerModel::svgWorthParsing(text)) {
                QXmlStreamReader xml(QString::fromStdString(*text));
                svg = std::make_shared<QSvgRenderer>(&xml);
                const QSize side = svg->defaultSize();
                if (!MadeFileViewerModel::svgDrawable(svg->isValid(), side.width(), side.height())) svg.reset();
            }
            model_.pictureRead(svg != nullptr);
            if (svg) present(new Picture(svg, ui::q(model_.title()), this));
            break;
        }
        case Read::picture: {
            // A null QImage is the one sign of failure, whether the file didn't open, has no
            // accepted raster format or didn't decode.
            QImage image = co_await offload([path] {
                // Read only as the raster format the bytes name, never as what Qt's readers make of them: an SVG
                // under a picture's name would be drawn by a reader that loads the files it names.
                QFile file(QString::fromStdString(path.string()));
                if (!file.open(QIODevice::ReadOnly)) return QImage();
                // The reader works on the file through a pointer. Declared after it, the reader is
                // destroyed first.
                const std::unique_ptr<QImageReader> reader = ui::rasterReader(&file);
                if (!reader) return QImage();
                // Must be set before read(), which then gives a null image for a picture that
                // needs more. At four bytes a pixel, 8000 by 8000 takes about 244 MB and fits;
                // 10000 by 10000 takes about 381 MB and is refused.
                reader->setAllocationLimit(MadeFileViewerModel::pictureAllocationLimitMB);
                // Applies the orientation stored in the file, so that a photo taken sideways
                // appears upright.
                reader->setAutoTransform(true);
                return reader->read();
            });
            model_.pictureRead(!image.isNull());
            if (!image.isNull()) present(new Picture(std::move(image), ui::q(model_.title()), this));
            break;
        }
        case Read::pdf: {
            Pages pages = co_await offload([path] {
                Pages out;
                std::unique_ptr<pdf::Document> document;
                try {
                    document = pdf::Document::fromFile(path);
                } catch (const pdf::ReaderMissingError& error) {
                    out.failure = error.description();
                    return out;
                }
                if (!document) return out;
                out.opened = true;
                // A document of 120 pages gives 50 images, one of 12 gives 12.
                const int count = std::min(document->pageCount(), MadeFileViewerModel::maxPages);
                for (int i = 0; i < count; ++i) {
                    const std::optional<pdf::PageImage> rendered = document->render(i, 144, pdf::PixelFormat::argb32);
                    // A page that fails to render is left out and the rest go on, so there can be
                    // fewer images than pages counted.
                    if (!rendered) continue;
                    // This QImage only wraps the pixels that rendered owns, and those are gone at
                    // the end of the pass; the deep copy is what makes the image outlive them.
                    out.images.push_back(QImage(rendered->pixels.data(), rendered->width, rendered->height,
                                                rendered->bytesPerRow, QImage::Format_ARGB32)
                                             .copy());
                }
                return out;
            });
            model_.pagesRead(pages.failure, pages.opened, pages.images.size());
            if (model_.showing() == MadeFileViewerModel::Showing::pages) showPages(pages);
            break;
        }
        case Read::text: {
            const std::size_t limit = model_.readLimit();
            const bool code = model_.indexesLines();
            ReadText read = co_await offload([path, limit, code] {
                ReadText out;
                auto text = MadeFileKinds::readTextPrefix(path, limit);
                if (!text) return out;
                out.text = std::make_shared<const MadeFileKinds::TextPrefix>(std::move(*text));
                // The pointer passed on addresses the string inside the TextPrefix but shares
                // ownership of the whole, so a holder of it keeps the text alive without a second
                // copy. Indexing here spares the main thread a pass over the text.
                if (code)
                    out.lines = CodeTextView::Lines::of(std::shared_ptr<const std::string>(out.text, &out.text->text));
                return out;
            });
            // The model looks at the text before the next line moves it into text_. After a failed
            // read text_ stays null, which copyAll() takes as nothing to copy.
            model_.textRead(read.text.get());
            if (read.text) text_ = std::move(read.text);
            if (model_.showing() == MadeFileViewerModel::Showing::markdown ||
                model_.showing() == MadeFileViewerModel::Showing::code) {
                if (copy_) copy_->setVisible(model_.showsCopy());
                // text_ can't be null here, as the model answers an unreadable copy with a message
                // instead of these two states.
                showText(*text_, std::move(read.lines));
            }
            // The function is known to be set: the model chooses this state only when the
            // constructor told it that there is a page view, and only for text that wasn't cut.
            if (model_.showing() == MadeFileViewerModel::Showing::page) present(options_.page(text_->text, this));
            break;
        }
    }
    // One place for all the messages: kinds without a viewer, and each read that failed.
    if (model_.showing() == MadeFileViewerModel::Showing::message) showMessage();
}

void MadeFileViewer::showPages(const Pages& pages) {
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Pages as wide as the window leaves them (at most their size at 72 dpi).
    const double room = std::max(200, width() - 48);
    // The room is measured once, when the pages arrive, and is at least 200, so a viewer that is
    // still very narrow doesn't shrink them to nothing.
    for (const QImage& image : pages.images) {
        auto* page = new QLabel(column);
        page->setTextFormat(Qt::PlainText);  // a picture only
        QPixmap pixmap = QPixmap::fromImage(image);
        // The label shows the pixmap at its pixel width divided by this ratio. With a page 1224
        // pixels wide, a room of 852 gives 1.44, raised to 2, so it shows 612 wide; a room of 400
        // gives 3.06, and it shows 400 wide.
        pixmap.setDevicePixelRatio(std::max(2.0, image.width() / room));
        page->setPixmap(pixmap);
        layout->addWidget(page, 0, Qt::AlignHCenter);
    }
    scroll->setWidget(column);
    ui::applyThinScrollBar(scroll);
    present(scroll);
}

// Runs from a click on copy_, so that button exists whenever this does.
Task<void> MadeFileViewer::copyAll() {
    if (!text_) co_return;
    // The whole file (up to 20,000,000 bytes) when the shown text was cut, else the shown text: read and made
    // into the clipboard's bytes off the main thread, so that megabytes never pass through it.
    const fs::path path = options_.copy;
    // Shares ownership of the text with the work below, which can then read it without going
    // through the viewer.
    const std::shared_ptr<const MadeFileKinds::TextPrefix> shown = text_;
    const QByteArray text = co_await offload([path, shown] {
        QByteArray whole;
        // The test is whether the optional holds a value, not what the value is: a file over the
        // copy limit gives true for cut and its first 20,000,000 bytes are still used. If this
        // second read fails, the shown part is copied instead.
        if (shown->cut && MadeFileKinds::readTextPrefix(path, MadeFileKinds::copyLimit, whole)) return whole;
        return QByteArray::fromStdString(shown->text);
    });
    if (options_.copyText) options_.copyText(text);
    copy_->setText(ui::q(MadeFileViewerTexts::copied));
    Clock& clock = options_.clock ? *options_.clock : systemClock();
    // However the wait ends, the button gets its first title back.
    try {
        co_await sleepFor(clock, std::chrono::milliseconds(1500), ClockKind::continuous);
    } catch (...) {}
    copy_->setText(ui::q(MadeFileViewerTexts::copy));
}

}  // namespace orvan
