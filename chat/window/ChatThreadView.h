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
#include "chat/answers/ThreadRowViews.h"
#include "chat/window/ThreadRowsModel.h"
#include "markdown/model/MarkdownRenderModel.h"

class QScrollArea;

namespace orvan {

class AppearanceSettings;
class ChatModel;
class MadeFiles;
class CopyTable;
class ShareServices;
struct ChatMessageInfo;
namespace ui {
class LazyList;
}

// The chat thread: a column of rows kept in line with the conversation through its keyed rows (ThreadRowsModel:
// the message ids, "pending", "running", "bottom"), so a change touches only the rows it concerns and a selection
// or a code card's scroll in an earlier answer survives a streamed delta. The rows are the thread's shared row
// widgets (ThreadRowViews.h): prompts as bubbles with their documents; answers with their header line, Markdown
// with linked citations, files, sources and actions (copy and share for every answer; regenerate and insert for
// the last one while no turn runs, with the insert-failure banner); a finished deep research as its report; a
// running turn as its state, steps or research card, streamed Markdown and status line.
// objectNames: "row:<key>" and those of the rows (ThreadRowViews.h), "reportReader".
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
        // The insert command's keys, as the insert button shows them.
        std::string insertKeys;
        // Shows a report in the reader (none: the thread opens a reader window of its own).
        std::function<void(const ChatMessageInfo&)> readReport;
        // The files that answers made: their cards' actions go to it (none: no file cards).
        MadeFiles* madeFiles = nullptr;
        // The reading text size that answers are set at, followed as it changes (none: the default size).
        const AppearanceSettings* appearance = nullptr;
    };

    ChatThreadView(ChatModel& chat, Parts parts, QWidget* parent = nullptr);
    ~ChatThreadView() override;

    // Opens the share popover under `anchor` for an answer's text, or for the whole chat without one (closing
    // one that is open: a chat shows at most one share popover).
    void share(std::optional<std::string> answer, QWidget* anchor);
    QWidget* sharePopover() const { return share_; }
    // Reads the front app and the deleted flag again.
    void reread();
    QWidget* reportReader() const { return reader_; }

    // The rows as shown, by key.
    QWidget* row(const std::string& key) const;
    const std::vector<ThreadRow>& rows() const;

    // Where a widget stands in the thread's reading order: its row, then top to bottom, then leading to trailing.
    using TabPlace = std::tuple<std::size_t, int, int>;

protected:
    // Tab and Backtab go through the rows in the conversation's order, and through each row in reading order:
    // rows are made as they come near the viewport, and an answer's blocks and a prompt's label as they are
    // reached, so their widgets stand anywhere in the window's focus chain.
    bool focusNextPrevChild(bool next) override;
    // Tab (Backtab) from outside the thread lands on the first (last) of its rows' widgets that take Tab.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Brings the rows in line with the model's last change.
    void apply();
    // Reads the Markdown of the row at `index` ahead of its row when it is a last answer new to the thread.
    void readAhead(std::size_t index);
    QWidget* make(std::size_t index);
    void refresh(QWidget* widget, std::size_t index);
    // Moves the focus to what takes Tab after (before) `from` and all it holds, in the rows' order; false when
    // `from` is not in the thread or nothing takes Tab there.
    bool moveFocus(const QWidget* from, bool next);
    // What takes Tab in the rows, with its place: in the rows' order, then top to bottom, then leading to trailing.
    std::vector<std::pair<TabPlace, QWidget*>> tabOrder() const;
    void readReport(const ChatMessageInfo& message);

    ChatModel& chat_;
    Parts parts_;
    ThreadRowParts rowParts_;
    std::unique_ptr<ThreadRowsModel> model_;
    ThreadRowEstimates estimates_;
    ui::LazyList* list_ = nullptr;
    // The last answer's Markdown, read ahead of its row while the rows before it are made (by the row's key).
    std::optional<std::pair<std::string, std::unique_ptr<MarkdownRenderModel>>> prepared_;
    QPointer<QWidget> share_;
    QPointer<QWidget> reader_;
    Observable::Subscription watch_;
    Observable::Subscription watchAppearance_;
    // The widget that last lost the focus, anywhere in the app: where a Tab into the thread came from.
    QPointer<QWidget> lastFocusOut_;
    bool redirectingFocus_ = false;
};

}  // namespace orvan
