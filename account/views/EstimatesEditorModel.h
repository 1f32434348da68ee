#pragma once

// The estimates editor's state and rules: one minute field per built-in kind, starting from the estimates in
// force; Save writes all of them, in whole seconds, to the account settings and then closes the editor;
// Cancel closes it at once. Tested without Qt; EstimatesEditorView renders it. Main thread only.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "account/usage/UsageAccount.h"
#include "base/Observable.h"
#include "base/async/Executor.h"
#include "base/async/TaskScope.h"
#include "core/service/TimeSaved.h"

namespace orvan {

class EstimatesEditorModel {
public:
    // `estimates`: the account's (kind → whole seconds), possibly empty. `dismiss` closes the editor.
    // `locale`: how the fields write and read numbers (empty: the system's).
    EstimatesEditorModel(const TimeSaved::Counts& estimates, UsageSettings& settings, std::function<void()> dismiss,
                         Executor& loop, std::string locale = {});
    ~EstimatesEditorModel();
    EstimatesEditorModel(const EstimatesEditorModel&) = delete;
    EstimatesEditorModel& operator=(const EstimatesEditorModel&) = delete;

    // The minutes of a kind (0 for a kind that has no field).
    double minutes(std::string_view kind) const;
    // Stores the minutes of a built-in kind; a negative or non-finite number is stored as 0.
    void setMinutes(std::string_view kind, double minutes);
    // The field's text: the minutes with 0 to 2 fraction digits in the locale ("0.33", "1.5", "6").
    std::string text(std::string_view kind) const;
    // Reads a typed text in the locale; what is not a number counts as 0.
    void setText(std::string_view kind, std::string_view text);
    // What Save sends: every kind's minutes × 60, rounded half away from zero.
    TimeSaved::Counts seconds() const;

    // True from the moment Save is pressed; Save does nothing more then.
    bool saving() const { return saving_; }
    void save();
    void cancel();

    const Observable& changes() const { return changes_; }

private:
    Task<void> send(TimeSaved::Counts seconds);

    UsageSettings& settings_;
    std::function<void()> dismiss_;
    std::string locale_;
    std::map<std::string, double, std::less<>> minutes_;
    bool saving_ = false;
    Observable changes_;
    TaskScope tasks_;  // last
};

}  // namespace orvan
