/*
 * Renders a build time as text in two halves, a date from a cut-down form of the locale's long
 * pattern and a short time, joined by a comma. The locale and zone ids become Qt objects first.
 * currentBuildLine takes zone and locale from the process and hands formatBuildTime to the stamp
 * as a callback.
 */
#include "app/launch/BuildTime.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <cstdlib>

#include "launcher/foundation/BuildStamp.h"

namespace orvan {
namespace {

// The locale's long date pattern without its weekday and with abbreviated month names: "dddd, MMMM d, yyyy"
// becomes "MMM d, yyyy", "dddd, d. MMMM yyyy" becomes "d. MMM yyyy".
QString abbreviatedDatePattern(const QLocale& locale) {
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    const qsizetype weekday = pattern.indexOf(QLatin1String("dddd"));
    if (weekday >= 0) {
        qsizetype from = weekday;
        qsizetype to = weekday + 4;
        auto isSeparator = [](QChar c) { return c == QLatin1Char(',') || c == QLatin1Char(' ') || c.isSpace(); };
        // A weekday at the start takes the separators after it along, any other the ones before
        // it: "dddd, MMMM d, yyyy" loses positions 0 to 5, "d MMMM yyyy, dddd" loses 11 to 16.
        if (from == 0) {
            while (to < pattern.size() && isSeparator(pattern[to])) ++to;
        } else {
            while (from > 0 && isSeparator(pattern[from - 1])) --from;
        }
        pattern.remove(from, to - from);
    }
    pattern.replace(QLatin1String("MMMM"), QLatin1String("MMM"));
    return pattern.trimmed();
}

QLocale localeNamed(std::string_view id) {
    // "en_US_POSIX" -> "en_US": Qt's locale names stop at the region.
    std::string name(id);
    // Only a second underscore cuts the name, so "de_DE" and a bare "de" pass through whole.
    if (const auto first = name.find('_'); first != std::string::npos) {
        if (const auto second = name.find('_', first + 1); second != std::string::npos) name.resize(second);
    }
    return QLocale(QString::fromStdString(name));
}

QTimeZone zoneNamed(std::string_view id) {
    if (id == "UTC") return QTimeZone::utc();
    QTimeZone zone(QByteArray(id.data(), static_cast<qsizetype>(id.size())));
    return zone.isValid() ? zone : QTimeZone::utc();
}

}  // namespace

std::string formatBuildTime(TimePoint time, std::string_view timeZone, std::string_view locale) {
    const QLocale qtLocale = localeNamed(locale);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(millis, zoneNamed(timeZone));
    const QString text = qtLocale.toString(at.date(), abbreviatedDatePattern(qtLocale)) + QLatin1String(", ") +
                         qtLocale.toString(at.time(), QLocale::ShortFormat);
    return text.toStdString();
}

std::string currentBuildLine() {
    const char* zone = std::getenv("TZ");
    // An empty TZ counts as unset.
    const std::string timeZone = zone != nullptr && *zone != '\0' ? zone : "UTC";
    // The locale is moved into the closure because the call returns a temporary; timeZone is a
    // local that outlives the call to line().
    return BuildStamp::current().line([&timeZone, locale = currentLocaleIdentifier()](TimePoint time) {
        return formatBuildTime(time, timeZone, locale);
    });
}

}  // namespace orvan
