#pragma once

// The home screen's local behaviour: its cards with a per-identity key each, the easing curve of the totals
// count-up, and the rule that the count-up plays at most once a calendar day for each identity.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "recordings/home/HomeCalendar.h"
#include "recordings/store/Identity.h"

namespace orvan {

class UserDefaults;

namespace HomePreferences {

enum class Card { calendar, totals, items, recap };

inline constexpr std::array<Card, 4> allCards{Card::calendar, Card::totals, Card::items, Card::recap};

std::string_view rawValue(Card card);
// Exact, case-sensitive.
std::optional<Card> card(std::string_view rawValue);

// "home.card." + storage id + "." + the card's raw value.
std::string key(Card card, const Identity& identity);

// The count-up's progress, 0 to 1, `elapsed` seconds after it started: 0.42 s along a Bézier curve in time
// (control values 0.22 and 0.36) eased out by a cube.
double countUpProgress(double elapsed);

// True once per calendar day of `calendar` and identity: records the day ("2026-3-5") under
// "home.totalsAnimation." + storage id.
bool claimTotalsAnimation(const Identity& identity, TimePoint now, const HomeCalendar& calendar,
                          UserDefaults& defaults);

}  // namespace HomePreferences

}  // namespace orvan
