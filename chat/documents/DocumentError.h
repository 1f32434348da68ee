#pragma once

// Why an attached file could not be turned into text. Every refusal carries a user text that says what to do
// instead; what() is that text.

#include <string>
#include <string_view>

#include "base/Error.h"

namespace orvan {

class DocumentError : public Error {
public:
    enum class Kind {
        tooLarge,
        lockedPDF,
        pageLimit,
        scannedPDF,
        unsupported,
        encoding,
        empty,
        timeout,
        contextTooLong
    };

    explicit DocumentError(Kind kind);

    static DocumentError tooLarge() { return DocumentError(Kind::tooLarge); }
    static DocumentError lockedPDF() { return DocumentError(Kind::lockedPDF); }
    static DocumentError pageLimit() { return DocumentError(Kind::pageLimit); }
    static DocumentError scannedPDF() { return DocumentError(Kind::scannedPDF); }
    static DocumentError unsupported() { return DocumentError(Kind::unsupported); }
    static DocumentError encoding() { return DocumentError(Kind::encoding); }
    static DocumentError empty() { return DocumentError(Kind::empty); }
    static DocumentError timeout() { return DocumentError(Kind::timeout); }
    static DocumentError contextTooLong() { return DocumentError(Kind::contextTooLong); }

    Kind kind() const noexcept { return kind_; }
    // The user text of the refusal.
    std::string errorDescription() const;
    static std::string_view errorDescription(Kind kind);

    bool operator==(const DocumentError& other) const { return kind_ == other.kind_; }

private:
    Kind kind_;
};

}  // namespace orvan
