#pragma once

// LauncherClipboard: the model of the launcher's Clipboard tab. It lists this computer's history as the
// history filters it, or, while the cloud clipboard is on and the person asks for all devices, the account's
// items of every device merged with the local records the account lacks. It holds the tab's own selection and
// acts on the selected row: paste or copy it, remove it (from the history, or from the account everywhere),
// or start a launcher chat about it. The rows are computed afresh on every change of their sources and
// published as keyed rows (the item and whether it is selected), so the tab's list touches only the rows that
// changed; their payloads and titles are shared through ClipboardRowCache.
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Bytes.h"
#include "base/Observable.h"
#include "base/Time.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "launcher/clipboard/ClipboardRowCache.h"
#include "launcher/clipboard/LauncherClipboardItem.h"
#include "launcher/panel/LauncherNeighbours.h"
#include "ui/design/KeyedRows.h"

namespace orvan {

class Clock;
namespace text {
class Collator;
}
class ClipboardHistoryModel;
class ClipboardImageCodec;
class CloudClipboard;
class Executor;
class RunLoop;

// What the tab uses of the launcher chat.
class ClipboardChatTarget {
public:
    virtual ~ClipboardChatTarget() = default;
    // Shows the launcher's chat tool.
    virtual void openChat() = 0;
    // The chat's context was chosen here: the pickup takes back a chip it offered.
    virtual void noteChosenElsewhere() = 0;
    // Attaches the text as a plain-text file (ignored while a turn runs or for an empty text).
    virtual void attachText(const std::string& text, const std::string& fileName) = 0;
    // Attaches PNG bytes as "Clipboard.png".
    virtual void attachPNG(Bytes png) = 0;
};

class LauncherClipboard final : public LauncherClipboardTab {
public:
    static constexpr const char* textFileName = "Clipboard.txt";

    struct Options {
        RunLoop* loop = nullptr;                      // required
        ClipboardHistoryModel* history = nullptr;     // required
        CloudClipboard* cloud = nullptr;              // required
        ClipboardChatTarget* chat = nullptr;          // none: the chat key does nothing
        Executor* work = nullptr;                     // re-encoding cloud pictures; default the thread pool
        const ClipboardImageCodec* images = nullptr;  // default the Qt codec
        std::string locale;                           // the search's locale; empty: the user's
        Clock* clock = nullptr;                       // the rows' relative times; default the system clock
    };

    // One row of the tab, keyed by its item's id.
    struct Row {
        LauncherClipboardItem item;
        bool selected = false;
        bool operator==(const Row&) const = default;
    };

    explicit LauncherClipboard(Options options);
    ~LauncherClipboard() override;

    // Every change; the rows are brought up to date (and their observers told) first.
    [[nodiscard]] Observable::Subscription observe(std::function<void()> changed) {
        return changes_.observe(std::move(changed));
    }
    // The tab's rows as last published; observers read what changed from `rows().lastDiff()`.
    const ui::KeyedRows<Row>& rows() const { return rows_; }

    ClipboardHistoryModel& history() { return history_; }
    // Now, for the rows' relative times.
    TimePoint now() const;
    CloudClipboard& cloud() { return cloud_; }
    // Where the tab's pictures are decoded and re-encoded, and what decodes them (raster formats only).
    Executor& work() { return *options_.work; }
    const ClipboardImageCodec& images() const { return *options_.images; }

    bool allDevices() const { return allDevices_; }
    // Every assignment puts the selection on the first row.
    void setAllDevices(bool all);
    int selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int index);

    bool showsAllDevices() const;
    // The rows' items as the sources give them now (what the rows are published from).
    std::vector<LauncherClipboardItem> items() const;
    // The row at the selection, else the first row; none without rows.
    std::optional<LauncherClipboardItem> selectedItem() const;
    // The cloud's status, else the history's.
    std::optional<std::string> status() const;
    // "3 items on this computer", or the account's "12 MB of 100 MB" while all devices are shown.
    std::optional<std::string> summary() const;

    void setQuery(std::string query);
    void select(const std::string& id);
    void use(const LauncherClipboardItem& item, bool paste);
    void removeSelected();
    void attachSelectedToChat();

    // LauncherClipboardTab, for the panel's keys.
    std::optional<ItemKind> selectedKind() const override;
    void useSelected(bool paste) override;
    void deleteSelected() override { removeSelected(); }
    void moveSelection(int step) override;
    void askChatAboutSelected() override { attachSelectedToChat(); }
    void open(std::optional<RunningApplication> target, std::optional<FocusSnapshot> focus) override;

private:
    Task<void> useCloud(ClipboardItem item, bool paste);
    Task<void> attachCloud(ClipboardItem item);
    Task<void> attachLocal(ClipboardRecord record);
    Task<std::optional<Bytes>> png(Bytes data);
    // The collation the merged list's titles are searched with.
    std::shared_ptr<const text::Collator> titleCollator() const;
    // The position of the selected row among `count` rows (the first when the selection is out of range).
    std::size_t selectedPosition(std::size_t count) const;
    // Publishes the rows anew, then tells every observer.
    void notify();

    Options options_;
    ClipboardHistoryModel& history_;
    CloudClipboard& cloud_;
    Observable changes_;
    bool allDevices_ = true;
    int selectedIndex_ = 0;
    bool settingQuery_ = false;
    // The rows' payloads and titles from the last reading (the items themselves are made on every reading).
    mutable ClipboardRowCache rowCache_;
    ui::KeyedRows<Row> rows_{[](const Row& row) { return row.item.id; }};
    std::vector<Observable::Subscription> watching_;
    TaskScope tasks_;  // last
};

}  // namespace orvan
