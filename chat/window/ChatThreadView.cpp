#include "chat/window/ChatThreadView.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <variant>

#include "chat/answers/AnswerTextPrimer.h"
#include "chat/answers/InsertFailedBanner.h"
#include "chat/answers/MadeFileCards.h"
#include "chat/answers/MadeFiles.h"
#include "chat/answers/ThreadAnswerHeader.h"
#include "chat/answers/ThreadColor.h"
#include "chat/answers/ThreadIconButton.h"
#include "chat/answers/ThreadReportCard.h"
#include "chat/answers/ThreadResearchCard.h"
#include "chat/window/ChatModel.h"
#include "chat/window/ChatText.h"
#include "chat/window/PaletteLabel.h"
#include "chat/window/ResearchRows.h"
#include "chat/window/SharePopover.h"
#include "launcher/foundation/BuildStamp.h"
#include "markdown/views/MarkdownResultView.h"
#include "ui/design/Indicators.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Popover.h"
#include "ui/design/RowStack.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Retire.h"

namespace orvan {

namespace {

constexpr int kAnswerWidth = 680;

QString qs(const std::string& text) { return QString::fromStdString(text); }

bool inScrollArea(const QWidget* widget) {
    for (const QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (qobject_cast<const QScrollArea*>(up) != nullptr) return true;
    }
    return false;
}

// A quiet text action: its words in the secondary text colour, the primary one under the pointer.
class QuietButton : public QPushButton {
public:
    QuietButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
        setFont(ui::font(12, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override {
        return {QFontMetrics(font()).horizontalAdvance(text()) + 16, QFontMetrics(font()).height() + 10};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || hasFocus()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ui::color(OrvanColor::surface, this));
            painter.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        painter.setFont(font());
        painter.setPen(ui::color(underMouse() ? OrvanColor::textPrimary : OrvanColor::textSecondary, this));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

QPushButton* quietButton(const QString& name, const QString& text, QWidget* parent) {
    auto* button = new QuietButton(text, parent);
    button->setObjectName(name);
    return button;
}

// The words of a prompt. A selectable label lays its text out in a text document of its own, several times over
// on its first layout, and a long chat has a hundred bubbles, most of them never reached for. Words that fit
// unwrapped, in scripts the body font covers, are measured from the font and drawn here, each line where the label
// puts it; the selectable label (selection, copy, its context menu) is made when the person reaches for the words:
// the pointer comes over them, they are pressed or take the focus, or a screen reader runs. Other words get the
// label at once.
class BubbleText final : public QWidget {
public:
    explicit BubbleText(QWidget* parent) : QWidget(parent), column_(new QVBoxLayout(this)) {
        column_->setContentsMargins(0, 0, 0, 0);
        setFont(ui::font(15));
        setFocusPolicy(Qt::ClickFocus);
    }
    ~BubbleText() override {
        if (watching_) QAccessible::removeActivationObserver(&watch_);
    }
    // `widest`: the widest line's advance; `wraps`: whether the words wrap in the bubble.
    void setWords(const QString& words, int widest, bool wraps) {
        words_ = words;
        wraps_ = wraps;
        measured_.reset();
        if (!wraps && covered(words)) {
            const Line line = lineOf(font());
            measured_ = QSize(widest + line.extraWidth,
                              static_cast<int>(words.count(QLatin1Char('\n')) + 1) * line.height + line.extraHeight);
        }
        if (label_) {
            showWords();
        } else if (!measured_ || QAccessible::isActive()) {
            makeLabel();
        } else if (!watching_) {
            QAccessible::installActivationObserver(&watch_);
            watching_ = true;
        }
        updateGeometry();
        update();
    }
    QSize sizeHint() const override { return measured_ ? *measured_ : QWidget::sizeHint(); }
    QSize minimumSizeHint() const override { return measured_ ? *measured_ : QWidget::minimumSizeHint(); }

protected:
    void enterEvent(QEnterEvent* event) override {
        makeLabel();
        QWidget::enterEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override {
        makeLabel();
        label_->setFocus(event->reason());
    }
    // A press or a context menu that came before the pointer was seen over the words goes on to the label.
    void mousePressEvent(QMouseEvent* event) override { forward(event); }
    void contextMenuEvent(QContextMenuEvent* event) override { forward(event); }
    void paintEvent(QPaintEvent*) override {
        if (label_) return;
        const Line line = lineOf(font());
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(ui::color(OrvanColor::textPrimary, this));
        const QFontMetricsF metrics(font());
        // Where the label puts its text: its document centred in its height, the text inside the document's margin.
        const qreal lines = static_cast<qreal>(words_.count(QLatin1Char('\n')) + 1);
        qreal top = (height() - lines * line.height - line.extraHeight) / 2.0 + line.margin;
        for (const QString& text : words_.split(QLatin1Char('\n'))) {
            painter.drawText(QPointF(line.margin, top + metrics.ascent()), text);
            top += line.height;
        }
    }

private:
    struct Line {
        int height = 0;
        int extraHeight = 0;
        int extraWidth = 0;
        qreal margin = 0;  // the label's document margin
    };
    class ScreenReaderWatch final : public QAccessible::ActivationObserver {
    public:
        explicit ScreenReaderWatch(BubbleText& words) : words_(words) {}
        void accessibilityActiveChanged(bool active) override {
            if (active) words_.makeLabel();
        }

    private:
        BubbleText& words_;
    };

    void makeLabel() {
        if (label_) return;
        label_ = new PaletteLabel(QString(), OrvanColor::textPrimary, 15, QFont::Normal, this);
        label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        showWords();
        column_->addWidget(label_);
        if (isVisible()) label_->show();
    }
    void showWords() {
        label_->setWordWrap(wraps_);
        label_->setText(words_);
    }
    template <class Event>
    void forward(Event* event) {
        makeLabel();
        QCoreApplication::sendEvent(label_, event);
    }
    // How the label measures one and two lines of a font, against the font's advance: once per font.
    static Line lineOf(const QFont& font) {
        static std::unordered_map<std::string, Line> known;
        const std::string key = font.key().toStdString();
        if (auto found = known.find(key); found != known.end()) return found->second;
        QLabel probe;
        probe.setFont(font);
        probe.setTextInteractionFlags(Qt::TextSelectableByMouse);
        probe.setText(QStringLiteral("x"));
        const QSize one = probe.sizeHint();
        probe.setText(QStringLiteral("x\nx"));
        const QSize two = probe.sizeHint();
        const Line line{two.height() - one.height(), 2 * one.height() - two.height(),
                        one.width() - QFontMetrics(font).horizontalAdvance(QStringLiteral("x")),
                        (2 * one.height() - two.height()) / 2.0};
        known.emplace(key, line);
        return line;
    }
    // Latin, Greek and Cyrillic letters, digits and punctuation, without tabs or other controls: what the body
    // font draws itself, in lines of one height.
    static bool covered(const QString& words) {
        for (QChar c : words) {
            const char16_t u = c.unicode();
            if (u == u'\n') continue;
            if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u >= 0x0530) return false;
        }
        return true;
    }

    QVBoxLayout* column_;
    QString words_;
    bool wraps_ = false;
    std::optional<QSize> measured_;
    PaletteLabel* label_ = nullptr;
    ScreenReaderWatch watch_{*this};
    bool watching_ = false;
};

// A user prompt: its words in a rounded bubble at the trailing edge, its documents listed under them.
class BubbleRow : public QWidget {
public:
    explicit BubbleRow(QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        bubble_ = new Bubble(this);
        bubble_->setObjectName("bubble");
        auto* column = new QVBoxLayout(bubble_);
        column->setContentsMargins(14, 10, 14, 10);
        column->setSpacing(4);
        text_ = new BubbleText(bubble_);
        column->addWidget(text_);
        bubble_->setMaximumWidth(560);
        row->addWidget(bubble_);
    }
    void set(const ThreadRows::Bubble& bubble) {
        const QString words = qs(bubble.text);
        text_->setVisible(!bubble.text.empty());
        // Wrapped text asks for little width: give it its natural width, up to the bubble's limit.
        int widest = 0;
        const QFontMetrics metrics(text_->font());
        for (const QString& line : words.split('\n')) widest = std::max(widest, metrics.horizontalAdvance(line));
        text_->setMinimumWidth(std::min(widest + 2, 560 - 28));
        // Words that fit at their natural width need no wrapping, and a label that wraps is measured again at
        // every width a layout tries: a long chat has a hundred bubbles.
        text_->setWords(words, widest, widest + 2 > 560 - 28);
        QStringList lines;
        for (const auto& file : bubble.files) lines << qs(file.name + " \u00b7 " + file.detail);
        // Most prompts carry no documents: their line is made when one does.
        if (!files_ && !lines.isEmpty()) {
            files_ = new PaletteLabel(QString(), OrvanColor::textSecondary, 12, QFont::Normal, bubble_);
            static_cast<QVBoxLayout*>(bubble_->layout())->addWidget(files_);
        }
        if (files_) {
            files_->setText(lines.join('\n'));
            files_->setVisible(!lines.isEmpty());
        }
    }

private:
    class Bubble : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(ui::color(OrvanColor::surface, this));
            painter.drawRoundedRect(QRectF(rect()), 14, 14);
        }
    };
    Bubble* bubble_;
    BubbleText* text_;
    PaletteLabel* files_ = nullptr;
};

// An answer that is not built yet stands as this box: its height estimated from the text's length at the
// body's size, so the thread's scroll range is near its true size until the answer is built in view.
class EstimatedAnswer : public QWidget {
public:
    explicit EstimatedAnswer(QWidget* parent) : QWidget(parent) {
        setObjectName("estimatedAnswer");
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        const QFontMetrics metrics(ui::font(15));
        charWidth_ = std::max(1, metrics.averageCharWidth());
        lineHeight_ = std::max(1, metrics.lineSpacing());
    }
    void setText(const std::string& text) {
        paragraphs_.clear();
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            if (end > start) paragraphs_.push_back(static_cast<int>(end - start));
            start = end + 1;
        }
        measured_.clear();
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // Layouts ask again and again at the few widths they try.
        for (const auto& [w, h] : measured_) {
            if (w == width) return h;
        }
        const int perLine = std::max(1, width / charWidth_);
        int height = 0;
        for (int length : paragraphs_) height += ((length + perLine - 1) / perLine) * lineHeight_ + lineHeight_ / 2;
        if (measured_.size() == 4) measured_.erase(measured_.begin());
        measured_.emplace_back(width, std::max(lineHeight_, height) + extra_);
        return measured_.back().second;
    }
    // Height below the text that the estimate also stands for.
    void setExtra(int extra) {
        extra_ = extra;
        measured_.clear();
        updateGeometry();
    }
    QSize sizeHint() const override { return {kAnswerWidth, heightForWidth(kAnswerWidth)}; }

private:
    std::vector<int> paragraphs_;                        // the length of each non-empty line
    mutable std::vector<std::pair<int, int>> measured_;  // (width, height) at the widths lately asked
    int charWidth_ = 8;
    int lineHeight_ = 20;
    int extra_ = 0;
};

// An answer: its Markdown with linked citations, then its actions and, under the last one, a failed insert. The
// Markdown view and the actions are built on demand (in or near the viewport, or the last answer): a long chat's
// answers would make thousands of widgets before the first frame otherwise. Until then the estimate stands for
// the whole row.
// The card of the files an answer or a running turn made, under its text: made again only when what it shows
// changed (the files, their download states, the making label).
class FileCardSlot {
public:
    // Facts empty: no card.
    void set(QVBoxLayout* column, int index, QWidget* parent, const std::string& facts,
             const std::function<QWidget*(QWidget*)>& make) {
        if (facts == facts_) return;
        facts_ = facts;
        if (card_) {
            ui::retire(card_);
            card_ = nullptr;
        }
        if (facts.empty() || !make) return;
        card_ = make(parent);
        if (card_) {
            card_->setObjectName("fileCard");
            column->insertWidget(index, card_);
        }
    }
    QWidget* card() const { return card_; }

private:
    std::string facts_;
    QWidget* card_ = nullptr;
};

class AnswerRow : public QWidget {
public:
    // What the actions and the banner show.
    struct Actions {
        bool regenerate = false;
        std::optional<QString> insert;  // the insert button's title, when it shows
        bool banner = false;
        QString failure;
        bool settings = false;  // the banner's Open Settings
    };

    // `wire` connects the actions' buttons once they are built.
    AnswerRow(const MarkdownRenderModel::Options& markdown, std::function<void(AnswerRow&)> wire, QWidget* parent)
        : QWidget(parent), markdown_(markdown), wire_(std::move(wire)) {
        setObjectName("answer");
        setMaximumWidth(kAnswerWidth);
        column_ = new QVBoxLayout(this);
        column_->setContentsMargins(0, 0, 0, 0);
        column_->setSpacing(12);
        estimate_ = new EstimatedAnswer(this);
        // The actions row's height, under the text.
        estimate_->setExtra(12 + QFontMetrics(ui::font(12, QFont::Medium)).height() + 10);
        column_->addWidget(estimate_);
    }

    // The answer's text and sources: their Markdown, with the citations linked, goes to the view once it is built;
    // until then the estimate measures the text.
    void setText(std::shared_ptr<const std::string> text, const std::vector<ChatSource>& sources) {
        text_ = std::move(text);
        if (body_) {
            body_->setSource(ThreadRows::linkCitations(*text_, sources));
        } else {
            estimate_->setText(*text_);
        }
    }
    void setActions(Actions actions) {
        actions_ = std::move(actions);
        if (body_) showActions();
    }
    // The card of the files the answer made goes right under its text.
    void setFiles(const std::string& facts, const std::function<QWidget*(QWidget*)>& make) {
        files_.set(column_, 1, this, facts, make);
    }
    bool built() const { return body_ != nullptr; }
    const std::string& text() const { return *text_; }
    // Builds the Markdown view and the actions: the view shows `linked` (the text with its citations linked), over
    // `prepared` when a model already reads it.
    void build(std::string linked, std::unique_ptr<MarkdownRenderModel> prepared = nullptr) {
        if (body_) return;
        body_ = prepared ? new MarkdownResultView(std::nullopt, std::move(prepared), this)
                         : new MarkdownResultView(std::nullopt, markdown_, this);
        body_->setSource(std::move(linked));
        // The thread's column asks its rows' heights at its own width; the answer is never wider than this.
        body_->setMaximumWidth(kAnswerWidth);
        delete column_->replaceWidget(estimate_, body_);
        delete estimate_;
        estimate_ = nullptr;
        makeActions();
        showActions();
        if (wire_) wire_(*this);
        body_->show();
        actionsRow_->show();
    }

    MarkdownResultView* body() const { return body_; }
    QPushButton* copy_ = nullptr;
    QPushButton* share_ = nullptr;
    QPushButton* regenerate_ = nullptr;
    QPushButton* insert_ = nullptr;
    // The insert-failure banner's actions: the Accessibility settings, and copying the answer instead.
    std::function<void()> openSettings_;
    std::function<void()> copyInstead_;

private:
    void makeActions() {
        actionsRow_ = new QWidget(this);
        auto* row = new QHBoxLayout(actionsRow_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        copy_ = quietButton("copy", QStringLiteral("Copy"), actionsRow_);
        share_ = quietButton("share", QStringLiteral("Share"), actionsRow_);
        regenerate_ = quietButton("regenerate", QStringLiteral("Regenerate"), actionsRow_);
        insert_ = quietButton("insert", QString(), actionsRow_);
        row->addWidget(copy_);
        row->addWidget(share_);
        row->addWidget(regenerate_);
        row->addWidget(insert_);
        row->addStretch(1);
        column_->addWidget(actionsRow_);
    }
    void showActions() {
        regenerate_->setVisible(actions_.regenerate);
        insert_->setVisible(actions_.insert.has_value());
        insert_->setText(actions_.insert.value_or(QString()));
        showBanner();
    }
    // The banner under the actions while an insert failed; made again when its words or its settings button
    // change, gone when the failure is cleared (its own Copy instead clears it: it goes once that click is done).
    void showBanner() {
        const bool same =
            banner_ && actions_.banner && bannerText_ == actions_.failure && bannerSettings_ == actions_.settings;
        if (same) return;
        if (banner_) {
            banner_->hide();
            column_->removeWidget(banner_);
            std::exchange(banner_, nullptr)->deleteLater();
        }
        if (!actions_.banner) return;
        bannerText_ = actions_.failure;
        bannerSettings_ = actions_.settings;
        banner_ = new InsertFailedBanner(
            actions_.failure, actions_.settings,
            [this] {
                if (openSettings_) openSettings_();
            },
            [this] {
                if (copyInstead_) copyInstead_();
            },
            this);
        column_->insertWidget(column_->indexOf(actionsRow_) + 1, banner_);
        banner_->show();
    }

    MarkdownRenderModel::Options markdown_;
    std::function<void(AnswerRow&)> wire_;
    QVBoxLayout* column_;
    EstimatedAnswer* estimate_ = nullptr;
    MarkdownResultView* body_ = nullptr;
    QWidget* actionsRow_ = nullptr;
    InsertFailedBanner* banner_ = nullptr;
    QString bannerText_;
    bool bannerSettings_ = false;
    Actions actions_;
    FileCardSlot files_;
    std::shared_ptr<const std::string> text_ = std::make_shared<const std::string>();
};

// The running turn: its state word, the steps while no text has come, the streamed Markdown, the status line;
// for a deep research the research card in place of the answer and the status line. The note that a research
// read only the end of the message shows whenever the turn reports it.
class RunningRow : public QWidget {
public:
    static constexpr double kBodySize = 15;

    RunningRow(const MarkdownRenderModel::Options& markdown, QWidget* parent) : QWidget(parent) {
        setMaximumWidth(kAnswerWidth);
        column_ = new QVBoxLayout(this);
        column_->setContentsMargins(0, 0, 0, 0);
        column_->setSpacing(12);
        word_ = new PaletteLabel(QString(), OrvanColor::textSecondary, 12, QFont::DemiBold, this);
        word_->setObjectName("stateWord");
        cut_ = new ui::TextView(QString::fromUtf8(ResearchRows::cutNote), ui::font(12.5), ThreadColor::warningText, 0,
                                this);
        cut_->setObjectName("cutNote");
        steps_ = new PaletteLabel(QString(), OrvanColor::textSecondary, 12, QFont::Normal, this);
        steps_->setObjectName("steps");
        body_ = new MarkdownResultView(kBodySize, markdown, this);
        // As in an answer row: the column asks the row's height at its own width, and a streamed delta would
        // otherwise measure the changed blocks again at that width, wider than the row is ever shown.
        body_->setMaximumWidth(kAnswerWidth);
        status_ = new PaletteLabel(QString(), OrvanColor::textSecondary, 12, QFont::Normal, this);
        status_->setObjectName("statusLine");
        column_->addWidget(word_);
        column_->addWidget(cut_);
        column_->addWidget(steps_);
        column_->addWidget(body_);
        column_->addWidget(status_);
    }
    struct Research {
        ThreadResearchCard::Model model;
        std::function<void()> cancel;
        Clock& clock;
        RunLoop& loop;
    };
    void set(const TurnProgress& progress, const CopyTable* copy, const std::optional<Research>& research) {
        word_->setText(qs(ThreadRows::stateWord(progress)));
        cut_->setVisible(progress.researchTruncated);
        if (research) {
            if (!card_) {
                card_ =
                    new ThreadResearchCard(research->model, research->cancel, research->clock, research->loop, this);
                card_->setObjectName("researchCard");
                column_->insertWidget(column_->indexOf(steps_), card_);
            } else {
                card_->setModel(research->model);
            }
        } else if (card_) {
            ui::retire(card_);
            card_ = nullptr;
        }
        QStringList lines;
        for (const auto& line : ThreadRows::stepLines(progress.steps)) lines << qs(line);
        steps_->setText(lines.join('\n'));
        steps_->setVisible(!research && !progress.steps.empty() && progress.text.empty());
        body_->setVisible(!research && !progress.text.empty());
        if (!research && !progress.text.empty()) {
            body_->setSource(ThreadRows::linkCitations(progress.text, progress.sources));
        }
        const auto status = statusText(progress, copy);
        status_->setText(qs(status.value_or("")));
        status_->setVisible(!research && status.has_value() && !progress.making);
    }
    ThreadResearchCard* card() const { return card_; }
    // The card of the files the turn made or is making, under the streamed text.
    void setFiles(const std::string& facts, const std::function<QWidget*(QWidget*)>& make) {
        files_.set(column_, column_->indexOf(body_) + 1, this, facts, make);
    }

private:
    FileCardSlot files_;
    QVBoxLayout* column_;
    PaletteLabel* word_;
    ui::TextView* cut_;
    ThreadResearchCard* card_ = nullptr;
    PaletteLabel* steps_;
    MarkdownResultView* body_;
    PaletteLabel* status_;
};

// A finished deep research: its header line, its report card, then its actions (copy, share, read) with the
// line of sources and charge at the trailing end.
class ReportRow : public QWidget {
public:
    ReportRow(std::function<void()> copy, std::function<void(QWidget*)> share, std::function<void()> read,
              QWidget* parent)
        : QWidget(parent) {
        setObjectName("report");
        setMaximumWidth(kAnswerWidth);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        header_ = new ThreadAnswerHeader(QString(), std::nullopt, this);
        header_->setObjectName("researchLine");
        column->addWidget(header_);
        cardSlot_ = new QVBoxLayout;
        cardSlot_->setContentsMargins(0, 0, 0, 0);
        column->addLayout(cardSlot_);
        auto* actions = new QWidget(this);
        auto* row = new QHBoxLayout(actions);
        row->setContentsMargins(-6, 0, 0, 0);
        row->setSpacing(2);
        auto* copyButton =
            new ThreadIconButton(QStringLiteral("Copy report"), std::move(copy), QStringLiteral("doc.on.doc"), actions);
        copyButton->setObjectName("copyReport");
        auto* shareButton = new ThreadIconButton(QStringLiteral("Share report"), nullptr,
                                                 QStringLiteral("square.and.arrow.up"), actions);
        shareButton->setObjectName("shareReport");
        shareButton->setAction([shareButton, share = std::move(share)] { share(shareButton); });
        read_ = new RowButton(std::move(read), actions);
        read_->setObjectName("readReport");
        read_->setAccessibleName(QStringLiteral("Read the report"));
        read_->row()->setContentsMargins(10, 0, 10, 0);
        read_->row()->setSpacing(6);
        read_->add(new ui::SymbolView(QStringLiteral("eye"), 13, ThreadColor::icon, 16));
        read_->add(
            new ui::TextView(QStringLiteral("Read the report"), ui::font(13, QFont::Medium), ThreadColor::icon, 1));
        read_->setFixedHeight(28);
        line_ = new ui::TextView(QString(), ui::font(12), ThreadColor::textSecondary, 1, actions);
        line_->setObjectName("reportLine");
        row->addWidget(copyButton);
        row->addWidget(shareButton);
        row->addWidget(read_);
        row->addStretch(1);
        row->addWidget(line_);
        column->addWidget(actions);
    }
    void set(const std::string& header, const std::string& report, const std::string& line) {
        header_->set(qs(header), std::nullopt);
        if (report != report_ || !card_) {
            report_ = report;
            const auto [title, summary] = cleanCitations(report);
            auto* card = new ThreadReportCard(qs(title), qs(summary), this);
            card->setObjectName("reportCard");
            if (card_) ui::retire(card_);
            card_ = card;
            cardSlot_->addWidget(card_);
        }
        line_->setText(qs(line));
    }

private:
    ThreadAnswerHeader* header_;
    QVBoxLayout* cardSlot_;
    ThreadReportCard* card_ = nullptr;
    RowButton* read_;
    ui::TextView* line_;
    std::string report_;
};

}  // namespace

ChatThreadView::ChatThreadView(ChatModel& chat, Parts parts, QWidget* parent)
    : QWidget(parent), chat_(chat), parts_(std::move(parts)) {
    setObjectName("thread");
    // Sees the app's focus changes (a cheap test of each event's type): a Tab into the thread starts at its first
    // row.
    qApp->installEventFilter(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    stack_ = new ui::RowStack(this);
    stack_->column()->setSpacing(22);
    column->addWidget(stack_);
    column->addStretch(1);
    watch_ = chat_.changes().observe([this] { render(); });
    // A file card follows its files' downloads.
    if (parts_.madeFiles) filesWatch_ = parts_.madeFiles->changes().observe([this] { render(); });
    // Insert goes to the last other app: coming back from one (a window of this app gains the focus) may name a
    // new one, or the first. Only the rows whose actions changed are touched.
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        if (window != nullptr && isVisible()) render();
    });
    render();
}

ChatThreadView::~ChatThreadView() = default;

QWidget* ChatThreadView::row(const std::string& key) const { return stack_->row(key); }

namespace {

// What a row is drawn from apart from a message's text: a row whose facts and text did not change is left alone.
// The file card of an answer's or a running turn's files: what it shows (empty: no card) and its maker. No card
// without the store, without a session (the file operations need it) or with nothing to show.
struct FileCardPlan {
    std::string facts;
    std::function<QWidget*(QWidget*)> make;
};

FileCardPlan fileCardPlan(MadeFiles* store, std::vector<ChatFile> files, std::optional<std::string> session,
                          std::optional<std::string> making, std::vector<std::string> hosts) {
    if (!store || !session || (files.empty() && !making)) return {};
    FileCardPlan plan;
    plan.facts = fileFacts(store, files, *session) + '\x1e' + making.value_or("");
    plan.make = [store, files = std::move(files), session = *session, making = std::move(making),
                 hosts = std::move(hosts)](QWidget* parent) {
        return makeThreadFileCard(*store, files, session, making, hosts, parent);
    };
    return plan;
}

FileCardPlan answerFiles(const ChatModel& chat, MadeFiles* store, const ChatMessageInfo& message) {
    return fileCardPlan(store, message.files(), chat.thread().sessionID, std::nullopt, message.readHosts());
}

FileCardPlan turnFiles(const ChatModel& chat, MadeFiles* store, const TurnProgress& turn) {
    return fileCardPlan(store, turn.files, turn.sessionID ? turn.sessionID : chat.thread().sessionID,
                        turn.making ? std::optional<std::string>(turn.making->label) : std::nullopt, turn.readHosts());
}

std::string factsOf(const ChatModel& chat, const ThreadRows::Row& row, const ThreadRows::AnswerActions& actions,
                    const std::string& locale, MadeFiles* store) {
    switch (row.kind) {
        case ThreadRows::Row::Kind::user: return {};
        case ThreadRows::Row::Kind::answer: {
            const auto& message = chat.thread().messages[row.index];
            if (message.isResearch()) {
                const auto* previous = row.index > 0 ? &chat.thread().messages[row.index - 1] : nullptr;
                return "research\x1f" + ResearchRows::researchLine(message, previous, locale) + '\x1f' +
                       ResearchRows::reportLine(message, chat.toolPrices(), locale);
            }
            return std::to_string(actions.isLastAnswer) + std::to_string(actions.regenerate) +
                   actions.insertTitle.value_or("-") + '\x1f' + chat.insertFailure().value_or("") +
                   std::to_string(chat.insertNeedsAccessibility()) + std::to_string(message.sources.size()) + '\x1d' +
                   answerFiles(chat, store, message).facts;
        }
        case ThreadRows::Row::Kind::pending: return chat.pending().value_or("");
        case ThreadRows::Row::Kind::running: {
            const auto& turn = *chat.turn();
            std::string facts = ThreadRows::stateWord(turn) + '\x1f' + turn.text + '\x1f' +
                                std::to_string(turn.steps.size()) + std::string(toString(turn.state.phase)) +
                                turn.state.step.value_or("") + std::to_string(turn.sources.size()) +
                                std::to_string(turn.making.has_value()) + std::to_string(turn.researchTruncated) +
                                turn.state.reason.value_or("");
            for (const auto& flag : turn.state.flags) facts += ',' + flag;
            facts += '\x1d' + turnFiles(chat, store, turn).facts;
            if (const auto& research = chat.researching()) {
                facts += "\x1fresearch " + research->processor +
                         std::to_string(research->started.time_since_epoch().count());
                if (auto prices = chat.toolPrices()) {
                    if (auto price = prices->researchPrice(research->processor)) facts += price->toString();
                }
            }
            return facts;
        }
        case ThreadRows::Row::Kind::bottom: return {};
    }
    return {};
}

bool isMessage(const ThreadRows::Row& row) {
    return row.kind == ThreadRows::Row::Kind::user || row.kind == ThreadRows::Row::Kind::answer;
}

// The message's text parts, joined, equal `text`: compared in place, without joining them.
bool sameText(const ChatMessageInfo& message, std::string_view text) {
    for (const auto& part : message.content) {
        const auto* piece = std::get_if<ChatMessageInfo::Part::Text>(&part.value);
        if (piece == nullptr) continue;
        if (!text.starts_with(piece->text)) return false;
        text.remove_prefix(piece->text.size());
    }
    return text.empty();
}

}  // namespace

void ChatThreadView::render() {
    const auto rows = ThreadRows::rows(chat_);
    const auto& messages = chat_.thread().messages;
    const auto frontApp = parts_.frontApp ? parts_.frontApp() : std::nullopt;
    const bool deleted = parts_.deleted && parts_.deleted();
    const std::string here = locale();
    std::unordered_map<std::string_view, std::size_t> was;
    was.reserve(stack_->keys().size());
    for (std::size_t i = 0; i < stack_->keys().size(); ++i) was.emplace(stack_->keys()[i], i);
    std::vector<std::string> keys;
    std::vector<Drawn> drawn(rows.size());
    std::vector<bool> same(rows.size(), false);
    std::optional<std::size_t> lastAnswer;  // the row of the last answer, when it is one of Markdown
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        keys.push_back(row.key);
        const auto actions = row.kind == ThreadRows::Row::Kind::answer
                                 ? ThreadRows::answerActions(chat_, row.index, frontApp, deleted)
                                 : ThreadRows::AnswerActions{};
        if (actions.isLastAnswer && !messages[row.index].isResearch()) lastAnswer = i;
        drawn[i].facts =
            std::to_string(static_cast<int>(row.kind)) + factsOf(chat_, row, actions, here, parts_.madeFiles);
        const auto before = was.find(row.key);
        const Drawn* old = before != was.end() && before->second < drawn_.size() ? &drawn_[before->second] : nullptr;
        same[i] = old != nullptr && old->facts == drawn[i].facts;
        if (!isMessage(row)) continue;
        // A kept message whose text did not change shares the text it was drawn from.
        if (same[i] && old->text && sameText(messages[row.index], *old->text)) {
            drawn[i].text = old->text;
        } else {
            same[i] = false;
            drawn[i].text = std::make_shared<const std::string>(messages[row.index].text());
        }
    }
    shown_ = rows;
    drawn_ = std::move(drawn);
    // A last answer new to the thread (a chat opened) has its Markdown read on the pool from here on, while the
    // rows before it are made. Its row is still made in its place: rows made in the conversation's order stand in
    // that order in the keyboard's focus chain too.
    if (lastAnswer && !was.contains(keys[*lastAnswer])) {
        const auto& message = messages[rows[*lastAnswer].index];
        prepared_.emplace(Prepared{drawn_[*lastAnswer].text, std::make_unique<MarkdownRenderModel>(parts_.markdown)});
        prepared_->renderer->update(ThreadRows::linkCitations(*prepared_->text, message.sources));
    }
    stack_->apply(
        keys, [&](std::size_t, std::size_t now) { return same[now]; },
        [&](std::size_t i) { return make(rows[i], drawn_[i]); },
        [&](QWidget* widget, std::size_t i) { refresh(widget, rows[i], drawn_[i]); });
    prepared_.reset();
    scheduleBuild();
}

void ChatThreadView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The scroll area this thread sits in (if any) tells which answers are near the viewport.
    for (QWidget* up = parentWidget(); up != nullptr && !area_; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            area_ = area;
            QScrollBar* bar = area->verticalScrollBar();
            QObject::connect(bar, &QScrollBar::valueChanged, this, [this] { scheduleBuild(); });
            QObject::connect(bar, &QScrollBar::rangeChanged, this, [this] { scheduleBuild(); });
        }
    }
    scheduleBuild();
}

void ChatThreadView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scheduleBuild();
}

void ChatThreadView::scheduleBuild() {
    if (buildPending_) return;
    buildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        buildPending_ = false;
        buildNearView();
    });
}

void ChatThreadView::buildNearView() {
    if (!isVisible()) return;
    // Without a scroll area every row is in view. With one: the viewport and one viewport's height either side.
    QRect near;
    if (area_) {
        // Lay out first: rows placed before their layout ran would all seem to sit at the top.
        if (QWidget* content = area_->widget(); content != nullptr && content->layout() != nullptr) {
            content->layout()->activate();
        }
        QWidget* viewport = area_->viewport();
        const QRect seen(mapFrom(viewport, QPoint(0, 0)), viewport->size());
        near = seen.adjusted(0, -seen.height(), 0, seen.height());
    }
    for (const auto& row : shown_) {
        if (row.kind != ThreadRows::Row::Kind::answer) continue;
        auto* answer = dynamic_cast<AnswerRow*>(stack_->row(row.key));
        if (answer == nullptr || answer->built()) continue;
        const QRect place(answer->mapTo(this, QPoint(0, 0)), answer->size());
        // A row not laid out yet has no place: the layout's change of range asks again.
        if (!area_ || (!place.isEmpty() && place.intersects(near)))
            answer->build(ThreadRows::linkCitations(answer->text(), chat_.thread().messages[row.index].sources));
    }
}

QWidget* ChatThreadView::make(const ThreadRows::Row& row, const Drawn& drawn) {
    QWidget* widget = nullptr;
    switch (row.kind) {
        case ThreadRows::Row::Kind::user:
        case ThreadRows::Row::Kind::pending: widget = new BubbleRow(stack_); break;
        case ThreadRows::Row::Kind::answer: {
            // The actions find their message by the row's key at the moment they are pressed.
            const std::string id = row.key;
            auto message = [this, id]() -> const ChatMessageInfo* {
                for (const auto& m : chat_.thread().messages) {
                    if (m.id == id) return &m;
                }
                return nullptr;
            };
            if (chat_.thread().messages[row.index].isResearch()) {
                widget = new ReportRow(
                    [this, message] {
                        if (const auto* m = message()) chat_.copyAnswerText(m->text());
                    },
                    [this, message](QWidget* anchor) {
                        if (const auto* m = message()) share(m->text(), anchor);
                    },
                    [this, message] {
                        if (const auto* m = message()) readReport(*m);
                    },
                    stack_);
                break;
            }
            auto* answer = new AnswerRow(
                parts_.markdown,
                [this, message](AnswerRow& row) {
                    QObject::connect(row.copy_, &QPushButton::clicked, &row, [this, message] {
                        if (const auto* m = message()) chat_.copyAnswerText(m->text());
                    });
                    QObject::connect(row.share_, &QPushButton::clicked, &row, [this, message, share = row.share_] {
                        if (const auto* m = message()) this->share(m->text(), share);
                    });
                    QObject::connect(row.regenerate_, &QPushButton::clicked, &row, [this] { chat_.regenerate(); });
                    QObject::connect(row.insert_, &QPushButton::clicked, &row, [this, message] {
                        if (const auto* m = message(); m && parts_.insert) parts_.insert(m->text());
                    });
                    row.openSettings_ = [this] { chat_.openAccessibilitySettings(); };
                    row.copyInstead_ = [this] { chat_.copyLastAnswer(); };
                    row.body()->setLeaving([this, body = row.body()](bool next) { return moveFocus(body, next); });
                },
                stack_);
            widget = answer;
            break;
        }
        case ThreadRows::Row::Kind::running:
            widget = new RunningRow(parts_.markdown, stack_);
            // The answer's first words come a while after the turn starts: its text widgets, fonts and glyphs
            // are made ready in between, not in the frame that shows them.
            AnswerTextPrimer::primeSoon(RunningRow::kBodySize);
            break;
        case ThreadRows::Row::Kind::bottom:
            widget = new QWidget(stack_);
            widget->setFixedHeight(1);
            break;
    }
    widget->setObjectName(qs("row:" + row.key));
    refresh(widget, row, drawn);
    return widget;
}

void ChatThreadView::refresh(QWidget* widget, const ThreadRows::Row& row, const Drawn& drawn) {
    switch (row.kind) {
        case ThreadRows::Row::Kind::user:
            static_cast<BubbleRow*>(widget)->set(ThreadRows::userBubble(*drawn.text));
            break;
        case ThreadRows::Row::Kind::pending:
            static_cast<BubbleRow*>(widget)->set(ThreadRows::userBubble(chat_.pending().value_or("")));
            break;
        case ThreadRows::Row::Kind::answer: {
            const auto& message = chat_.thread().messages[row.index];
            if (auto* report = dynamic_cast<ReportRow*>(widget)) {
                const auto* previous = row.index > 0 ? &chat_.thread().messages[row.index - 1] : nullptr;
                report->set(ResearchRows::researchLine(message, previous, locale()), *drawn.text,
                            ResearchRows::reportLine(message, chat_.toolPrices(), locale()));
                break;
            }
            auto* answer = dynamic_cast<AnswerRow*>(widget);
            if (!answer) break;
            const auto actions =
                ThreadRows::answerActions(chat_, row.index, parts_.frontApp ? parts_.frontApp() : std::nullopt,
                                          parts_.deleted && parts_.deleted());
            answer->setText(drawn.text, message.sources);
            AnswerRow::Actions shown;
            shown.regenerate = actions.regenerate;
            if (actions.insertTitle && parts_.insert) shown.insert = qs(*actions.insertTitle);
            shown.banner = actions.banner;
            shown.failure = qs(chat_.insertFailure().value_or(""));
            shown.settings = chat_.insertNeedsAccessibility();
            answer->setActions(std::move(shown));
            const FileCardPlan files = answerFiles(chat_, parts_.madeFiles, message);
            answer->setFiles(files.facts, files.make);
            if (!answer->built() && (actions.isLastAnswer || !inScrollArea(this))) {
                if (prepared_ && prepared_->text == drawn.text) {
                    std::string linked = prepared_->renderer->source();
                    answer->build(std::move(linked), std::move(prepared_->renderer));
                } else {
                    answer->build(ThreadRows::linkCitations(*drawn.text, message.sources));
                }
            }
            break;
        }
        case ThreadRows::Row::Kind::running:
            if (chat_.turn()) {
                std::optional<RunningRow::Research> research;
                if (const auto& running = chat_.researching()) {
                    research.emplace(
                        RunningRow::Research{ResearchRows::card(running->processor, running->started, *chat_.turn(),
                                                                chat_.toolPrices(), parts_.copy, locale()),
                                             [this] { chat_.stop(); }, parts_.clock ? *parts_.clock : systemClock(),
                                             parts_.loop ? *parts_.loop : RunLoop::main()});
                }
                auto* running = static_cast<RunningRow*>(widget);
                running->set(*chat_.turn(), parts_.copy, research);
                const FileCardPlan files = turnFiles(chat_, parts_.madeFiles, *chat_.turn());
                running->setFiles(files.facts, files.make);
            }
            break;
        case ThreadRows::Row::Kind::bottom: break;
    }
}

namespace {

bool takesTab(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isEnabled() && widget->isVisible() &&
           widget->focusProxy() == nullptr;
}

ChatThreadView::TabPlace tabPlace(std::size_t index, const QWidget* row, const QWidget* widget) {
    const QPoint at = widget->mapTo(row, QPoint(0, 0));
    return {index, at.y(), at.x()};
}

}  // namespace

bool ChatThreadView::focusNextPrevChild(bool next) {
    QWidget* focused = QApplication::focusWidget();
    if (focused != nullptr && stack_->isAncestorOf(focused) && moveFocus(focused, next)) return true;
    return QWidget::focusNextPrevChild(next);
}

bool ChatThreadView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        if (auto* widget = qobject_cast<QWidget*>(watched)) lastFocusOut_ = widget;
        return false;
    }
    if (event->type() != QEvent::FocusIn || redirectingFocus_) return false;
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || !stack_->isAncestorOf(widget)) return false;
    if (lastFocusOut_ && isAncestorOf(lastFocusOut_)) return false;  // a move inside the thread
    const auto order = tabOrder();
    if (order.empty()) return false;
    QWidget* entry = reason == Qt::TabFocusReason ? order.front().second : order.back().second;
    if (entry == widget) return false;
    // After this event: the focus change that sent it is still under way.
    QPointer<QWidget> target(entry);
    QMetaObject::invokeMethod(
        this,
        [this, target, reason] {
            if (!target) return;
            redirectingFocus_ = true;
            target->setFocus(reason);
            redirectingFocus_ = false;
        },
        Qt::QueuedConnection);
    return false;
}

std::vector<std::pair<ChatThreadView::TabPlace, QWidget*>> ChatThreadView::tabOrder() const {
    std::vector<std::pair<TabPlace, QWidget*>> order;
    for (std::size_t i = 0; i < stack_->count(); ++i) {
        QWidget* row = stack_->rowAt(i);
        for (QWidget* widget : row->findChildren<QWidget*>()) {
            if (takesTab(widget)) order.emplace_back(tabPlace(i, row, widget), widget);
        }
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return order;
}

bool ChatThreadView::moveFocus(const QWidget* from, bool next) {
    std::optional<TabPlace> fromPlace;
    for (std::size_t i = 0; i < stack_->count() && !fromPlace; ++i) {
        QWidget* row = stack_->rowAt(i);
        if (row == from || row->isAncestorOf(from)) fromPlace = tabPlace(i, row, from);
    }
    if (!fromPlace) return false;
    const std::vector<std::pair<TabPlace, QWidget*>> order = tabOrder();
    // Past `from` and all it holds (an answer's text, a code card), or past its place when it does not take Tab
    // itself (a prompt's words, clicked).
    std::optional<std::size_t> first;
    std::size_t last = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i].second != from && !from->isAncestorOf(order[i].second)) continue;
        if (!first) first = i;
        last = i;
    }
    const auto byPlace = [](const auto& item, const TabPlace& place) { return item.first < place; };
    const auto placeFirst = [](const TabPlace& place, const auto& item) { return place < item.first; };
    const std::size_t after =
        first ? last + 1
              : static_cast<std::size_t>(std::upper_bound(order.begin(), order.end(), *fromPlace, placeFirst) -
                                         order.begin());
    const std::size_t before =
        first ? *first
              : static_cast<std::size_t>(std::lower_bound(order.begin(), order.end(), *fromPlace, byPlace) -
                                         order.begin());
    if (next ? after < order.size() : before > 0) {
        order[next ? after : before - 1].second->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    // Past the thread's ends: what takes Tab after (before) the thread's own place in the window's focus chain.
    for (QWidget* w = next ? nextInFocusChain() : previousInFocusChain(); w != nullptr && w != this;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (!isAncestorOf(w) && takesTab(w) && w->window() == window()) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

std::string ChatThreadView::locale() const { return parts_.locale.empty() ? currentLocaleIdentifier() : parts_.locale; }

void ChatThreadView::share(std::optional<std::string> answer, QWidget* anchor) {
    // One share popover at a time: opening another closes the one that is open.
    if (share_) share_->close();
    ShareContext context =
        SharePopover::contextOf(chat_, parts_.frontApp ? parts_.frontApp() : std::nullopt, parts_.insert);
    auto holder = std::make_shared<QPointer<ui::Popover>>();
    auto* content = new SharePopover(std::move(answer), std::move(context),
                                     SharePopover::servicesOf(chat_, parts_.share, parts_.shareKeys), [holder] {
                                         if (*holder) (*holder)->close();
                                     });
    auto* popover = new ui::Popover(anchor, content, [] {});
    *holder = popover;
    share_ = popover;
    popover->present();
}

void ChatThreadView::readReport(const ChatMessageInfo& message) {
    if (parts_.readReport) {
        parts_.readReport(message);
        return;
    }
    if (reader_) reader_->close();
    auto* reader = new QWidget(this, Qt::Window);
    reader->setAttribute(Qt::WA_DeleteOnClose);
    reader->setObjectName("reportReader");
    reader->setWindowTitle(qs(cleanCitations(message.text()).first));
    reader->resize(720, 640);
    auto* layout = new QVBoxLayout(reader);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(reader);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(32, 24, 32, 24);
    auto* body = new MarkdownResultView(std::nullopt, parts_.markdown, page);
    body->setSource(ThreadRows::linkCitations(message.text(), message.sources));
    pageLayout->addWidget(body);
    pageLayout->addStretch(1);
    scroll->setWidget(page);
    layout->addWidget(scroll);
    reader_ = reader;
    reader->show();
}

}  // namespace orvan
