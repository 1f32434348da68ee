/*
 * Reduces a Markdown report to a title and a short plain summary, and shows two such texts on a
 * card. cleanCitations works in passes: split and trim the lines, pick the heading and the prose,
 * then strip the marks from the joined summary. The card itself shows its texts as given, so the
 * cleaning has to come first.
 */
#include "chat/answers/ThreadReportCard.h"

#include <QVBoxLayout>

#include <regex>
#include <vector>

#include "chat/answers/ThreadColor.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan {
namespace {

// The length of the space separator or tab that `text` starts (or ends, with `fromEnd`) with, in bytes; 0 when
// it starts with anything else. Space separators: U+0020, U+00A0, U+1680, U+2000–U+200A, U+202F, U+205F,
// U+3000.
std::size_t blankAt(std::string_view text, bool fromEnd) {
    // Built once, on the first call. Whole UTF-8 sequences are compared, so trimming can't cut a
    // character in half.
    static const std::vector<std::string> blanks = [] {
        std::vector<std::string> out{" ",           "\t", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xAF", "\xE2\x81\x9F",
                                     "\xE3\x80\x80"};
        // Encodes the range by hand as three bytes: U+2000 becomes E2 80 80 and U+200A becomes E2
        // 80 8A.
        for (unsigned c = 0x2000; c <= 0x200A; ++c)
            out.push_back(
                std::string{'\xE2', static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))});
        return out;
    }();
    for (const std::string& blank : blanks)
        if (fromEnd ? text.ends_with(blank) : text.starts_with(blank)) return blank.size();
    return 0;
}

// Takes off one blank per step until none is left. The result is a view into the caller's text and
// valid no longer than that text.
std::string_view trimmedLine(std::string_view text) {
    while (std::size_t n = blankAt(text, false)) text.remove_prefix(n);
    while (std::size_t n = blankAt(text, true)) text.remove_suffix(n);
    return text;
}

}  // namespace

std::pair<std::string, std::string> cleanCitations(std::string_view report) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        // The piece after the last newline counts as a line too, so an empty report gives one
        // empty line and ends with the default title and an empty summary.
        const std::size_t end = report.find('\n', start);
        lines.push_back(
            trimmedLine(report.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    std::optional<std::string> heading;
    std::string summary;
    int kept = 0;
    for (std::string_view line : lines) {
        // The first heading wins, whatever its level, and needs no space after the marks. A bare
        // "###" still sets an empty heading, so the default title is not used.
        if (!heading && line.starts_with('#')) {
            std::string_view rest = line;
            while (rest.starts_with('#')) rest.remove_prefix(1);
            heading = std::string(trimmedLine(rest));
        }
        // Headings, table rows and fence marks are passed over without using up one of the three
        // places; text between two fences is kept as prose.
        if (kept < 3 && !line.empty() && !line.starts_with('#') && !line.starts_with('|') && !line.starts_with("```")) {
            if (kept > 0) summary += ' ';
            summary += line;
            ++kept;
        }
    }
    // The search resumes where the pair was erased, since what follows has moved up: "a****b"
    // loses both pairs.
    for (std::size_t at = summary.find("**"); at != std::string::npos; at = summary.find("**", at))
        summary.erase(at, 2);
    // Takes the whitespace before a marker along, so "finding [1]." becomes "finding."; "[1, 2]"
    // stays because it is not digits alone.
    static const std::regex marker(R"(\s*\[(\d+)\])");
    summary = std::regex_replace(summary, marker, "");
    return {"Report \u00b7 " + heading.value_or("Deep research"), summary};
}

ThreadReportCard::ThreadReportCard(const QString& title, const QString& summary, QWidget* parent)
    : ThreadCardGround(parent, 0.66) {
    setObjectName(QStringLiteral("reportCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    title_ = new ui::TextView(title, ui::font(13, QFont::DemiBold), ThreadColor::text, 1, this);
    title_->setObjectName(QStringLiteral("reportTitle"));
    column->addWidget(title_);
    summary_ = new ui::TextView(summary, ui::font(13), ThreadColor::icon, 3, this);
    summary_->setObjectName(QStringLiteral("reportSummary"));
    column->addWidget(summary_);
}

}  // namespace orvan
