#include "chat/documents/ContentType.h"

#include <gio/gio.h>

#include <memory>

namespace orvan::content_type {
namespace {

bool isA(std::string_view type, const char* supertype) {
    const std::string owned(type);
    return g_content_type_is_a(owned.c_str(), supertype) != FALSE;
}

}  // namespace

std::optional<std::string> forExtension(std::string_view extension) {
    if (extension.empty()) return std::nullopt;
    const std::string name = "file." + std::string(extension);
    gboolean uncertain = FALSE;
    std::unique_ptr<gchar, decltype(&g_free)> guessed(g_content_type_guess(name.c_str(), nullptr, 0, &uncertain),
                                                      &g_free);
    if (guessed == nullptr || uncertain) return std::nullopt;
    std::unique_ptr<gchar, decltype(&g_free)> mime(g_content_type_get_mime_type(guessed.get()), &g_free);
    if (mime == nullptr) return std::nullopt;
    std::string type(mime.get());
    if (type == "application/octet-stream") return std::nullopt;
    return type;
}

bool isImage(std::string_view type) { return type.starts_with("image/") || isA(type, "image/*"); }
bool isPDF(std::string_view type) { return isA(type, "application/pdf"); }
bool isText(std::string_view type) { return type.starts_with("text/") || isA(type, "text/plain"); }

}  // namespace orvan::content_type
