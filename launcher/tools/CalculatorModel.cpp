/*
 * Keeps the calculator's input as text and turns key presses into edits of it. press routes a key
 * to an append, a wrap around the last operand or a change of state, and the text is interpreted
 * only when value hands it to Calculator::evaluate. An operation on two values parks the first
 * text in pending_, and fullExpression joins both when a result is needed. evaluated_ marks that
 * the input is a finished result, which decides whether the next key continues it or starts
 * afresh. Successful evaluations enter a history kept as JSON in the user defaults.
 */
#include "launcher/tools/CalculatorModel.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/Random.h"
#include "base/Text.h"
#include "base/async/Clock.h"
#include "launcher/foundation/Calculator.h"
#include "launcher/foundation/UserCharacters.h"
#include "launcher/tools/ToolHost.h"
#include "os/defaults/UserDefaults.h"
#include "os/pasteboard/Pasteboard.h"

namespace orvan {
namespace {

// The pieces are views into `text`, so they are valid only while that string stays unchanged.
std::vector<std::string_view> charactersOf(std::string_view text) { return usercharacters::split(text); }

bool isLetter(std::string_view character) {
    return !character.empty() &&
           text::generalCategory(usercharacters::firstScalar(character)) == text::GeneralCategory::letter;
}

bool isNumeric(std::string_view character) {
    return !character.empty() &&
           text::generalCategory(usercharacters::firstScalar(character)) == text::GeneralCategory::number;
}

// Accepts only the single-byte digits 0 to 9, unlike isNumeric, which takes any Unicode number.
bool isDigit(std::string_view character) { return character.size() == 1 && text::isASCIIDigit(character[0]); }

// The start (in characters) of the last operand of `c`.
std::size_t lastOperandStart(const std::vector<std::string_view>& c) {
    const std::size_t n = c.size();
    if (n == 0) return 0;
    std::size_t s = 0;
    // Walks back to the matching "(" and then over the letters before it, so a function call
    // counts as one operand: in "2+sin(30)" the bracket is at 5 and the start is 2. Without a
    // matching bracket the whole text is the operand.
    if (c[n - 1] == ")") {
        int depth = 0;
        std::size_t i = n;
        while (i > 0) {
            --i;
            if (c[i] == ")") ++depth;
            if (c[i] == "(") --depth;
            if (depth <= 0) break;
        }
        s = i;
        while (s > 0 && isLetter(c[s - 1])) --s;
        return s;
    }
    std::size_t i = n;
    while (i > 0) {
        const std::string_view before = c[i - 1];
        // Postfix signs belong to the operand, so "5+3!" yields "3!". If nothing matches, as after
        // "5+", the start equals the length, which wrapLastOperand takes as a missing operand.
        if (isLetter(before) || isNumeric(before) || before == "." || before == "%" || before == "!" || before == "π") {
            --i;
        } else {
            break;
        }
    }
    if (i == 0) return 0;
    s = i;
    // The walk stopped at a sign that may belong to an exponent. In "2+3e-5" it stops at 5, finds
    // "-" and "e" before it, and goes on over the mantissa to 2, giving "3e-5" instead of "5".
    if (i >= 2 && (c[i - 1] == "+" || c[i - 1] == "-") && c[i - 2] == "e") {
        const std::size_t ePosition = i - 2;
        if (ePosition == 0) return 0;
        std::size_t j = ePosition;  // walk back from the character before the "e"
        while (j > 0 && (isDigit(c[j - 1]) || c[j - 1] == ".")) --j;
        s = j;
    }
    return s;
}

std::string join(const std::vector<std::string_view>& c, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) out += c[i];
    return out;
}

}  // namespace

// The host, pasteboard, defaults and clock pointers are dereferenced here without a check, so they
// must not be null; only `random` has a fallback.
CalculatorModel::CalculatorModel(Options options)
    : host_(*options.host),
      pasteboard_(*options.pasteboard),
      defaults_(*options.defaults),
      clock_(*options.clock),
      random_(options.random ? std::move(options.random) : std::function<double()>(secureRandomUnit)) {
    if (std::optional<Bytes> stored = defaults_.data(historyKey)) {
        const std::string json(stored->begin(), stored->end());
        // History that cannot be decoded is ignored, and the model starts with an empty list.
        if (auto decoded = decodeHistory(json)) history_.set(std::move(*decoded));
    }
}

void CalculatorModel::setExpression(std::string text) {
    text = text::sanitizeUTF8(text);
    if (text == expression_) return;
    expression_ = std::move(text);
    changed_.notify();
}

void CalculatorModel::setEditing(bool editing) {
    if (editing_ == editing) return;
    editing_ = editing;
    changed_.notify();
}

// Both texts are bracketed so that compound operands stay whole. For "yˣ" the first value is the
// exponent: 2, then 3, gives "(3)^(2)". For "ʸ√x", 8 then 3 gives "(8)^(1/(3))", and for the
// logarithm, 8 then 2 gives "ln(8)/ln(2)".
std::string CalculatorModel::fullExpression() const {
    if (!pending_) return expression_;
    const std::string& left = pending_->left;
    if (pending_->operation == "yˣ") return "(" + expression_ + ")^(" + left + ")";
    if (pending_->operation == "ʸ√x") return "(" + left + ")^(1/(" + expression_ + "))";
    return "ln(" + left + ")/ln(" + expression_ + ")";
}

std::optional<double> CalculatorModel::value(const std::string& text) const {
    try {
        return Calculator::evaluate(text, degrees_);
    } catch (const Calculator::Failure&) {
        return std::nullopt;
    }
}

std::optional<std::string> CalculatorModel::preview() const {
    if (auto v = value(fullExpression())) return Calculator::display(*v);
    return std::nullopt;
}

void CalculatorModel::evaluate() {
    const std::string full = fullExpression();
    const std::optional<double> result = value(full);
    // A failure leaves the expression and the pending operation as they are, so the input can be
    // corrected and tried again.
    if (!result) {
        error_ = std::string(checkExpression);
        changed_.notify();
        return;
    }
    const std::string shown = Calculator::display(*result);
    std::vector<Entry> history = history_.rows();
    // Newest first, so the resize below drops the oldest entries. The joined expression is
    // recorded, not just the second operand.
    history.insert(history.begin(), Entry{UUID::random(), full, shown, clock_.wallNow()});
    if (history.size() > historyLimit) history.resize(historyLimit);
    history_.set(std::move(history));
    saveHistory();
    // The displayed text becomes the input, so further calculation starts from the value as shown.
    expression_ = shown;
    evaluated_ = true;
    error_.reset();
    pending_.reset();
    changed_.notify();
}

void CalculatorModel::append(std::string_view text) {
    static constexpr std::string_view continuations[] = {"+", "−", "×", "÷", "^", "%", "!", "e"};
    // After a result of 5, "+" gives "5+", while "7" replaces it and gives "7".
    if (evaluated_ && std::find(std::begin(continuations), std::end(continuations), text) == std::end(continuations)) {
        expression_.clear();
    }
    evaluated_ = false;
    error_.reset();
    const std::string added = text::sanitizeUTF8(text);
    // Text that would exceed the limit is dropped whole, not cut. The count is in user characters,
    // so "π" is one although it takes two bytes.
    if (usercharacters::count(expression_) + usercharacters::count(added) <= Calculator::maximumLength) {
        expression_ += added;
    }
    changed_.notify();
}

void CalculatorModel::wrapLastOperand(std::string_view prefix, std::string_view suffix) {
    const std::vector<std::string_view> c = charactersOf(expression_);
    const std::size_t s = lastOperandStart(c);
    std::string head;
    std::string operand;
    // With no operand at the end, 0 is filled in: wrapping "5+" in "(" and ")^2" gives "5+(0)^2",
    // while "5+3" gives "5+(3)^2".
    if (s == c.size()) {
        head = expression_;
        operand = "0";
    } else {
        head = join(c, 0, s);
        operand = join(c, s, c.size());
    }
    expression_ = head + std::string(prefix) + operand + std::string(suffix);
    evaluated_ = false;
    error_.reset();
    changed_.notify();
}

void CalculatorModel::applyFunction(std::string_view name) { wrapLastOperand(std::string(name) + "(", ")"); }

void CalculatorModel::recall(const Entry& entry) {
    expression_ = entry.result;
    evaluated_ = true;
    error_.reset();
    pending_.reset();
    changed_.notify();
}

void CalculatorModel::clearHistory() {
    // Saving after the clearing stores an empty array under the key, so the old entries do not
    // return at the next start.
    history_.set({});
    saveHistory();
    changed_.notify();
}

void CalculatorModel::saveHistory() {
    const std::string json = encodeHistory(history_.rows());
    defaults_.set(historyKey, Bytes(json.begin(), json.end()));
}

void CalculatorModel::twoOperand(const std::string& key) {
    if (!value(fullExpression())) {
        error_ = std::string(enterValueFirst);
        changed_.notify();
        return;
    }
    // The operand is kept as text, not as a number, so it is evaluated again with the result, in
    // the angle mode set by then.
    pending_ = Pending{key, expression_};
    expression_.clear();
    evaluated_ = false;
    // error_ also carries this prompt; the next append clears it.
    error_ = std::string(enterNextValue);
    editing_ = true;
    changed_.notify();
}

void CalculatorModel::constant(const std::string& key) {
    // Must come before append, which treats "e" as a continuation and would turn a result of 5
    // into "5e" instead of starting anew.
    if (evaluated_) {
        expression_.clear();
        evaluated_ = false;
    }
    const std::vector<std::string_view> c = charactersOf(expression_);
    if (!c.empty()) {
        const std::string_view last = c.back();
        // Makes the multiplication explicit: "2" and then "π" gives "2×π", while after "(" or "+"
        // nothing is added. `last` is a view into expression_, so it must not be used after this
        // append.
        if (isNumeric(last) || isLetter(last) || last == ")" || last == "%" || last == "!") append("×");
    }
    append(key);
}

void CalculatorModel::memoryAdd(double sign) {
    // Uses only the text being typed, without a pending first operand. Input that has no value
    // leaves the memory alone.
    if (auto v = value(expression_)) memory_ += sign * *v;
}

void CalculatorModel::press(const std::string& key) {
    // The outer brackets of "±" keep the sign with its operand: "5−3" becomes "5−(-(3))". The
    // function names here contain letters only, so lastOperandStart can later pick up the whole
    // call.
    static const std::vector<std::pair<std::string_view, std::pair<std::string_view, std::string_view>>> wraps{
        {"±", {"(-(", "))"}},    {"x²", {"(", ")^2"}},       {"x³", {"(", ")^3"}},  {"eˣ", {"e^(", ")"}},
        {"2ˣ", {"2^(", ")"}},    {"10ˣ", {"10^(", ")"}},     {"1/x", {"1/(", ")"}}, {"²√x", {"sqrt(", ")"}},
        {"³√x", {"cbrt(", ")"}}, {"log₂", {"logtwo(", ")"}}, {"x!", {"(", ")!"}}};
    static const std::vector<std::string_view> functions{"sin", "cos", "tan", "sinh", "cosh", "tanh", "ln", "log"};
    static const std::vector<std::string_view> inverses{"sin⁻¹", "cos⁻¹", "tan⁻¹", "sinh⁻¹", "cosh⁻¹", "tanh⁻¹"};

    if (key == "yˣ" || key == "ʸ√x" || key == "logᵧ") {
        twoOperand(key);  // sets `editing` itself, and only on success
        return;
    }
    if (key == "C" || key == "AC") {
        expression_.clear();
        evaluated_ = false;
        error_.reset();
        pending_.reset();
    } else if (key == "⌫") {
        if (!expression_.empty()) {
            std::vector<std::string_view> c = charactersOf(expression_);
            // Removes a whole user character, never part of a multi-byte one. With evaluated_ then
            // false, a shortened result can be typed onto: 12 becomes "1", then "13".
            expression_ = join(c, 0, c.size() - 1);
        }
        evaluated_ = false;
        error_.reset();
    } else if (key == "=") {
        evaluate();
    } else if (key == "2nd") {
        second_ = !second_;
    } else if (key == "Rad" || key == "Deg") {
        // Either label toggles the mode; the key's name does not select one.
        degrees_ = !degrees_;
    } else if (key == "mc") {
        memory_ = 0;
    } else if (key == "m+") {
        memoryAdd(1);
    } else if (key == "m−") {
        memoryAdd(-1);
    } else if (key == "mr") {
        // Repeated additions can overflow to infinity, which is not inserted.
        if (std::isfinite(memory_)) append(Calculator::display(memory_));
    } else if (key == "xʸ") {
        append("^");
    } else if (key == "e" || key == "π") {
        constant(key);
    } else if (key == "EE") {
        append("e");
    } else if (key == "Rand") {
        append(Calculator::display(random_()));
    } else if (key == ",") {
        append(".");
    } else if (auto wrap = std::find_if(wraps.begin(), wraps.end(), [&](const auto& w) { return w.first == key; });
               wrap != wraps.end()) {
        wrapLastOperand(wrap->second.first, wrap->second.second);
    } else if (std::find(inverses.begin(), inverses.end(), key) != inverses.end()) {
        // Lengths are in bytes: "⁻¹" takes 3 + 2 = 5, so "sin⁻¹" with 8 keeps its first 3 and
        // becomes "asin".
        applyFunction("a" + key.substr(0, key.size() - std::string_view("⁻¹").size()));
    } else if (std::find(functions.begin(), functions.end(), key) != functions.end()) {
        applyFunction(key);
    } else {
        append(key);
    }
    editing_ = true;
    // Several branches have already notified, so one key press can reach observers more than once.
    changed_.notify();
}

void CalculatorModel::insertResult(bool insert) {
    if (!host_.requireSignIn()) return;
    const std::optional<double> result = value(fullExpression());
    // Without a result the method ends before the panel is hidden, so the user stays in the
    // calculator.
    if (!result) return;
    std::string text = Calculator::display(*result);
    // Taken before the panel goes away. Inserting hands the snapshot to the host, while copying
    // uses its app and focus to return there.
    CaptureSnapshot snapshot = host_.snapshot();
    host_.hidePanel();
    if (insert) {
        host_.insert(std::move(text), std::move(snapshot));
        return;
    }
    pasteboard_.setString(text);
    host_.returnFocus(snapshot.sourceApp, snapshot.focus);
}

std::string CalculatorModel::encodeHistory(const std::vector<Entry>& history) {
    nlohmann::json array = nlohmann::json::array();
    for (const Entry& entry : history) {
        array.push_back({{"id", entry.id.uppercase()},
                         {"expression", entry.expression},
                         {"result", entry.result},
                         {"date", toReferenceSeconds(entry.date)}});
    }
    // Writes compact JSON and replaces invalid UTF-8, where the default handler would throw.
    return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// All or nothing: one entry with a missing field, a wrong type or an unreadable ID rejects the
// whole list. Extra fields are ignored, and historyLimit is not applied here but at the next
// evaluation.
std::optional<std::vector<CalculatorModel::Entry>> CalculatorModel::decodeHistory(std::string_view json) {
    const std::optional<nlohmann::json> parsed = tryParseJson(json);
    if (!parsed || !parsed->is_array()) return std::nullopt;
    const nlohmann::json& array = *parsed;
    std::vector<Entry> history;
    history.reserve(array.size());
    for (const nlohmann::json& object : array) {
        if (!object.is_object()) return std::nullopt;
        const auto id = object.find("id");
        const auto expression = object.find("expression");
        const auto result = object.find("result");
        const auto date = object.find("date");
        if (id == object.end() || expression == object.end() || result == object.end() || date == object.end()) {
            return std::nullopt;
        }
        if (!id->is_string() || !expression->is_string() || !result->is_string() || !date->is_number()) {
            return std::nullopt;
        }
        std::optional<UUID> uuid = UUID::parse(id->get<std::string>());
        const double seconds = date->get<double>();
        if (!uuid || !std::isfinite(seconds)) return std::nullopt;
        history.push_back(Entry{*uuid, text::sanitizeUTF8(expression->get<std::string>()),
                                text::sanitizeUTF8(result->get<std::string>()), fromReferenceSeconds(seconds)});
    }
    return history;
}

}  // namespace orvan
