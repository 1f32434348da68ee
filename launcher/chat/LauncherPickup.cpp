/*
 * Picks at most one piece of context from a launcher snapshot and remembers which pieces were
 * used. Capture::of flattens the snapshot, source chooses a kind in a fixed order and gives it an
 * identity, and consume moves the attached identity into a bounded list that isConsumed searches.
 * source does not look at that list, so its result may name something already used.
 */
#include "launcher/chat/LauncherPickup.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <functional>

#include "base/Text.h"

namespace orvan {

namespace {

// The text unless it is empty after trimming white space and line breaks at both ends.
std::optional<std::string> meaningful(const std::optional<std::string>& text) {
    if (!text || text::trimWhitespace(*text).empty()) return std::nullopt;
    // Returned untrimmed, so outer white space still counts in the hash and the character count.
    return text;
}

// Whole seconds and the fraction apart, so that a time of whole milliseconds reads back as written.
double secondsSince1970(TimePoint t) {
    const auto since = t.time_since_epoch();
    // floor rounds down even before 1970, so the fraction is never negative: -0.25 s gives -1 and
    // 0.75.
    const auto whole = std::chrono::floor<std::chrono::seconds>(since);
    return static_cast<double>(whole.count()) + std::chrono::duration<double>(since - whole).count();
}

}  // namespace

std::optional<LauncherPickup::Capture> LauncherPickup::Capture::of(const PickupSnapshot& snapshot) {
    if (!snapshot.pickup) return std::nullopt;
    const CapturePickup& origin = *snapshot.pickup;
    return Capture{.fromSelection = origin.fromSelection,
                   .text = snapshot.selectedText,
                   .hasImage = snapshot.image.has_value(),
                   .seenAt = origin.seenAt,
                   .clipboardChange = origin.clipboardChange,
                   .excluded = origin.excluded,
                   .app = origin.app,
                   .appID = origin.appID,
                   .takenAt = snapshot.takenAt,
                   .screenArea = snapshot.screenArea};
}

std::string LauncherPickup::areaIdentity(TimePoint seenAt) {
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // which fits easily in 64 characters.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, secondsSince1970(seenAt));
    return "area:" + std::string(buffer, written.ptr);
}

std::string LauncherPickup::selectionIdentity(const std::optional<std::string>& appID, const std::string& text) {
    // std::hash is only sure to repeat within one run of the program, so this identity has no
    // meaning in a later run.
    const auto hash = static_cast<std::int64_t>(std::hash<std::string>{}(text));
    return "selection:" + appID.value_or("") + ":" + std::to_string(hash);
}

std::string LauncherPickup::copyIdentity(std::int64_t changeCount) { return "copy:" + std::to_string(changeCount); }

std::optional<LauncherPickup::Source> LauncherPickup::source(const std::optional<Capture>& capture, bool selection,
                                                             bool clipboard) {
    if (!capture) return std::nullopt;
    const Capture& c = *capture;
    if (c.screenArea && c.hasImage) return Source{Kind::screenArea, areaIdentity(c.seenAt), std::nullopt, 0};

    const std::optional<std::string> text = meaningful(c.text);
    if (c.fromSelection) {
        // A blank or disallowed selection ends here and never falls through to the clipboard
        // rules.
        if (!selection || !text) return std::nullopt;
        return Source{Kind::selection, selectionIdentity(c.appID, *text), c.app, text::graphemeCount(*text)};
    }

    if (!clipboard || c.excluded || !c.clipboardChange) return std::nullopt;
    const double age = std::chrono::duration<double>(c.takenAt - c.seenAt).count();
    // A copy exactly 300 s old still passes.
    if (age > copyFreshnessSeconds) return std::nullopt;
    // An image wins over text when the copy holds both.
    if (c.hasImage) return Source{Kind::copiedImage, copyIdentity(*c.clipboardChange), c.app, 0};
    if (text) return Source{Kind::copiedText, copyIdentity(*c.clipboardChange), c.app, text::graphemeCount(*text)};
    return std::nullopt;
}

void LauncherPickup::consume() {
    if (!attached) return;
    const std::string identity = attached->identity;
    // Removing an earlier entry first keeps identities unique and makes a reused one the newest.
    std::erase(consumed, identity);
    consumed.push_back(identity);
    if (consumed.size() > consumedLimit)
        consumed.erase(consumed.begin(), consumed.end() - static_cast<std::ptrdiff_t>(consumedLimit));
    attached.reset();
}

bool LauncherPickup::isConsumed(const std::string& identity) const {
    return std::find(consumed.begin(), consumed.end(), identity) != consumed.end();
}

}  // namespace orvan
