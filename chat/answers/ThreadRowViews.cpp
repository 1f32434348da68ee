#include "chat/answers/ThreadRowViews.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <string_view>
#include <unordered_set>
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
#include "ui/design/AppearanceSettings.h"
#include "ui/design/Indicators.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/FreedMemory.h"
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
constexpr int kBubbleLine = 22;  // a bubble's line of words
constexpr int kReportCard = 98;  // a report card's title and three lines

// The person's initial in a round badge; a click opens the account settings.
class Avatar final : public RowButton {
public:
    Avatar(std::function<void()> action, QWidget* parent) : RowButton(std::move(action), parent) {
        setObjectName(QStringLiteral("avatar"));
        setFixedSize(26, 26);
    }
    void setName(const QString& name) {
        initial_ = name.left(1).toUpper();
        setToolTip(ui::plainTip(name));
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
    for (const auto& file : files)
        out.push_back({q(file.name), file.detail.empty() ? std::nullopt : std::optional<QString>(q(file.detail))});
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

}  // namespace

// The card (or the launcher's rows) of the files an answer or a running turn made, under its text: made again
// only when what it shows changed (the files, their download states, the making label).
class ThreadFileSlot {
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

namespace {

std::optional<QString> optionalText(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return q(*text);
}

}  // namespace

bool takeAnswerSize(ThreadRowParts& parts, const AppearanceSettings& appearance) {
    const double size = appearance.answerTextSize();
    if (size == parts.answerSize) return false;
    parts.answerSize = size;
    return true;
}

ThreadAnswerRow::ThreadAnswerRow(const ThreadRow& row, const ThreadRowParts& parts,
                                 std::unique_ptr<MarkdownRenderModel> prepared, QWidget* parent)
    : ThreadRowView(parent), key_(row.key), parts_(parts), shown_(std::get<ThreadRow::Answer>(row.value)) {
    setMaximumWidth(parts_.answerWidth);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(kSpacing);
    header_ = new ThreadAnswerHeader(std::nullopt, std::nullopt, this);
    column_->addWidget(header_);
    files_ = std::make_unique<ThreadFileSlot>();
    if (prepared) {
        body_ = new MarkdownResultView(parts_.answerSize, std::move(prepared), this);
    } else {
        body_ = new MarkdownResultView(parts_.answerSize, parts_.markdown, this);
        body_->setSource(linkCitations(*shown_.text, *shown_.sources));
    }
    // The thread asks its rows' heights at its own width; the answer is never wider than this.
    body_->setMaximumWidth(parts_.answerWidth);
    if (parts_.leaving)
        body_->setLeaving([leaving = parts_.leaving, body = body_](bool next) { return leaving(body, next); });
    column_->addWidget(body_);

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
    actions_ = new ThreadAnswerActions(std::move(options), this);
    // The actions' content starts left of the row, so that the copy symbol lines up with the text.
    actionsRow_ = new QWidget(this);
    auto* shift = new QHBoxLayout(actionsRow_);
    shift->setContentsMargins(-ThreadAnswerActions::leadingOutset, 0, 0, 0);
    shift->setSpacing(0);
    shift->addWidget(actions_);
    column_->addWidget(actionsRow_);
    showParts();
}

ThreadAnswerRow::~ThreadAnswerRow() = default;

void ThreadAnswerRow::answerSizeChanged() { body_->setBodySize(parts_.answerSize); }

void ThreadAnswerRow::set(const ThreadRow& row) {
    const auto& answer = std::get<ThreadRow::Answer>(row.value);
    const bool newText = !(answer.text == shown_.text) || answer.sources != shown_.sources;
    shown_ = answer;
    if (newText) body_->setSource(linkCitations(*shown_.text, *shown_.sources));
    showParts();
}

void ThreadAnswerRow::showParts() {
    header_->set(optionalText(shown_.line), std::nullopt);
    files_->set(column_, column_->indexOf(body_) + 1, this, shown_.files, parts_);
    if (sources_ && sourcesShown_ == shown_.sources) {
        // as shown
    } else if (!shown_.sources->empty()) {
        sourcesShown_ = shown_.sources;
        auto sources = threadSources(*shown_.sources);
        if (!sources_) {
            sources_ = new ThreadSourcesCard(std::move(sources), {}, this);
            column_->insertWidget(column_->indexOf(actionsRow_), sources_);
            if (isVisible()) sources_->show();
        } else {
            sources_->setSources(std::move(sources));
        }
    } else if (sources_) {
        ui::retire(sources_);
        sources_ = nullptr;
    }
    actions_->setOffers(shown_.regenerate, optionalText(shown_.insertTitle));
    // The banner under the actions while an insert failed; made again when its words or its settings button
    // change, gone when the failure is cleared (its own Copy instead clears it: it goes once that click is done).
    if (shown_.banner == bannerShown_ && (banner_ != nullptr) == shown_.banner.has_value()) return;
    bannerShown_ = shown_.banner;
    if (banner_) {
        banner_->hide();
        column_->removeWidget(banner_);
        std::exchange(banner_, nullptr)->deleteLater();
    }
    if (!shown_.banner) return;
    banner_ = new InsertFailedBanner(
        q(shown_.banner->failure), shown_.banner->settings,
        [this] {
            if (parts_.openSettings) parts_.openSettings();
        },
        [this] {
            if (parts_.copyInstead) parts_.copyInstead();
        },
        this);
    column_->insertWidget(column_->indexOf(actionsRow_) + 1, banner_);
    if (isVisible()) banner_->show();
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
    ThreadFileSlot files;
    ui::TextView* status = nullptr;
    ThreadRow::Running shown;
    bool first = true;
};

ThreadRunningRow::ThreadRunningRow(const ThreadRowParts& parts, QWidget* parent)
    : ThreadRowView(parent), parts_(std::make_unique<Parts>(parts, this)) {
    setMaximumWidth(parts.answerWidth);
    // A column that grows at its end as the answer streams in: only what it gains is painted, with the parts that
    // changed, not the whole answer in view at each line it grows by.
    setAttribute(Qt::WA_StaticContents);
    Parts& p = *parts_;
    p.column = new QVBoxLayout(this);
    p.column->setContentsMargins(0, 0, 0, 0);
    p.column->setSpacing(kSpacing);
    p.header = new ThreadAnswerHeader(std::nullopt, QString(), this);
    p.cut = new ui::TextView(QString(), ui::font(12.5), ThreadColor::warningText, 0, this);
    p.cut->setObjectName(QStringLiteral("cutNote"));
    p.steps = new ThreadStepsCard({}, this);
    p.body = new MarkdownResultView(parts.answerSize, parts.markdown, this);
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
    AnswerTextPrimer::primeSoon(parts.answerSize);
}

void ThreadRunningRow::answerSizeChanged() { parts_->body->setBodySize(parts_->parts.answerSize); }

// The answer has ended (or the thread was left): its streamed text, blocks and layouts were allocated piece by
// piece while it grew, and their pages go back to the system once they are freed.
ThreadRunningRow::~ThreadRunningRow() { ui::returnFreedMemorySoon(); }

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

namespace {

// The height of an answer's parts around its text: its header, actions and sources card.
int answerExtra(const ThreadRow::Answer& answer) {
    int extra = kHeaderHeight + kSpacing + kSpacing + kActionsHeight;
    if (!answer.sources->empty()) {
        extra +=
            kSpacing + kSourcesHeaderHeight + kSourceHeight * static_cast<int>(answer.sources->size()) + kSourcesFooter;
    }
    return extra;
}

}  // namespace

int ThreadRowEstimates::textHeight(const std::string& key, const SharedText& text, int width) {
    if (charWidth_ == 0) {
        const QFontMetrics metrics(ui::font(15));
        charWidth_ = std::max(1, metrics.averageCharWidth());
        lineHeight_ = std::max(1, metrics.lineSpacing());
    }
    Shape& shape = shapes_[key];
    if (!shape.text.shares(text) || shape.paragraphs.empty()) {
        shape.text = text;
        shape.paragraphs.clear();
        const std::string& words = *text;
        std::size_t start = 0;
        while (start <= words.size()) {
            const std::size_t end = std::min(words.find('\n', start), words.size());
            if (end > start) shape.paragraphs.push_back(static_cast<int>(end - start));
            start = end + 1;
        }
    }
    const int perLine = std::max(1, width / charWidth_);
    int height = 0;
    for (int length : shape.paragraphs) height += ((length + perLine - 1) / perLine) * lineHeight_ + lineHeight_ / 2;
    return std::max(lineHeight_, height);
}

int ThreadRowEstimates::height(const ThreadRow& row, int width) {
    if (const auto* answer = std::get_if<ThreadRow::Answer>(&row.value))
        return textHeight(row.key, answer->text, std::min(width, answerWidth_)) + answerExtra(*answer);
    if (const auto* user = std::get_if<ThreadRow::User>(&row.value)) {
        // The bubble's paddings, a line per line of words, and a line of chips for its files.
        const int lines = static_cast<int>(std::count(user->words.begin(), user->words.end(), '\n')) + 1;
        return 21 + lines * kBubbleLine + (user->files.empty() ? 0 : 8 + 26);
    }
    if (std::holds_alternative<ThreadRow::Report>(row.value))
        return kHeaderHeight + kReportCard + kActionsHeight + 2 * kSpacing;
    if (std::holds_alternative<ThreadRow::Running>(row.value)) return kHeaderHeight + kSpacing + kActionsHeight;
    return 1;
}

void ThreadRowEstimates::keep(const std::vector<std::string>& keys) {
    if (shapes_.size() <= keys.size()) return;
    const std::unordered_set<std::string_view> listed(keys.begin(), keys.end());
    std::erase_if(shapes_, [&](const auto& entry) { return !listed.contains(entry.first); });
}

ThreadRowView* makeThreadRow(const ThreadRow& row, const ThreadRowParts& parts, QWidget* parent,
                             std::unique_ptr<MarkdownRenderModel> prepared) {
    ThreadRowView* view = nullptr;
    if (std::holds_alternative<ThreadRow::User>(row.value)) view = new UserRow(row.key, parts, parent);
    else if (std::holds_alternative<ThreadRow::Answer>(row.value))
        view = new ThreadAnswerRow(row, parts, std::move(prepared), parent);
    else if (std::holds_alternative<ThreadRow::Report>(row.value)) view = new ReportRow(row.key, parts, parent);
    else if (std::holds_alternative<ThreadRow::Running>(row.value)) view = new ThreadRunningRow(parts, parent);
    else view = new EndRow(parent);
    view->setObjectName(q("row:" + row.key));
    if (!std::holds_alternative<ThreadRow::Answer>(row.value)) view->set(row);
    return view;
}

}  // namespace orvan
