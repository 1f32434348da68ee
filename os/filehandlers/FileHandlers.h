#pragma once

// The desktop's file types (the shared MIME database) and default applications, through the file handlers
// module (GIO), which is loaded with the first call rather than at the app's start.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "base/Error.h"

struct OrvanFileHandlersFunctions;

namespace orvan {

// The file handlers module is missing or cannot be loaded; the description names the remedy.
class FileHandlersMissingError : public Error {
public:
    using Error::Error;
};

// Safe to use from any thread; each call blocks (the database is read, an application started). Every call
// throws FileHandlersMissingError when the module cannot be loaded.
class FileHandlers {
public:
    // The app's own copy of the module: in "lib" beside the program's folder, else the build's.
    static FileHandlers& shared();

    // The module `name` in "lib" beside the program's folder, else `buildCopy` (may be empty).
    FileHandlers(std::string name, std::string buildCopy);
    FileHandlers(const FileHandlers&) = delete;
    FileHandlers& operator=(const FileHandlers&) = delete;

    // The MIME type the database gives a file of this name, from its name alone; nothing when it is not sure.
    std::optional<std::string> mimeTypeForName(const std::string& name);
    // Whether `type` is `supertype`, a subclass of it or an alias of it.
    bool isA(const std::string& type, const std::string& supertype);
    // Opens the file or folder at the absolute `path` in the default application for its type: nothing when it
    // was handed to one, else the desktop's reason (empty when it gave none).
    std::optional<std::string> open(const std::filesystem::path& path);
    // Opens the link in the default application for its scheme, with this process's activation token: nothing
    // when it was handed to one, else the desktop's reason (empty when it gave none).
    std::optional<std::string> openLink(const std::string& link);

private:
    const OrvanFileHandlersFunctions& functions();

    std::string name_;
    std::string buildCopy_;
    std::mutex mutex_;
    const OrvanFileHandlersFunctions* functions_ = nullptr;
};

}  // namespace orvan
