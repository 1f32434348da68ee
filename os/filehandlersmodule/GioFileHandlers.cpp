// GIO's content types and default applications behind the file handlers module's table.

#include <gio/gio.h>

#include <cstring>
#include <memory>

#include "os/filehandlers/FileHandlersABI.h"

namespace {

using Text = std::unique_ptr<gchar, decltype(&g_free)>;

int mimeTypeForName(const char* name, OrvanFileHandlersTextSink sink, void* context) {
    gboolean uncertain = FALSE;
    const Text guessed(g_content_type_guess(name, nullptr, 0, &uncertain), &g_free);
    if (guessed == nullptr || uncertain) return 0;
    const Text mime(g_content_type_get_mime_type(guessed.get()), &g_free);
    if (mime == nullptr) return 0;
    sink(context, mime.get(), std::strlen(mime.get()));
    return 1;
}

int typeIsA(const char* type, const char* supertype) { return g_content_type_is_a(type, supertype) != FALSE ? 1 : 0; }

int openPath(const char* path, OrvanFileHandlersTextSink sink, void* context) {
    const std::unique_ptr<GFile, decltype(&g_object_unref)> file(g_file_new_for_path(path), &g_object_unref);
    const Text uri(g_file_get_uri(file.get()), &g_free);
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.get(), nullptr, &error)) return 1;
    if (error != nullptr) {
        if (error->message != nullptr) sink(context, error->message, std::strlen(error->message));
        g_error_free(error);
    }
    return 0;
}

constexpr OrvanFileHandlersFunctions functions{
    .version = kOrvanFileHandlersModuleVersion,
    .mimeTypeForName = mimeTypeForName,
    .typeIsA = typeIsA,
    .openPath = openPath,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const OrvanFileHandlersFunctions* orvanFileHandlersFunctions() {
    return &functions;
}
