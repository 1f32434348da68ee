#pragma once

// The live-translation choice of a new recording (on or off, and the language to translate into) and the
// languages live translation offers, shown by their English names.

#include <string>
#include <vector>

namespace orvan {

struct LiveTranslation {
    bool enabled = false;
    std::string target = "en";
    bool operator==(const LiveTranslation&) const = default;
};

// "en", "de", "fr", "es", "it", "nl", "pt", "fa", "tr", "pl", "ja", "zh".
const std::vector<std::string>& translationLanguages();
// The English name of the code ("Japanese"), the code itself when the locale data has none.
std::string translationLanguageName(const std::string& code);

}  // namespace orvan
