/*
 * Gives each kind of Office refusal its user text, which the constructor also hands to Error so
 * that what() and errorDescription() agree.
 */
#include "chat/documents/OfficeError.h"

namespace orvan {

OfficeError::OfficeError(Kind kind) : Error(std::string(errorDescription(kind))), kind_(kind) {}

std::string OfficeError::errorDescription() const { return std::string(errorDescription(kind_)); }

std::string_view OfficeError::errorDescription(Kind kind) {
    switch (kind) {
        case Kind::damaged: return "This Office file is damaged or encrypted. Export a readable PDF or text copy.";
        case Kind::limit: return "This Office file exceeds the extraction limit. Choose fewer pages, slides or cells.";
        case Kind::unsupported: return "This Office format is not supported. Use DOCX, XLSX, PPTX, PDF or text.";
    }
    // Reached only by a value outside the enumerators, for instance one made by a cast.
    return "This Office file could not be read.";
}

}  // namespace orvan
