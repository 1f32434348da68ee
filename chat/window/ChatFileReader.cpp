/*
 * Turns a file on disk into a chat attachment, or into an error that names the file. The reader
 * picks a route by extension: Office files, and PDFs with a page that yields no text, go to
 * document preparation, and everything else is read directly as an image, PDF or text. The
 * blocking reads run offloaded, while document preparation is awaited as a task. Size limits are
 * checked on the file and again on the text taken from it, since the text can be the larger of the
 * two.
 */
#include "chat/window/ChatFileReader.h"

#include <sys/stat.h>
#include <algorithm>
#include <climits>
#include <memory>

#include "base/Files.h"
#include "base/Text.h"
#include "base/async/Offload.h"
#include "chat/documents/DocumentError.h"
#include "chat/documents/DocumentPreparation.h"
#include "chat/documents/OfficeError.h"
#include "chat/window/RtfText.h"
#include "os/filehandlers/FileHandlers.h"
#include "os/pdf/PdfDocument.h"
#include "ui/qt/ImageCodec.h"

namespace orvan {

namespace {

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::string lowerExtension(const std::filesystem::path& file) {
    // Lower case makes the lists match whatever the file's spelling: "Scan.PDF" is looked up as
    // "pdf".
    return text::lowercased(extensionOf(file.filename().string()), "");
}

// Null when the bytes are not a readable PDF or it is locked; throws pdf::ReaderMissingError.
std::unique_ptr<pdf::Document> openPdf(const Bytes& bytes) {
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return nullptr;
    return pdf::Document::fromBytes(bytes);
}

std::string pageText(const pdf::Document& document, int index) { return text::sanitizeUTF8(document.pageText(index)); }

ChatAttachment textAttachment(std::string name, Bytes original, std::string text) {
    // The limit counts bytes of UTF-8, not characters, and a text of exactly the limit passes.
    if (text.size() > ChatFileLimits::maximumBytes) throw ChatFailure::tooLarge(name);
    return ChatAttachment(std::move(name), std::move(original), std::move(text), std::nullopt, std::nullopt);
}

}  // namespace

// The base class is initialised before the members, so the joined message is built while both
// strings are still intact; only then are they moved.
ChatFileError::ChatFileError(std::string name, std::string message)
    : Error(name + ": " + message), name_(std::move(name)), message_(std::move(message)) {}

std::string extensionOf(std::string_view name) {
    const auto dot = name.rfind('.');
    // A dot at either end does not count: ".profile" and "notes." have no extension, while
    // "a.tar.gz" gives "gz".
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
    return std::string(name.substr(dot + 1));
}

ChatAttachment readChatFile(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file is accepted. Folders, pipes and
    // devices are refused before a read, which on a pipe could block.
    if (::stat(file.c_str(), &info) != 0) throw FileError("stat", file, errno);
    if (!S_ISREG(info.st_mode)) throw ChatFailure::unsupported(name);
    if (static_cast<std::uintmax_t>(info.st_size) > ChatFileLimits::maximumBytes) throw ChatFailure::tooLarge(name);
    Bytes data;
    try {
        data = readFile(file, ChatFileLimits::maximumBytes);
    } catch (const FileTooLargeError&) {
        throw ChatFailure::tooLarge(name);  // it grew while being read
    }
    const std::string extension = lowerExtension(file);

    if (listed(ChatFileLimits::imageExtensions, extension)) {
        try {
            // The attachment keeps the original bytes beside the thumbnail; the media type
            // describes the thumbnail, so it is JPEG even for a PNG.
            auto thumbnail = ImageCodec::jpegThumbnail(data, ChatFileLimits::imageSide, ChatFileLimits::imageQuality,
                                                       ChatFileLimits::maximumImageBytes);
            return ChatAttachment(name, std::move(data), std::nullopt, std::move(thumbnail.jpeg), "image/jpeg");
        } catch (const ImageCodec::ImageCodecError& error) {
            if (error.kind() == ImageCodec::ImageCodecError::Kind::tooLarge) throw ChatFailure::tooLarge(name);
            throw ChatFailure::unreadable(name);
        }
    }
    if (extension == "pdf") {
        // A missing PDF reader is not caught here; its exception passes to the caller, distinct
        // from an unreadable file.
        auto document = openPdf(data);
        if (!document) throw ChatFailure::unreadable(name);
        std::string text;
        const int pages = document->pageCount();
        for (int index = 0; index < pages; ++index) {
            if (index > 0) text += '\n';
            text += pageText(*document, index);
            // Checking after each page stops a huge document early instead of extracting all of it
            // first.
            if (text.size() > ChatFileLimits::maximumBytes) throw ChatFailure::tooLarge(name);
        }
        // Page separators alone are not text: three pages without any give "\n\n", which trims to
        // nothing and counts as unreadable.
        if (text::trimWhitespace(text).empty()) throw ChatFailure::unreadable(name);
        return textAttachment(name, std::move(data), std::move(text));
    }
    if (listed(ChatFileLimits::textExtensions, extension)) {
        const std::string_view raw(reinterpret_cast<const char*>(data.data()), data.size());
        std::optional<std::string> text;
        if (extension == "rtf") {
            // A text larger than the limit stops the reader early; it is still the file's fault of size.
            text = rtf::plainText(raw, ChatFileLimits::maximumBytes);
            if (!text) throw ChatFailure::unreadable(name);
        } else {
            // A zero byte is valid UTF-8, so the encoding check alone would let such content
            // through as text.
            if (!text::isValidUTF8(raw) || raw.find('\0') != std::string_view::npos) {
                throw ChatFailure::unreadable(name);
            }
            text = std::string(raw);
        }
        return textAttachment(name, std::move(data), std::move(*text));
    }
    throw ChatFailure::unsupported(name);
}

// Tells whether a PDF has a page without extractable text. Failures to read or open it answer
// false, which sends the file to readChatFile, where the same problem is raised as a proper error.
bool pdfHasEmptyPage(const std::filesystem::path& file) {
    Bytes data;
    try {
        // The bound is document preparation's, not the chat's, because a true answer sends the
        // file there.
        data = readFile(file, DocumentPreparation::maximumFileBytes);
    } catch (const Error&) {
        return false;
    }
    std::unique_ptr<pdf::Document> document;
    try {
        document = openPdf(data);
    } catch (const pdf::ReaderMissingError&) {
        return false;  // reading the file as an attachment says what is missing
    }
    if (!document || document->pageCount() < 1) return false;
    for (int index = 0; index < document->pageCount(); ++index) {
        if (text::trimWhitespace(pageText(*document, index)).empty()) return true;
    }
    return false;
}

// The path is taken by value so that it lives in the coroutine across the suspension; the
// preparation is only referenced and must outlive the task.
Task<ChatAttachment> prepareDocumentAttachment(DocumentPreparation& preparation, std::filesystem::path file) {
    const std::string name = file.filename().string();
    try {  // a catch of its own: each failure is told apart by its type
        PreparedDocument prepared = co_await preparation.prepare(file);
        // The original bytes are left empty; only the prepared text travels with the attachment.
        co_return ChatAttachment(prepared.name(), Bytes(), prepared.text(), std::nullopt, std::nullopt);
    } catch (const CancellationError&) {
        // Cancellation has to be passed on before the catch-all below, which would otherwise
        // report a cancelled read as an unreadable file.
        throw;
    } catch (const DocumentError& error) {
        throw ChatFileError(name, error.errorDescription());
    } catch (const OfficeError& error) {
        switch (error.kind()) {
            case OfficeError::Kind::damaged:
                throw ChatFileError(name,
                                    "This Office file is damaged or encrypted. Export a readable PDF or text copy.");
            case OfficeError::Kind::limit:
                throw ChatFileError(
                    name, "This Office file exceeds the extraction limit. Choose fewer pages, slides or cells.");
            case OfficeError::Kind::unsupported:
                throw ChatFileError(name, "This Office format is not supported. Use DOCX, XLSX, PPTX, PDF or text.");
        }
        // Reached only if the kind matches none of the cases above.
        throw ChatFailure::unreadable(name);
    } catch (const OfficeReaderMissingError& error) {
        throw ChatFileError(name, error.what());  // says what is missing and how to get it back
    } catch (const FileHandlersMissingError& error) {
        throw ChatFileError(name, error.what());  // the file types' module, likewise
    } catch (...) {
        throw ChatFailure::unreadable(name);
    }
}

Task<ChatAttachment> ChatFileReading::read(std::filesystem::path file) {
    const std::string extension = lowerExtension(file);
    if (listed(DocumentPreparation::officeExtensions, extension)) {
        co_return co_await prepareDocumentAttachment(preparation_, file);
    }
    // The scan runs only for PDFs, since the extension is tested first. A PDF with text on every
    // page is then read a second time by readChatFile.
    if (extension == "pdf" && co_await offload([file] { return pdfHasEmptyPage(file); })) {
        co_return co_await prepareDocumentAttachment(preparation_, file);
    }
    co_return co_await offload([file] { return readChatFile(file); });
}

}  // namespace orvan
