/*
 * Keeps the minutes of each kind as unrounded doubles and converts them to and from localized text
 * and whole seconds. The constructor divides seconds by 60, text() and setText() go through ICU,
 * and seconds() rounds only for saving, so an untouched 20 s shown as "0.33" is still sent as 20.
 * save() raises the flag, notifies and spawns send(), which closes the editor once the settings
 * call has completed.
 */
#include "account/views/EstimatesEditorModel.h"

#include <cmath>
#include <limits>
#include <memory>

#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include "account/views/UsagePaneModel.h"

namespace orvan {

namespace {

icu::Locale localeOf(const std::string& id) {
    return id.empty() ? icu::Locale::getDefault() : icu::Locale::createFromName(id.c_str());
}

// Typed 0.33 gives 19.8 and so 20 s, while 0.0083 gives 0.498 and so 0 s. The limit lies just
// below 2^63, because casting a double outside the integer's range is undefined; the negated test
// sends NaN to the maximum too.
std::int64_t wholeSeconds(double minutes) {
    const double seconds = std::round(minutes * 60);  // halves away from zero
    if (!(seconds < 9.2e18)) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(seconds);
}

}  // namespace

EstimatesEditorModel::EstimatesEditorModel(const TimeSaved::Counts& estimates, UsageSettings& settings,
                                           std::function<void()> dismiss, Executor& loop, std::string locale)
    : settings_(settings), dismiss_(std::move(dismiss)), locale_(std::move(locale)), tasks_(loop) {
    // The keys are fixed here: estimates of other kinds are dropped, and setMinutes() ignores a
    // kind that has no entry.
    for (const std::string& kind : UsagePaneModel::kinds()) {
        minutes_[kind] = static_cast<double>(TimeSaved::seconds(kind, estimates)) / 60.0;
    }
}

EstimatesEditorModel::~EstimatesEditorModel() = default;

double EstimatesEditorModel::minutes(std::string_view kind) const {
    const auto it = minutes_.find(kind);
    return it == minutes_.end() ? 0 : it->second;
}

void EstimatesEditorModel::setMinutes(std::string_view kind, double minutes) {
    const auto it = minutes_.find(kind);
    if (it == minutes_.end()) return;
    const double value = std::isfinite(minutes) && minutes > 0 ? minutes : 0;
    // An equal value gives no notice, which is why setText() may have to send its own.
    if (it->second == value) return;
    it->second = value;
    changes_.notify();
}

std::string EstimatesEditorModel::text(std::string_view kind) const {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString formatted = icu::number::NumberFormatter::withLocale(localeOf(locale_))
                                             .precision(icu::number::Precision::minMaxFraction(0, 2))
                                             .formatDouble(minutes(kind), status)
                                             .toString(status);
    std::string out;
    if (U_FAILURE(status)) return std::to_string(minutes(kind));
    formatted.toUTF8String(out);
    return out;
}

void EstimatesEditorModel::setText(std::string_view kind, std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(localeOf(locale_), status));
    double value = 0;
    if (U_SUCCESS(status) && format) {
        icu::Formattable parsed;
        format->parse(
            icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))).trim(),
            parsed, status);
        if (U_SUCCESS(status)) value = parsed.getDouble(status);
        if (U_FAILURE(status)) value = 0;
    }
    const double before = minutes(kind);
    setMinutes(kind, value);
    // Typing "abc" over a stored 0 changes no value, yet observers must still replace the text
    // with "0".
    if (minutes(kind) == before) changes_.notify();  // the field shows the value as read all the same
}

TimeSaved::Counts EstimatesEditorModel::seconds() const {
    TimeSaved::Counts out;
    for (const auto& [kind, minutes] : minutes_) out[kind] = wholeSeconds(minutes);
    return out;
}

void EstimatesEditorModel::save() {
    if (saving_) return;
    // Set before the notice so that observers already see the saving state. It is never cleared,
    // so one model sends at most once.
    saving_ = true;
    changes_.notify();
    tasks_.spawn(send(seconds()));
}

Task<void> EstimatesEditorModel::send(TimeSaved::Counts seconds) {
    co_await settings_.saveEstimates(std::move(seconds));
    // Dismissing comes last: no member is used after the callback.
    if (dismiss_) dismiss_();
}

void EstimatesEditorModel::cancel() {
    if (dismiss_) dismiss_();
}

}  // namespace orvan
