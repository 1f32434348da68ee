#include "os/keychain/SecretServiceKeychainBackend.h"

#include <libsecret/secret.h>
#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string_view>

#include "base/Encoding.h"
#include "base/async/BlockingGuard.h"
#include "os/log/Log.h"

namespace orvan {
namespace {

using Status = KeychainBackendError::Status;
using std::chrono::milliseconds;

const SecretSchema* schema() {
    static const SecretSchema value = [] {
        SecretSchema s{};
        s.name = SecretServiceKeychainBackend::kSchemaName;
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &value;
}

// One keychain call at a time in this process.
std::mutex& callMutex() {
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}

// Whether a session bus can be reached without starting one: GDBus would otherwise try to autolaunch a
// bus, which may spawn processes or hang.
bool sessionBusConfigured() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0') {
        return true;
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
        std::error_code error;
        return std::filesystem::exists(std::filesystem::path(runtime) / "bus", error);
    }
    return false;
}

void checkName(const std::string& text) {
    if (text.find('\0') != std::string::npos) {
        throw KeychainBackendError(Status::invalidArgument, "keychain: service or account holds a NUL character");
    }
}

struct GErrorHolder {
    GError* error = nullptr;
    ~GErrorHolder() {
        if (error != nullptr) g_error_free(error);
    }
};

// What the session bus carried during the current call (calls are serialised, so there is one at a time):
// whether the service put up a prompt, how the prompt ended, and the last D-Bus error it answered. Filled in
// by a message filter on GDBus's worker thread, read by the calling thread.
struct BusWatch {
    std::mutex mutex;
    bool active = false;
    bool prompting = false;    // a prompt is showing: the person is deciding
    bool promptEnded = false;  // a prompt ended since the last look of the time-out
    bool dismissed = false;    // a prompt of this call was dismissed
    std::string errorName;     // the last D-Bus error the service answered
    std::string errorMessage;

    void begin() {
        std::lock_guard lock(mutex);
        active = true;
        prompting = promptEnded = dismissed = false;
        errorName.clear();
        errorMessage.clear();
    }
    void end() {
        std::lock_guard lock(mutex);
        active = false;
    }
};

BusWatch& busWatch() {
    static BusWatch* watch = new BusWatch();
    return *watch;
}

constexpr const char* kPromptInterface = "org.freedesktop.Secret.Prompt";

GDBusMessage* watchMessage(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    BusWatch& watch = busWatch();
    const GDBusMessageType type = g_dbus_message_get_message_type(message);
    const char* interface = g_dbus_message_get_interface(message);
    const char* member = g_dbus_message_get_member(message);
    const bool prompt = interface != nullptr && member != nullptr && std::strcmp(interface, kPromptInterface) == 0;
    std::lock_guard lock(watch.mutex);
    if (!watch.active) return message;
    if (!incoming && prompt && type == G_DBUS_MESSAGE_TYPE_METHOD_CALL && std::strcmp(member, "Prompt") == 0) {
        watch.prompting = true;
    } else if (incoming && prompt && type == G_DBUS_MESSAGE_TYPE_SIGNAL && std::strcmp(member, "Completed") == 0) {
        GVariant* body = g_dbus_message_get_body(message);
        gboolean dismissed = FALSE;
        if (body != nullptr && g_variant_is_of_type(body, G_VARIANT_TYPE("(bv)"))) {
            g_variant_get_child(body, 0, "b", &dismissed);
        }
        watch.prompting = false;
        watch.promptEnded = true;
        if (dismissed) watch.dismissed = true;
    } else if (incoming && type == G_DBUS_MESSAGE_TYPE_ERROR) {
        const char* name = g_dbus_message_get_error_name(message);
        watch.errorName = name != nullptr ? name : "";
        watch.errorMessage.clear();
        GVariant* body = g_dbus_message_get_body(message);
        if (body != nullptr && g_variant_is_of_type(body, G_VARIANT_TYPE_TUPLE) && g_variant_n_children(body) > 0) {
            GVariant* first = g_variant_get_child_value(body, 0);
            if (g_variant_is_of_type(first, G_VARIANT_TYPE_STRING))
                watch.errorMessage = g_variant_get_string(first, nullptr);
            g_variant_unref(first);
        }
    }
    return message;
}

// Adds the watch to the session bus connection that libsecret uses (GDBus's shared one), once per
// connection.
void watchConnection(GDBusConnection* connection) {
    static const char* const kKey = "ai.tallwick.orvan.keychain-watch";
    if (g_object_get_data(G_OBJECT(connection), kKey) != nullptr) return;
    g_dbus_connection_add_filter(connection, watchMessage, nullptr, nullptr);
    // A session bus that goes away fails the next call; it must not end the process.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    g_object_set_data(G_OBJECT(connection), kKey, GINT_TO_POINTER(1));
}

// An asynchronous libsecret call run to completion on a private main context. The call is cancelled when
// the service leaves it unanswered for `timeout`; while a prompt shows, the time-out waits for the person,
// and it gives the service another `timeout` after a prompt ends.
struct PendingCall {
    GAsyncResult* result = nullptr;
    bool timedOut = false;
    GCancellable* cancellable = nullptr;
    GError* busError = nullptr;  // the session bus could not be had (owned by the caller)
};

template <class Start>
PendingCall runWithTimeout(milliseconds timeout, Start start) {
    PendingCall call;
    busWatch().begin();
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    call.cancellable = g_cancellable_new();

    // The shared session bus first (made here when it is not yet), so that the watch sees the whole call.
    GDBusConnection* bus = nullptr;
    g_bus_get(
        G_BUS_TYPE_SESSION, call.cancellable,
        +[](GObject*, GAsyncResult* result, gpointer data) {
            static_cast<PendingCall*>(data)->result = static_cast<GAsyncResult*>(g_object_ref(result));
        },
        &call);

    GSource* timer = g_timeout_source_new(static_cast<guint>(timeout.count()));
    g_source_set_callback(
        timer,
        +[](gpointer data) -> gboolean {
            auto* pending = static_cast<PendingCall*>(data);
            BusWatch& watch = busWatch();
            {
                std::lock_guard lock(watch.mutex);
                const bool waitingForThePerson = watch.prompting || watch.promptEnded;
                watch.promptEnded = false;
                if (waitingForThePerson) return G_SOURCE_CONTINUE;
            }
            pending->timedOut = true;
            g_cancellable_cancel(pending->cancellable);
            return G_SOURCE_REMOVE;
        },
        &call, nullptr);
    g_source_attach(timer, context);

    // A cancelled call still completes (with G_IO_ERROR_CANCELLED), so these loops end.
    while (call.result == nullptr) g_main_context_iteration(context, TRUE);
    bus = g_bus_get_finish(call.result, &call.busError);
    g_object_unref(call.result);
    call.result = nullptr;
    if (bus != nullptr) {
        watchConnection(bus);
        start(
            call.cancellable,
            +[](GObject*, GAsyncResult* result, gpointer data) {
                static_cast<PendingCall*>(data)->result = static_cast<GAsyncResult*>(g_object_ref(result));
            },
            &call);
        while (call.result == nullptr) g_main_context_iteration(context, TRUE);
        g_object_unref(bus);
    }
    busWatch().end();

    g_source_destroy(timer);
    g_source_unref(timer);
    g_main_context_pop_thread_default(context);
    // Let sources the call left behind run down before the context goes.
    while (g_main_context_iteration(context, FALSE)) {}
    g_main_context_unref(context);
    g_object_unref(call.cancellable);
    call.cancellable = nullptr;
    return call;
}

// What the service said, for the log and the error: the D-Bus error's name and message. libsecret strips
// the name from errors it does not know, so the name comes from the error as it crossed the bus when its
// message is the one libsecret passed on; otherwise from the error itself (its remote name, or the name GDBus
// maps its code to), else only its message.
std::string describe(const GError* error) {
    if (error == nullptr) return {};
    const std::string message = error->message != nullptr ? error->message : "";
    std::string name;
    if (gchar* remote = g_dbus_error_get_remote_error(error)) {
        name = remote;
        g_free(remote);
        gchar* stripped = g_strdup(message.c_str());
        GError copy{error->domain, error->code, stripped};
        g_dbus_error_strip_remote_error(&copy);
        const std::string bare = copy.message;
        g_free(copy.message);
        return name + ": " + bare;
    }
    {
        BusWatch& watch = busWatch();
        std::lock_guard lock(watch.mutex);
        if (!watch.errorName.empty() && watch.errorMessage == message) name = watch.errorName;
    }
    if (name.empty() && (error->domain == G_DBUS_ERROR || error->domain == SECRET_ERROR)) {
        gchar* encoded = g_dbus_error_encode_gerror(error);
        name = encoded;
        g_free(encoded);
    }
    if (name.empty()) return message;
    return message.empty() ? name : name + ": " + message;
}

[[noreturn]] void throwFor(const char* operation, const GError* error, bool timedOut) {
    if (timedOut) {
        log::keychain().error("keychain %{public}s: the Secret Service did not answer", operation);
        throw KeychainBackendError(Status::timedOut, std::string("keychain: ") + operation + " timed out");
    }
    Status status = Status::failure;
    if (error != nullptr &&
        (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR || error->domain == G_SPAWN_ERROR)) {
        status = Status::unavailable;
    }
    const std::string cause = describe(error);
    log::keychain().error("keychain %{public}s failed: %{public}s", operation,
                          cause.empty() ? "no cause given" : cause);
    std::string description = std::string("keychain: ") + operation + " failed";
    if (!cause.empty()) description += ": " + cause;
    throw KeychainBackendError(status, description);
}

bool promptDismissed() {
    BusWatch& watch = busWatch();
    std::lock_guard lock(watch.mutex);
    return watch.dismissed;
}

// A prompt of this call that the person dismissed: a refusal, whatever libsecret made of it.
void throwIfDismissed(const char* operation) {
    if (!promptDismissed()) return;
    log::keychain().notice("keychain %{public}s: the Secret Service's prompt was dismissed", operation);
    throw KeychainBackendError(Status::refused,
                               std::string("keychain: ") + operation + " refused: the prompt was dismissed");
}

// Throws for a call that did not succeed; frees the bus error it may hold.
void finishCall(const char* operation, PendingCall& call, const GError* error) {
    GErrorHolder busError;
    busError.error = call.busError;
    call.busError = nullptr;
    if (busError.error != nullptr) throwFor(operation, busError.error, call.timedOut);
    throwIfDismissed(operation);
    if (call.result == nullptr || error != nullptr) throwFor(operation, error, call.timedOut);
}

void requireBus(const char* operation) {
    if (!sessionBusConfigured()) {
        throw KeychainBackendError(Status::unavailable,
                                   std::string("keychain: ") + operation + " failed: no session bus");
    }
}

}  // namespace

SecretServiceKeychainBackend::SecretServiceKeychainBackend(milliseconds timeout) : timeout_(timeout) {
    // GLib runs parts of a call on worker threads of its own, which by default wait 15 s for more work before
    // they end. The keychain is read in short bursts (the launch, a sign-in) and the app then rests for hours:
    // they end 2 s after their last work (a setting of the whole process).
    static std::once_flag idleTime;
    std::call_once(idleTime, [] { g_thread_pool_set_max_idle_time(2000); });
}

std::optional<Bytes> SecretServiceKeychainBackend::read(const std::string& service, const std::string& account) {
    checkName(service);
    checkName(account);
    assertBlockingAllowed("keychain read");
    requireBus("read");
    std::lock_guard lock(callMutex());
    PendingCall call =
        runWithTimeout(timeout_, [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_password_lookup(schema(), cancellable, done, data, "service", service.c_str(), "account",
                                   account.c_str(), nullptr);
        });
    GErrorHolder error;
    gchar* text = nullptr;
    if (call.result != nullptr) {
        text = secret_password_lookup_finish(call.result, &error.error);
        g_object_unref(call.result);
    }
    if (text != nullptr && (error.error != nullptr || promptDismissed())) {
        secret_password_free(text);
        text = nullptr;
    }
    finishCall("read", call, error.error);
    if (text == nullptr) return std::nullopt;
    std::optional<Bytes> secret = base64Decode(text);
    secret_password_free(text);
    if (!secret) throw KeychainBackendError(Status::invalidItem, "keychain: read found an item in another form");
    return secret;
}

void SecretServiceKeychainBackend::write(const std::string& service, const std::string& account, const Bytes& secret) {
    checkName(service);
    checkName(account);
    assertBlockingAllowed("keychain write");
    requireBus("write");
    std::string text = base64Encode(secret);
    const std::string label = service + " " + account;
    std::lock_guard lock(callMutex());
    PendingCall call =
        runWithTimeout(timeout_, [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), text.c_str(), cancellable, done,
                                  data, "service", service.c_str(), "account", account.c_str(), nullptr);
        });
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
    GErrorHolder error;
    gboolean stored = FALSE;
    if (call.result != nullptr) {
        stored = secret_password_store_finish(call.result, &error.error);
        g_object_unref(call.result);
    }
    finishCall("write", call, error.error);
    if (!stored) throwFor("write", nullptr, false);
}

bool SecretServiceKeychainBackend::remove(const std::string& service, const std::string& account) {
    checkName(service);
    checkName(account);
    assertBlockingAllowed("keychain remove");
    requireBus("remove");
    std::lock_guard lock(callMutex());
    PendingCall call =
        runWithTimeout(timeout_, [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_password_clear(schema(), cancellable, done, data, "service", service.c_str(), "account",
                                  account.c_str(), nullptr);
        });
    GErrorHolder error;
    gboolean removed = FALSE;
    if (call.result != nullptr) {
        removed = secret_password_clear_finish(call.result, &error.error);
        g_object_unref(call.result);
    }
    finishCall("remove", call, error.error);
    return removed != FALSE;
}

bool SecretServiceKeychainBackend::probe(milliseconds timeout) {
    assertBlockingAllowed("keychain probe");
    if (!sessionBusConfigured()) return false;
    try {
        SecretServiceKeychainBackend backend(timeout);
        backend.read("ai.tallwick.orvan.probe", "probe");
        return true;
    } catch (const KeychainBackendError&) {
        return false;
    }
}

bool SecretServiceKeychainBackend::isAvailable() {
    static const bool available = probe();
    return available;
}

}  // namespace orvan
