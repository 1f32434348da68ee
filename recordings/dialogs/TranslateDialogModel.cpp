/*
 * Keeps the translate dialog's choices and sends its one request. appeared() loads a default
 * target and steers it away from the language already spoken; translate() hands the choices to
 * run(), which closes the dialog when the request is accepted and otherwise sets the failure line.
 * Each change is announced through changed_.
 */
#include "recordings/dialogs/TranslateDialogModel.h"

#include "base/CountText.h"
#include "base/LocaleTexts.h"

namespace orvan {

// The order matters: offeredTarget() falls back to the first entry that isn't the spoken language.
const std::vector<std::string>& TranslateDialogModel::targetLanguages() {
    static const std::vector<std::string> codes{"en", "de", "fr", "es", "it", "nl", "pt", "fa", "tr", "pl", "ja", "zh"};
    return codes;
}

TranslateDialogModel::TranslateDialogModel(Hooks hooks, Executor& main) : hooks_(std::move(hooks)), tasks_(main) {
    if (hooks_.follow) watches_ = hooks_.follow([this] { changed_.notify(); });
}

void TranslateDialogModel::appeared() { tasks_.spawn(loadDefault()); }

namespace {

// "en" of "en", "EN-us" and "en_GB".
std::string primarySubtag(std::string_view code) {
    // Without a separator find_first_of gives npos, and substr then takes the whole code.
    std::string subtag(code.substr(0, code.find_first_of("-_")));
    for (char& c : subtag)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return subtag;
}

}  // namespace

// Regions are ignored in the comparison: preferred "en-US" with spoken "en_GB" gives "de", and
// "de" with "de" gives "en". With no spoken language known, the preferred code is returned
// unchanged.
std::string TranslateDialogModel::offeredTarget(const std::string& preferred,
                                                const std::optional<std::string>& spoken) {
    if (!spoken || primarySubtag(preferred) != primarySubtag(*spoken)) return preferred;
    for (const std::string& code : targetLanguages())
        if (code != primarySubtag(*spoken)) return code;
    return preferred;
}

Task<void> TranslateDialogModel::loadDefault() {
    std::string code = co_await hooks_.defaultLanguage();
    if (code.empty()) code = "en";
    // Asked for after the await, since the recording may have got its service id in the meantime.
    const std::optional<UUID> id = hooks_.serverID();
    target_ = offeredTarget(code, id && hooks_.spokenLanguage ? hooks_.spokenLanguage(*id) : std::nullopt);
    changed_.notify();
}

void TranslateDialogModel::setTarget(std::string code) {
    target_ = std::move(code);
    changed_.notify();
}

void TranslateDialogModel::setMakeDefault(bool on) {
    makeDefault_ = on;
    changed_.notify();
}

void TranslateDialogModel::translate() {
    if (working_) return;
    const std::optional<UUID> id = hooks_.serverID();
    if (!id) return;
    working_ = true;
    changed_.notify();
    // The task gets its own copies, so picking another language while it runs doesn't alter the
    // request.
    tasks_.spawn(run(*id, target_, makeDefault_));
}

Task<void> TranslateDialogModel::run(UUID id, std::string target, bool makeDefault) {
    const bool accepted = co_await hooks_.translate(id, std::move(target), makeDefault);
    working_ = false;
    if (accepted) {
        changed_.notify();
        // Comes last because it takes the dialog off the window; no member is touched after it.
        hooks_.close();
        co_return;
    }
    error_ = kFailure;
    changed_.notify();
}

std::string TranslateDialogModel::scopeText() const {
    const std::optional<UUID> id = hooks_.serverID();
    const std::optional<std::size_t> n = id ? hooks_.loadedPassages(*id) : std::nullopt;
    // A loaded window with 0 passages still shows a count; only a missing one gives the general
    // words.
    return n ? countText(static_cast<std::int64_t>(*n), "finalized passage") : std::string("Finalized passages");
}

std::string TranslateDialogModel::makeDefaultTitle() const {
    return "Make " + englishLanguageName(target_) + " the default for future recordings";
}

}  // namespace orvan
