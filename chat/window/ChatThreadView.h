#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <QPointer>

#include "base/Observable.h"
#include "base/async/Clock.h"
#include "chat/window/ThreadRows.h"
#include "markdown/model/MarkdownRenderModel.h"

class QScrollArea;

namespace orvan {

class ChatModel;
class MadeFiles;
class CopyTable;
class ShareServices;
struct ChatMessageInfo;
namespace ui {
class RowStack;
}

// The chat thread: a column of rows kept in line with the conversation by key (the message ids, "pending",
// "running", "bottom"), so a change touches only the rows it concerns and a selection or a code card's scroll
// in an earlier answer survives a streamed delta. User prompts show as bubbles with their documents; answers as
// Markdown with linked citations and their actions (copy for every answer; regenerate and insert for the last
// one while no turn runs, with the insert-failure banner); a running turn as its state word, step lines,
// streamed Markdown and status line. The richer thread views of the chat answers (bubble, answer header and
// actions, sources and steps cards) replace the plain ones here when they come.
// A deep research shows its card in the running row (and the note when it read only the end of the message);
// a finished report shows its header line, its card and its actions (copy, share, read) with its sources and
// charge.
// objectNames: "row:<key>", "bubble", "answer", "copy", "share", "regenerate", "insert", "insertFailure",
// "stateWord", "steps", "statusLine", "researchCard", "cutNote", "report", "researchLine", "reportCard",
// "copyReport", "shareReport", "readReport", "reportLine", "reportReader".
class ChatThreadView : public QWidget {
public:
    struct Parts {
        // The last other application's name ("" when it has none), or none when no such app is known.
        std::function<std::optional<std::string>()> frontApp;
        // Inserts an answer into that app (the chat model's insert with the app).
        std::function<void(std::string)> insert;
        // The chat is in Recently deleted (read only).
        std::function<bool()> deleted;
        const CopyTable* copy = nullptr;
        MarkdownRenderModel::Options markdown;  // where answers are parsed (tests pin it)
        // The research card's clock and loop (the system clock and the main loop when none).
        Clock* clock = nullptr;
        RunLoop* loop = nullptr;
        // The locale of prices and times (the person's when empty).
        std::string locale;
        // Where shared answers can go (none: copying, the link and the insert only), and the share command's
        // keys as shown.
        ShareServices* share = nullptr;
        std::string shareKeys;
        // Shows a report in the reader (none: the thread opens a reader window of its own).
        std::function<void(const ChatMessageInfo&)> readReport;
        // The files that answers made: their cards' actions go to it (none: no file cards).
        MadeFiles* madeFiles = nullptr;
    };

    ChatThreadView(ChatModel& chat, Parts parts, QWidget* parent = nullptr);
    ~ChatThreadView() override;

    // Opens the share popover under `anchor` for an answer's text, or for the whole chat without one (closing
    // one that is open: a chat shows at most one share popover).
    void share(std::optional<std::string> answer, QWidget* anchor);
    QWidget* sharePopover() const { return share_; }
    QWidget* reportReader() const { return reader_; }

    // The rows as shown, by key.
    QWidget* row(const std::string& key) const;
    const std::vector<ThreadRows::Row>& rows() const { return shown_; }

    // Where a widget stands in the thread's reading order: its row, then top to bottom, then leading to trailing.
    using TabPlace = std::tuple<std::size_t, int, int>;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Tab and Backtab go through the rows in the conversation's order, and through each row in reading order:
    // answers are built as they come near the viewport, so their widgets stand anywhere in the window's focus chain.
    bool focusNextPrevChild(bool next) override;
    // Tab (Backtab) from outside the thread lands on the first (last) of its rows' widgets that take Tab.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    // Moves the focus to what takes Tab after (before) `from` and all it holds, in the rows' order; false when
    // `from` is not in the thread or nothing takes Tab there.
    bool moveFocus(const QWidget* from, bool next);
    // What takes Tab in the rows, with its place: in the rows' order, then top to bottom, then leading to trailing.
    std::vector<std::pair<TabPlace, QWidget*>> tabOrder() const;
    // Builds the Markdown of the answers in or near the viewport (all of them outside a scroll area); the rest
    // keep an estimated height until the person scrolls to them.
    void scheduleBuild();
    void buildNearView();
    // What a shown row was drawn from: its facts apart from a message's text, and that text, shared with the row
    // (a long chat's answers are neither joined nor copied again on every change of the model).
    struct Drawn {
        std::string facts;
        std::shared_ptr<const std::string> text;  // message rows only
    };
    QWidget* make(const ThreadRows::Row& row, const Drawn& drawn);
    void refresh(QWidget* widget, const ThreadRows::Row& row, const Drawn& drawn);

    ChatModel& chat_;
    Parts parts_;
    ui::RowStack* stack_ = nullptr;
    std::vector<ThreadRows::Row> shown_;
    void readReport(const ChatMessageInfo& message);
    std::string locale() const;

    std::vector<Drawn> drawn_;  // by shown row
    // While the rows are brought in line: the last answer's Markdown, read ahead of its row (for that text).
    struct Prepared {
        std::shared_ptr<const std::string> text;
        std::unique_ptr<MarkdownRenderModel> renderer;
    };
    std::optional<Prepared> prepared_;
    QPointer<QWidget> share_;
    QPointer<QWidget> reader_;
    QPointer<QScrollArea> area_;
    bool buildPending_ = false;
    Observable::Subscription watch_;
    Observable::Subscription filesWatch_;
    // The widget that last lost the focus, anywhere in the app: where a Tab into the thread came from.
    QPointer<QWidget> lastFocusOut_;
    bool redirectingFocus_ = false;
};

}  // namespace orvan
