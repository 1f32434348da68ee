/*
 * Keeps the marks, the pending label and the chosen tool in MarkupView, while MarkupCanvas paints
 * them and feeds pointer input back. Pointer positions are mapped to picture coordinates and reach
 * dragChanged and dragEnded; a finished mark goes into markup_, marksChanged renders the committed
 * picture, and changed brings buttons, note and canvas into line. Whatever alters the marks must
 * go through marksChanged, because the canvas caches its scaled picture by marksVersion. Copy and
 * Send commit pending text first and encode from the full-size capture. openMarkupWindow decodes
 * the bytes, registers the window and builds the view around the callback it gets back.
 */
#include "launcher/tools/MarkupView.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"
#include "launcher/tools/MarkupRender.h"
#include "launcher/tools/MarkupWindows.h"
#include "launcher/tools/ToolWidgets.h"
#include "os/pasteboard/Pasteboard.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanIconButton.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Rule.h"
#include "ui/design/Strings.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/RasterReader.h"
#include "ui/qt/Symbols.h"

namespace orvan {
namespace {

// The tool's symbol, or a near one where the symbol set lacks it (there is no highlighter).
std::string_view toolSymbol(Markup::Tool tool) {
    const std::string_view symbol = Markup::symbol(tool);
    if (ui::hasSymbol(symbol)) return symbol;
    return tool == Markup::Tool::highlight ? "pencil.line" : "pencil";
}

using ui::q;

// A tool of the toolbar: its symbol, in accent ink on the accent wash while selected.
class MarkupToolButton final : public ui::OrvanPlainButton {
public:
    MarkupToolButton(Markup::Tool tool, QWidget* parent) : ui::OrvanPlainButton(8, parent), tool_(tool) {
        setFixedSize(30, 28);
        setToolTip(q(Markup::displayName(tool)));
        setAccessibleName(q(Markup::displayName(tool)));
        setObjectName("tool:" + q(Markup::rawValue(tool)));
        // A click on a checkable button toggles it, so clicking the selected tool would switch it
        // off; the click handler ends in MarkupView::changed, which sets the check again from the
        // state.
        setCheckable(true);
    }

protected:
    void paintLook(QPainter& painter) override {
        const QRectF box = QRectF(rect());
        if (isChecked()) {
            painter.setRenderHint(QPainter::Antialiasing);
            ui::paintBox(painter, box, {.fill = ui::color(OrvanColor::indigoTint, this), .radius = 8});
        }
        ui::drawSymbol(painter, toolSymbol(tool_), box, 13,
                       ui::color(isChecked() ? OrvanColor::indigoText : OrvanColor::textSecondary, this));
    }

private:
    Markup::Tool tool_;
};

// A swatch: a 16-point circle of its colour, ringed in ink while selected and in the rule colour otherwise.
class MarkupSwatchButton final : public ui::OrvanPlainButton {
public:
    MarkupSwatchButton(const Markup::Swatch& swatch, QWidget* parent)
        : ui::OrvanPlainButton(8, parent), color_(swatch.color) {
        setFixedSize(24, 28);
        setAccessibleName(q(swatch.name));
        setObjectName("swatch:" + q(swatch.name));
        setCheckable(true);
    }

protected:
    void paintLook(QPainter& painter) override {
        painter.setRenderHint(QPainter::Antialiasing);
        // Centred in the 24 × 28 button: 4 + 16 + 4 across and 6 + 16 + 6 down.
        const QRectF circle(QPointF(4, 6), QSizeF(16, 16));
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::toQColor(color_));
        painter.drawEllipse(circle);
        const double ring = isChecked() ? 2 : 1;
        painter.setPen(QPen(ui::color(isChecked() ? OrvanColor::textPrimary : OrvanColor::rule, this), ring));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the path moves in by half the ring's width. With a ring
        // of 2 the ellipse is 14 wide and its outer edge still meets the 16-point circle.
        painter.drawEllipse(circle.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    }

private:
    Rgba color_;
};

QWidget* divider(QWidget* parent) {
    auto* line = new ui::Rule(OrvanColor::rule, parent, Qt::Vertical);
    line->setFixedHeight(16);
    return line;
}

}  // namespace

// The captured picture fitted into the room, centred; drags anywhere on it (margins too) draw marks.
class MarkupCanvas final : public QWidget {
public:
    explicit MarkupCanvas(MarkupView& view, QWidget* parent) : QWidget(parent), view_(view) {
        setObjectName("markupCanvas");
        setAccessibleName("The captured area");
        setMinimumSize(40, 40);
        field_ = new QLineEdit(this);
        field_->setObjectName("markupText");
        field_->setPlaceholderText("Text");
        field_->setFrame(false);
        field_->setFont(ui::font(15, QFont::DemiBold));
        field_->setFixedWidth(220);
        field_->hide();
        // textEdited fires for the user's edits only, so the setText in refresh does not come back
        // here as an edit.
        QObject::connect(field_, &QLineEdit::textEdited, this,
                         [this](const QString& text) { view_.editTyping(text.toStdString()); });
        QObject::connect(field_, &QLineEdit::returnPressed, this, [this] { view_.commitTyping(); });
    }

    // Widget points per picture pixel, the smaller of the two ratios so that the whole picture
    // fits; it may exceed 1 and enlarge a small picture. A 300 × 200 picture in a 600 × 300 canvas
    // gives min(2, 1.5) = 1.5. The picture must have pixels, which openMarkupWindow ensures by
    // refusing a null one.
    double scale() const {
        const QSize picture = view_.picture().size();
        return std::min(width() / static_cast<double>(picture.width()),
                        height() / static_cast<double>(picture.height()));
    }
    // The top left corner of the fitted picture. In the same example it is ((600 - 450) / 2, 0) =
    // (75, 0).
    QPointF offset() const {
        const QSize picture = view_.picture().size();
        const double s = scale();
        return {(width() - picture.width() * s) / 2, (height() - picture.height() * s) / 2};
    }
    // The inverse of the painting transform, clamped to the picture. With scale 1.5 and offset
    // (75, 0), the point (150, 90) becomes (50, 60), and a point at x = 10 in the left margin
    // lands on x = 0.
    MarkupPoint toPicture(QPointF point) const {
        const QSize picture = view_.picture().size();
        const double s = scale();
        const QPointF o = offset();
        return {std::clamp((point.x() - o.x()) / s, 0.0, static_cast<double>(picture.width())),
                std::clamp((point.y() - o.y()) / s, 0.0, static_cast<double>(picture.height()))};
    }

    // Brings the text field into line with the view's pending label, then asks for a repaint. It
    // runs after each change of state and each resize, so the field follows its place in the
    // picture when the scale changes.
    void refresh() {
        const std::optional<MarkupView::Typing>& typing = view_.typing();
        if (!typing) {
            if (field_->isVisible()) field_->hide();
        } else {
            const double s = scale();
            const QPointF o = offset();
            field_->move(static_cast<int>(o.x() + s * typing->at.x), static_cast<int>(o.y() + s * typing->at.y));
            const QString text = QString::fromStdString(typing->text);
            // Set only when it differs: setText moves the cursor to the end, which would disturb
            // typing in the middle of the text.
            if (field_->text() != text) field_->setText(text);
            QPalette palette = field_->palette();
            palette.setColor(QPalette::Text, ui::toQColor(view_.currentColor()));
            palette.setColor(QPalette::Base, Qt::transparent);
            field_->setPalette(palette);
            // Focus is taken only when the field appears, so a later refresh, such as one after
            // choosing a swatch, does not pull it back.
            if (!field_->isVisible()) {
                field_->show();
                field_->setFocus(Qt::OtherFocusReason);
            }
        }
        update();
    }

protected:
    // The committed picture is scaled to the screen once per change of the marks or of the size; a drag only
    // draws its mark in progress over that.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QSize picture = view_.picture().size();
        const double s = scale();
        const QRectF shown(offset(), QSizeF(picture.width() * s, picture.height() * s));
        const double ratio = devicePixelRatioF();
        const QSize pixels = (shown.size() * ratio).toSize();
        // The cache is keyed by the marks' version and the size in device pixels, so a drag in
        // progress reuses it. Code that changes the committed picture without raising the version
        // would leave the old one on screen.
        if (cachedVersion_ != view_.marksVersion() || cached_.size() != pixels) {
            cached_ = view_.committed().scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // Makes the image count as points again: 450 × 300 points at a ratio of 2 are 900 ×
            // 600 pixels, and without this they would be drawn at twice the size.
            cached_.setDevicePixelRatio(ratio);
            cachedVersion_ = view_.marksVersion();
        }
        painter.drawImage(shown.topLeft(), cached_);
        if (const std::optional<Markup::Shape>& drawing = view_.drawing()) {
            // Cuts the mark in progress at the picture's edge, as the output picture does.
            painter.setClipRect(shown);
            painter.translate(shown.topLeft());
            // After this the painter's coordinates are picture pixels, which drawMark expects. The
            // stroke is sized from the picture and scaled with it, so the mark keeps its
            // proportions once committed.
            painter.scale(s, s);
            drawMark(painter, *drawing, picture.width(), picture.height());
        }
    }
    void resizeEvent(QResizeEvent*) override { refresh(); }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        start_ = event->position();
        // Reported at once with equal start and end, so a click without movement already begins a
        // mark, such as a pen's dot.
        view_.dragChanged(toPicture(*start_), toPicture(event->position()));
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // Moves also arrive while another button is held; without a left press before them they
        // draw nothing.
        if (!start_) return;
        view_.dragChanged(toPicture(*start_), toPicture(event->position()));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!start_ || event->button() != Qt::LeftButton) return;
        start_.reset();
        view_.dragEnded(toPicture(event->position()));
    }

private:
    MarkupView& view_;
    QLineEdit* field_;
    // The press in widget coordinates, set only while a left drag runs; each move maps it to the
    // picture afresh.
    std::optional<QPointF> start_;
    QImage cached_;
    // Empty until the first paint, as the view's version starts at 0 and a 0 here would look like
    // a valid cache.
    std::optional<std::uint64_t> cachedVersion_;
};

MarkupView::MarkupView(QImage picture, Done done, Pasteboard& pasteboard, RunLoop& loop, QWidget* parent)
    : QWidget(parent),
      picture_(std::move(picture)),
      done_(std::move(done)),
      pasteboard_(pasteboard),
      loop_(loop),
      committed_(picture_),
      tasks_(loop) {
    setObjectName("markup");
    setFocusPolicy(Qt::StrongFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName("markupToolbar");
    bar->setFixedHeight(52);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(2);
    for (Markup::Tool tool : Markup::tools) {
        auto* button = new MarkupToolButton(tool, bar);
        connect(button, &QPushButton::clicked, this, [this, tool] { selectTool(tool); });
        row->addWidget(button);
        // The buttons are stored in the order of Markup::tools, and changed() pairs them by index;
        // the swatch buttons follow the same rule.
        toolButtons_.push_back(button);
    }
    row->addSpacing(6);
    row->addWidget(divider(bar));
    row->addSpacing(6);
    for (std::size_t i = 0; i < Markup::swatches().size(); ++i) {
        auto* button = new MarkupSwatchButton(Markup::swatches()[i], bar);
        connect(button, &QPushButton::clicked, this, [this, i] { selectSwatch(i); });
        row->addWidget(button);
        swatchButtons_.push_back(button);
    }
    row->addSpacing(6);
    row->addWidget(divider(bar));
    row->addSpacing(6);
    undo_ = new ui::OrvanIconButton(
        "arrow.uturn.backward", "Undo", 28, QString("Undo"), [this] { undo(); }, bar);
    undo_->setObjectName("undo");
    redo_ = new ui::OrvanIconButton(
        "arrow.uturn.forward", "Redo", 28, QString("Redo"), [this] { redo(); }, bar);
    redo_->setObjectName("redo");
    row->addWidget(undo_);
    row->addWidget(redo_);
    row->addStretch(1);
    row->addSpacing(8);
    copiedNote_ = new ToolLabel("Copied", ui::font(12), OrvanColor::textSecondary, Qt::AlignRight, bar);
    copiedNote_->setObjectName("copiedNote");
    row->addWidget(copiedNote_);
    row->addSpacing(6);
    const OrvanButtonStyle quiet{.kind = OrvanButtonKind::quiet, .height = 28, .fontSize = 13};
    auto* copy = new ui::OrvanButton("Copy", quiet, bar);
    copy->setObjectName("copy");
    copy->setToolTip("Copy the picture with its marks (Ctrl+C)");
    connect(copy, &QPushButton::clicked, this, [this] { copyPicture(); });
    row->addWidget(copy);
    auto* cancelButton = new ui::OrvanButton("Cancel", quiet, bar);
    cancelButton->setObjectName("cancel");
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    row->addWidget(cancelButton);
    auto* sendButton =
        new ui::OrvanButton("Send to Orvan", {.kind = OrvanButtonKind::primary, .height = 28, .fontSize = 13}, bar);
    sendButton->setObjectName("send");
    connect(sendButton, &QPushButton::clicked, this, [this] { send(); });
    row->addWidget(sendButton);
    outer->addWidget(bar);

    outer->addWidget(new ui::Rule(OrvanColor::subtleFill, this));

    canvas_ = new MarkupCanvas(*this, this);
    outer->addWidget(canvas_, 1);

    auto shortcut = [this](const QKeySequence& keys, std::function<void()> action) {
        auto* s = new QShortcut(keys, this);
        // The keys work while the window is active, wherever in it the focus lies, though a
        // focused text field takes editing keys such as Ctrl+Z for itself first.
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, std::move(action));
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_C), [this] { copyPicture(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { undo(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this] { redo(); });
    shortcut(QKeySequence(Qt::Key_Escape), [this] { cancel(); });
    // Has to come last, as it uses the undo and redo buttons, the note and the canvas, which are
    // null until built above.
    changed();
}

MarkupView::~MarkupView() {
    // The destructor's body runs before tasks_ is destroyed. Ending the sleeping task runs its
    // Clear, which would otherwise call changed() on a view that is being taken down.
    copies_ = 0;  // a pending "Copied" timer ends without touching the view
}

// The index is valid at all times: it starts at 0 and selectSwatch refuses one out of range.
Rgba MarkupView::currentColor() const { return Markup::swatches()[swatch_].color; }

void MarkupView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        send();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Copies the state into the widgets and touches neither the marks nor their version, so it is
// cheap enough to run after any change. When the marks themselves changed, call marksChanged,
// which ends here.
void MarkupView::changed() {
    for (std::size_t i = 0; i < toolButtons_.size(); ++i) {
        static_cast<QPushButton*>(toolButtons_[i])->setChecked(Markup::tools[i] == tool_);
    }
    for (std::size_t i = 0; i < swatchButtons_.size(); ++i) {
        static_cast<QPushButton*>(swatchButtons_[i])->setChecked(i == swatch_);
    }
    undo_->setEnabled(!markup_.shapes.empty());
    redo_->setEnabled(!markup_.undone.empty());
    copiedNote_->setVisible(copied_);
    canvas_->refresh();
}

// Renders all marks anew from the untouched capture, so undo needs no way to take a mark out of a
// picture. When rendering fails the capture is shown alone, but the marks stay in markup_ and the
// next change tries again.
void MarkupView::marksChanged() {
    ++marksVersion_;
    if (markup_.shapes.empty()) {
        committed_ = picture_;
    } else if (std::optional<QImage> rendered = renderMarkup(picture_, markup_.shapes)) {
        committed_ = std::move(*rendered);
    } else {
        committed_ = picture_;
    }
    changed();
}

QImage MarkupView::preview() const {
    if (!drawing_) return committed_;
    // The committed picture may still be the capture in its own pixel format, so it is brought to
    // the output's format before drawing. Painting affects this copy, and committed_ stays as it
    // was.
    QImage shown = committed_.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    QPainter painter(&shown);
    drawMark(painter, *drawing_, picture_.width(), picture_.height());
    return shown;
}

void MarkupView::selectTool(Markup::Tool tool) {
    // Done before the tool changes, so that text being typed becomes a mark and is not left
    // pending under another tool.
    commitTyping();
    tool_ = tool;
    changed();
}

// A pending label takes the new colour, since its colour is read at commit; a mark already being
// drawn keeps the one it began with.
void MarkupView::selectSwatch(std::size_t index) {
    if (index >= Markup::swatches().size()) return;
    swatch_ = index;
    changed();
}

void MarkupView::undo() {
    markup_.undo();
    marksChanged();
}

void MarkupView::redo() {
    markup_.redo();
    marksChanged();
}

void MarkupView::commitTyping() {
    if (!typing_) return;
    Typing typing = std::move(*typing_);
    // Cleared before the commit, so that the refresh that follows finds no pending label and hides
    // the field.
    typing_.reset();
    const std::size_t before = markup_.shapes.size();
    markup_.commit(Markup::label(currentColor(), typing.at, std::move(typing.text)));
    // commit drops a blank label without saying so, and the count tells: "hi" takes it from 1 to
    // 2, a blank leaves it at 1. Only a real mark is worth a new rendering.
    if (markup_.shapes.size() != before) {
        marksChanged();
    } else {
        changed();
    }
}

// No refresh is needed, as the text comes from the field that already shows it.
void MarkupView::editTyping(std::string text) {
    if (!typing_) return;
    typing_->text = std::move(text);
}

// The first call of a drag begins the mark with the current tool and colour, and the following
// ones extend or move it. Only a repaint is asked for; the marks' version stays, so the canvas
// keeps its cached picture.
void MarkupView::dragChanged(MarkupPoint start, MarkupPoint current) {
    if (tool_ == Markup::Tool::text) return;
    if (!drawing_) drawing_ = Markup::begin(tool_, currentColor(), start);
    Markup::update(*drawing_, start, current);
    canvas_->update();
}

// For a drawing tool the mark is committed as the last dragChanged left it, and the end point goes
// unused. For the text tool the end point is where the new field opens.
void MarkupView::dragEnded(MarkupPoint end) {
    if (tool_ != Markup::Tool::text) {
        if (drawing_) {
            markup_.commit(std::move(*drawing_));
            // Moving from an optional leaves it engaged, so it has to be reset, or the next drag
            // would continue this mark.
            drawing_.reset();
            marksChanged();
        }
        return;
    }
    // The earlier label is committed at its own place first. In the other order commitTyping would
    // take the new, empty label and the earlier text would be lost.
    commitTyping();
    typing_ = Typing{end, ""};
    changed();
}

void MarkupView::copyPicture() {
    commitTyping();
    Bytes png = markupPNG(picture_, markup_.shapes);
    // Checked before the clipboard is cleared, so a failed encoding leaves its contents alone.
    if (png.empty()) return;
    pasteboard_.clearContents();
    PasteboardItem item;
    item.data[std::string(Pasteboard::pngType)] = std::move(png);
    pasteboard_.writeItems({std::move(item)});
    copied_ = true;
    changed();
    // Numbers the copies so that only the newest timer hides the note. With copies at 0 and 1000
    // ms, the first timer ends at 1500 ms, finds 2 and not 1, and does nothing; the second hides
    // the note at 2500 ms.
    const std::uint64_t copy = ++copies_;  // from 1: 0 is the closed view
    // The view and the number are parameters, not captures: a coroutine keeps its parameters in
    // its frame, while captures would die with this temporary lambda.
    tasks_.spawn([](MarkupView* view, std::uint64_t copy) -> Task<void> {
        // The work is in a destructor so that it runs however the task ends, after the full sleep
        // or by cancellation.
        struct Clear {
            MarkupView* view;
            std::uint64_t copy;
            ~Clear() {
                if (view->copies_ != copy) return;
                view->copied_ = false;
                view->changed();
            }
        } clear{view, copy};
        co_await sleepFor(view->loop_.clock(), std::chrono::milliseconds(1500), ClockKind::continuous);
    }(this, copy));
}

void MarkupView::send() {
    commitTyping();
    Bytes png = markupPNG(picture_, markup_.shapes);
    // Called through a local copy, because finishing closes the window and the view may go with
    // it. An empty encoding finishes with nothing, just as Cancel does.
    Done done = done_;
    if (done) done(png.empty() ? std::nullopt : std::optional<Bytes>(std::move(png)));
}

// Pending text is not committed, since nothing is handed on.
void MarkupView::cancel() {
    Done done = done_;
    if (done) done(std::nullopt);
}

// Half the picture's pixel size, shrunk to fit the room but never enlarged, then raised to at
// least 520 × 320, with 56 added to the height. Without a screen, 3200 × 2000 gives min(1, 0.6,
// 0.54) = 0.54 and so 864 × 596, while 300 × 200 keeps a factor of 1 and ends at the minimum, 520
// × 376.
QSizeF markupContentSize(QSize picture, std::optional<QSizeF> visibleScreen) {
    const double wMax = visibleScreen ? 0.8 * visibleScreen->width() : 960;
    const double hMax = visibleScreen ? 0.75 * visibleScreen->height() - 60 : 540;
    const double w = picture.width();
    const double h = picture.height();
    const double s = std::min({1.0, 2 * wMax / w, 2 * hMax / h});
    return {std::max(w / 2 * s, 520.0), std::max(h / 2 * s, 320.0) + 56};
}

namespace {

// The window: a top-level widget that tells before it closes.
class MarkupWindowWidget final : public QWidget {
public:
    MarkupWindowWidget() : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
        // The widget deletes itself once closed, so others must not hold a plain pointer to it.
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle("Mark up the area");
        setObjectName("markupWindow");
    }
    Observable closing;

protected:
    void closeEvent(QCloseEvent* event) override {
        // Observers are told first, while the widget and the view in it still exist.
        closing.notify();
        QWidget::closeEvent(event);
    }
};

// Lets MarkupWindows hold a window whose lifetime belongs to Qt. The QPointer turns null when the
// widget is deleted; from then on close() does nothing and observing gives an empty subscription.
class QtMarkupWindow final : public MarkupWindow {
public:
    explicit QtMarkupWindow(MarkupWindowWidget* widget) : widget_(widget) {}
    void close() override {
        if (widget_) widget_->close();
    }
    Observable::Subscription observeWillClose(std::function<void()> closing) override {
        if (!widget_) return {};
        return widget_->closing.observe(std::move(closing));
    }

private:
    QPointer<MarkupWindowWidget> widget_;
};

}  // namespace

MarkupView* openMarkupWindow(const Bytes& png, const MarkupWindowOptions& options) {
    // The capture as the raster picture its bytes name, never as what Qt's readers guess of them.
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size()));
    // The byte array refers to the caller's bytes without copying them, so reading has to finish
    // before this function returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const std::unique_ptr<QImageReader> reader = ui::rasterReader(&buffer);
    const QImage picture = reader ? reader->read() : QImage();
    // Returns before present is called, so bytes that are no picture leave an already open window
    // as it is.
    if (picture.isNull()) return nullptr;
    std::optional<QSizeF> room;
    if (QScreen* screen = QGuiApplication::primaryScreen()) room = QSizeF(screen->availableGeometry().size());
    const QSizeF content = markupContentSize(picture.size(), room);

    auto* widget = new MarkupWindowWidget;
    widget->resize(content.toSize());
    // Copied out, as the callback may run long after the caller's options are gone.
    std::function<void(Bytes)> deliver = options.deliver;
    // Registered before the view exists, because the view needs the callback that present returns.
    // Cancel and closing arrive here without data and deliver nothing.
    MarkupView::Done done =
        options.windows->present(std::make_shared<QtMarkupWindow>(widget), [deliver](std::optional<Bytes> data) {
            if (data && deliver) deliver(std::move(*data));
        });
    auto* view = new MarkupView(std::move(picture), std::move(done), *options.pasteboard, *options.loop, widget);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, ui::color(OrvanColor::background, widget));
    widget->setPalette(palette);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // Uses the size set by resize above, and centres within the area left free by panels and
        // docks.
        widget->move(available.center() - QPoint(widget->width() / 2, widget->height() / 2));
    }
    widget->show();
    widget->raise();
    widget->activateWindow();
    // Gives the view the focus, so that Return reaches its keyPressEvent and sends straight away.
    view->setFocus(Qt::OtherFocusReason);
    return view;
}

}  // namespace orvan
