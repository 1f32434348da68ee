#pragma once

// ClipboardSearchTexts: the texts the Clipboard tab's search reads of one local record or cloud item, weighed
// once by the search's collator (text::Collator::SearchText), so that each key typed searches kept weights in
// place of the texts.

#include <cstddef>
#include <string>

#include "base/Collation.h"

namespace orvan {

struct ClipboardRecord;

struct ClipboardSearchTexts {
    std::string rules;                  // the collator's, as rulesOf names them
    text::Collator::SearchText text;    // a record's copied text (empty for a picture or a cloud item)
    text::Collator::SearchText source;  // a record's source app
    text::Collator::SearchText title;   // the row's title
    bool titleOnly = false;             // only the title is weighed

    static ClipboardSearchTexts of(const ClipboardRecord& record, const std::string& title,
                                   const text::Collator& collator);
    // A cloud item's, or a record's where only titles are searched.
    static ClipboardSearchTexts of(const std::string& title, const text::Collator& collator);
    // Names a collator (its locale, options and serial): texts weighed by another are weighed again.
    static std::string rulesOf(const text::Collator& collator);
    std::size_t memoryBytes() const;
};

}  // namespace orvan
