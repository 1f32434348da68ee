#pragma once

// Why the text of an Office package (DOCX, XLSX, PPTX) could not be read. what() is the user text.

#include <string>
#include <string_view>

#include "base/Error.h"

namespace orvan {

class OfficeError : public Error {
public:
    enum class Kind { damaged, limit, unsupported };

    explicit OfficeError(Kind kind);

    static OfficeError damaged() { return OfficeError(Kind::damaged); }
    static OfficeError limit() { return OfficeError(Kind::limit); }
    static OfficeError unsupported() { return OfficeError(Kind::unsupported); }

    Kind kind() const noexcept { return kind_; }
    // The user text of the refusal.
    std::string errorDescription() const;
    static std::string_view errorDescription(Kind kind);

    bool operator==(const OfficeError& other) const { return kind_ == other.kind_; }

private:
    Kind kind_;
};

// An error of the ZIP archive reader itself (bytes that are not a ZIP archive, an entry it cannot open or
// inflate). what() is the reader's own message.
class ZipArchiveError : public Error {
public:
    ZipArchiveError(int code, std::string message) : Error(std::move(message)), code_(code) {}
    // The reader's error code.
    int code() const noexcept { return code_; }

private:
    int code_;
};

// The Office reading module (the archive reader and the XML parser, loaded with the first package) is missing or
// cannot be loaded. what() says so and that reinstalling the app brings it back.
class OfficeReaderMissingError : public Error {
public:
    using Error::Error;
};

}  // namespace orvan
