// GIO's content types and default applications behind the file handlers module's table.

#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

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

// The file's default application is started on it with its output going to /dev/null (not into the app's log);
// an application that is no desktop entry is started as GIO starts it.
int openPath(const char* path, OrvanFileHandlersTextSink sink, void* context) {
    const std::unique_ptr<GFile, decltype(&g_object_unref)> file(g_file_new_for_path(path), &g_object_unref);
    const Text uri(g_file_get_uri(file.get()), &g_free);
    GError* error = nullptr;
    bool opened = false;
    GAppInfo* handler = g_file_query_default_handler(file.get(), nullptr, &error);
    if (handler != nullptr && G_IS_DESKTOP_APP_INFO(handler)) {
        const int quiet = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        GList uris{uri.get(), nullptr, nullptr};
        opened = g_desktop_app_info_launch_uris_as_manager_with_fds(G_DESKTOP_APP_INFO(handler), &uris, nullptr,
                                                                    G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                                                                    nullptr, quiet, quiet, quiet, &error) != FALSE;
        if (quiet >= 0) ::close(quiet);
    } else if (handler != nullptr) {
        opened = g_app_info_launch_default_for_uri(uri.get(), nullptr, &error) != FALSE;
    }
    if (handler != nullptr) g_object_unref(handler);
    if (opened) return 1;
    if (error != nullptr) {
        if (error->message != nullptr) sink(context, error->message, std::strlen(error->message));
        g_error_free(error);
    }
    return 0;
}

// The scheme's handler is started with the activation token this process was given, so that the running copy
// it hands the link to may take the focus.
int openURI(const char* uri, OrvanFileHandlersTextSink sink, void* context) {
    GAppLaunchContext* launch = g_app_launch_context_new();
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        if (const char* value = g_getenv(name); value != nullptr && *value != '\0') {
            g_app_launch_context_setenv(launch, name, value);
        }
    }
    GError* error = nullptr;
    const bool opened = g_app_info_launch_default_for_uri(uri, launch, &error) != FALSE;
    g_object_unref(launch);
    if (opened) return 1;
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
    .openURI = openURI,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const OrvanFileHandlersFunctions* orvanFileHandlersFunctions() {
    return &functions;
}
