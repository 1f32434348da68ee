/*
 * Answers questions about file types by asking the shared file handlers, with quick prefix tests
 * for images and text before the database is consulted.
 */
#include "chat/documents/ContentType.h"

#include "os/filehandlers/FileHandlers.h"

namespace orvan::content_type {
namespace {

bool isA(std::string_view type, const char* supertype) {
    return FileHandlers::shared().isA(std::string(type), supertype);
}

}  // namespace

std::optional<std::string> forExtension(std::string_view extension) {
    if (extension.empty()) return std::nullopt;
    // The lookup takes a file name, so one is made up: "pdf" is asked for as "file.pdf".
    std::optional<std::string> type = FileHandlers::shared().mimeTypeForName("file." + std::string(extension));
    // The generic type for unknown data counts as no type.
    if (type == "application/octet-stream") return std::nullopt;
    return type;
}

bool isImage(std::string_view type) { return type.starts_with("image/") || isA(type, "image/*"); }
bool isPDF(std::string_view type) { return isA(type, "application/pdf"); }
bool isText(std::string_view type) { return type.starts_with("text/") || isA(type, "text/plain"); }

}  // namespace orvan::content_type
