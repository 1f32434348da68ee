/*
 * Decides whether a place shows a given item, and hashes a place over the same fields that its
 * equality compares.
 */
#include "windows/roster/WindowPlace.h"

#include <functional>

#include "base/Text.h"

namespace orvan {

bool WindowPlace::shows(const WindowItem& item) const {
    switch (item.kind) {
        case WindowItem::Kind::chat: return section == Section::chat && chat == item.id;
        case WindowItem::Kind::canvas: return section == Section::canvas && canvas == item.id;
        case WindowItem::Kind::recording:
            // Ignoring case lets an upper-case UUID match its lower-case form; equality and the
            // hash stay case-sensitive.
            return section == Section::recordings && recording && text::equalsIgnoringASCIICase(*recording, item.id);
        case WindowItem::Kind::recorder: return section == Section::recordings && recorder;
    }
    return false;
}

}  // namespace orvan

std::size_t std::hash<orvan::WindowPlace>::operator()(const orvan::WindowPlace& place) const noexcept {
    // The key alone stands for the section, because two sections are equal when their keys are.
    std::size_t seed = std::hash<std::string_view>()(place.section.key());
    auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    const std::hash<std::optional<std::string>> text;
    mix(text(place.chat));
    mix(text(place.canvasRoute));
    mix(text(place.canvas));
    mix(text(place.recording));
    mix(place.recorder ? 1 : 0);
    return seed;
}
