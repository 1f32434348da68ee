/*
 * Serves an in-memory Secret Service on a message bus from a thread of its own, so that a client
 * can be tested over real D-Bus calls. The constructor stores the initial items, starts the thread
 * and waits until the bus name is owned or refused; the destructor stops the loop and joins the
 * thread. Calls and property reads enter through two callbacks that lock the shared state, which
 * the public getters lock as well. A client opens a session first, and its path then selects the
 * key for secrets sent either way. Unlocking and creating a collection may go through a prompt
 * whose result arrives later as a signal.
 */
#include "tests/support/os/FakeSecretService.h"

#include <gio/gio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace orvan::testing {

namespace {

constexpr const char* kBusName = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kCollectionPath = "/org/freedesktop/secrets/collection/login";
// The alias is registered as a second object with the collection's interface. The collection
// handler does not look at the path, so both paths reach the same items.
constexpr const char* kAliasPath = "/org/freedesktop/secrets/aliases/default";
constexpr const char* kDHAlgorithm = "dh-ietf1024-sha256-aes128-cbc-pkcs7";
// 256 hex digits, which is 128 bytes: the width to which the shared secret is padded in `agree`.
constexpr const char* kModp1024 =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF";

// GDBus checks incoming calls against this description before it calls the handlers, so they can
// unpack parameters without testing their types. A method added to a handler must be declared here
// too, and a reply has to match the signature given here.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession">
      <arg type="s" direction="in"/><arg type="v" direction="in"/>
      <arg type="v" direction="out"/><arg type="o" direction="out"/>
    </method>
    <method name="CreateCollection">
      <arg type="a{sv}" direction="in"/><arg type="s" direction="in"/>
      <arg type="o" direction="out"/><arg type="o" direction="out"/>
    </method>
    <method name="SearchItems">
      <arg type="a{ss}" direction="in"/><arg type="ao" direction="out"/><arg type="ao" direction="out"/>
    </method>
    <method name="Unlock">
      <arg type="ao" direction="in"/><arg type="ao" direction="out"/><arg type="o" direction="out"/>
    </method>
    <method name="GetSecrets">
      <arg type="ao" direction="in"/><arg type="o" direction="in"/><arg type="a{o(oayays)}" direction="out"/>
    </method>
    <method name="ReadAlias"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
    <property name="Collections" type="ao" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Collection">
    <method name="Delete"><arg type="o" direction="out"/></method>
    <method name="SearchItems"><arg type="a{ss}" direction="in"/><arg type="ao" direction="out"/></method>
    <method name="CreateItem">
      <arg type="a{sv}" direction="in"/><arg type="(oayays)" direction="in"/><arg type="b" direction="in"/>
      <arg type="o" direction="out"/><arg type="o" direction="out"/>
    </method>
    <property name="Items" type="ao" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Locked" type="b" access="read"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Item">
    <method name="Delete"><arg type="o" direction="out"/></method>
    <method name="GetSecret"><arg type="o" direction="in"/><arg type="(oayays)" direction="out"/></method>
    <property name="Locked" type="b" access="read"/>
    <property name="Attributes" type="a{ss}" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Prompt">
    <method name="Prompt"><arg type="s" direction="in"/></method>
    <method name="Dismiss"/>
    <signal name="Completed"><arg type="b"/><arg type="v"/></signal>
  </interface>
</node>)xml";

// `registration` is the id GDBus gives the exported object. It is 0 until `registerItem` runs, and
// Delete needs it to take the object off the bus.
struct Item {
    std::string path;
    std::map<std::string, std::string> attributes;
    std::string label;
    std::string secret;
    unsigned registration = 0;
};

// The result has a floating reference, which the `g_variant_new` call or the GDBus reply it is
// passed to takes over. The builder is given its type up front, so an empty list still makes a
// valid "ao".
GVariant* pathArray(const std::vector<std::string>& paths) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("ao"));
    for (const auto& path : paths) g_variant_builder_add(&builder, "o", path.c_str());
    return g_variant_builder_end(&builder);
}

// Keys, data and digests are raw bytes carried in strings. Lengths come from `size()`, so a zero
// byte inside does not cut them short.
std::string hmac(const std::string& key, const std::string& data) {
    unsigned char out[32];
    unsigned length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), out, &length);
    return std::string(reinterpret_cast<char*>(out), length);
}

// The service's side of the key agreement: its public key (big-endian, no leading zeros) and the AES key,
// HKDF-SHA256 (empty salt, empty info) of the shared secret padded to the prime's 128 bytes.
std::pair<std::string, std::string> agree(const std::string& clientPublic) {
    BIGNUM* prime = nullptr;
    BN_hex2bn(&prime, kModp1024);
    BIGNUM* generator = BN_new();
    BN_set_word(generator, 2);
    BIGNUM* secret = BN_new();
    // A new secret exponent is drawn for each session, so two sessions with the same client key
    // still get different AES keys.
    BN_rand_range(secret, prime);
    BN_CTX* context = BN_CTX_new();
    BIGNUM* ours = BN_new();
    BN_mod_exp(ours, generator, secret, prime, context);
    BIGNUM* theirs = BN_bin2bn(reinterpret_cast<const unsigned char*>(clientPublic.data()),
                               static_cast<int>(clientPublic.size()), nullptr);
    BIGNUM* shared = BN_new();
    // Both sides reach the same number. With prime 23 and generator 2, our secret 3 gives 8 and a
    // client secret 5 gives 9; 9 to the power 3 and 8 to the power 5 are both 16 modulo 23.
    BN_mod_exp(shared, theirs, secret, prime, context);
    std::string publicKey(static_cast<std::size_t>(BN_num_bytes(ours)), '\0');
    BN_bn2bin(ours, reinterpret_cast<unsigned char*>(publicKey.data()));
    std::string sharedBytes(128, '\0');
    // The padded form keeps leading zero bytes. Without it, a shared secret that happens to be
    // short would hash to another key than the client's, and only now and then.
    BN_bn2binpad(shared, reinterpret_cast<unsigned char*>(sharedBytes.data()), 128);
    for (BIGNUM* n : {prime, generator, secret, ours, theirs, shared}) BN_clear_free(n);
    BN_CTX_free(context);
    const std::string prk = hmac(std::string(32, '\0'), sharedBytes);
    // The first HKDF block is the HMAC of the info followed by the byte 1, and the info is empty.
    // It yields 32 bytes, of which AES-128 needs the first 16, so no second block is computed.
    const std::string key = hmac(prk, std::string(1, '\x01')).substr(0, 16);
    return {publicKey, key};
}

std::string aes(bool encrypting, const std::string& key, const std::string& iv, const std::string& data) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // Padding adds 1 to 16 bytes when encrypting: 5 bytes become 16, and 16 become 32. One extra
    // block is therefore enough room.
    std::string out(data.size() + 16, '\0');
    int written = 0;
    int last = 0;
    const bool ok =
        EVP_CipherInit_ex(context, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                          reinterpret_cast<const unsigned char*>(iv.data()), encrypting ? 1 : 0) == 1 &&
        EVP_CipherUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &written,
                         reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())) == 1 &&
        EVP_CipherFinal_ex(context, reinterpret_cast<unsigned char*>(out.data()) + written, &last) == 1;
    EVP_CIPHER_CTX_free(context);
    // An empty string reports failure, such as padding that does not check out after decrypting
    // with the wrong key. Successful encryption gives at least 16 bytes, so the two cannot be
    // confused there.
    if (!ok) return {};
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}

std::string bytesOf(GVariant* array) {
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_variant_get_fixed_array(array, &size, 1));
    // GLib may give a null pointer for an empty array, and a string must not be built from null,
    // hence the stand-by literal with size 0.
    return std::string(data != nullptr ? data : "", size);
}

// GLib copies the bytes, so the string may go away afterwards. The result is floating, as with
// `pathArray`.
GVariant* byteArray(const std::string& bytes) {
    return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
}

}  // namespace

// Shared by the service's thread and the test's threads. The handlers declared here expect `mutex`
// to be held by their caller and must not lock it themselves, since `std::mutex` is not recursive.
struct FakeSecretService::State {
    Options options;
    mutable std::mutex mutex;
    bool started = false;
    int promptsShown = 0;
    // Counts up and is not lowered by a deletion, so paths are not reused: after i1 and i2,
    // deleting i2 makes the next item i3.
    int nextItem = 1;
    int nextPrompt = 1;
    std::vector<Item> items;
    // Open sessions by path: their AES key, empty for a plain session.
    std::map<std::string, std::string> sessions;
    // The algorithm names in the order asked for, refused ones included. A test can see from it
    // whether a client tried encryption before a plain session.
    std::vector<std::string> sessionsRequested;
    // The value exactly as the last CreateItem carried it, before decryption. In an encrypted
    // session this is the ciphertext, so a test can check that the plain secret did not cross the
    // bus.
    std::string lastValueOnTheBus;

    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* info = nullptr;
    std::vector<unsigned> registrations;
    std::thread thread;
    // What accepting each open prompt does; it answers the prompt's result.
    std::map<std::string, std::function<GVariant*(bool accepted)>> prompts;

    // An item matches when it has each wanted pair; its other attributes do not matter. An item
    // with service=a and account=b matches {service=a} but not {service=a, account=c}, and an
    // empty request matches any item.
    bool matches(const Item& item, GVariant* wanted) const {
        GVariantIter iter;
        const char* key = nullptr;
        const char* value = nullptr;
        g_variant_iter_init(&iter, wanted);
        while (g_variant_iter_next(&iter, "{&s&s}", &key, &value)) {
            auto found = item.attributes.find(key);
            if (found == item.attributes.end() || found->second != value) return false;
        }
        return true;
    }

    // The secret struct for `secret` in the session at `session` (encrypted under its key, if it has one).
    GVariant* secretStruct(const std::string& session, const std::string& secret) const {
        auto found = sessions.find(session);
        std::string iv;
        std::string value = secret;
        // A plain session is stored with an empty key, so it skips this block and the secret goes
        // out unchanged with an empty initialisation vector.
        if (found != sessions.end() && !found->second.empty()) {
            iv.assign(16, '\0');
            // CBC needs an unpredictable vector for each message. As it is drawn afresh, reading
            // the same secret twice gives different bytes on the bus.
            RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), 16);
            value = aes(true, found->second, iv, secret);
        }
        return g_variant_new("(o@ay@ays)", session.c_str(), byteArray(iv), byteArray(value), "text/plain");
    }

    // Looks at attributes only, not at the lock. Callers decide what a locked collection means for
    // the paths found.
    std::vector<std::string> search(GVariant* wanted) const {
        std::vector<std::string> found;
        for (const auto& item : items) {
            if (matches(item, wanted)) found.push_back(item.path);
        }
        return found;
    }

    void registerItem(Item& item);
    std::string makePrompt(std::function<GVariant*(bool accepted)> answer);
    void complete(const std::string& path, bool dismissed);

    void serviceCall(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation);
    void collectionCall(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation);
    void itemCall(const char* path, const char* method, GVariant* parameters, GDBusMethodInvocation* invocation);
    void promptCall(const char* path, const char* method, GDBusMethodInvocation* invocation);
    GVariant* property(const char* path, const char* interface, const char* name);
};

namespace {

void onCall(GDBusConnection*, const char*, const char* path, const char* interface, const char* method,
            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    // `data` is the State given at registration. The callback runs on the service's thread, whose
    // context was the default when the objects were registered.
    auto* state = static_cast<FakeSecretService::State*>(data);
    // Held for the whole call, including the reply, so a test that reads or changes the state from
    // another thread sees it before or after a call, not halfway.
    std::lock_guard lock(state->mutex);
    if (std::strcmp(interface, "org.freedesktop.Secret.Service") == 0) {
        state->serviceCall(method, parameters, invocation);
    } else if (std::strcmp(interface, "org.freedesktop.Secret.Collection") == 0) {
        state->collectionCall(method, parameters, invocation);
    } else if (std::strcmp(interface, "org.freedesktop.Secret.Item") == 0) {
        state->itemCall(path, method, parameters, invocation);
    } else {
        state->promptCall(path, method, invocation);
    }
}

GVariant* onProperty(GDBusConnection*, const char*, const char* path, const char* interface, const char* name, GError**,
                     gpointer data) {
    auto* state = static_cast<FakeSecretService::State*>(data);
    std::lock_guard lock(state->mutex);
    return state->property(path, interface, name);
}

// There is no setter, in line with the description, which declares the properties as read-only.
const GDBusInterfaceVTable kVTable = {onCall, onProperty, nullptr, {}};

}  // namespace

void FakeSecretService::State::registerItem(Item& item) {
    // The interface belongs to `info`, which therefore has to be parsed first and must outlive the
    // registrations. The connection must exist by now as well.
    GDBusInterfaceInfo* interface = g_dbus_node_info_lookup_interface(info, "org.freedesktop.Secret.Item");
    item.registration =
        g_dbus_connection_register_object(connection, item.path.c_str(), interface, &kVTable, this, nullptr, nullptr);
}

std::string FakeSecretService::State::makePrompt(std::function<GVariant*(bool accepted)> answer) {
    const std::string path = "/org/freedesktop/secrets/prompt/p" + std::to_string(nextPrompt++);
    GDBusInterfaceInfo* interface = g_dbus_node_info_lookup_interface(info, "org.freedesktop.Secret.Prompt");
    registrations.push_back(
        g_dbus_connection_register_object(connection, path.c_str(), interface, &kVTable, this, nullptr, nullptr));
    // Nothing happens to the collection yet. The function waits here until the client calls Prompt
    // or Dismiss on the returned path.
    prompts[path] = std::move(answer);
    return path;
}

void FakeSecretService::State::complete(const std::string& path, bool dismissed) {
    auto found = prompts.find(path);
    // A prompt completes once. If the client dismisses it while the timed answer is still pending,
    // the timer later finds no entry and no second signal is sent.
    if (found == prompts.end()) return;
    // A dismissed prompt answers an empty result of the prompt's kind.
    GVariant* result = found->second(!dismissed);
    prompts.erase(found);
    // The signal goes out with no particular destination. Its first value says whether the prompt
    // was dismissed, so TRUE means refused.
    g_dbus_connection_emit_signal(connection, nullptr, path.c_str(), "org.freedesktop.Secret.Prompt", "Completed",
                                  g_variant_new("(bv)", dismissed ? TRUE : FALSE, result), nullptr);
}

void FakeSecretService::State::serviceCall(const char* method, GVariant* parameters,
                                           GDBusMethodInvocation* invocation) {
    if (std::strcmp(method, "OpenSession") == 0) {
        const char* algorithm = nullptr;
        GVariant* input = nullptr;
        g_variant_get(parameters, "(&sv)", &algorithm, &input);
        sessionsRequested.emplace_back(algorithm);
        // The name is added to the list first, so the size is the session's number: the first
        // request gets s1. A refused request uses up a number too.
        const std::string path = "/org/freedesktop/secrets/session/s" + std::to_string(sessionsRequested.size());
        const bool dh = std::strcmp(algorithm, kDHAlgorithm) == 0;
        if (std::strcmp(algorithm, "plain") == 0) {
            sessions[path] = "";
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(vo)", g_variant_new_string(""), path.c_str()));
        } else if (dh && !options.refusesEncryption && g_variant_is_of_type(input, G_VARIANT_TYPE("ay"))) {
            // The client's public key comes in as `input` and ours goes back in its place in the
            // reply. Only the derived AES key is kept, under the session's path.
            auto [publicKey, key] = agree(bytesOf(input));
            sessions[path] = key;
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(vo)", byteArray(publicKey), path.c_str()));
        } else {
            // An unknown algorithm, encryption switched off in the options and a client key of the
            // wrong type all end here. No session is stored, and the client may ask again for a
            // plain one.
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NotSupported",
                                                       "only plain sessions here");
        }
        // Unpacking "v" gives a reference of our own, so it is released here for all three
        // outcomes.
        g_variant_unref(input);
    } else if (std::strcmp(method, "SearchItems") == 0) {
        // A configured error is answered before the request is looked at, which lets a test choose
        // both the D-Bus error name and its message.
        if (options.searchError) {
            g_dbus_method_invocation_return_dbus_error(invocation, options.searchError->first.c_str(),
                                                       options.searchError->second.c_str());
            return;
        }
        GVariant* wanted = g_variant_get_child_value(parameters, 0);
        const auto found = search(wanted);
        g_variant_unref(wanted);
        const std::vector<std::string> none;
        // The first list holds unlocked matches and the second locked ones. With i1 found, an open
        // collection answers ([i1], []) and a locked one ([], [i1]).
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(@ao@ao)", pathArray(options.locked ? none : found),
                                                            pathArray(options.locked ? found : none)));
    } else if (std::strcmp(method, "Unlock") == 0) {
        // Copies of the paths, since the pointers read below belong to the message and the
        // prompt's answer needs them after that message is gone.
        std::vector<std::string> objects;
        GVariantIter* iter = nullptr;
        const char* path = nullptr;
        g_variant_get(parameters, "(ao)", &iter);
        while (g_variant_iter_next(iter, "&o", &path)) objects.emplace_back(path);
        g_variant_iter_free(iter);
        // With nothing to unlock, the objects come straight back, and "/" tells the client that
        // there is no prompt to wait for.
        if (!options.locked) {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(@aoo)", pathArray(objects), "/"));
            return;
        }
        // The lock opens only when the prompt is accepted. Until then the reply lists no objects;
        // the unlocked ones come in the prompt's result. The function runs inside `complete`,
        // where the mutex is already held.
        const std::string prompt = makePrompt([this, objects](bool accepted) {
            if (!accepted) return pathArray({});
            options.locked = false;
            return pathArray(objects);
        });
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@aoo)", pathArray({}), prompt.c_str()));
    } else if (std::strcmp(method, "GetSecrets") == 0) {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{o(oayays)}"));
        GVariantIter* iter = nullptr;
        const char* path = nullptr;
        const char* session = nullptr;
        g_variant_get(parameters, "(ao&o)", &iter, &session);
        // Checked before any item is read, because the secrets are encoded for this session. The
        // iterator and the half-built reply have to be released on this early way out.
        if (sessions.count(session) == 0) {
            g_variant_iter_free(iter);
            g_variant_builder_clear(&builder);
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.Secret.Error.NoSession", session);
            return;
        }
        while (g_variant_iter_next(iter, "&o", &path)) {
            for (const auto& item : items) {
                // Unknown and locked items are left out and do not fail the call: asking for i1
                // and i9 when only i1 exists gives one entry.
                if (item.path == path && !options.locked) {
                    g_variant_builder_add(&builder, "{o@(oayays)}", path, secretStruct(session, item.secret));
                }
            }
        }
        g_variant_iter_free(iter);
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(@a{o(oayays)})", g_variant_builder_end(&builder)));
    } else if (std::strcmp(method, "ReadAlias") == 0) {
        const char* alias = nullptr;
        g_variant_get(parameters, "(&s)", &alias);
        // Only the alias "default" is known, and only while the collection exists. Otherwise "/"
        // says that nothing is behind the name.
        const bool known = std::strcmp(alias, "default") == 0 && options.collectionExists;
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", known ? kCollectionPath : "/"));
    } else if (std::strcmp(method, "CreateCollection") == 0) {
        // The requested properties and alias are not read, as there is one fixed collection. It
        // appears, unlocked, when the prompt is accepted; a refusal gives "/" as the result.
        const std::string prompt = makePrompt([this](bool accepted) {
            if (!accepted) return g_variant_new_object_path("/");
            options.collectionExists = true;
            options.locked = false;
            return g_variant_new_object_path(kCollectionPath);
        });
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(oo)", "/", prompt.c_str()));
    } else {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    }
}

void FakeSecretService::State::collectionCall(const char* method, GVariant* parameters,
                                              GDBusMethodInvocation* invocation) {
    // The object stays registered whether or not the collection exists, so its absence has to be
    // answered here for each method.
    if (!options.collectionExists) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.Secret.Error.NoSuchObject",
                                                   "no such collection");
        return;
    }
    if (std::strcmp(method, "SearchItems") == 0) {
        GVariant* wanted = g_variant_get_child_value(parameters, 0);
        const auto found = search(wanted);
        g_variant_unref(wanted);
        // This search has a single result list, so matches are returned in it even while the
        // collection is locked.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ao)", pathArray(found)));
    } else if (std::strcmp(method, "CreateItem") == 0) {
        if (options.locked) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.Secret.Error.IsLocked",
                                                       "the collection is locked");
            return;
        }
        GVariant* properties = g_variant_get_child_value(parameters, 0);
        GVariant* secret = g_variant_get_child_value(parameters, 1);
        gboolean replace = FALSE;
        g_variant_get_child(parameters, 2, "b", &replace);
        Item item;
        // Of the properties only the attributes are taken. If they are absent, the item is stored
        // with none.
        if (GVariant* attributes =
                g_variant_lookup_value(properties, "org.freedesktop.Secret.Item.Attributes", G_VARIANT_TYPE("a{ss}"))) {
            GVariantIter iter;
            const char* key = nullptr;
            const char* value = nullptr;
            g_variant_iter_init(&iter, attributes);
            while (g_variant_iter_next(&iter, "{&s&s}", &key, &value)) item.attributes[key] = value;
            g_variant_unref(attributes);
        }
        // The secret is a struct of session, initialisation vector, value and content type.
        // `session` points into it, so the lookup below must come before `secret` is released.
        const char* session = nullptr;
        g_variant_get_child(secret, 0, "&o", &session);
        GVariant* ivBytes = g_variant_get_child_value(secret, 1);
        GVariant* bytes = g_variant_get_child_value(secret, 2);
        const std::string iv = bytesOf(ivBytes);
        lastValueOnTheBus = bytesOf(bytes);
        auto known = sessions.find(session);
        // A secret can be read if its session is known and is either plain or came with a vector
        // of exactly 16 bytes, the AES block size. The length test keeps `aes` from reading past a
        // shorter one.
        const bool readable = known != sessions.end() && (known->second.empty() || iv.size() == 16);
        // `!readable` is tested first because `known` may be the end iterator. The raw value taken
        // in that case is dropped again by the check further down.
        item.secret =
            !readable || known->second.empty() ? lastValueOnTheBus : aes(false, known->second, iv, lastValueOnTheBus);
        g_variant_unref(bytes);
        g_variant_unref(ivBytes);
        g_variant_unref(secret);
        g_variant_unref(properties);
        // In an encrypted session an empty result is how `aes` reports failure. Returning before
        // the items are touched leaves the stored secrets as they were.
        if (!readable || (!known->second.empty() && item.secret.empty())) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.Secret.Error.NoSession",
                                                       "the secret does not open in its session");
            return;
        }
        for (auto& existing : items) {
            // Replacing needs the whole attribute map to be equal, unlike a search, where a subset
            // is enough. The old item keeps its path and registration and gets the new secret.
            // Without `replace`, equal attributes make a second item.
            if (replace && existing.attributes == item.attributes) {
                existing.secret = item.secret;
                g_dbus_method_invocation_return_value(invocation, g_variant_new("(oo)", existing.path.c_str(), "/"));
                return;
            }
        }
        item.path = std::string(kCollectionPath) + "/i" + std::to_string(nextItem++);
        // Registered before the copy into the list, so that the stored item carries the
        // registration id that Delete uses later.
        registerItem(item);
        items.push_back(item);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(oo)", item.path.c_str(), "/"));
    } else {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    }
}

void FakeSecretService::State::itemCall(const char* path, const char* method, GVariant* parameters,
                                        GDBusMethodInvocation* invocation) {
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (it->path != path) continue;
        if (std::strcmp(method, "Delete") == 0) {
            // Taken off the bus before the erase, which ends the item's life and with it the id.
            // Deletion comes before the lock test, so it works on a locked item too.
            g_dbus_connection_unregister_object(connection, it->registration);
            items.erase(it);
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", "/"));
        } else if (options.locked) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.Secret.Error.IsLocked",
                                                       "the item is locked");
        } else {
            const char* session = nullptr;
            g_variant_get(parameters, "(&o)", &session);
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(@(oayays))", secretStruct(session, it->secret)));
        }
        return;
    }
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.Secret.Error.NoSuchObject", path);
}

void FakeSecretService::State::promptCall(const char* path, const char* method, GDBusMethodInvocation* invocation) {
    const std::string prompt = path;
    if (std::strcmp(method, "Dismiss") == 0) {
        // The client gets the Completed signal before the reply to Dismiss. The timed path is the
        // other way round: reply first, signal later.
        complete(prompt, true);
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    // Counts prompts the client really had shown, not those merely created or dismissed without
    // being shown.
    ++promptsShown;
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // The person reads the prompt and answers a while later.
    struct Answer {
        // The timer owns this record and deletes it through the destroy callback below. The choice
        // to dismiss is copied when the prompt is shown.
        State* state;
        std::string path;
        bool dismisses;
    };
    // GLib takes the delay in milliseconds. A timer is used instead of a sleep so that the thread
    // goes on serving other calls, a Dismiss among them, while the person decides.
    GSource* timer = g_timeout_source_new(static_cast<guint>(options.person.after.count()));
    g_source_set_callback(
        timer,
        +[](gpointer data) -> gboolean {
            auto* answer = static_cast<Answer*>(data);
            // The timer is dispatched by the main loop and not through `onCall`, so it has to take
            // the lock that `complete` relies on.
            std::lock_guard lock(answer->state->mutex);
            answer->state->complete(answer->path, answer->dismisses);
            return G_SOURCE_REMOVE;
        },
        new Answer{this, prompt, options.person.dismisses}, +[](gpointer data) { delete static_cast<Answer*>(data); });
    // Attached to the service's own context, so the answer comes on the same thread as the calls.
    // The context holds a reference, and ours is dropped next.
    g_source_attach(timer, context);
    g_source_unref(timer);
}

GVariant* FakeSecretService::State::property(const char* path, const char* interface, const char* name) {
    // The service declares a single property, so the name needs no check.
    if (std::strcmp(interface, "org.freedesktop.Secret.Service") == 0) {
        return pathArray(options.collectionExists ? std::vector<std::string>{kCollectionPath}
                                                  : std::vector<std::string>{});
    }
    // Collections and items share the lock and the times, so these are answered before the two are
    // told apart.
    if (std::strcmp(name, "Locked") == 0) return g_variant_new_boolean(options.locked);
    if (std::strcmp(name, "Created") == 0 || std::strcmp(name, "Modified") == 0) return g_variant_new_uint64(0);
    if (std::strcmp(interface, "org.freedesktop.Secret.Collection") == 0) {
        if (std::strcmp(name, "Label") == 0) return g_variant_new_string("Login");
        // Label, Locked and the times are dealt with above, which leaves Items.
        std::vector<std::string> paths;
        for (const auto& item : items) paths.push_back(item.path);
        return pathArray(paths);
    }
    for (const auto& item : items) {
        if (item.path != path) continue;
        if (std::strcmp(name, "Label") == 0) return g_variant_new_string(item.label.c_str());
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ss}"));
        for (const auto& [key, value] : item.attributes)
            g_variant_builder_add(&builder, "{ss}", key.c_str(), value.c_str());
        return g_variant_builder_end(&builder);
    }
    return nullptr;
}

FakeSecretService::FakeSecretService(const std::string& address, Options options) : state_(std::make_shared<State>()) {
    state_->options = std::move(options);
    // The items are only stored here. They can be put on the bus once the thread has a connection,
    // and `started` waits for that.
    for (const auto& stored : state_->options.items) {
        Item item;
        item.path = std::string(kCollectionPath) + "/i" + std::to_string(state_->nextItem++);
        item.attributes = {{"service", stored.service},
                           {"account", stored.account},
                           {"xdg:schema", "ai.tallwick.orvan.GenericPassword"}};
        item.secret = stored.secret;
        state_->items.push_back(std::move(item));
    }
    // A context of its own lets the service answer while the test's thread is blocked in a
    // synchronous call to it.
    state_->context = g_main_context_new();
    state_->loop = g_main_loop_new(state_->context, FALSE);
    std::promise<bool> ready;
    auto started = ready.get_future();
    // The thread borrows `ready`, a local of this constructor, so it must not use it after setting
    // the value. The wait at the end keeps it alive until then.
    state_->thread = std::thread([state = state_.get(), address, &ready] {
        // Must come before the connection and the registrations: GDBus delivers their callbacks to
        // the context that is the thread's default at that moment. Otherwise calls would go to the
        // global context, which this thread does not run.
        g_main_context_push_thread_default(state->context);
        GError* error = nullptr;
        state->connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        bool owned = false;
        if (state->connection != nullptr) {
            GVariant* reply =
                g_dbus_connection_call_sync(state->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", kBusName, 4u),
                                            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
            if (reply != nullptr) {
                guint32 answer = 0;
                g_variant_get(reply, "(u)", &answer);
                // The name is requested without queueing, and 1 means that this connection is now
                // its primary owner. If another service holds it, the answer differs and nothing
                // is served.
                owned = answer == 1;
                g_variant_unref(reply);
            }
        }
        if (error != nullptr) g_error_free(error);
        if (owned) {
            std::lock_guard lock(state->mutex);
            state->info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
            auto add = [state](const char* path, const char* name) {
                state->registrations.push_back(g_dbus_connection_register_object(
                    state->connection, path, g_dbus_node_info_lookup_interface(state->info, name), &kVTable, state,
                    nullptr, nullptr));
            };
            add(kServicePath, "org.freedesktop.Secret.Service");
            add(kCollectionPath, "org.freedesktop.Secret.Collection");
            add(kAliasPath, "org.freedesktop.Secret.Collection");
            // Works on the elements themselves and not on copies, so the registration ids stay
            // with the stored items.
            for (auto& item : state->items) state->registerItem(item);
            state->started = true;
        }
        // Set after the objects are registered, so a client that starts once the constructor has
        // returned finds them all. Without the name the loop is skipped and the thread goes on to
        // clean up.
        ready.set_value(owned);
        if (owned) g_main_loop_run(state->loop);
        if (state->connection != nullptr) {
            g_dbus_connection_close_sync(state->connection, nullptr, nullptr);
            g_object_unref(state->connection);
        }
        // Runs what is still queued, without blocking, while the context is still this thread's
        // default.
        while (g_main_context_iteration(state->context, FALSE)) {}
        g_main_context_pop_thread_default(state->context);
    });
    started.wait();
}

FakeSecretService::~FakeSecretService() {
    // Quitting is posted to the context instead of called directly. A quit that came before
    // `g_main_loop_run` had begun would be lost, whereas a queued source waits for the loop and
    // then ends it.
    GSource* stop = g_idle_source_new();
    g_source_set_callback(
        stop,
        +[](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        state_->loop, nullptr);
    g_source_attach(stop, state_->context);
    g_source_unref(stop);
    // The thread uses the description, the loop and the context, so it has to end before they are
    // released.
    if (state_->thread.joinable()) state_->thread.join();
    if (state_->info != nullptr) g_dbus_node_info_unref(state_->info);
    g_main_loop_unref(state_->loop);
    g_main_context_unref(state_->context);
}

bool FakeSecretService::started() const {
    std::lock_guard lock(state_->mutex);
    // False when the connection failed or the bus name was not obtained.
    return state_->started;
}

int FakeSecretService::promptsShown() const {
    std::lock_guard lock(state_->mutex);
    return state_->promptsShown;
}

std::map<std::string, std::string> FakeSecretService::secrets() const {
    std::lock_guard lock(state_->mutex);
    std::map<std::string, std::string> all;
    for (const auto& item : state_->items) {
        auto service = item.attributes.find("service");
        auto account = item.attributes.find("account");
        if (service == item.attributes.end() || account == item.attributes.end()) continue;
        // Keyed as "service/account", so service "mail" and account "work" give "mail/work". Items
        // lacking either attribute are left out, and of two items with the same pair the later one
        // is shown.
        all[service->second + "/" + account->second] = item.secret;
    }
    return all;
}

std::vector<std::string> FakeSecretService::sessionsRequested() const {
    std::lock_guard lock(state_->mutex);
    // Returned as a copy made under the lock, so the caller can read it while the service goes on
    // adding to the list.
    return state_->sessionsRequested;
}

std::string FakeSecretService::lastValueOnTheBus() const {
    std::lock_guard lock(state_->mutex);
    return state_->lastValueOnTheBus;
}

void FakeSecretService::setLocked(bool locked) {
    std::lock_guard lock(state_->mutex);
    // Takes effect from the next call and sends no signal. A prompt that is already open stays
    // open, and accepting an unlock still opens the collection.
    state_->options.locked = locked;
}

}  // namespace orvan::testing
