#include "chat/answers/MadeFileViewer.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "os/pdf/PdfDocument.h"

#include <memory>
#include <regex>

#include "base/ByteCountText.h"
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

namespace orvan {

namespace fs = std::filesystem;

namespace {

constexpr const char* copiedTitle = "Copied";
constexpr std::size_t svgReadLimit = 10'000'000;
constexpr int maxPdfPages = 50;
constexpr int imageAllocationLimitMB = 256;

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
        const QRectF room = QRectF(rect()).adjusted(24, 24, -24, -24);
        const QSizeF natural = svg_ ? QSizeF(svg_->defaultSize()) : QSizeF(image_.size());
        if (natural.isEmpty() || room.isEmpty()) return;
        const QSizeF fitted = natural.scaled(room.size(), Qt::KeepAspectRatio);
        const QRectF target(room.center().x() - fitted.width() / 2, room.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        if (svg_) svg_->render(&painter, target);  // the document was parsed once, when the file loaded
        else painter.drawImage(target, image_);
    }

private:
    QImage image_;
    std::shared_ptr<QSvgRenderer> svg_;
};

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

bool MadeFileViewer::svgIsSelfContained(const std::string& svg) {
    // Any href (or url()) that is not a reference inside the document, or an inline data address, reaches
    // outside it.
    static const std::regex reference(R"re((?:href\s*=\s*["']\s*([^"']*))|(?:url\(\s*["']?\s*([^)"'\s]*)))re",
                                      std::regex::icase);
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), reference); it != std::sregex_iterator(); ++it) {
        const std::string target = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
        if (target.empty() || target.front() == '#') continue;
        if (target.rfind("data:", 0) == 0) continue;
        return false;
    }
    return true;
}

MadeFileViewer::MadeFileViewer(Options options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      kind_(options_.file.kind()),
      tasks_(options_.loop ? *options_.loop : RunLoop::main()) {
    setObjectName(QStringLiteral("madeFileViewer"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, ui::color(ThreadColor::background, this));
    setPalette(p);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(52);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(12);
    row->addWidget(
        new ui::SymbolView(QString::fromUtf8(MadeFileKinds::symbol(kind_)), 13, ThreadColor::icon, 18, header));
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    auto* title = new ui::TextView(ui::q(options_.file.displayName()), ui::font(13, QFont::DemiBold), ThreadColor::text,
                                   1, header);
    title->setObjectName(QStringLiteral("title"));
    words->addWidget(title);
    auto* subtitle = new ui::TextView(ui::q(kind_.label(options_.file.name) + " \u00b7 " +
                                            byteCountText(options_.file.size) + MadeFileKinds::subtitleEnding(kind_)),
                                      ui::font(11.5), ThreadColor::textSecondary, 1, header);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    words->addWidget(subtitle);
    row->addLayout(words, 1);
    row->addSpacing(8);
    if (MadeFileKinds::offersCopy(kind_)) {
        copy_ = new ui::OrvanButton(QString::fromUtf8(copiedTitle), headerButton(OrvanButtonKind::secondary), header);
        copy_->setObjectName(QStringLiteral("copy"));
        // As wide as its longer title: turning into "Copied" and back repaints the button alone, and the header
        // doesn't shift.
        copy_->setFixedWidth(copy_->sizeHint().width());
        copy_->setText(QStringLiteral("Copy"));
        copy_->setVisible(false);  // once the text is loaded
        QObject::connect(copy_, &QAbstractButton::clicked, this, [this] { tasks_.spawn(copyAll()); });
        row->addWidget(copy_);
    }
    if (kind_ == ChatFileKind::markdown && options_.openInCanvas) {  // none: no canvases here
        canvas_ =
            new ui::OrvanButton(QStringLiteral("Open in canvas"), headerButton(OrvanButtonKind::secondary), header);
        canvas_->setObjectName(QStringLiteral("openInCanvas"));
        QObject::connect(canvas_, &QAbstractButton::clicked, this, [this] {
            if (options_.openInCanvas) options_.openInCanvas();
        });
        row->addWidget(canvas_);
    }
    auto* save = new ui::OrvanButton(QStringLiteral("Save\u2026"), headerButton(OrvanButtonKind::primary), header);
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
    content_ = new QStackedLayout(area);
    auto* spinnerBox = new QWidget(area);
    auto* spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->addWidget(new ui::Spinner(QStringLiteral("Loading"), spinnerBox), 0, Qt::AlignCenter);
    content_->addWidget(spinnerBox);
    column->addWidget(area, 1);

    loading_ = tasks_.spawn(load());
}

MadeFileViewer::~MadeFileViewer() = default;

QString MadeFileViewer::showing() const { return showing_; }
QString MadeFileViewer::message() const { return message_; }

Task<void> MadeFileViewer::loaded() {
    const TaskHandle<void> loading = loading_;
    try {
        co_await loading.value();
    } catch (...) {}
}

void MadeFileViewer::present(QWidget* content, const QString& name) {
    content_->addWidget(content);
    content_->setCurrentWidget(content);
    showing_ = name;
}

void MadeFileViewer::showMessage(const QString& text) {
    message_ = text;
    present(centredMessage(text, this), QStringLiteral("message"));
}

void MadeFileViewer::showText(const MadeFileKinds::TextPrefix& text, CodeTextView::Lines lines) {
    if (kind_ == ChatFileKind::markdown) {
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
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
        centred->addStretch(0);
        centred->addWidget(markdown, 1);
        centred->addStretch(0);
        layout->addLayout(centred);
        if (text.cut)
            layout->addWidget(noteLabel(
                QStringLiteral("Showing the first megabyte. Save the file, or open it in a canvas, for all of it."),
                page));
        layout->addStretch(1);
        scroll->setWidget(page);
        ui::applyThinScrollBar(scroll);
        present(scroll, QStringLiteral("markdown"));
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
    code->setAccessibleName(QStringLiteral("File contents"));
    QPalette p = code->palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, ui::color(ThreadColor::text, this));
    code->setPalette(p);
    code->viewport()->setAutoFillBackground(false);
    code->setLines(std::move(lines));
    ui::applyThinScrollBar(code);
    layout->addWidget(code, 1);
    if (text.cut)
        layout->addWidget(
            noteLabel(QStringLiteral("Showing the first megabyte. Copy and Save take the whole file."), box));
    present(box, QStringLiteral("code"));
}

struct MadeFileViewer::Pages {
    std::vector<QImage> images;
    bool opened = false;
    std::string failure;  // why the PDF reader could not be loaded
};

Task<void> MadeFileViewer::load() {
    const fs::path path = options_.copy;
    const ChatFileKind::Preview preview = kind_.preview();
    if (preview == ChatFileKind::Preview::none) {
        showMessage(QString::fromUtf8(noPreview));
        co_return;
    }
    if (preview == ChatFileKind::Preview::image) {
        // SVG: read once, checked, parsed once.
        const auto text = co_await offload([path] { return MadeFileKinds::readTextPrefix(path, svgReadLimit); });
        std::shared_ptr<QSvgRenderer> svg;
        if (text && !text->cut && svgIsSelfContained(text->text)) {
            svg = std::make_shared<QSvgRenderer>(QByteArray::fromStdString(text->text));
            const QSize side = svg->defaultSize();
            if (!svg->isValid() || side.isEmpty() || side.width() > svgMaxSide || side.height() > svgMaxSide)
                svg.reset();
        }
        if (!svg) showMessage(QString::fromUtf8(pictureFailed));
        else present(new Picture(svg, ui::q(options_.file.displayName()), this), QStringLiteral("picture"));
        co_return;
    }
    if (preview == ChatFileKind::Preview::quickLook) {
        if (kind_ == ChatFileKind::image) {
            QImage image = co_await offload([path] {
                QImageReader reader(QString::fromStdString(path.string()));
                reader.setAllocationLimit(imageAllocationLimitMB);
                reader.setAutoTransform(true);
                return reader.read();
            });
            if (image.isNull()) showMessage(QString::fromUtf8(pictureFailed));
            else
                present(new Picture(std::move(image), ui::q(options_.file.displayName()), this),
                        QStringLiteral("picture"));
            co_return;
        }
        if (kind_ == ChatFileKind::pdf) {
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
                const int count = std::min(document->pageCount(), maxPdfPages);
                for (int i = 0; i < count; ++i) {
                    const std::optional<pdf::PageImage> rendered = document->render(i, 144, pdf::PixelFormat::argb32);
                    if (!rendered) continue;
                    out.images.push_back(QImage(rendered->pixels.data(), rendered->width, rendered->height,
                                                rendered->bytesPerRow, QImage::Format_ARGB32)
                                             .copy());
                }
                return out;
            });
            if (!pages.failure.empty()) {
                showMessage(QString::fromStdString(pages.failure));
                co_return;
            }
            if (!pages.opened || pages.images.empty()) {
                showMessage(QString::fromUtf8(cannotShow));
                co_return;
            }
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
            for (const QImage& image : pages.images) {
                auto* page = new QLabel(column);
                QPixmap pixmap = QPixmap::fromImage(image);
                pixmap.setDevicePixelRatio(std::max(2.0, image.width() / room));
                page->setPixmap(pixmap);
                layout->addWidget(page, 0, Qt::AlignHCenter);
            }
            scroll->setWidget(column);
            ui::applyThinScrollBar(scroll);
            present(scroll, QStringLiteral("pages"));
            co_return;
        }
        if (kind_ != ChatFileKind::csv) {
            showMessage(QString::fromUtf8(cannotShow));  // Office documents: no viewer on this desktop
            co_return;
        }
    }
    // Text: Markdown, code, pages and tables.
    const std::size_t limit = MadeFileKinds::textLimit(kind_).value_or(1'000'000);
    const bool code = kind_ != ChatFileKind::markdown && preview != ChatFileKind::Preview::sandboxedPage;
    ReadText read = co_await offload([path, limit, code] {
        ReadText out;
        auto text = MadeFileKinds::readTextPrefix(path, limit);
        if (!text) return out;
        out.text = std::make_shared<const MadeFileKinds::TextPrefix>(std::move(*text));
        if (code) out.lines = CodeTextView::Lines::of(std::shared_ptr<const std::string>(out.text, &out.text->text));
        return out;
    });
    if (!read.text) {
        showMessage(QString::fromUtf8(cannotShow));  // the copy can't be read: say so rather than spin
        co_return;
    }
    text_ = std::move(read.text);
    if (preview == ChatFileKind::Preview::sandboxedPage) {
        // No page view that keeps a page off the network exists on this desktop yet.
        showMessage(QString::fromUtf8(text_->cut ? pageTooLarge : pageUnsafe));
        co_return;
    }
    if (copy_) copy_->setVisible(true);
    showText(*text_, std::move(read.lines));
}

Task<void> MadeFileViewer::copyAll() {
    if (!text_) co_return;
    // The whole file (up to 20,000,000 bytes) when the shown text was cut, else the shown text: read and made
    // into the clipboard's bytes off the main thread, so that megabytes never pass through it.
    const fs::path path = options_.copy;
    const std::shared_ptr<const MadeFileKinds::TextPrefix> shown = text_;
    const QByteArray text = co_await offload([path, shown] {
        QByteArray whole;
        if (shown->cut && MadeFileKinds::readTextPrefix(path, MadeFileKinds::copyLimit, whole)) return whole;
        return QByteArray::fromStdString(shown->text);
    });
    if (options_.copyText) options_.copyText(text);
    copy_->setText(QString::fromUtf8(copiedTitle));
    Clock& clock = options_.clock ? *options_.clock : systemClock();
    try {
        co_await sleepFor(clock, std::chrono::milliseconds(1500), ClockKind::continuous);
    } catch (...) {}
    copy_->setText(QStringLiteral("Copy"));
}

}  // namespace orvan
