#pragma once

// The entry point of the file handlers module (liborvan_file_handlers.so), which FileHandlers.cpp loads with
// dlopen the first time a file's type is looked up or a file is opened in its application: GIO and what it
// brings (GObject, gmodule, libffi, the mount and block device libraries) are not loaded at the app's start.
// Plain C types only across the boundary: the module links GIO and nothing of the app.

#include <cstddef>

extern "C" {

// Receives a text the module made (UTF-8, `length` bytes), which is freed when the sink returns.
using OrvanFileHandlersTextSink = void (*)(void* context, const char* text, std::size_t length);

struct OrvanFileHandlersFunctions {
    int version;  // kOrvanFileHandlersModuleVersion of the module's build
    // The MIME type the shared MIME database gives a file of this name (its contents unseen), handed to
    // `sink`; 0 when the database is not sure of one.
    int (*mimeTypeForName)(const char* name, OrvanFileHandlersTextSink sink, void* context);
    // Whether the database counts `type` as a kind of `supertype` (the same type, a subclass or an alias).
    int (*typeIsA)(const char* type, const char* supertype);
    // Opens the file or folder at the absolute `path` in the default application for its type. 1 when it was
    // handed to one; 0 otherwise, with the desktop's reason handed to `sink` when it gave one.
    int (*openPath)(const char* path, OrvanFileHandlersTextSink sink, void* context);
    // Opens the absolute URI in the default application for its scheme, passing on the process's activation
    // token and startup id. 1 when it was handed to one; 0 otherwise, with the reason handed to `sink`.
    int (*openURI)(const char* uri, OrvanFileHandlersTextSink sink, void* context);
};

const OrvanFileHandlersFunctions* orvanFileHandlersFunctions();
using OrvanFileHandlersFunctionsFunction = decltype(&orvanFileHandlersFunctions);
}

inline constexpr int kOrvanFileHandlersModuleVersion = 2;
// The name the module exports its entry point under.
inline constexpr const char* kOrvanFileHandlersFunctionsSymbol = "orvanFileHandlersFunctions";
