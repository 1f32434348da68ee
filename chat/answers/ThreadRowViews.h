#pragma once

// The row widgets of a chat thread, one per kind of ThreadRow, as both threads show them (a main window's and
// the launcher's): a prompt's bubble (with the person's avatar where the thread shows one), an answer (its
// header line, Markdown, files, sources card, actions and the insert-failure banner), a finished deep
// research's report, the running turn, and the thread's end. Each renders a row value and is brought up to a
// changed one in place (`set`), so a selection or a code card's scroll in a kept row survives.
// A thread of many rows makes them only in and near its view (ui::LazyList), standing on their estimated
// heights until then (ThreadRowEstimates).
// objectNames: "answerHeader" (its "line" and "state"), "markdownResult", "fileCard" (or "fileRows"),
// "sourcesCard", "answerActions" ("copy", "share", "regenerate", "insert"), "insertFailed",
// "report" ("researchLine", "reportCard", "copyReport", "shareReport", "readReport", "reportLine"), "cutNote",
// "researchCard", "stepsCard", "statusLine", "avatar", and the bubble's (ThreadUserBubble.h).

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/async/Clock.h"
#include "chat/answers/ThreadRow.h"
#include "markdown/model/MarkdownRenderModel.h"

class QVBoxLayout;

namespace orvan {

class AppearanceSettings;
class InsertFailedBanner;
class MadeFiles;
class MarkdownResultView;
class RunLoop;
class ThreadAnswerActions;
class ThreadAnswerHeader;
class ThreadFileSlot;
class ThreadSourcesCard;

// What a thread's rows need from the thread that shows them: how they look there and what their controls do.
// The controls name their row by its key (a message id): the thread finds the message when one is pressed.
// Outlives the rows.
struct ThreadRowParts {
    MarkdownRenderModel::Options markdown;  // where answers are parsed (tests pin it)
    int answerWidth = 680;                  // an answer is never wider
    double answerSize = 15;                 // an answer's body text size (the reading text size)
    // The files answers made: a card per answer, or the launcher's rows (`fileRows`); none: no files shown.
    MadeFiles* madeFiles = nullptr;
    bool fileRows = false;
    QString insertKeys;  // the insert command's keys, as shown
    // The research card's clock and loop (the system clock and the main loop when none).
    Clock* clock = nullptr;
    RunLoop* loop = nullptr;

    std::function<void(const std::string& key)> copy;
    std::function<void(const std::string& key, QWidget* anchor)> share;
    std::function<void()> regenerate;
    std::function<void(const std::string& key)> insert;
    // The insert-failure banner's actions: the Accessibility settings, and copying the answer instead.
    std::function<void()> openSettings;
    std::function<void()> copyInstead;
    std::function<void(const std::string& key)> readReport;
    std::function<void()> stopResearch;
    std::function<void(const std::string& key)> copyPrompt;  // a bubble's Copy
    std::function<void()> openAccount;                       // the avatar's
    // Tab (Backtab) out of an answer's text: true when the thread moved the focus.
    std::function<bool(const QWidget* from, bool next)> leaving;
};

// Takes the reading text size of `appearance` as the parts' answer size; false when it was that already.
bool takeAnswerSize(ThreadRowParts& parts, const AppearanceSettings& appearance);

// A row's widget, brought up to a changed value of its kind in place.
class ThreadRowView : public QWidget {
public:
    using QWidget::QWidget;
    virtual void set(const ThreadRow& row) = 0;
    // The parts' answer size changed: an answer's text is set again at it (rows without one have nothing to do).
    virtual void answerSizeChanged() {}
};

// A finished answer's row.
class ThreadAnswerRow : public ThreadRowView {
public:
    // `prepared`: a model that already reads the answer's text with its citations linked (none: one of its own).
    ThreadAnswerRow(const ThreadRow& row, const ThreadRowParts& parts, std::unique_ptr<MarkdownRenderModel> prepared,
                    QWidget* parent);
    ~ThreadAnswerRow() override;

    void set(const ThreadRow& row) override;
    void answerSizeChanged() override;
    MarkdownResultView* body() const { return body_; }

private:
    void showParts();

    std::string key_;
    const ThreadRowParts& parts_;
    ThreadRow::Answer shown_;
    QVBoxLayout* column_;
    ThreadAnswerHeader* header_;
    MarkdownResultView* body_;
    std::unique_ptr<ThreadFileSlot> files_;
    ThreadSourcesCard* sources_ = nullptr;
    Shared<std::vector<ChatSource>> sourcesShown_;
    ThreadAnswerActions* actions_;
    QWidget* actionsRow_;
    InsertFailedBanner* banner_ = nullptr;
    std::optional<ThreadRow::Answer::Banner> bannerShown_;
};

// The running turn's row.
class ThreadRunningRow : public ThreadRowView {
public:
    ThreadRunningRow(const ThreadRowParts& parts, QWidget* parent);
    ~ThreadRunningRow() override;
    void set(const ThreadRow& row) override;
    void answerSizeChanged() override;

private:
    class Parts;
    std::unique_ptr<Parts> parts_;
};

// The widget of a row, made for its value; an answer's Markdown over `prepared` when a model already reads it.
ThreadRowView* makeThreadRow(const ThreadRow& row, const ThreadRowParts& parts, QWidget* parent,
                             std::unique_ptr<MarkdownRenderModel> prepared = nullptr);

// The heights of rows that are not made yet, from their values: an answer's from its text's length at the body's
// size (each text read once while it stays), the rest from their parts. Near, not exact: a list of rows made only
// in view stands on them.
class ThreadRowEstimates {
public:
    // `answerWidth`: the widest an answer is shown.
    explicit ThreadRowEstimates(int answerWidth = 680) : answerWidth_(answerWidth) {}

    int height(const ThreadRow& row, int width);
    // Forgets the texts of rows no longer listed.
    void keep(const std::vector<std::string>& keys);

private:
    // A text's shape: the length of each non-empty line.
    struct Shape {
        SharedText text;
        std::vector<int> paragraphs;
    };
    int textHeight(const std::string& key, const SharedText& text, int width);

    int answerWidth_;
    std::unordered_map<std::string, Shape> shapes_;
    int charWidth_ = 0;
    int lineHeight_ = 0;
};

}  // namespace orvan
