#pragma once

// The chat file reader: turns one file the person attaches into a ChatAttachment under fixed bounds (text
// and source files as UTF-8, RTF through our own reader, PDFs through the PDF reader of os/pdf, PNG and JPEG re-encoded
// as a JPEG of at most 2048 pixels and 2 MiB), the path through document preparation for Office files and PDFs with
// pages that need text recognition, and the media types attachments travel with.

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "base/async/Task.h"
#include "chat/window/ChatModel.h"
#include "launcher/gateway/LauncherChats.h"

namespace orvan {

class DocumentPreparation;

// A document that preparation refused; what() is the user text: name + ": " + message.
class ChatFileError : public Error {
public:
    ChatFileError(std::string name, std::string message);
    const std::string& name() const noexcept { return name_; }
    const std::string& message() const noexcept { return message_; }

private:
    std::string name_;
    std::string message_;
};

struct ChatFileLimits {
    static constexpr std::size_t maximumBytes = 8'388'608;       // file, data read and extracted text
    static constexpr std::size_t maximumImageBytes = 2'097'152;  // the re-encoded JPEG
    static constexpr int imageSide = 2048;
    static constexpr double imageQuality = 0.8;
    static constexpr std::array<std::string_view, 3> imageExtensions{"png", "jpg", "jpeg"};
    static constexpr std::array<std::string_view, 29> textExtensions{
        "txt", "md",  "markdown", "csv", "tsv", "json",  "yaml", "yml", "xml", "html",
        "css", "js",  "jsx",      "ts",  "tsx", "swift", "py",   "rs",  "go",  "c",
        "h",   "cpp", "java",     "kt",  "sh",  "sql",   "toml", "log", "rtf"};
};

// The extension of a file name without its dot ("" when it has none).
std::string extensionOf(std::string_view name);

// Reads one file (blocking; run it off the main thread). Throws ChatFailure (unsupported, tooLarge,
// unreadable), the file system's FileError or, for a PDF, pdf::ReaderMissingError.
ChatAttachment readChatFile(const std::filesystem::path& file);

// Whether a PDF has a page without text (false when it cannot be opened, is locked or has no page). Blocking.
bool pdfHasEmptyPage(const std::filesystem::path& file);

// The file through document preparation, as an attachment with the prepared text. Throws ChatFileError,
// ChatFailure::unreadable or CancellationError.
Task<ChatAttachment> prepareDocumentAttachment(DocumentPreparation& preparation, std::filesystem::path file);

// The app's way of reading attachments: Office files and PDFs with a page without text go through document
// preparation, everything else through readChatFile on the blocking executor.
class ChatFileReading : public ChatFileSource {
public:
    explicit ChatFileReading(DocumentPreparation& preparation) : preparation_(preparation) {}
    Task<ChatAttachment> read(std::filesystem::path file) override;

private:
    DocumentPreparation& preparation_;
};

}  // namespace orvan
