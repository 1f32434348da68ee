#pragma once

// The time-saved pane's state and rules: this month's figures, where the time went kind by kind, how it is
// counted, the chat-counting switch, and the reset and estimates flows. Tested without Qt; UsagePaneView
// renders it. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/usage/UsageAccount.h"
#include "base/Observable.h"
#include "base/async/Clock.h"
#include "base/async/Executor.h"
#include "base/async/TaskScope.h"
#include "core/platform/ChatSessionInfo.h"
#include "core/service/TimeSaved.h"
#include "ui/design/KeyedRows.h"

namespace orvan {

class EstimatesEditorModel;
class UsageModel;

// What the pane reads besides the statistics and the settings: the account's recent chats and its actions.
class UsagePaneSources {
public:
    virtual ~UsagePaneSources() = default;
    // The account's recent chat sessions, in list order.
    virtual std::vector<ChatSessionInfo> chatSessions() const = 0;
    // The name of the account's action with that id; none when the account has no such action.
    virtual std::optional<std::string> actionName(std::string_view actionID) const = 0;
    // Announced after either list changes.
    virtual const Observable& changes() const = 0;
};

class UsagePaneModel {
public:
    // The month at the top of the pane.
    struct Figures {
        std::string monthLine;         // "December 2026 · your account"
        std::string total;             // the time saved, "2 h 5 m"
        std::int64_t actions = 0;      // counted uses
        std::int64_t chats = 0;        // chats of this month
        std::int64_t answersUsed = 0;  // "answer_used" counts
        bool operator==(const Figures&) const = default;
    };
    // One kind in the breakdown.
    struct Row {
        std::string kind;
        std::string label;
        std::int64_t count = 0;
        std::int64_t seconds = 0;
        double share = 0;  // of the largest row's time: the bar's length, 0...1
        bool operator==(const Row&) const = default;
    };

    UsagePaneModel(UsageModel& usage, UsageSettings& settings, UsagePaneSources& sources, Clock& clock, Executor& loop,
                   TimeSaved::Calendar calendar = TimeSaved::Calendar::current());
    ~UsagePaneModel();
    UsagePaneModel(const UsagePaneModel&) = delete;
    UsagePaneModel& operator=(const UsagePaneModel&) = delete;

    Figures figures() const;
    // One row per counted kind, the largest time first.
    std::vector<Row> rows() const;
    // The breakdown as the pane lists it, keyed by kind: rows(), or while nothing is counted one row with an empty
    // kind (the pane's "nothing counted" line). It follows the counts, the estimates and the account's actions.
    const ui::KeyedRows<Row>& breakdown() const { return breakdown_; }
    // How a use is valued, under the estimates in force.
    std::string explanation() const;
    // The estimates in force (the account's, or none).
    TimeSaved::Counts estimates() const;

    bool countOnlyWhenUsed() const;
    void setCountOnlyWhenUsed(bool on);

    // The reset confirmation: asked for, dismissed, or confirmed (which starts the reset).
    bool confirmingReset() const { return confirmingReset_; }
    void askReset();
    void dismissReset();
    void confirmReset();
    // Why the last reset did not go through.
    std::optional<std::string> problem() const;

    // The estimates editor is shown while editing. Each editing starts a new editor from the estimates in
    // force; it ends editing when it closes.
    bool editing() const { return editing_; }
    EstimatesEditorModel* editor() const { return editor_.get(); }
    void editEstimates();
    void endEditing();

    // The pane came into view: fetches the month, then the person's access.
    void shown();

    Observable& changes() { return changes_; }

    // The built-in kinds in the order the estimates editor lists them.
    static const std::vector<std::string>& kinds();
    // The built-in kind's label, or the kind itself.
    static std::string kindLabel(std::string_view kind);
    // A kind's label: the built-in label, the account action's name ("One of your actions" when the account
    // no longer has it), or the kind itself.
    std::string label(std::string_view kind) const;
    // "1 minute", "<n> minutes" for a whole number of minutes from 60 s on, else "<n> seconds".
    static std::string estimateText(std::string_view kind, const TimeSaved::Counts& estimates);
    // Sessions whose last turn (else creation, else update) falls in the month of `now`.
    static std::int64_t chatsThisMonth(const std::vector<ChatSessionInfo>& sessions, TimePoint now,
                                       const TimeSaved::Calendar& calendar);
    // The month's full name and year in the calendar's locale, and " · your account".
    static std::string monthLine(TimePoint now, const TimeSaved::Calendar& calendar);

private:
    Task<void> refreshAll();
    void setFlag(bool& flag, bool value);
    // The counts, the estimates or the account's actions changed: the breakdown follows, then the observers hear.
    void inputsChanged();
    void refreshBreakdown();

    UsageModel& usage_;
    UsageSettings& settings_;
    UsagePaneSources& sources_;
    Clock& clock_;
    TimeSaved::Calendar calendar_;
    bool confirmingReset_ = false;
    bool editing_ = false;
    std::unique_ptr<EstimatesEditorModel> editor_;  // the last editor, kept until the next one starts
    Executor& loop_;
    ui::KeyedRows<Row> breakdown_{[](const Row& row) { return row.kind; }};
    Observable changes_;
    std::vector<Observable::Subscription> subscriptions_;
    TaskScope tasks_;  // last
};

}  // namespace orvan
