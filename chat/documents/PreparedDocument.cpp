/*
 * Checks an attached document's text before storing anything, so a refused one leaves no object
 * behind; exactly 65,536 bytes still pass.
 */
#include "chat/documents/PreparedDocument.h"

#include "base/Text.h"
#include "chat/documents/DocumentError.h"

namespace orvan {

PreparedDocument::PreparedDocument(std::string name, std::string text) {
    if (text.size() > maximumTextBytes || text::trimWhitespace(text).empty()) throw DocumentError::contextTooLong();
    name_ = text::graphemePrefix(name, maximumNameCharacters);
    text_ = std::move(text);
}

}  // namespace orvan
