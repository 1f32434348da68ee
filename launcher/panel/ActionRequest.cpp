/*
 * Turns a launcher action and what was captured into a model request, and adapts image prompts to
 * the reader's language. make() checks the sign-in, fetches the model list and passes everything
 * to build(), which picks the model, gathers image and text content and sets the limits. build()
 * gets its text from inputText(), which chooses between selection, query and clipboard.
 * promptLanguageRewrite() stands apart and works on the prompt text alone, using the word-boundary
 * helpers above it.
 */
#include "launcher/panel/ActionRequest.h"

#include <string_view>
#include <vector>

#include "base/Text.h"
#include "launcher/foundation/LLMError.h"
#include "launcher/gateway/PlatformError.h"

namespace orvan {

namespace {

// The search resumes after the inserted text, so a replacement that itself contains `what` is not
// replaced again. `what` must not be empty: an empty one matches at every position and the loop
// would not end.
std::string replaceAll(std::string text, std::string_view what, std::string_view with) {
    std::size_t at = 0;
    while ((at = text.find(what, at)) != std::string::npos) {
        text.replace(at, what.size(), with);
        at += with.size();
    }
    return text;
}

// A word character of a regular expression's \w over Unicode text: letters, marks, decimal digits, letter numbers
// and connector punctuation ("_" among them), of any script.
bool isWordScalar(char32_t c) {
    switch (text::detailedCategory(c)) {
        case text::DetailedCategory::uppercaseLetter:
        case text::DetailedCategory::lowercaseLetter:
        case text::DetailedCategory::titlecaseLetter:
        case text::DetailedCategory::modifierLetter:
        case text::DetailedCategory::otherLetter:
        case text::DetailedCategory::nonspacingMark:
        case text::DetailedCategory::spacingMark:
        case text::DetailedCategory::enclosingMark:
        case text::DetailedCategory::decimalNumber:
        case text::DetailedCategory::letterNumber:
        case text::DetailedCategory::connectorPunctuation: return true;
        default: return false;
    }
}

// Whether the character that ends right before `at` is a word character; false at the start.
bool wordCharacterBefore(std::string_view text, std::size_t at) {
    if (at == 0) return false;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte, taking four bytes at
    // most. For "é" (C3 A9) it starts at A9 and stops at C3.
    std::size_t start = at - 1;
    while (start > 0 && at - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const std::vector<char32_t> last = text::scalars(text.substr(start, at - start));
    return !last.empty() && isWordScalar(last.back());
}

// Whether the character that starts at `at` is a word character; false at the end.
bool wordCharacterAt(std::string_view text, std::size_t at) {
    if (at >= text.size()) return false;
    // Four bytes hold the longest UTF-8 character. The slice may cut a later character in half,
    // which does no harm because only the first scalar is looked at.
    const std::vector<char32_t> next = text::scalars(text.substr(at, 4));
    return !next.empty() && isWordScalar(next.front());
}

}  // namespace

std::string ActionRequest::inputText(const Action& action, const CaptureSnapshot& snapshot, const std::string& query,
                                     const std::function<std::optional<std::string>()>& clipboard) {
    const auto readClipboard = [&]() -> std::string {
        // Both an unset reader and a reader that returns nothing give empty text.
        if (!clipboard) return {};
        return clipboard().value_or("");
    };
    switch (action.input) {
        case ActionInput::selectedText: return snapshot.selectedText.value_or("");
        case ActionInput::clipboard: return readClipboard();
        case ActionInput::autoInput:
            // An empty selection counts as none here, so the query comes next and the clipboard
            // last. With no selection and the query "abc", the result is "abc" and the clipboard
            // stays unread.
            if (snapshot.selectedText && !snapshot.selectedText->empty()) return *snapshot.selectedText;
            if (!query.empty()) return query;
            return readClipboard();
        default: return query;
    }
}

LLMRequest ActionRequest::build(const Action& action, const CaptureSnapshot& snapshot, const std::string& query,
                                const AppConfig& config, const std::vector<LLMModel>& models,
                                const std::function<std::optional<std::string>()>& clipboard) {
    const bool hasImage = snapshot.image.has_value();
    // The model is resolved before the image check, so an error in the model choice is reported
    // ahead of a missing image.
    const LLMModel model = resolveModel(config, action, hasImage, models);
    if (needsImageInput(action) && !hasImage) {
        throw LLMError::unsupported("This action needs an image. Copy or screenshot one, then try again.");
    }
    std::vector<ContentPart> content;
    // A captured image is sent only when the action uses a vision model; otherwise it is left out
    // even though it exists. It goes ahead of the text.
    if (modelUse(action, hasImage) == ActionModelUse::vision && hasImage) {
        content.push_back(ContentPart::image(snapshot.image->data, snapshot.image->mime));
    }
    const std::string text = action.renderedUserPrompt(inputText(action, snapshot, query, clipboard));
    if (!text.empty()) {
        // The message is never empty: an image may stand alone without text, but with neither
        // image nor text a short fixed sentence is sent.
        content.push_back(ContentPart::text(text));
    } else if (content.empty()) {
        content.push_back(ContentPart::text("Please respond."));
    }
    LLMRequest request(action.systemPrompt, {LLMMessage(LLMRole::user, std::move(content))}, model.id);
    // Only these two actions set a token limit here; the others keep what the request was
    // constructed with.
    if (action.id == "commit") request.maxTokens = 1024;
    if (action.id == "regex") request.maxTokens = 2048;
    request.temperature = action.temperature;
    return request;
}

Task<LLMRequest> ActionRequest::make(Action action, CaptureSnapshot snapshot, std::string query, AppConfig config,
                                     bool signedIn, std::function<Task<std::vector<LLMModel>>(bool)> listModels,
                                     std::function<std::optional<std::string>()> clipboard) {
    // Checked before the first suspension, so no model list is asked for when signed out. The
    // parameters are taken by value because the coroutine still needs them after the wait.
    if (!signedIn) throw PlatformError("auth_required");
    const std::vector<LLMModel> models = co_await listModels(false);
    co_return build(action, snapshot, query, config, models, clipboard);
}

std::string promptLanguageRewrite(const std::string& prompt, const std::string& actionID,
                                  const std::optional<std::string>& basedOnID, const std::string& language) {
    // The placeholder is honoured for every action, before the test for image translations below.
    if (prompt.find("{{language}}") != std::string::npos) return replaceAll(prompt, "{{language}}", language);
    const auto isImageTranslation = [](const std::string& id) {
        return id == "ocrtranslate" || id == "translate_image";
    };
    // An action derived from one of the two image translations is treated like the original.
    if (!isImageTranslation(actionID) && !(basedOnID && isImageTranslation(*basedOnID))) return prompt;
    // "to english" as whole words (a word character of any script next to it joins it to a word), any case.
    const std::string lower = text::asciiLowercased(prompt);
    const std::string phrase = "to english";
    std::string rewritten;
    bool found = false;
    std::size_t from = 0;
    // Offsets found in `lower` are valid in `prompt`, since ASCII lowercasing keeps every byte in
    // place. With "German", "Translate to English, not into English" becomes "Translate to German,
    // not into English": the second match follows the "n" of "into" and is skipped.
    for (std::size_t at = lower.find(phrase); at != std::string::npos; at = lower.find(phrase, at + 1)) {
        const std::size_t end = at + phrase.size();
        if (wordCharacterBefore(lower, at) || wordCharacterAt(lower, end)) continue;
        rewritten += prompt.substr(from, at - from) + "to " + language;
        from = end;
        found = true;
    }
    // Adds what follows the last replaced phrase; skipped matches are still in this tail or were
    // copied with an earlier piece.
    if (found) return rewritten + prompt.substr(from);
    // With no phrase to replace, the target language is stated in an added sentence.
    return prompt + "\n\nTranslate it into " + language + ".";
}

}  // namespace orvan
