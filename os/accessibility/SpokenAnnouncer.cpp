/*
 * Keeps an owned copy of each non-empty announcement, in call order.
 */
#include "os/accessibility/SpokenAnnouncer.h"

namespace orvan {

SpokenAnnouncer::~SpokenAnnouncer() = default;

void SimulatedSpokenAnnouncer::announce(std::string_view text) {
    if (!text.empty()) announced.emplace_back(text);
}

}  // namespace orvan
