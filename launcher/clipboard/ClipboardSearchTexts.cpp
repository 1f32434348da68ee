/*
 * Prepares a row's texts with one collator and stores them beside a string naming that collator,
 * which ClipboardRowCache compares to decide whether they can be reused.
 */
#include "launcher/clipboard/ClipboardSearchTexts.h"

#include "launcher/foundation/ClipboardRecord.h"

namespace orvan {

ClipboardSearchTexts ClipboardSearchTexts::of(const ClipboardRecord& record, const std::string& title,
                                              const text::Collator& collator) {
    // A record without text is prepared as an empty view, so the other fields can still be
    // searched.
    return {rulesOf(collator), collator.prepare(record.text ? std::string_view(*record.text) : std::string_view()),
            collator.prepare(record.source), collator.prepare(title), false};
}

ClipboardSearchTexts ClipboardSearchTexts::of(const std::string& title, const text::Collator& collator) {
    return {rulesOf(collator), {}, {}, collator.prepare(title), true};
}

std::string ClipboardSearchTexts::rulesOf(const text::Collator& collator) {
    const auto& options = collator.options();
    // Locale en, strength 2, numeric and serial 7 give "en\n2\nnumeric\n7"; the line breaks keep
    // neighbouring fields from running together.
    return collator.locale() + '\n' + std::to_string(static_cast<int>(options.strength)) +
           (options.numeric ? "\nnumeric" : "") + '\n' + std::to_string(collator.serial());
}

std::size_t ClipboardSearchTexts::memoryBytes() const {
    return sizeof(*this) + rules.capacity() + text.memoryBytes() + source.memoryBytes() + title.memoryBytes();
}

}  // namespace orvan
