#include "chat/answers/ThreadRowViews.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

#include "base/async/RunLoop.h"
#include "chat/answers/AnswerTextPrimer.h"
#include "chat/answers/InsertFailedBanner.h"
#include "chat/answers/MadeFileCards.h"
#include "chat/answers/RowButton.h"
#include "chat/answers/ThreadAnswerActions.h"
#include "chat/answers/ThreadAnswerHeader.h"
#include "chat/answers/ThreadColor.h"
#include "chat/answers/ThreadIconButton.h"
#include "chat/answers/ThreadReportCard.h"
#include "chat/answers/ThreadResearchCard.h"
#include "chat/answers/ThreadSourcesCard.h"
#include "chat/answers/ThreadStepsCard.h"
#include "chat/answers/ThreadTexts.h"
#include "chat/answers/ThreadUserBubble.h"
#include "markdown/views/MarkdownResultView.h"
#include "ui/design/Indicators.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Retire.h"

namespace orvan {

namespace {

using ui::q;

constexpr int kSpacing = 12;        // between an answer's parts
constexpr int kHeaderHeight = 20;   // the answer header's mark
constexpr int kActionsHeight = 28;  // the actions' buttons
constexpr int kSourcesHeaderHeight = 32;
constexpr int kSourceHeight = 30;
constexpr int kSourcesFooter = 4;

// The person's initial in a round badge; a click opens the account settings.
class Avatar final : public RowButton {
public:
    Avatar(std::function<void()> action, QWidget* parent) : RowButton(std::move(action), parent) {
        setObjectName(QStringLiteral("avatar"));
        setFixedSize(26, 26);
    }
    void setName(const QString& name) {
        initial_ = name.left(1).toUpper();
        setToolTip(name);
        setAccessibleName(name);
        update();
    }

protected:
    void paintLook(QPainter& painter) override {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::color(OrvanColor::indigo, this));
        painter.drawEllipse(QRectF(rect()));
        painter.setPen(Qt::white);
        painter.setFont(ui::font(12, QFont::DemiBold));
        painter.drawText(rect(), Qt::AlignCenter, initial_);
    }

private:
    QString initial_;
};

std::vector<ThreadUserBubble::File> bubbleFiles(const std::vector<ThreadRow::User::File>& files) {
    std::vector<ThreadUserBubble::File> out;
    out.reserve(files.size());
    for (const auto& file : files) out.push_back({q(file.name), q(file.detail)});
    return out;
}

// A prompt: its bubble at the trailing side, and the person's avatar beside it where the thread shows one.
class UserRow final : public ThreadRowView {
public:
    UserRow(std::string key, const ThreadRowParts& parts, QWidget* parent) : ThreadRowView(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        std::function<void()> copy;
        if (parts.copyPrompt) copy = [copyPrompt = parts.copyPrompt, key = std::move(key)] { copyPrompt(key); };
        bubble_ = new ThreadUserBubble({}, {}, std::move(copy), this);
        row->addWidget(bubble_, 1);
        openAccount_ = parts.openAccount;
    }
    void set(const ThreadRow& row) override {
        const auto& user = std::get<ThreadRow::User>(row.value);
        bubble_->set(q(user.words), bubbleFiles(user.files));
        if (user.avatar && !avatar_) {
            avatar_ = new Avatar(openAccount_, this);
            static_cast<QHBoxLayout*>(layout())->addWidget(avatar_, 0, Qt::AlignTop);
        }
        if (avatar_) {
            avatar_->setVisible(user.avatar.has_value());
            avatar_->setName(q(user.avatar.value_or("")));
        }
    }

private:
    ThreadUserBubble* bubble_;
    Avatar* avatar_ = nullptr;
    std::function<void()> openAccount_;
};

// The card (or the launcher's rows) of the files an answer or a running turn made, under its text: made again
// only when what it shows changed (the files, their download states, the making label).
class FileSlot {
public:
    void set(QVBoxLayout* column, int index, QWidget* parent, const std::optional<ThreadFiles>& files,
             const ThreadRowParts& parts) {
        if (files == shown_) return;
        shown_ = files;
        if (widget_) {
            ui::retire(widget_);
            widget_ = nullptr;
        }
        if (!files || !parts.madeFiles) return;
        widget_ = parts.fileRows ? makeLauncherFileRows(*parts.madeFiles, files->files, files->session, files->making,
                                                        files->hosts, parent)
                                 : makeThreadFileCard(*parts.madeFiles, files->files, files->session, files->making,
                                                      files->hosts, parent);
        widget_->setObjectName(parts.fileRows ? QStringLiteral("fileRows") : QStringLiteral("fileCard"));
        column->insertWidget(index, widget_);
        if (parent->isVisible()) widget_->show();
    }
    QWidget* widget() const { return widget_; }

private:
    std::optional<ThreadFiles> shown_;
    QWidget* widget_ = nullptr;
};

// An answer that is not built yet stands as this box: its height estimated from the text's length at the
// body's size, so the thread's scroll range is near its true size until the answer is built in view.
class EstimatedAnswer final : public QWidget {
public:
    EstimatedAnswer(int width, QWidget* parent) : QWidget(parent), width_(width) {
        setObjectName(QStringLiteral("estimatedAnswer"));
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
    // Height above and below the text that the estimate also stands for.
    void setExtra(int extra) {
        if (extra == extra_) return;
        extra_ = extra;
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
    QSize sizeHint() const override { return {width_, heightForWidth(width_)}; }

private:
    int width_;
    std::vector<int> paragraphs_;                        // the length of each non-empty line
    mutable std::vector<std::pair<int, int>> measured_;  // (width, height) at the widths lately asked
    int charWidth_ = 8;
    int lineHeight_ = 20;
    int extra_ = 0;
};

// The height of an answer's parts around its text: its header, actions and sources card.
int answerExtra(const ThreadRow::Answer& answer) {
    int extra = kHeaderHeight + kSpacing + kSpacing + kActionsHeight;
    if (!answer.sources->empty()) {
        extra +=
            kSpacing + kSourcesHeaderHeight + kSourceHeight * static_cast<int>(answer.sources->size()) + kSourcesFooter;
    }
    return extra;
}

std::optional<QString> optionalText(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return q(*text);
}

}  // namespace

// An answer's parts once built: the header, the files, the sources card, the actions and the banner.
class ThreadAnswerRow::Parts {
public:
    ThreadAnswerHeader* header = nullptr;
    FileSlot files;
    ThreadSourcesCard* sources = nullptr;
    Shared<std::vector<ChatSource>> sourcesShown;
    ThreadAnswerActions* actions = nullptr;
    QWidget* actionsRow = nullptr;
    InsertFailedBanner* banner = nullptr;
    std::optional<ThreadRow::Answer::Banner> bannerShown;
};

ThreadAnswerRow::ThreadAnswerRow(std::string key, const ThreadRowParts& parts, QWidget* parent)
    : ThreadRowView(parent), key_(std::move(key)), parts_(parts) {
    setMaximumWidth(parts_.answerWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpacing);
    auto* estimate = new EstimatedAnswer(parts_.answerWidth, this);
    estimate_ = estimate;
    column->addWidget(estimate);
}

ThreadAnswerRow::~ThreadAnswerRow() = default;

void ThreadAnswerRow::set(const ThreadRow& row) {
    const auto& answer = std::get<ThreadRow::Answer>(row.value);
    const bool newText = !set_ || !(answer.text == shown_.text) || answer.sources != shown_.sources;
    set_ = true;
    shown_ = answer;
    if (!body_) {
        auto* estimate = static_cast<EstimatedAnswer*>(estimate_);
        if (newText) estimate->setText(*shown_.text);
        estimate->setExtra(answerExtra(shown_));
        return;
    }
    if (newText) body_->setSource(linkCitations(*shown_.text, *shown_.sources));
    showBuilt();
}

void ThreadAnswerRow::build(std::unique_ptr<MarkdownRenderModel> prepared) {
    if (body_) return;
    auto* column = static_cast<QVBoxLayout*>(layout());
    built_ = std::make_unique<Parts>();
    built_->header = new ThreadAnswerHeader(std::nullopt, std::nullopt, this);
    if (prepared) {
        body_ = new MarkdownResultView(std::nullopt, std::move(prepared), this);
    } else {
        body_ = new MarkdownResultView(std::nullopt, parts_.markdown, this);
        body_->setSource(linkCitations(*shown_.text, *shown_.sources));
    }
    // The thread's column asks its rows' heights at its own width; the answer is never wider than this.
    body_->setMaximumWidth(parts_.answerWidth);
    column->removeWidget(estimate_);
    delete estimate_;
    estimate_ = nullptr;
    column->addWidget(built_->header);
    column->addWidget(body_);

    ThreadAnswerActions::Options options;
    options.copy = [this] {
        if (parts_.copy) parts_.copy(key_);
    };
    options.share = [this](QWidget* anchor) {
        if (parts_.share) parts_.share(key_, anchor);
    };
    options.shareable = shown_.share;
    options.regenerate = parts_.regenerate;
    options.regenerateOffered = shown_.regenerate;
    if (parts_.insert) options.insert = [this] { parts_.insert(key_); };
    options.insertTitle = optionalText(shown_.insertTitle);
    options.insertKey = parts_.insertKeys;
    built_->actions = new ThreadAnswerActions(std::move(options), this);
    // The actions' content starts left of the row, so that the copy symbol lines up with the text.
    built_->actionsRow = new QWidget(this);
    auto* shift = new QHBoxLayout(built_->actionsRow);
    shift->setContentsMargins(-ThreadAnswerActions::leadingOutset, 0, 0, 0);
    shift->setSpacing(0);
    shift->addWidget(built_->actions);
    column->addWidget(built_->actionsRow);
    if (parts_.leaving)
        body_->setLeaving([leaving = parts_.leaving, body = body_](bool next) { return leaving(body, next); });
    showBuilt();
    for (QWidget* part : {static_cast<QWidget*>(built_->header), static_cast<QWidget*>(body_), built_->actionsRow})
        part->show();
}

void ThreadAnswerRow::showBuilt() {
    auto* column = static_cast<QVBoxLayout*>(layout());
    Parts& parts = *built_;
    parts.header->set(optionalText(shown_.line), std::nullopt);
    parts.files.set(column, column->indexOf(body_) + 1, this, shown_.files, parts_);
    if (parts.sources && parts.sourcesShown == shown_.sources) {
        // as shown
    } else if (!shown_.sources->empty()) {
        parts.sourcesShown = shown_.sources;
        auto sources = threadSources(*shown_.sources);
        if (!parts.sources) {
            parts.sources = new ThreadSourcesCard(std::move(sources), {}, this);
            column->insertWidget(column->indexOf(parts.actionsRow), parts.sources);
            if (isVisible()) parts.sources->show();
        } else {
            parts.sources->setSources(std::move(sources));
        }
    } else if (parts.sources) {
        ui::retire(parts.sources);
        parts.sources = nullptr;
    }
    parts.actions->setOffers(shown_.regenerate, optionalText(shown_.insertTitle));
    // The banner under the actions while an insert failed; made again when its words or its settings button
    // change, gone when the failure is cleared (its own Copy instead clears it: it goes once that click is done).
    if (shown_.banner == parts.bannerShown && (parts.banner != nullptr) == shown_.banner.has_value()) return;
    parts.bannerShown = shown_.banner;
    if (parts.banner) {
        parts.banner->hide();
        column->removeWidget(parts.banner);
        std::exchange(parts.banner, nullptr)->deleteLater();
    }
    if (!shown_.banner) return;
    parts.banner = new InsertFailedBanner(
        q(shown_.banner->failure), shown_.banner->settings,
        [this] {
            if (parts_.openSettings) parts_.openSettings();
        },
        [this] {
            if (parts_.copyInstead) parts_.copyInstead();
        },
        this);
    column->insertWidget(column->indexOf(parts.actionsRow) + 1, parts.banner);
    parts.banner->show();
}

namespace {

// A finished deep research: its header line, its report card, then its actions (copy, share, read) with the
// line of sources and charge at the trailing end.
class ReportRow final : public ThreadRowView {
public:
    ReportRow(const std::string& key, const ThreadRowParts& parts, QWidget* parent) : ThreadRowView(parent) {
        setObjectName(QStringLiteral("report"));
        setMaximumWidth(parts.answerWidth);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(kSpacing);
        header_ = new ThreadAnswerHeader(QString(), std::nullopt, this);
        header_->setObjectName(QStringLiteral("researchLine"));
        column->addWidget(header_);
        cardSlot_ = new QVBoxLayout;
        cardSlot_->setContentsMargins(0, 0, 0, 0);
        column->addLayout(cardSlot_);
        auto* actions = new QWidget(this);
        auto* row = new QHBoxLayout(actions);
        row->setContentsMargins(-ThreadAnswerActions::leadingOutset, 0, 0, 0);
        row->setSpacing(2);
        auto* copyButton = new ThreadIconButton(
            QString::fromUtf8(ThreadTexts::copyReport),
            [&parts, key] {
                if (parts.copy) parts.copy(key);
            },
            QStringLiteral("doc.on.doc"), actions);
        copyButton->setObjectName(QStringLiteral("copyReport"));
        auto* shareButton = new ThreadIconButton(QString::fromUtf8(ThreadTexts::shareReport), nullptr,
                                                 QStringLiteral("square.and.arrow.up"), actions);
        shareButton->setObjectName(QStringLiteral("shareReport"));
        shareButton->setAction([&parts, key, shareButton] {
            if (parts.share) parts.share(key, shareButton);
        });
        auto* read = new RowButton(
            [&parts, key] {
                if (parts.readReport) parts.readReport(key);
            },
            actions);
        read->setObjectName(QStringLiteral("readReport"));
        read->setAccessibleName(QString::fromUtf8(ThreadTexts::readReport));
        read->row()->setContentsMargins(10, 0, 10, 0);
        read->row()->setSpacing(6);
        read->add(new ui::SymbolView(QStringLiteral("eye"), 13, ThreadColor::icon, 16));
        read->add(new ui::TextView(QString::fromUtf8(ThreadTexts::readReport), ui::font(13, QFont::Medium),
                                   ThreadColor::icon, 1));
        read->setFixedHeight(28);
        line_ = new ui::TextView(QString(), ui::font(12), ThreadColor::textSecondary, 1, actions);
        line_->setObjectName(QStringLiteral("reportLine"));
        row->addWidget(copyButton);
        row->addWidget(shareButton);
        row->addWidget(read);
        row->addStretch(1);
        row->addWidget(line_);
        column->addWidget(actions);
    }
    void set(const ThreadRow& row) override {
        const auto& report = std::get<ThreadRow::Report>(row.value);
        header_->set(q(report.line), std::nullopt);
        if (!card_ || !(report.text == report_)) {
            report_ = report.text;
            const auto [title, summary] = cleanCitations(*report.text);
            auto* card = new ThreadReportCard(q(title), q(summary), this);
            if (card_) ui::retire(card_);
            card_ = card;
            cardSlot_->addWidget(card_);
        }
        line_->setText(q(report.reportLine));
    }

private:
    ThreadAnswerHeader* header_;
    QVBoxLayout* cardSlot_;
    ThreadReportCard* card_ = nullptr;
    ui::TextView* line_;
    SharedText report_;
};

// The thread's end: an empty line the thread scrolls to.
class EndRow final : public ThreadRowView {
public:
    explicit EndRow(QWidget* parent) : ThreadRowView(parent) { setFixedHeight(1); }
    void set(const ThreadRow&) override {}
};

}  // namespace

// The running turn's parts: its header with the state, the research note, the research card or the steps, the
// streamed Markdown, the files and the status line.
class ThreadRunningRow::Parts {
public:
    Parts(const ThreadRowParts& parts, ThreadRunningRow* row) : parts(parts), row(row) {}

    const ThreadRowParts& parts;
    ThreadRunningRow* row;
    QVBoxLayout* column = nullptr;
    ThreadAnswerHeader* header = nullptr;
    ui::TextView* cut = nullptr;
    ThreadResearchCard* research = nullptr;
    ThreadStepsCard* steps = nullptr;
    MarkdownResultView* body = nullptr;
    FileSlot files;
    ui::TextView* status = nullptr;
    ThreadRow::Running shown;
    bool first = true;
};

ThreadRunningRow::ThreadRunningRow(const ThreadRowParts& parts, QWidget* parent)
    : ThreadRowView(parent), parts_(std::make_unique<Parts>(parts, this)) {
    setMaximumWidth(parts.answerWidth);
    Parts& p = *parts_;
    p.column = new QVBoxLayout(this);
    p.column->setContentsMargins(0, 0, 0, 0);
    p.column->setSpacing(kSpacing);
    p.header = new ThreadAnswerHeader(std::nullopt, QString(), this);
    p.cut = new ui::TextView(QString(), ui::font(12.5), ThreadColor::warningText, 0, this);
    p.cut->setObjectName(QStringLiteral("cutNote"));
    p.steps = new ThreadStepsCard({}, this);
    p.body = new MarkdownResultView(bodySize, parts.markdown, this);
    // As in an answer row: the column asks the row's height at its own width, and a streamed delta would
    // otherwise measure the changed blocks again at that width, wider than the row is ever shown.
    p.body->setMaximumWidth(parts.answerWidth);
    p.status = new ui::TextView(QString(), ui::font(12), ThreadColor::textSecondary, 0, this);
    p.status->setObjectName(QStringLiteral("statusLine"));
    for (QWidget* part : {static_cast<QWidget*>(p.header), static_cast<QWidget*>(p.cut), static_cast<QWidget*>(p.steps),
                          static_cast<QWidget*>(p.body), static_cast<QWidget*>(p.status)})
        p.column->addWidget(part);
    // The answer's first words come a while after the turn starts: its text widgets, fonts and glyphs are made
    // ready in between, not in the frame that shows them.
    AnswerTextPrimer::primeSoon(bodySize);
}

ThreadRunningRow::~ThreadRunningRow() = default;

void ThreadRunningRow::set(const ThreadRow& row) {
    const auto& running = std::get<ThreadRow::Running>(row.value);
    Parts& p = *parts_;
    const bool first = std::exchange(p.first, false);
    const ThreadRow::Running& before = p.shown;
    if (first || running.state != before.state) p.header->set(std::nullopt, q(running.state));
    if (first || running.cutNote != before.cutNote) p.cut->setText(q(running.cutNote.value_or("")));
    p.cut->setVisible(running.cutNote.has_value());
    if (running.research) {
        if (!p.research) {
            p.research = new ThreadResearchCard(
                *running.research,
                [&parts = p.parts] {
                    if (parts.stopResearch) parts.stopResearch();
                },
                p.parts.clock ? *p.parts.clock : systemClock(), p.parts.loop ? *p.parts.loop : RunLoop::main(), this);
            p.research->setObjectName(QStringLiteral("researchCard"));
            p.column->insertWidget(p.column->indexOf(p.steps), p.research);
            if (isVisible()) p.research->show();
        } else if (*running.research != *before.research) {
            p.research->setModel(*running.research);
        }
    } else if (p.research) {
        ui::retire(p.research);
        p.research = nullptr;
    }
    if (first || running.steps != before.steps) p.steps->setSteps(running.steps);
    p.steps->setVisible(!running.steps.empty());
    p.body->setVisible(!running.text.empty());
    if (!running.text.empty() && (first || running.text != before.text || running.sources != before.sources))
        p.body->setSource(linkCitations(running.text, running.sources));
    p.files.set(p.column, p.column->indexOf(p.body) + 1, this, running.files, p.parts);
    if (first || running.status != before.status) p.status->setText(q(running.status.value_or("")));
    p.status->setVisible(running.status.has_value());
    p.shown = running;
}

ThreadRowView* makeThreadRow(const ThreadRow& row, const ThreadRowParts& parts, QWidget* parent) {
    ThreadRowView* view = nullptr;
    if (std::holds_alternative<ThreadRow::User>(row.value)) view = new UserRow(row.key, parts, parent);
    else if (std::holds_alternative<ThreadRow::Answer>(row.value)) view = new ThreadAnswerRow(row.key, parts, parent);
    else if (std::holds_alternative<ThreadRow::Report>(row.value)) view = new ReportRow(row.key, parts, parent);
    else if (std::holds_alternative<ThreadRow::Running>(row.value)) view = new ThreadRunningRow(parts, parent);
    else view = new EndRow(parent);
    view->setObjectName(q("row:" + row.key));
    view->set(row);
    return view;
}

}  // namespace orvan
