#pragma once

// File types as the desktop's shared MIME database knows them, found from a file name's extension. The database
// is read through the file handlers module: each function throws FileHandlersMissingError (os/filehandlers)
// when that module cannot be loaded.

#include <optional>
#include <string>
#include <string_view>

namespace orvan::content_type {

// The MIME type registered for the extension (without the dot), or nothing when the database knows none.
std::optional<std::string> forExtension(std::string_view extension);

// Whether `type` is an image, a PDF, or text (any type the database counts as a kind of plain text).
bool isImage(std::string_view type);
bool isPDF(std::string_view type);
bool isText(std::string_view type);

}  // namespace orvan::content_type
