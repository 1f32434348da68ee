/*
 * Supplies the languages offered for live translation, in the order the menu lists them, and turns
 * a code into its English name.
 */
#include "recordings/screens/LiveTranslation.h"

#include "base/LocaleTexts.h"

namespace orvan {

const std::vector<std::string>& translationLanguages() {
    static const std::vector<std::string> codes = {"en", "de", "fr", "es", "it", "nl",
                                                   "pt", "fa", "tr", "pl", "ja", "zh"};
    return codes;
}

std::string translationLanguageName(const std::string& code) { return englishLanguageName(code); }

}  // namespace orvan
