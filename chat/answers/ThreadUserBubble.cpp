#include "chat/answers/ThreadUserBubble.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "chat/answers/FlowRow.h"
#include "chat/answers/ThreadChip.h"
#include "chat/answers/ThreadColor.h"
#include "chat/answers/ThreadTexts.h"
#include "ui/design/Ground.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Retire.h"

namespace orvan {

namespace {

constexpr int kPaddings = 28;  // the bubble's 14 points either side of its content

}  // namespace

// The words of a bubble: drawn here, each line where the selectable label puts it, until the label is made.
class BubbleWords final : public QWidget {
public:
    // `widest`: the most room the words ever get; wider ones wrap.
    BubbleWords(int widest, QWidget* parent) : QWidget(parent), column_(new QVBoxLayout(this)), room_(widest) {
        setObjectName(QStringLiteral("userWords"));
        column_->setContentsMargins(0, 0, 0, 0);
        setFont(ui::font(15));
        setFocusPolicy(Qt::ClickFocus);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    ~BubbleWords() override {
        if (watching_) QAccessible::removeActivationObserver(&watch_);
    }

    void setWords(const QString& words) {
        if (words == words_ && (label_ || drawn_)) return;
        words_ = words;
        const QFontMetrics metrics(font());
        widest_ = 0;
        for (const QString& line : words.split(QLatin1Char('\n')))
            widest_ = std::max(widest_, metrics.horizontalAdvance(line));
        lines_ = static_cast<int>(words.count(QLatin1Char('\n'))) + 1;
        drawn_ = drawable(words) && naturalWidth() <= room_;
        if (label_) {
            showWords();
        } else if (!drawn_ || QAccessible::isActive()) {
            makeLabel();
        } else if (!watching_) {
            QAccessible::installActivationObserver(&watch_);
            watching_ = true;
        }
        updateGeometry();
        update();
    }
    // The widest line and the room the label adds to it.
    int naturalWidth() const { return widest_ + 2; }
    QLabel* label() const { return label_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        if (label_) return label_->heightForWidth(width);
        if (width >= naturalWidth()) return lines_ * lineHeight();
        return wrappedHeight(width);
    }
    QSize sizeHint() const override {
        if (label_) return label_->sizeHint();
        return {naturalWidth(), lines_ * lineHeight()};
    }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void enterEvent(QEnterEvent* event) override {
        makeLabel();
        QWidget::enterEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override {
        makeLabel();
        label_->setFocus(event->reason());
    }
    // A press that came before the pointer was seen over the words goes on to the label.
    void mousePressEvent(QMouseEvent* event) override {
        makeLabel();
        QCoreApplication::sendEvent(label_, event);
    }
    // Too narrow for the widest line: the words wrap, as only the label lays them out.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (!label_ && width() < naturalWidth()) makeLabel();
    }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (label_) colourLabel();
    }
    void paintEvent(QPaintEvent*) override {
        if (label_) return;
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(ui::color(ThreadColor::text, this));
        const QFontMetricsF metrics(font());
        // Where the label puts its text: its document centred in its height, each line at the line height.
        double top = (height() - lines_ * lineHeight()) / 2 + firstLineTop(font());
        for (const QString& line : words_.split(QLatin1Char('\n'))) {
            painter.drawText(QPointF(0, top + metrics.ascent()), line);
            top += lineHeight();
        }
    }

private:
    class ScreenReaderWatch final : public QAccessible::ActivationObserver {
    public:
        explicit ScreenReaderWatch(BubbleWords& words) : words_(words) {}
        void accessibilityActiveChanged(bool active) override {
            if (active) words_.makeLabel();
        }

    private:
        BubbleWords& words_;
    };

    // 3 points between lines beyond the font's own spacing.
    int lineHeight() const { return QFontMetrics(font()).lineSpacing() + 3; }
    // The words as the label's markup: only the line spacing is markup, the text itself is escaped.
    QString markup(const QString& words) const {
        return QStringLiteral("<div style=\"line-height: %1px; white-space: pre-wrap;\">%2</div>")
            .arg(lineHeight())
            .arg(words.toHtmlEscaped());
    }
    // Where the label's document puts its first line's top (a fixed line height places the text in it): once
    // per font.
    double firstLineTop(const QFont& font) const {
        static std::unordered_map<std::string, double> known;
        const std::string key = font.key().toStdString();
        if (auto found = known.find(key); found != known.end()) return found->second;
        QTextDocument probe;
        probe.setDefaultFont(font);
        probe.setDocumentMargin(0);
        probe.setHtml(markup(QStringLiteral("x")));
        (void)probe.size();  // lays it out
        const double top = probe.firstBlock().layout()->lineAt(0).y();
        known.emplace(key, top);
        return top;
    }
    // The label's height at a width too narrow for the widest line.
    int wrappedHeight(int width) const {
        QTextDocument probe;
        probe.setDefaultFont(font());
        probe.setDocumentMargin(0);
        probe.setHtml(markup(words_));
        probe.setTextWidth(width);
        return static_cast<int>(std::ceil(probe.size().height()));
    }
    // Latin, Greek and Cyrillic letters, digits and punctuation, without tabs or other controls and without a
    // line break at either end: what the body font draws itself, one line per line break.
    static bool drawable(const QString& words) {
        if (words.startsWith(QLatin1Char('\n')) || words.endsWith(QLatin1Char('\n'))) return false;
        for (QChar c : words) {
            const char16_t u = c.unicode();
            if (u == u'\n') continue;
            if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u >= 0x0530) return false;
        }
        return true;
    }
    void makeLabel() {
        if (label_) return;
        label_ = new QLabel(this);
        label_->setObjectName(QStringLiteral("userText"));
        label_->setTextFormat(Qt::RichText);
        label_->setFont(font());
        label_->setWordWrap(true);
        label_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // Selectable, but not a Tab stop: the thread's keyboard order goes through its answers.
        label_->setFocusPolicy(Qt::ClickFocus);
        // The bubble's own menu shows on a right click.
        label_->setContextMenuPolicy(Qt::NoContextMenu);
        showWords();
        colourLabel();
        column_->addWidget(label_);
        if (isVisible()) label_->show();
        update();
    }
    void showWords() {
        label_->setText(markup(words_));
        label_->setAccessibleName(words_);
    }
    // The text colour of the appearance the bubble is shown in.
    void colourLabel() {
        QPalette p = label_->palette();
        p.setColor(QPalette::WindowText, ui::color(ThreadColor::text, this));
        label_->setPalette(p);
    }

    QVBoxLayout* column_;
    int room_;
    QString words_;
    int widest_ = 0;
    int lines_ = 1;
    bool drawn_ = false;
    QLabel* label_ = nullptr;
    ScreenReaderWatch watch_{*this};
    bool watching_ = false;
};

ThreadUserBubble::ThreadUserBubble(const QString& text, std::vector<File> files, std::function<void()> copy,
                                   QWidget* parent)
    : QWidget(parent), copy_(std::move(copy)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The bubble's ground: radius 18 but for the bottom-right corner's 6.
    bubble_ = new ui::Ground({.fill = ui::Tint{ThreadColor::hoverFill}, .corners = {18, 18, 6, 18}}, this);
    bubble_->setObjectName(QStringLiteral("userBubble"));
    bubble_->setMaximumWidth(maxWidth);
    auto* column = new QVBoxLayout(bubble_);
    column->setContentsMargins(14, 10, 14, 11);
    column->setSpacing(8);
    words_ = new BubbleWords(maxWidth - kPaddings, bubble_);
    column->addWidget(words_);
    bubble_->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(bubble_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { showMenu(at); });
    set(text, std::move(files));
}

ThreadUserBubble::~ThreadUserBubble() = default;

void ThreadUserBubble::set(const QString& text, std::vector<File> files) {
    if (files != files_) setFiles(std::move(files));
    words_->setWords(text);
    words_->setVisible(!text.isEmpty());
    updateGeometry();
    if (testAttribute(Qt::WA_Resized)) {
        const int w = bubbleWidth(width());
        bubble_->setGeometry(width() - w, 0, w, bubbleHeight(w));
    }
}

void ThreadUserBubble::setFiles(std::vector<File> files) {
    files_ = std::move(files);
    if (chips_) {
        ui::retire(chips_);
        chips_ = nullptr;
    }
    if (files_.empty()) return;
    chips_ = new QWidget(bubble_);
    auto* flow = new FlowRow(6, chips_);
    for (const File& file : files_)
        flow->addWidget(new ThreadChip(QStringLiteral("doc"), file.name, file.detail, false, {}, std::nullopt, chips_));
    static_cast<QVBoxLayout*>(bubble_->layout())->insertWidget(0, chips_);
    if (bubble_->isVisible()) chips_->show();
}

QWidget* ThreadUserBubble::bubble() const { return bubble_; }

QWidget* ThreadUserBubble::words() const { return words_->isVisibleTo(bubble_) ? words_ : nullptr; }

QLabel* ThreadUserBubble::textLabel() const { return words() ? words_->label() : nullptr; }

int ThreadUserBubble::bubbleWidth(int width) const {
    int natural = 0;
    if (chips_) natural = std::max(natural, chips_->layout()->sizeHint().width());
    if (words()) natural = std::max(natural, words_->naturalWidth());
    return std::max(0, std::min({natural + kPaddings, maxWidth, width}));
}

int ThreadUserBubble::bubbleHeight(int bubbleWidth) const {
    const int inner = std::max(0, bubbleWidth - kPaddings);
    int height = 10 + 11;
    int parts = 0;
    if (chips_) {
        height += chips_->layout()->heightForWidth(inner);
        ++parts;
    }
    if (words()) {
        height += words_->heightForWidth(inner);
        ++parts;
    }
    return height + (parts == 2 ? 8 : 0);
}

int ThreadUserBubble::heightForWidth(int width) const { return bubbleHeight(bubbleWidth(width)); }

QSize ThreadUserBubble::sizeHint() const {
    const int width = bubbleWidth(maxWidth);
    return {width, bubbleHeight(width)};
}

QSize ThreadUserBubble::minimumSizeHint() const { return {0, 0}; }

void ThreadUserBubble::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = bubbleWidth(width());
    bubble_->setGeometry(width() - w, 0, w, bubbleHeight(w));
}

QStringList ThreadUserBubble::menuItems() const {
    if (!copy_) return {};
    return {QString::fromUtf8(ThreadTexts::copy)};
}

void ThreadUserBubble::showMenu(const QPoint& at) {
    if (!copy_) return;  // a menu without items is not shown
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QString::fromUtf8(ThreadTexts::copy), this, [this] {
        if (copy_) copy_();
    });
    menu->popup(bubble_->mapToGlobal(at));
}

}  // namespace orvan
