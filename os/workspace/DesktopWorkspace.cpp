#include <dbus/dbus.h>
#include <glib.h>

#include <algorithm>
#include <memory>

#include "base/async/BlockingExecutor.h"
#include "base/async/Offload.h"
#include "os/dbus/SessionBus.h"
#include "os/filehandlers/FileHandlers.h"
#include "os/workspace/Workspace.h"

namespace orvan {
namespace {

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

std::string gerrorText(GError* error, const char* fallback) {
    return error && error->message ? std::string(error->message) : std::string(fallback);
}

// Blocking: the file handlers module asks the desktop for the default application of the file's type and
// starts it on the file.
void openBlocking(const std::filesystem::path& path) {
    if (!path.is_absolute()) throw WorkspaceError("Not an absolute path");
    std::optional<std::string> failure;
    try {
        failure = FileHandlers::shared().open(path);
    } catch (const FileHandlersMissingError& error) {
        throw WorkspaceError(error.description());
    }
    if (failure) throw WorkspaceError(failure->empty() ? "No application could open it" : *failure);
}

// Blocking only for as long as the fork takes. GLib starts the program through an intermediate child that
// exits at once, so the program is not a child of this process and leaves no zombie; the arguments go
// straight to exec. The program's output goes to /dev/null, not into this app's log.
void launchBlocking(const std::vector<std::string>& arguments, const std::optional<std::filesystem::path>& folder) {
    if (arguments.empty() || arguments.front().empty()) throw WorkspaceError("Nothing to start");
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    GError* raw = nullptr;
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL |
                                                G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
    if (!g_spawn_async(folder ? folder->c_str() : nullptr, argv.data(), nullptr, flags, nullptr, nullptr, nullptr,
                       &raw)) {
        ErrorPtr error(raw);
        throw WorkspaceError(gerrorText(error.get(), "The program could not be started"));
    }
}

struct BusClose {
    void operator()(DBusConnection* connection) const {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};
struct BusMessageUnref {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using MessagePtr = std::unique_ptr<DBusMessage, BusMessageUnref>;

// How long the bus may take to start the application and have it answer.
constexpr int kActivationTimeoutMs = 25'000;

// Blocking until the application answers: a private connection for this one call, so nothing else in the
// process shares its traffic. The method call carries the bus's auto-start flag, so the bus starts the
// application's service file when the name has no owner.
void activateBlocking(const std::string& busName) {
    if (!dbus_validate_bus_name(busName.c_str(), nullptr) || busName.front() == ':')
        throw WorkspaceError("Not an application\u2019s bus name");
    const std::optional<std::string> address = sessionBusAddress();
    if (!address) throw WorkspaceError("No session bus is running");
    DBusError error;
    dbus_error_init(&error);
    std::unique_ptr<DBusConnection, BusClose> connection(dbus_connection_open_private(address->c_str(), &error));
    const auto failure = [&error](const char* fallback) {
        const std::string text = dbus_error_is_set(&error) && error.message ? error.message : fallback;
        dbus_error_free(&error);
        return WorkspaceError(text);
    };
    if (!connection) throw failure("Could not connect to the session bus");
    dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);
    if (!dbus_bus_register(connection.get(), &error)) throw failure("Could not connect to the session bus");
    std::string path = "/" + busName;
    std::replace(path.begin(), path.end(), '.', '/');
    std::replace(path.begin(), path.end(), '-', '_');
    MessagePtr call(
        dbus_message_new_method_call(busName.c_str(), path.c_str(), "org.freedesktop.Application", "Activate"));
    if (!call) throw WorkspaceError("Out of memory");
    // Activate(a{sv} platform_data): nothing to pass.
    DBusMessageIter args;
    DBusMessageIter platformData;
    dbus_message_iter_init_append(call.get(), &args);
    if (!dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &platformData) ||
        !dbus_message_iter_close_container(&args, &platformData)) {
        throw WorkspaceError("Out of memory");
    }
    MessagePtr reply(
        dbus_connection_send_with_reply_and_block(connection.get(), call.get(), kActivationTimeoutMs, &error));
    if (!reply) throw failure("The application did not answer");
}

class DesktopWorkspace final : public Workspace {
public:
    explicit DesktopWorkspace(Executor& blocking) : blocking_(blocking) {}

    Task<void> open(std::filesystem::path path) override {
        return offload(blocking_, [path = std::move(path)] { openBlocking(path); });
    }

    Task<void> launch(std::vector<std::string> arguments,
                      std::optional<std::filesystem::path> workingDirectory) override {
        return offload(blocking_, [arguments = std::move(arguments), folder = std::move(workingDirectory)] {
            launchBlocking(arguments, folder);
        });
    }

    Task<void> activate(std::string busName) override {
        return offload(blocking_, [busName = std::move(busName)] { activateBlocking(busName); });
    }

    Task<void> openLink(std::string link) override {
        return offload(blocking_, [link = std::move(link)] {
            std::optional<std::string> failure;
            try {
                failure = FileHandlers::shared().openLink(link);
            } catch (const FileHandlersMissingError& error) {
                throw WorkspaceError(error.description());
            }
            if (failure) throw WorkspaceError(failure->empty() ? "No application opens such links" : *failure);
        });
    }

private:
    Executor& blocking_;
};

}  // namespace

std::unique_ptr<Workspace> makeDesktopWorkspace(Executor* blocking) {
    return std::make_unique<DesktopWorkspace>(blocking ? *blocking : blockingExecutor());
}

}  // namespace orvan
