#include "os/keychain/SecretServiceKeychainBackend.h"

#include <libsecret/secret.h>
#include <openssl/crypto.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>

#include "base/Encoding.h"
#include "base/async/BlockingGuard.h"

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

// An asynchronous libsecret call run to completion on a private main context, cancelled when it takes
// longer than the time-out. Returns the finished result (owned by the caller) and whether the time-out
// fired.
struct PendingCall {
    GAsyncResult* result = nullptr;
    bool timedOut = false;
    GCancellable* cancellable = nullptr;
};

template <class Start>
PendingCall runWithTimeout(milliseconds timeout, Start start) {
    PendingCall call;
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    call.cancellable = g_cancellable_new();

    start(
        call.cancellable,
        +[](GObject*, GAsyncResult* result, gpointer data) {
            static_cast<PendingCall*>(data)->result = static_cast<GAsyncResult*>(g_object_ref(result));
        },
        &call);

    GSource* timer = g_timeout_source_new(static_cast<guint>(timeout.count()));
    g_source_set_callback(
        timer,
        +[](gpointer data) -> gboolean {
            auto* pending = static_cast<PendingCall*>(data);
            pending->timedOut = true;
            g_cancellable_cancel(pending->cancellable);
            return G_SOURCE_REMOVE;
        },
        &call, nullptr);
    g_source_attach(timer, context);

    // A cancelled call still completes (with G_IO_ERROR_CANCELLED), so this loop ends.
    while (call.result == nullptr) g_main_context_iteration(context, TRUE);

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

[[noreturn]] void throwFor(const char* operation, const GError* error, bool timedOut) {
    if (timedOut) {
        throw KeychainBackendError(Status::timedOut, std::string("keychain: ") + operation + " timed out");
    }
    Status status = Status::failure;
    if (error != nullptr &&
        (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR || error->domain == G_SPAWN_ERROR)) {
        status = Status::unavailable;
    }
    std::string description = std::string("keychain: ") + operation + " failed";
    if (error != nullptr && error->message != nullptr) description += std::string(": ") + error->message;
    throw KeychainBackendError(status, description);
}

void requireBus(const char* operation) {
    if (!sessionBusConfigured()) {
        throw KeychainBackendError(Status::unavailable,
                                   std::string("keychain: ") + operation + " failed: no session bus");
    }
}

}  // namespace

SecretServiceKeychainBackend::SecretServiceKeychainBackend(milliseconds timeout) : timeout_(timeout) {}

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
    gchar* text = secret_password_lookup_finish(call.result, &error.error);
    g_object_unref(call.result);
    if (error.error != nullptr) throwFor("read", error.error, call.timedOut);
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
    const gboolean stored = secret_password_store_finish(call.result, &error.error);
    g_object_unref(call.result);
    if (!stored || error.error != nullptr) throwFor("write", error.error, call.timedOut);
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
    const gboolean removed = secret_password_clear_finish(call.result, &error.error);
    g_object_unref(call.result);
    if (error.error != nullptr) throwFor("remove", error.error, call.timedOut);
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
