/*
 * Names the home cards, builds their stored keys and times the totals count-up. The daily claim
 * lives in the UserDefaults passed in; no state is kept here between calls.
 */
#include "recordings/home/HomePreferences.h"

#include <algorithm>

#include "os/defaults/UserDefaults.h"

namespace orvan::HomePreferences {

std::string_view rawValue(Card card) {
    switch (card) {
        case Card::calendar: return "calendar";
        case Card::totals: return "totals";
        case Card::items: return "items";
        case Card::recap: return "recap";
    }
    return {};
}

std::optional<Card> card(std::string_view text) {
    for (Card c : allCards)
        if (rawValue(c) == text) return c;
    return std::nullopt;
}

std::string key(Card card, const Identity& identity) {
    return "home.card." + identity.storageID() + "." + std::string(rawValue(card));
}

double countUpProgress(double elapsed) {
    double p = elapsed / 0.42;
    // Written as a negation so that NaN, which fails each such comparison, becomes 0 together with
    // negative times.
    if (!(p >= 0)) p = 0;
    p = std::min(p, 1.0);
    if (p == 0 || p == 1) return p;
    const auto x = [](double t) { return 3 * (1 - t) * (1 - t) * t * 0.22 + 3 * (1 - t) * t * t * 0.36 + t * t * t; };
    double lo = 0;
    double hi = 1;
    // x rises steadily from 0 to 1, so halving finds its t; 20 halvings leave a gap of about
    // 0.000001. For 0.21 s, p is 0.5, t about 0.66 and the result about 0.961.
    for (int step = 0; step < 20; ++step) {
        const double m = (lo + hi) / 2;
        if (x(m) < p) lo = m;
        else hi = m;
    }
    const double t = (lo + hi) / 2;
    return 1 - (1 - t) * (1 - t) * (1 - t);
}

bool claimTotalsAnimation(const Identity& identity, TimePoint now, const HomeCalendar& calendar,
                          UserDefaults& defaults) {
    const std::string key = "home.totalsAnimation." + identity.storageID();
    const HomeCalendar::Day day = calendar.dayOf(now);
    const std::string text = std::to_string(day.year) + "-" + std::to_string(day.month) + "-" + std::to_string(day.day);
    // Equality decides, not order: a stored later day also allows a new claim.
    if (defaults.string(key) == text) return false;
    defaults.set(key, text);
    return true;
}

}  // namespace orvan::HomePreferences
