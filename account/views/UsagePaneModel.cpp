/*
 * Turns the month's counts, the estimates in force and the account's chats and actions into what
 * the pane shows. A change in the usage, the settings or the sources rebuilds the rows first and
 * then notifies, so an observer that reads the rows already finds the new ones. Figures and
 * explanation are worked out anew on each call and are not stored. The reset and editing flows are
 * two flags whose flips also notify. Network work runs as tasks in the model's own scope.
 */
#include "account/views/UsagePaneModel.h"

#include <algorithm>
#include <memory>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "account/usage/UsageModel.h"
#include "account/views/EstimatesEditorModel.h"

namespace orvan {

namespace {

constexpr std::string_view kActionPrefix = "action:";

// The transparent comparator lets label() and kindLabel() look up a string_view without building a
// string. A map sorts by key, so the display order is kept separately in kinds(); a new built-in
// kind belongs in both, and one without an entry here is shown by its raw key.
const std::map<std::string, std::string, std::less<>>& labels() {
    static const std::map<std::string, std::string, std::less<>> table = {
        {"answer_used", "Answers inserted"},
        {"summarize", "Summarize"},
        {"translate", "Translate"},
        {"explain", "Explain code"},
        {"fix_grammar", "Fix grammar"},
        {"clipboard_paste", "Clipboard pastes"},
        {"reply", "Draft a reply"},
        {"code", "Code"},
        {"rewrite", "Rewrite and tone"},
        {"images", "Pictures"},
        {"lookup", "Look up"},
        {"recording_action", "Meeting actions"},
        {"new_action", "Other actions"},
    };
    return table;
}

}  // namespace

// The callbacks capture this, which holds because the model can't be copied. The first
// refreshRows() fills the rows before anyone can observe them.
UsagePaneModel::UsagePaneModel(UsageModel& usage, UsageSettings& settings, UsagePaneSources& sources, Clock& clock,
                               Executor& loop, TimeSaved::Calendar calendar)
    : usage_(usage),
      settings_(settings),
      sources_(sources),
      clock_(clock),
      calendar_(std::move(calendar)),
      loop_(loop),
      tasks_(loop) {
    subscriptions_.push_back(usage_.changes().observe([this] { inputsChanged(); }));
    subscriptions_.push_back(settings_.changes().observe([this] { inputsChanged(); }));
    subscriptions_.push_back(sources_.changes().observe([this] { inputsChanged(); }));
    refreshRows();
}

// The rows must be set before the notification, or observers would read new figures beside old
// rows.
void UsagePaneModel::inputsChanged() {
    refreshRows();
    changes_.notify();
}

void UsagePaneModel::refreshRows() {
    std::vector<Row> lines = countedRows();
    if (lines.empty()) lines.push_back({});  // the one "nothing counted" line
    rows_.set(std::move(lines));
}

// Defined here because the header only forward-declares EstimatesEditorModel, and destroying
// editor_ needs the complete type.
UsagePaneModel::~UsagePaneModel() = default;

const std::vector<std::string>& UsagePaneModel::kinds() {
    static const std::vector<std::string> order = {
        "answer_used", "summarize", "translate", "explain", "fix_grammar",      "clipboard_paste", "reply",
        "code",        "rewrite",   "images",    "lookup",  "recording_action", "new_action"};
    return order;
}

std::string UsagePaneModel::kindLabel(std::string_view kind) {
    if (const auto it = labels().find(kind); it != labels().end()) return it->second;
    return std::string(kind);
}

// Built-in kinds win. "action:a1" asks the sources for "a1", without the prefix, and falls back to
// a general name if the action is gone.
std::string UsagePaneModel::label(std::string_view kind) const {
    if (labels().contains(kind)) return kindLabel(kind);
    if (kind.starts_with(kActionPrefix)) {
        return sources_.actionName(kind.substr(kActionPrefix.size())).value_or("One of your actions");
    }
    return std::string(kind);
}

// Whole minutes from 60 s on read as minutes: 180 gives "3 minutes", while 90 and 0 stay in
// seconds.
std::string UsagePaneModel::estimateText(std::string_view kind, const TimeSaved::Counts& estimates) {
    const std::int64_t s = TimeSaved::seconds(kind, estimates);
    if (s >= 60 && s % 60 == 0) return s == 60 ? "1 minute" : std::to_string(s / 60) + " minutes";
    return std::to_string(s) + " seconds";
}

std::int64_t UsagePaneModel::chatsThisMonth(const std::vector<ChatSessionInfo>& sessions, TimePoint now,
                                            const TimeSaved::Calendar& calendar) {
    const std::string month = TimeSaved::month(TimeSaved::day(now, calendar));
    return std::count_if(sessions.begin(), sessions.end(), [&](const ChatSessionInfo& session) {
        // A last turn decides even when it is the older date: last turn on 30 November and
        // creation on 1 December leaves the session out of December.
        const TimePoint date = session.lastTurnAt.value_or(session.createdAt.value_or(session.updatedAt));
        return TimeSaved::month(TimeSaved::day(date, calendar)) == month;
    });
}

std::string UsagePaneModel::monthLine(TimePoint now, const TimeSaved::Calendar& calendar) {
    const icu::Locale locale =
        calendar.locale.empty() ? icu::Locale::getDefault() : icu::Locale::createFromName(calendar.locale.c_str());
    UErrorCode status = U_ZERO_ERROR;
    // The skeleton names only the fields wanted, a year and a full month name; ICU picks their
    // order and wording for the locale.
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createInstanceForSkeleton("yMMMM", locale, status));
    std::string text;
    if (U_SUCCESS(status) && format) {
        if (!calendar.timeZone.empty()) {
            // The format takes ownership of the zone. With no zone named, it keeps ICU's default.
            format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(calendar.timeZone)));
        }
        const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
        icu::UnicodeString formatted;
        format->format(static_cast<UDate>(millis), formatted);
        formatted.toUTF8String(text);
    } else {
        // If ICU has no format to give, the line falls back to the plain month key.
        text = TimeSaved::month(TimeSaved::day(now, calendar));
    }
    return text + " \u00B7 your account";
}

TimeSaved::Counts UsagePaneModel::estimates() const { return settings_.estimates(); }

UsagePaneModel::Figures UsagePaneModel::figures() const {
    const TimeSaved::Counts counts = usage_.monthCounts();
    const auto [actions, seconds] = TimeSaved::total(counts, estimates());
    // One reading of the clock serves both the month line and the chat count, so they can't fall
    // on different sides of midnight at a month's end.
    const TimePoint now = clock_.wallNow();
    Figures out;
    out.monthLine = monthLine(now, calendar_);
    out.total = TimeSaved::shown(seconds);
    out.actions = actions;
    out.chats = chatsThisMonth(sources_.chatSessions(), now, calendar_);
    if (const auto it = counts.find("answer_used"); it != counts.end()) out.answersUsed = it->second;
    return out;
}

std::vector<UsagePaneModel::Row> UsagePaneModel::countedRows() const {
    const TimeSaved::Counts held = estimates();
    std::vector<Row> out;
    for (const auto& [kind, count] : usage_.monthCounts()) {
        // Valued by the same function as the header's total. The share stays 0 until sorting has
        // shown which row is largest.
        out.push_back({kind, label(kind), count, TimeSaved::total({{kind, count}}, held).second, 0});
    }
    // Stable, so kinds with equal time keep the order of the counts.
    std::stable_sort(out.begin(), out.end(), [](const Row& a, const Row& b) { return a.seconds > b.seconds; });
    // At least 1, so estimates of zero give empty bars and no division by zero. Times of 600, 300
    // and 60 s give shares of 1, 0.5 and 0.1.
    const double scale = out.empty() ? 1 : std::max<double>(1, static_cast<double>(out.front().seconds));
    for (Row& row : out) row.share = std::clamp(static_cast<double>(row.seconds) / scale, 0.0, 1.0);
    return out;
}

std::string UsagePaneModel::explanation() const {
    const TimeSaved::Counts held = estimates();
    return "Each action carries a time estimate \u2014 Summarize counts " + estimateText("summarize", held) +
           ", a pasted clipboard item " + estimateText("clipboard_paste", held) + ". A chat counts " +
           estimateText("answer_used", held) +
           " only when you insert or copy an answer. Change the estimates if they don\u2019t match how you work.";
}

bool UsagePaneModel::countOnlyWhenUsed() const { return usage_.countOnlyWhenUsed(); }

void UsagePaneModel::setCountOnlyWhenUsed(bool on) { usage_.setCountOnlyWhenUsed(on); }

std::optional<std::string> UsagePaneModel::problem() const { return usage_.problem(); }

// The flag changes before observers hear of it, as they read it back; setting the same value again
// stays silent.
void UsagePaneModel::setFlag(bool& flag, bool value) {
    if (flag == value) return;
    flag = value;
    changes_.notify();
}

void UsagePaneModel::askReset() { setFlag(confirmingReset_, true); }

void UsagePaneModel::dismissReset() { setFlag(confirmingReset_, false); }

void UsagePaneModel::confirmReset() {
    // Lowers the flag first, so the confirmation goes away without waiting for the request.
    dismissReset();
    tasks_.spawn(usage_.reset());
}

void UsagePaneModel::editEstimates() {
    if (editing_) return;
    // The editor must exist before the flag flips, because the notification makes the view ask for
    // it.
    editor_ = std::make_unique<EstimatesEditorModel>(
        estimates(), settings_, [this] { endEditing(); }, loop_, calendar_.locale);
    setFlag(editing_, true);
}

// The editor itself calls this when it closes, so it is left alive here and replaced only by the
// next editEstimates().
void UsagePaneModel::endEditing() { setFlag(editing_, false); }

void UsagePaneModel::shown() { tasks_.spawn(refreshAll()); }

Task<void> UsagePaneModel::refreshAll() {
    // One after the other: access is asked for only once the month's refresh has finished.
    co_await usage_.refresh();
    co_await settings_.refreshAccess();
}

}  // namespace orvan
