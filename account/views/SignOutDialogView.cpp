#include "account/views/SignOutDialogView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWindow>

#include "ui/design/Accessibility.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Symbols.h"

namespace orvan {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// A wrapping paragraph of a bold run followed by a plain run, in one palette colour with extra line spacing.
// Its accessible name is the whole text.
class RunsView final : public QWidget {
public:
    RunsView(const std::string& bold, const std::string& text, double lineSpacing, QWidget* parent) : QWidget(parent) {
        document_.setDocumentMargin(0);
        document_.setDefaultFont(ui::font(13));
        QTextCursor cursor(&document_);
        QTextBlockFormat block;
        block.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
        cursor.setBlockFormat(block);
        QTextCharFormat strong;
        strong.setFontWeight(QFont::Bold);
        cursor.insertText(q(bold), strong);
        cursor.insertText(q(text), QTextCharFormat());
        setAccessibleName(q(bold + text));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        QSizePolicy policy = sizePolicy();
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        document_.setTextWidth(width);
        return static_cast<int>(std::ceil(document_.size().height()));
    }
    QSize sizeHint() const override { return {200, heightForWidth(200)}; }
    QSize minimumSizeHint() const override { return {50, heightForWidth(std::max(50, width()))}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        document_.setTextWidth(width());
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, ui::color(OrvanColor::textSecondary, this));
        document_.documentLayout()->draw(&painter, context);
    }

private:
    mutable QTextDocument document_;
};

// The 36 × 36 tile behind the header's symbol.
class IconTile final : public QWidget {
public:
    IconTile(const SignOutDialogContent& c, QWidget* parent)
        : QWidget(parent), icon_(c.icon), iconColor_(c.iconColor), tile_(c.tile), opacity_(c.tileOpacity) {
        setFixedSize(36, 36);
        ui::hideFromAccessibility(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = ui::color(tile_, this);
        fill.setAlphaF(fill.alphaF() * static_cast<float>(opacity_));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 9, 9);
        ui::drawSymbol(painter, icon_, QRectF(rect()), 14, ui::color(iconColor_, this));
    }

private:
    std::string icon_;
    OrvanColor iconColor_;
    OrvanColor tile_;
    double opacity_;
};

// The box of lines, with a hairline rule above every row but the first.
class LineBox final : public QWidget {
public:
    LineBox(const std::vector<SignOutDialogContent::Line>& lines, QWidget* parent) : QWidget(parent) {
        setObjectName("SignOutLines");
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (const SignOutDialogContent::Line& line : lines) {
            auto* row = new QWidget(this);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(14, 10, 14, 10);
            h->setSpacing(10);
            auto* symbolColumn = new QWidget(row);
            auto* v = new QVBoxLayout(symbolColumn);
            v->setContentsMargins(0, 2, 0, 0);
            v->setSpacing(0);
            v->addWidget(new ui::SymbolView(q(line.symbol), 12, line.color, 14, symbolColumn));
            v->addStretch(1);
            h->addWidget(symbolColumn, 0);
            auto* text = new RunsView(line.bold, line.text, 2, row);
            text->setObjectName("SignOutLine");
            h->addWidget(text, 1);
            layout->addWidget(row);
            rows_.push_back(row);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor hairline = ui::color(OrvanColor::hairline, this);
        ui::paintRoundedBox(painter, QRectF(rect()), 10, ui::color(OrvanColor::subtleFill, this), hairline);
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (std::size_t i = 1; i < rows_.size(); ++i) {
            painter.fillRect(QRect(0, rows_[i]->geometry().top(), width(), 1), hairline);
        }
    }

private:
    std::vector<QWidget*> rows_;
};

}  // namespace

SignOutDialogView::SignOutDialogView(const SignOutWork& work, std::function<void(SignOutChoice)> answer,
                                     QWidget* parent)
    : QWidget(parent), work_(work) {
    setObjectName("SignOutDialogView");
    const SignOutDialogContent c = SignOutDialogContent::of(work);
    setFixedWidth(kWidth);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(18, 18, 18, 18);
    stack->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* tile = new IconTile(c, this);
    tile->setObjectName("SignOutIcon");
    tile->setProperty("symbol", q(c.icon));
    header->addWidget(tile, 0, Qt::AlignTop);
    auto* titleColumn = new QVBoxLayout;
    titleColumn->setContentsMargins(0, 8, 0, 0);
    auto* title = new ui::TextView(q(c.title), ui::font(15, QFont::DemiBold), OrvanColor::textPrimary, 0, this);
    title->setObjectName("SignOutTitle");
    titleColumn->addWidget(title);
    header->addLayout(titleColumn, 1);
    stack->addLayout(header);

    if (c.listed.empty()) {
        auto* body = new RunsView(c.bold, c.text, 3, this);
        body->setObjectName("SignOutBody");
        stack->addWidget(body);
    } else {
        stack->addWidget(new LineBox(c.listed, this));
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = new ui::OrvanButton("Cancel", OrvanButtonStyle{.kind = OrvanButtonKind::secondary}, this);
    cancel->setObjectName("SignOutCancel");
    auto* main = new ui::OrvanButton(
        q(c.mainButton), OrvanButtonStyle{.kind = c.mainIsDanger ? OrvanButtonKind::danger : OrvanButtonKind::primary},
        this);
    main->setObjectName("SignOutConfirm");
    buttons->addWidget(cancel);
    buttons->addWidget(main);
    stack->addLayout(buttons);

    const SignOutChoice mainChoice = c.mainChoice;
    QObject::connect(cancel, &QPushButton::clicked, this, [answer] { answer(SignOutChoice::cancel); });
    QObject::connect(main, &QPushButton::clicked, this, [answer, mainChoice] { answer(mainChoice); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    QObject::connect(escape, &QShortcut::activated, this, [answer] { answer(SignOutChoice::cancel); });
    if (!c.mainIsDanger) {
        for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
            auto* ret = new QShortcut(QKeySequence(key), this);
            QObject::connect(ret, &QShortcut::activated, this, [answer] { answer(SignOutChoice::signOut); });
        }
    }
    // Sized to its content: the width is fixed, the wrapped texts decide the height.
    setFixedHeight(stack->totalHeightForWidth(kWidth));
}

void SignOutDialogView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ui::color(OrvanColor::panel, this));
}

void SignOutDialogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && isWindow() && windowHandle() != nullptr) {
        windowHandle()->startSystemMove();
        return;
    }
    QWidget::mousePressEvent(event);
}

SignOutDialog::SignOutDialog(SignOutSources& sources, Clock& clock, Executor& loop)
    : sources_(sources), decision_(sources, clock, loop) {}

SignOutDialog::~SignOutDialog() { delete panel_.data(); }

void SignOutDialog::show() {
    if (panel_ == nullptr) {
        panel_ =
            new SignOutDialogView(SignOutWork::current(sources_), [this](SignOutChoice choice) { handle(choice); });
        // A floating panel above the app's windows, without a title bar or window controls.
        panel_->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        panel_->setWindowTitle("Sign out");
        panel_->adjustSize();
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            panel_->move(screen->availableGeometry().center() - panel_->rect().center());
        }
    }
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
}

void SignOutDialog::handle(SignOutChoice choice) {
    if (SignOutDialogView* panel = panel_) {
        panel_ = nullptr;
        panel->hide();
        panel->deleteLater();  // the answer may come from one of its own buttons
    }
    decision_.handle(choice);
}

}  // namespace orvan
