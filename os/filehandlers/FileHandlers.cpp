/*
 * Loads the file handlers module when first needed and passes each question to its function table.
 * Every public call gets the table from functions(), which holds the mutex only while it looks for
 * or loads it, so the module's own work runs outside the lock. Texts come back through a sink that
 * appends them to a local string.
 */
#include "os/filehandlers/FileHandlers.h"

#include "os/filehandlers/FileHandlersABI.h"
#include "os/paths/AppModules.h"

namespace orvan {
namespace {

// The context is the caller's std::string. The text is copied at once, since the module frees its
// own after the sink returns.
void appendText(void* context, const char* text, std::size_t length) {
    static_cast<std::string*>(context)->append(text, length);
}

}  // namespace

FileHandlers& FileHandlers::shared() {
#ifdef ORVAN_FILE_HANDLERS_MODULE
    constexpr const char* buildCopy = ORVAN_FILE_HANDLERS_MODULE;
#else
    constexpr const char* buildCopy = "";
#endif
    static FileHandlers handlers("liborvan_file_handlers.so", buildCopy);
    return handlers;
}

FileHandlers::FileHandlers(std::string name, std::string buildCopy)
    : name_(std::move(name)), buildCopy_(std::move(buildCopy)) {}

// Loaded once; a module that cannot be loaded is looked for again with the next call (it may be reinstalled).
const OrvanFileHandlersFunctions& FileHandlers::functions() {
    std::lock_guard lock(mutex_);
    // Once set, the pointer is not changed again, so the returned reference can be used after the
    // lock is released.
    if (functions_ != nullptr) return *functions_;
    std::string why;
    functions_ = loadAppModuleTable<OrvanFileHandlersFunctionsFunction>(
        name_, buildCopy_, kOrvanFileHandlersFunctionsSymbol, kOrvanFileHandlersModuleVersion, "file handlers", why);
    if (functions_ == nullptr)
        throw FileHandlersMissingError("File types and default applications are not installed (" + why +
                                       "); reinstall the app");
    return *functions_;
}

std::optional<std::string> FileHandlers::mimeTypeForName(const std::string& name) {
    const auto& module = functions();
    std::string type;
    // 0 means the database was not sure, which is not an error.
    if (module.mimeTypeForName(name.c_str(), appendText, &type) == 0) return std::nullopt;
    return type;
}

bool FileHandlers::isA(const std::string& type, const std::string& supertype) {
    return functions().typeIsA(type.c_str(), supertype.c_str()) != 0;
}

std::optional<std::string> FileHandlers::open(const std::filesystem::path& path) {
    const auto& module = functions();
    std::string reason;
    // The result is turned round: 1 becomes nullopt, and 0 becomes the reason. That may be an
    // empty string, so callers must test for a value, not for text.
    if (module.openPath(path.c_str(), appendText, &reason) != 0) return std::nullopt;
    return reason;
}

std::optional<std::string> FileHandlers::openLink(const std::string& link) {
    const auto& module = functions();
    std::string reason;
    if (module.openURI(link.c_str(), appendText, &reason) != 0) return std::nullopt;
    return reason;
}

}  // namespace orvan
