/*
 * Maps each kind of refusal to its user text. The static lookup is the single source: the
 * constructor passes its text to the base class, and the member function returns it again for the
 * stored kind.
 */
#include "chat/documents/DocumentError.h"

namespace orvan {

// The lookup goes by the parameter, since the base is initialised before kind_ has a value.
DocumentError::DocumentError(Kind kind) : Error(std::string(errorDescription(kind))), kind_(kind) {}

std::string DocumentError::errorDescription() const { return std::string(errorDescription(kind_)); }

std::string_view DocumentError::errorDescription(Kind kind) {
    // There is no default case, so a compiler can warn when a new Kind is left without a text. The
    // views point at string literals and stay valid for the whole run.
    switch (kind) {
        case Kind::tooLarge: return "This file exceeds the preparation limit. Choose a smaller file or excerpt.";
        case Kind::lockedPDF: return "This PDF is locked or unreadable. Export an unlocked copy.";
        case Kind::pageLimit: return "Choose a PDF with 100 pages or fewer.";
        case Kind::scannedPDF:
            return "This PDF contains a page without readable text. Attach a screenshot of that page instead. No "
                   "pages were silently omitted.";
        case Kind::unsupported: return "This file format is not supported by this build. Export it as PDF or text.";
        case Kind::encoding: return "This file is not readable UTF-8 text. Export it as UTF-8 and try again.";
        case Kind::empty: return "This file contains no readable text. Choose a different file or attach an image.";
        // These two refusals are about the file being prepared, so their texts speak of the file (not of an
        // answer or a conversation).
        case Kind::timeout: return "This file took too long to read. Choose a smaller file or excerpt.";
        case Kind::contextTooLong: return "This file has too much text to attach. Choose a smaller file or excerpt.";
    }
    // Reached only with a value that is none of the enumerators.
    return "This file could not be prepared.";
}

}  // namespace orvan
