#pragma once

// The launcher calculator's state: the expression being typed, the second-function and angle switches, a
// memory register, one pending two-operand operation and the history of results (kept in the user defaults).
// Key presses become edits of the plain expression text; the numbers are the Calculator engine's. One model
// serves the whole process; the calculator view observes it. Main thread only.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Observable.h"
#include "base/Time.h"
#include "base/UUID.h"
#include "launcher/panel/LauncherNeighbours.h"
#include "ui/design/KeyedRows.h"

namespace orvan {

class Clock;
class Pasteboard;
class ToolHost;
class UserDefaults;

class CalculatorModel final : public LauncherCalculator {
public:
    struct Entry {
        UUID id;
        std::string expression;  // as evaluated, a pending operation folded in
        std::string result;      // Calculator::display of the value
        TimePoint date{};
        bool operator==(const Entry&) const = default;
    };

    // A two-operand operation waiting for its second value.
    struct Pending {
        std::string operation;  // "yˣ", "ʸ√x" or "logᵧ"
        std::string left;       // the first value's text
        bool operator==(const Pending&) const = default;
    };

    struct Options {
        ToolHost* host = nullptr;          // required
        Pasteboard* pasteboard = nullptr;  // required
        UserDefaults* defaults = nullptr;  // required
        Clock* clock = nullptr;            // required
        std::function<double()> random;    // in [0, 1); default: a secure random number
    };

    static constexpr std::string_view historyKey = "bexil.calculator.history";
    static constexpr std::size_t historyLimit = 100;
    static constexpr std::string_view checkExpression = "Check the expression";
    static constexpr std::string_view enterValueFirst = "Enter a value first";
    static constexpr std::string_view enterNextValue = "Enter the next value, then =";

    // Reads the history from the user defaults.
    explicit CalculatorModel(Options options);

    // Told after any shown field changed.
    const Observable& changes() const { return changed_; }

    const std::string& expression() const { return expression_; }
    // The expression field's own edit: only the text changes.
    void setExpression(std::string text);
    bool editing() const { return editing_; }
    void setEditing(bool editing) override;
    bool second() const { return second_; }
    bool degrees() const { return degrees_; }
    const std::vector<Entry>& history() const { return history_.rows(); }
    // The history as rows keyed by the entry's id (lower-case), newest first; an entry never changes.
    const ui::KeyedRows<Entry>& historyRows() const { return history_; }
    const std::optional<std::string>& error() const { return error_; }
    double memory() const { return memory_; }
    bool evaluated() const { return evaluated_; }
    const std::optional<Pending>& pending() const { return pending_; }

    // The expression with the pending operation folded in.
    std::string fullExpression() const;
    // Calculator::display of fullExpression(), none when it has no value.
    std::optional<std::string> preview() const;

    void press(const std::string& key) override;
    // "=".
    void evaluate() override;
    // Copies the result (false) or pastes it into the app the launcher was called over (true).
    void insertResult(bool insert) override;

    void append(std::string_view text);
    void wrapLastOperand(std::string_view prefix, std::string_view suffix);
    void applyFunction(std::string_view name);
    void recall(const Entry& entry);
    void clearHistory();
    void saveHistory();

    // The history's stored form: a JSON array of {"id", "expression", "result", "date"} (upper-case UUID,
    // seconds since 2001-01-01 UTC); decoding answers none when anything is missing or mistyped.
    static std::string encodeHistory(const std::vector<Entry>& history);
    static std::optional<std::vector<Entry>> decodeHistory(std::string_view json);

private:
    void twoOperand(const std::string& key);
    void constant(const std::string& key);
    void memoryAdd(double sign);
    std::optional<double> value(const std::string& text) const;

    ToolHost& host_;
    Pasteboard& pasteboard_;
    UserDefaults& defaults_;
    Clock& clock_;
    std::function<double()> random_;
    Observable changed_;

    std::string expression_;
    bool editing_ = true;
    bool second_ = false;
    bool degrees_ = false;
    ui::KeyedRows<Entry> history_{[](const Entry& entry) { return entry.id.lowercase(); }};
    std::optional<std::string> error_;
    double memory_ = 0;
    bool evaluated_ = false;
    std::optional<Pending> pending_;
};

}  // namespace orvan
