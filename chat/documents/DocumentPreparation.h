#pragma once

// Turns one attached file into text for a chat turn: PDF text page by page (with text recognition for pages
// that carry none), Office documents through OfficeExtractor, plain text in strict UTF-8. The result is
// checked (limits, blank text) and handed back as a PreparedDocument; every refusal is a DocumentError or an
// OfficeError with a user text.
//
// One preparation runs at a time per instance, on the instance's own thread; callers wait their turn without
// blocking (a caller cancelled while waiting is dropped from the line). Cancellation of the calling task is
// checked before the extraction, before every PDF page, at every chunk of an Office part and before the final
// checks, and ends the preparation with CancellationError.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/Bytes.h"
#include "base/async/Task.h"
#include "chat/documents/DocumentError.h"
#include "chat/documents/OfficeError.h"
#include "chat/documents/PreparedDocument.h"
#include "chat/documents/TextRecognizer.h"

namespace orvan {

class Clock;

class DocumentPreparation {
public:
    // The largest file accepted.
    static constexpr std::uint64_t maximumFileBytes = 20'971'520;
    // The largest text handed back, in UTF-8 bytes.
    static constexpr std::size_t maximumTextBytes = PreparedDocument::maximumTextBytes;
    // How long one extraction may take, on the monotonic clock (checked between pages and at the end).
    static constexpr double deadlineSeconds = 30;
    // The extensions (lower case) that go to Office extraction.
    static constexpr std::array<std::string_view, 3> officeExtensions{"docx", "xlsx", "pptx"};
    // The extensions (lower case) read as UTF-8 text whatever their type.
    static constexpr std::array<std::string_view, 24> textExtensions{
        "txt", "md",  "markdown", "csv", "json", "xml", "yaml", "yml", "swift", "py",   "js", "ts",
        "tsx", "jsx", "html",     "css", "c",    "cpp", "h",    "rs",  "go",    "java", "sh", "sql"};

    static bool isOfficeExtension(std::string_view lowerCaseExtension);

    struct Options {
        Clock* clock = nullptr;                      // the deadline's clock; systemClock() when absent
        std::shared_ptr<TextRecognizer> recognizer;  // makeTextRecognizer() when absent
    };

    DocumentPreparation();
    explicit DocumentPreparation(Options options);
    ~DocumentPreparation();
    DocumentPreparation(const DocumentPreparation&) = delete;
    DocumentPreparation& operator=(const DocumentPreparation&) = delete;

    // The one instance the app uses, made on first use and kept for the life of the process.
    static DocumentPreparation& shared();

    // Reads the file at `file` (at most maximumFileBytes + 1 bytes) and extracts its text. Throws
    // DocumentError, OfficeError, CancellationError, FileError (the file's attributes cannot be read, or it
    // cannot be opened or read), TextRecognitionError or ZipArchiveError.
    Task<PreparedDocument> prepare(std::filesystem::path file);

    // The same extraction for bytes already in memory. `name` is the file's name (its extension counts);
    // `type` its MIME type when known. Touches no file.
    Task<PreparedDocument> prepare(Bytes bytes, std::string name, std::optional<std::string> type);

    // The extraction both entries share, run on the calling thread (blocking). `stop` is the caller's
    // cancellation.
    PreparedDocument extract(const Bytes& bytes, const std::string& name, std::optional<std::string> type,
                             std::stop_token stop = {}) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace orvan
