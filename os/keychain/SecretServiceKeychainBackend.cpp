/*
 * Stores secrets as items of the desktop's Secret Service, talking D-Bus through libdbus. A public
 * method checks the names and enters runCall, which takes the process-wide lock, obtains the kept
 * connection and runs lookup, store or clear over an Exchange. Exchange sends messages, matches
 * replies and keeps the deadline; helpers below it build and parse messages, agree a session key
 * and encrypt. Steps report trouble by throwing CallFailure or Dismissed, which runCall turns into
 * KeychainBackendError. Secrets travel and rest as base64 text.
 */
#include "os/keychain/SecretServiceKeychainBackend.h"

#include <dbus/dbus.h>
#include <openssl/bn.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/Encoding.h"
#include "base/Text.h"
#include "base/async/BlockingGuard.h"
#include "os/crypto/Crypto.h"
#include "os/dbus/SessionBus.h"
#include "os/log/Log.h"

namespace orvan {
namespace {

using Status = KeychainBackendError::Status;
using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// Serves as the destination of method calls, as the sender in match rules and as the name whose
// owner is watched, so these must stay the same string.
constexpr const char* kSecretsName = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kServiceInterface = "org.freedesktop.Secret.Service";
constexpr const char* kCollectionInterface = "org.freedesktop.Secret.Collection";
constexpr const char* kItemInterface = "org.freedesktop.Secret.Item";
constexpr const char* kPromptInterface = "org.freedesktop.Secret.Prompt";
// The trailing dot matters: statusOf compares by prefix, and any error name starting with this
// counts as the service's own.
constexpr const char* kSecretErrorPrefix = "org.freedesktop.Secret.Error.";
// Sent in OpenSession to name the scheme. makeKeyPair, agreeKey and aes128cbc together implement
// exactly this scheme, so none of them can change its group, hash, key size or padding alone.
constexpr const char* kDHAlgorithm = "dh-ietf1024-sha256-aes128-cbc-pkcs7";
// Items carry the schema's name as an attribute too, as libsecret's clients write it, and are searched by it.
constexpr const char* kSchemaAttribute = "xdg:schema";

// The 1024-bit MODP group of RFC 2409 (its "second Oakley group"), generator 2.
constexpr const char* kModp1024 =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF";
// 1024 bits / 8. The shared secret is padded to this width before it is hashed.
constexpr std::size_t kModpBytes = 128;
// Also the length of the initialisation vector, and the most that padding can add to a text.
constexpr std::size_t kAESBlock = 16;

// One keychain call at a time in this process.
std::mutex& callMutex() {
    // The lock guards cachedLink() too, which has no lock of its own. It is never deleted, so a
    // call during process exit can still take it.
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}

void checkName(const std::string& text) {
    // Names go to libdbus as C strings, which end at the first NUL: "a\0b" would be looked up as
    // "a" and could hit another item. Refusing it here needs no bus.
    if (text.find('\0') != std::string::npos) {
        throw KeychainBackendError(Status::invalidArgument, "keychain: service or account holds a NUL character");
    }
}

// A failure inside one step of a call, turned into a KeychainBackendError (with the operation's name) where
// the call ends.
struct CallFailure {
    Status status;
    // Empty for a time-out, for which runCall words the message itself.
    std::string cause;  // the D-Bus error's "name: message", or what went wrong here
};

// Call this only from code that runs inside runCall: that is where CallFailure is caught and given
// the operation's name. Elsewhere it would escape as a type callers of the backend do not expect.
[[noreturn]] void fail(Status status, std::string cause) { throw CallFailure{status, std::move(cause)}; }

// A prompt of this call that the person dismissed.
struct Dismissed {};

// A wiped byte buffer for secrets and key material.
struct SecretBytes {
    Bytes bytes;
    SecretBytes() = default;
    explicit SecretBytes(Bytes b) : bytes(std::move(b)) {}
    // Copying is disabled so that a secret cannot be duplicated by accident; it can only be handed
    // on by a move.
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    SecretBytes(SecretBytes&& other) noexcept : bytes(std::move(other.bytes)) {}
    SecretBytes& operator=(SecretBytes&& other) noexcept {
        // The old contents are wiped first, because the assignment below would otherwise release
        // that memory with the secret still in it.
        crypto::wipe(bytes);
        bytes = std::move(other.bytes);
        return *this;
    }
    // Runs on exceptions too, so a step that fails midway still wipes the keys and texts it held.
    ~SecretBytes() { crypto::wipe(bytes); }
};

// --- Messages ---------------------------------------------------------------------------------------------

struct MessageUnref {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// Builds a call addressed to the Secret Service with no arguments yet; callers append them in the
// order of the method's signature. Throws rather than returning a null message, so callers need no
// check.
Message methodCall(const std::string& path, const char* interface, const char* method) {
    Message message(dbus_message_new_method_call(kSecretsName, path.c_str(), interface, method));
    if (!message) fail(Status::failure, "out of memory");
    return message;
}

// Appending; libdbus fails an append only when out of memory.
void check(dbus_bool_t ok) {
    if (!ok) fail(Status::failure, "out of memory");
}

void appendBasic(DBusMessageIter* iter, int type, const char* value) {
    // libdbus wants the address of the value, which for strings and object paths is the address of
    // the pointer. This helper therefore fits only string-like types; the boolean in store() is
    // appended directly.
    check(dbus_message_iter_append_basic(iter, type, &value));
}

void appendByteArray(DBusMessageIter* iter, const Bytes& bytes) {
    DBusMessageIter array;
    // While a container is open, values go to its own iterator, and the parent may be used again
    // only after the close. The other container helpers follow the same pattern.
    check(dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, DBUS_TYPE_BYTE_AS_STRING, &array));
    const unsigned char* data = bytes.data();
    // Takes the address of the data pointer, not the pointer itself, and copies the bytes into the
    // message, so the caller may wipe its buffer afterwards.
    check(dbus_message_iter_append_fixed_array(&array, DBUS_TYPE_BYTE, &data, static_cast<int>(bytes.size())));
    check(dbus_message_iter_close_container(iter, &array));
}

void appendPathArray(DBusMessageIter* iter, const std::vector<std::string>& paths) {
    DBusMessageIter array;
    check(dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, DBUS_TYPE_OBJECT_PATH_AS_STRING, &array));
    for (const auto& path : paths) appendBasic(&array, DBUS_TYPE_OBJECT_PATH, path.c_str());
    check(dbus_message_iter_close_container(iter, &array));
}

void appendAttributes(DBusMessageIter* iter, const std::map<std::string, std::string>& attributes) {
    DBusMessageIter array;
    check(dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "{ss}", &array));
    for (const auto& [key, value] : attributes) {
        DBusMessageIter entry;
        // A dictionary entry takes no contained signature, hence the null; its types follow from
        // the "{ss}" given to the array.
        check(dbus_message_iter_open_container(&array, DBUS_TYPE_DICT_ENTRY, nullptr, &entry));
        appendBasic(&entry, DBUS_TYPE_STRING, key.c_str());
        appendBasic(&entry, DBUS_TYPE_STRING, value.c_str());
        check(dbus_message_iter_close_container(&array, &entry));
    }
    check(dbus_message_iter_close_container(iter, &array));
}

// A "{sv}" entry of a property map whose value is a string.
void appendStringProperty(DBusMessageIter* array, const char* name, const std::string& value) {
    DBusMessageIter entry;
    DBusMessageIter variant;
    check(dbus_message_iter_open_container(array, DBUS_TYPE_DICT_ENTRY, nullptr, &entry));
    appendBasic(&entry, DBUS_TYPE_STRING, name);
    // A variant must declare the type it holds when it is opened, here a string.
    check(dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, DBUS_TYPE_STRING_AS_STRING, &variant));
    appendBasic(&variant, DBUS_TYPE_STRING, value.c_str());
    check(dbus_message_iter_close_container(&entry, &variant));
    check(dbus_message_iter_close_container(array, &entry));
}

// Reading: a reply of the wrong shape is the service's fault (a failure of the call).
[[noreturn]] void malformed(const char* what) {
    fail(Status::failure, std::string("the Secret Service answered ") + what + " in an unexpected form");
}

std::vector<std::string> readPathArray(DBusMessageIter* iter, const char* what) {
    // The element type comes from the signature, so an empty array of paths passes this check and
    // yields an empty vector, while an array of another type is refused. The iterator stays on the
    // array; the caller steps past it.
    if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_ARRAY ||
        dbus_message_iter_get_element_type(iter) != DBUS_TYPE_OBJECT_PATH) {
        malformed(what);
    }
    std::vector<std::string> paths;
    DBusMessageIter array;
    dbus_message_iter_recurse(iter, &array);
    while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_OBJECT_PATH) {
        const char* path = nullptr;
        dbus_message_iter_get_basic(&array, &path);
        // The pointer refers into the message, so the path is copied and outlives the reply.
        paths.emplace_back(path);
        dbus_message_iter_next(&array);
    }
    return paths;
}

std::string readPath(DBusMessageIter* iter, const char* what) {
    // The type is checked before reading, because libdbus would otherwise store a value of another
    // kind through a string pointer.
    if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_OBJECT_PATH) malformed(what);
    const char* path = nullptr;
    dbus_message_iter_get_basic(iter, &path);
    return path;
}

Bytes readByteArray(DBusMessageIter* iter, const char* what) {
    if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_ARRAY ||
        dbus_message_iter_get_element_type(iter) != DBUS_TYPE_BYTE) {
        malformed(what);
    }
    DBusMessageIter array;
    // The fixed-array call below reads from inside the array, so the iterator has to descend into
    // it first.
    dbus_message_iter_recurse(iter, &array);
    const unsigned char* data = nullptr;
    int size = 0;
    dbus_message_iter_get_fixed_array(&array, &data, &size);
    // Copies the block out of the message; an empty array gives empty Bytes.
    return Bytes(data, data + size);
}

// "name: message" of an error reply.
std::string errorText(DBusMessage* reply) {
    std::string text = dbus_message_get_error_name(reply) != nullptr ? dbus_message_get_error_name(reply) : "";
    const char* message = nullptr;
    // An error reply need not carry a text. When its first argument is not a string, this call
    // fails and the name alone is returned.
    if (dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &message, DBUS_TYPE_INVALID) && message != nullptr &&
        *message != '\0') {
        text += text.empty() ? message : std::string(": ") + message;
    }
    return text;
}

bool hasErrorName(DBusMessage* reply, const char* name) {
    return dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR && dbus_message_is_error(reply, name);
}

// Errors of the Secret Service's own (a locked item, a missing object) are failures of the call; other
// errors (the bus's, a missing or unknown service) mean no usable store answers.
Status statusOf(DBusMessage* reply) {
    const char* name = dbus_message_get_error_name(reply);
    // For example, org.freedesktop.Secret.Error.IsLocked gives failure, while
    // org.freedesktop.DBus.Error.ServiceUnknown gives unavailable. A reply without an error name
    // is unavailable too.
    if (name != nullptr && std::strncmp(name, kSecretErrorPrefix, std::strlen(kSecretErrorPrefix)) == 0) {
        return Status::failure;
    }
    return Status::unavailable;
}

// --- Secret transfer --------------------------------------------------------------------------------------

struct BignumFree {
    // Zeroes the number before freeing it, which matters for the private exponent and the shared
    // secret.
    void operator()(BIGNUM* n) const { BN_clear_free(n); }
};
using Bignum = std::unique_ptr<BIGNUM, BignumFree>;

Bignum bignum() {
    Bignum n(BN_new());
    if (!n) fail(Status::failure, "out of memory");
    return n;
}

// The session the secrets cross the bus in: plain, or encrypted with AES-128-CBC under a key agreed by
// Diffie-Hellman when the session was opened.
struct TransferSession {
    // The service's object path for this session. It accompanies each secret, so that the service
    // knows which key applies.
    std::string path;
    SecretBytes key;  // empty for a plain session

    bool encrypted() const { return !key.bytes.empty(); }
};

// Our half of the key agreement.
struct KeyPair {
    Bignum prime;
    Bignum privateKey;
    // Big-endian bytes, as sent to the service in OpenSession.
    Bytes publicKey;
};

KeyPair makeKeyPair() {
    KeyPair pair{bignum(), bignum(), {}};
    BIGNUM* prime = pair.prime.get();
    // Given an existing number, BN_hex2bn fills it in place instead of allocating, so pair.prime
    // remains the owner.
    if (BN_hex2bn(&prime, kModp1024) == 0) fail(Status::failure, "could not set up the key agreement");
    Bignum generator = bignum();
    Bignum publicKey = bignum();
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> context(BN_CTX_new(), &BN_CTX_free);
    // A private exponent in [2, p - 2].
    Bignum range = bignum();
    // The random number is drawn from [0, p - 3), so its largest value is p - 4, and adding 2
    // gives [2, p - 2]. With p = 23 the range is 20, the draw 0 to 19 and the exponent 2 to 21.
    // The conditions run left to right, each using the results of those before it.
    if (!context || BN_set_word(generator.get(), 2) != 1 || BN_copy(range.get(), pair.prime.get()) == nullptr ||
        BN_sub_word(range.get(), 3) != 1 || BN_priv_rand_range(pair.privateKey.get(), range.get()) != 1 ||
        BN_add_word(pair.privateKey.get(), 2) != 1 ||
        BN_mod_exp(publicKey.get(), generator.get(), pair.privateKey.get(), pair.prime.get(), context.get()) != 1) {
        fail(Status::failure, "could not set up the key agreement");
    }
    // The shortest form without leading zero bytes, so usually 128 bytes and now and then fewer.
    pair.publicKey.resize(static_cast<std::size_t>(BN_num_bytes(publicKey.get())));
    BN_bn2bin(publicKey.get(), pair.publicKey.data());
    return pair;
}

// The AES key from the service's public key: the shared secret as 128 big-endian bytes, through HKDF-SHA256
// with neither salt nor info.
SecretBytes agreeKey(const KeyPair& pair, const Bytes& servicePublic) {
    // An empty key becomes the number 0, which the range check below refuses.
    Bignum peer(BN_bin2bn(servicePublic.data(), static_cast<int>(servicePublic.size()), nullptr));
    Bignum shared = bignum();
    Bignum limit = bignum();
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> context(BN_CTX_new(), &BN_CTX_free);
    // The peer's key must lie in [2, p - 2]: 0, 1 and p - 1 would give a guessable secret.
    if (!peer || !context || BN_copy(limit.get(), pair.prime.get()) == nullptr || BN_sub_word(limit.get(), 1) != 1 ||
        BN_cmp(peer.get(), BN_value_one()) <= 0 || BN_cmp(peer.get(), limit.get()) >= 0) {
        fail(Status::failure, "the Secret Service sent an unusable public key");
    }
    if (BN_mod_exp(shared.get(), peer.get(), pair.privateKey.get(), pair.prime.get(), context.get()) != 1) {
        fail(Status::failure, "the key agreement failed");
    }
    SecretBytes secret{Bytes(kModpBytes)};
    // Fixed width is essential. A shared secret that fits in 127 bytes gets one leading zero byte;
    // without it the two sides would hash different inputs and derive different keys.
    if (BN_bn2binpad(shared.get(), secret.bytes.data(), static_cast<int>(kModpBytes)) != static_cast<int>(kModpBytes)) {
        fail(Status::failure, "the key agreement failed");
    }
    // 16 bytes, the key size of AES-128. The padded secret itself is wiped on return.
    return SecretBytes(crypto::hkdfSHA256(secret.bytes, {}, {}, 16));
}

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// AES-128-CBC with PKCS#7 padding (OpenSSL's default padding for block modes).
Bytes aes128cbc(bool encrypting, const SecretBytes& key, const Bytes& iv, const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> context(EVP_CIPHER_CTX_new());
    // Padding adds 1 to 16 bytes, so one extra block is enough. "twelve bytes" is 16 characters in
    // base64 and encrypts to 32 bytes, which fills this buffer exactly; a 12-character text
    // encrypts to 16.
    Bytes out(size + kAESBlock);
    int written = 0;
    int last = 0;
    const bool ok = context &&
                    EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key.bytes.data(), iv.data(),
                                      encrypting ? 1 : 0) == 1 &&
                    EVP_CipherUpdate(context.get(), out.data(), &written, data, static_cast<int>(size)) == 1 &&
                    EVP_CipherFinal_ex(context.get(), out.data() + written, &last) == 1;
    if (!ok) {
        // When decrypting, the buffer may already hold part of the secret in the clear.
        crypto::wipe(out);
        fail(Status::failure,
             encrypting ? "could not encrypt the secret" : "the Secret Service sent a secret that does not decrypt");
    }
    // Cuts the buffer to the real length: 32 encrypted bytes start with a 48-byte buffer and end
    // as the original 16.
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}

// Appends the secret struct "(oayays)" for `value` (text/plain).
void appendSecret(DBusMessageIter* iter, const TransferSession& session, const std::string& value) {
    // The four fields must be appended in this order: session path, parameters, value, content
    // type.
    DBusMessageIter secret;
    check(dbus_message_iter_open_container(iter, DBUS_TYPE_STRUCT, nullptr, &secret));
    appendBasic(&secret, DBUS_TYPE_OBJECT_PATH, session.path.c_str());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(value.data());
    if (session.encrypted()) {
        // A new vector for each secret sent, so that storing the same text twice does not give the
        // same ciphertext. It travels in the clear as the parameters field, because the receiver
        // needs it to decrypt.
        const Bytes iv = crypto::randomBytes(kAESBlock);
        appendByteArray(&secret, iv);
        SecretBytes sealed(aes128cbc(true, session.key, iv, bytes, value.size()));
        appendByteArray(&secret, sealed.bytes);
    } else {
        // A plain session has no parameters, but the field must still be present.
        appendByteArray(&secret, {});
        SecretBytes plain(Bytes(bytes, bytes + value.size()));
        appendByteArray(&secret, plain.bytes);
    }
    appendBasic(&secret, DBUS_TYPE_STRING, "text/plain");
    check(dbus_message_iter_close_container(iter, &secret));
}

// Reads a secret struct "(oayays)" and returns its value in the clear.
SecretBytes readSecret(DBusMessageIter* iter, const TransferSession& session) {
    if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_STRUCT) malformed("a secret");
    DBusMessageIter secret;
    dbus_message_iter_recurse(iter, &secret);
    // Read only to check the form and the position; the path itself is not used.
    readPath(&secret, "a secret");
    dbus_message_iter_next(&secret);
    const Bytes parameters = readByteArray(&secret, "a secret");
    dbus_message_iter_next(&secret);
    SecretBytes value(readByteArray(&secret, "a secret"));
    // In a plain session the value already is the text, and the parameters are ignored.
    if (!session.encrypted()) return value;
    // Padding makes ciphertext at least one whole block: 16 or 32 bytes can be right, 0 or 20
    // cannot. The vector's length is checked because the cipher reads 16 bytes from it whatever
    // its size.
    if (parameters.size() != kAESBlock || value.bytes.empty() || value.bytes.size() % kAESBlock != 0) {
        malformed("a secret");
    }
    return SecretBytes(aes128cbc(false, session.key, parameters, value.bytes.data(), value.bytes.size()));
}

// --- The connection ---------------------------------------------------------------------------------------

struct ConnectionClose {
    void operator()(DBusConnection* connection) const {
        // libdbus requires a private connection to be closed explicitly before its last reference
        // is given up.
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};

// A private connection to the session bus, kept between calls with the transfer session opened on it. Any
// failure drops it; the next call connects again.
struct Link {
    // The bus address this connection was opened for; link() compares it with the current one and
    // reconnects when they differ.
    std::string address;
    std::unique_ptr<DBusConnection, ConnectionClose> connection;
    // Opened with the first secret that crosses the bus: a call that finds nothing (as the start's probe)
    // needs none, and spares the key agreement.
    std::optional<TransferSession> session;
};

std::unique_ptr<Link>& cachedLink() {
    // Read and changed only with callMutex() held. Like the mutex, the holder is never deleted, so
    // no connection is closed by static destruction.
    static auto* link = new std::unique_ptr<Link>();
    return *link;
}

// One call's exchange with the service. It gives up when the service leaves the call unanswered for
// `timeout`; while a prompt shows, it waits for the person instead, and gives the service another `timeout`
// after a prompt ends.
class Exchange {
public:
    // The clock starts at construction, so an Exchange is made for one call and not kept.
    explicit Exchange(milliseconds timeout) : timeout_(timeout), deadline_(SteadyClock::now() + timeout) {}

    // The connection the exchange goes over (one call may connect first).
    void attach(DBusConnection* connection) { connection_ = connection; }

    // Sends `request` and waits for its reply; an error reply fails the call.
    Message call(Message request) {
        Message reply = send(std::move(request));
        // For callers to whom any error is final. Those that must tell one error from another use
        // send() instead.
        if (dbus_message_get_type(reply.get()) == DBUS_MESSAGE_TYPE_ERROR)
            fail(statusOf(reply.get()), errorText(reply.get()));
        return reply;
    }

    // Sends `request` and waits for its reply, which may be an error.
    Message send(Message request, bool waitForPerson = false) {
        dbus_uint32_t serial = 0;
        // The message may still be queued after this; the loop in waitFor writes out what remains.
        // The serial assigned here is what ties the reply to the request.
        if (!dbus_connection_send(connection_, request.get(), &serial)) fail(Status::failure, "out of memory");
        return waitFor(
            [serial](DBusMessage* message) {
                // Both kinds of answer end the wait, so that an error is seen at once and not as a
                // time-out.
                const int type = dbus_message_get_type(message);
                return (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) &&
                       dbus_message_get_reply_serial(message) == serial;
            },
            waitForPerson);
    }

    // Shows the prompt at `path` and waits, however long, for the person: their answer's result ("v"), or
    // Dismissed.
    Message prompt(const std::string& path) {
        // Limited to this prompt's path, so that the end of another program's prompt does not
        // arrive here.
        const std::string rule = std::string("type='signal',sender='") + kSecretsName + "',interface='" +
                                 kPromptInterface + "',member='Completed',path='" + path + "'";
        Message addMatch(
            dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "AddMatch"));
        if (!addMatch) fail(Status::failure, "out of memory");
        const char* text = rule.c_str();
        check(dbus_message_append_args(addMatch.get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID));
        // Waits for the bus to accept the rule. It has to be in force before the prompt is shown,
        // or a quick answer would not be delivered to this connection.
        call(std::move(addMatch));

        Message show = methodCall(path, kPromptInterface, "Prompt");
        const char* window = "";
        check(dbus_message_append_args(show.get(), DBUS_TYPE_STRING, &window, DBUS_TYPE_INVALID));
        // From here until Completed arrives the deadline does not apply. With a time-out of 200 ms
        // and a person who takes 600 ms, the call still succeeds.
        Message shown = send(std::move(show), true);
        if (dbus_message_get_type(shown.get()) == DBUS_MESSAGE_TYPE_ERROR) {
            fail(statusOf(shown.get()), errorText(shown.get()));
        }
        Message completed = waitFor(
            [&path](DBusMessage* message) {
                return dbus_message_is_signal(message, kPromptInterface, "Completed") &&
                       dbus_message_has_path(message, path.c_str());
            },
            true);
        // The person is done: the service has its time-out again.
        deadline_ = SteadyClock::now() + timeout_;

        // Done before the result is examined, so a dismissed prompt leaves no rule behind on the
        // kept connection. The reply is not awaited; when it comes, it matches no awaited serial
        // and is dropped.
        Message removeMatch(
            dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "RemoveMatch"));
        if (removeMatch) {
            dbus_message_append_args(removeMatch.get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
            dbus_connection_send(connection_, removeMatch.get(), nullptr);
        }
        DBusMessageIter iter;
        // Must be dbus_bool_t: libdbus writes four bytes for a boolean, more than a C++ bool
        // usually holds.
        dbus_bool_t dismissed = FALSE;
        if (!dbus_message_iter_init(completed.get(), &iter) ||
            dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_BOOLEAN) {
            malformed("a prompt");
        }
        dbus_message_iter_get_basic(&iter, &dismissed);
        // Thrown as its own type because the service behaved properly: runCall reports a refusal
        // and keeps the connection.
        if (dismissed) throw Dismissed{};
        return completed;
    }

private:
    template <class Wanted>
    Message waitFor(Wanted wanted, bool waitForPerson) {
        // Each round first empties the queue, then checks the deadline, then blocks for more
        // input. A reply that has already been queued therefore wins over a deadline that has just
        // passed.
        for (;;) {
            while (DBusMessage* raw = dbus_connection_pop_message(connection_)) {
                // Popping passes ownership of the message to us, so it is wrapped before anything
                // can throw.
                Message message(raw);
                if (wanted(raw)) return message;
                // libdbus queues this signal itself when the connection is lost; it does not come
                // from the bus.
                if (dbus_message_is_signal(raw, DBUS_INTERFACE_LOCAL, "Disconnected")) {
                    fail(Status::unavailable, "the session bus closed the connection");
                }
                if (dbus_message_is_signal(raw, DBUS_INTERFACE_DBUS, "NameOwnerChanged")) {
                    const char* name = nullptr;
                    const char* before = nullptr;
                    const char* after = nullptr;
                    if (dbus_message_get_args(raw, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &before,
                                              DBUS_TYPE_STRING, &after, DBUS_TYPE_INVALID) &&
                        std::strcmp(name, kSecretsName) == 0 && *before != '\0') {
                        fail(Status::unavailable, "the Secret Service left the session bus");
                    }
                }
            }
            // To libdbus -1 means no limit; the wait then ends with traffic or a lost connection.
            int wait = -1;
            if (!waitForPerson) {
                // Rounded up so that 0.4 ms left becomes a wait of 1 ms. Rounded down it would be
                // 0, and the call would be given up early.
                const auto left = std::chrono::ceil<milliseconds>(deadline_ - SteadyClock::now()).count();
                if (left <= 0) fail(Status::timedOut, "");
                // The cap keeps the value within an int. A longer time-out is not cut short, as
                // the loop simply comes round again.
                wait = static_cast<int>(std::min<long long>(left, 60'000));
            }
            // A false result means disconnected, but messages received before that may still be
            // queued. The call fails only when none are left; otherwise the next round reads them.
            if (!dbus_connection_read_write(connection_, wait) &&
                dbus_connection_get_dispatch_status(connection_) == DBUS_DISPATCH_COMPLETE) {
                fail(Status::unavailable, "the session bus closed the connection");
            }
        }
    }

    // Borrowed from the Link, which owns and closes it. It must be set with attach() before the
    // first send.
    DBusConnection* connection_ = nullptr;
    milliseconds timeout_;
    // Fixed at construction and moved only when a prompt ends, so several requests in one call
    // share a single allowance.
    SteadyClock::time_point deadline_;
};

// Opens the transfer session: encrypted, unless the service does not support the algorithm.
TransferSession openSession(Exchange& exchange) {
    const KeyPair pair = makeKeyPair();
    Message request = methodCall(kServicePath, kServiceInterface, "OpenSession");
    DBusMessageIter iter;
    dbus_message_iter_init_append(request.get(), &iter);
    appendBasic(&iter, DBUS_TYPE_STRING, kDHAlgorithm);
    DBusMessageIter variant;
    check(dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, "ay", &variant));
    appendByteArray(&variant, pair.publicKey);
    check(dbus_message_iter_close_container(&iter, &variant));
    // Uses send() and not call(), because "not supported" is an expected answer that leads to the
    // plain session below. Other errors fail the call further down, without falling back.
    Message reply = exchange.send(std::move(request));

    if (hasErrorName(reply.get(), DBUS_ERROR_NOT_SUPPORTED)) {
        Message plain = methodCall(kServicePath, kServiceInterface, "OpenSession");
        dbus_message_iter_init_append(plain.get(), &iter);
        appendBasic(&iter, DBUS_TYPE_STRING, "plain");
        check(dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, DBUS_TYPE_STRING_AS_STRING, &variant));
        appendBasic(&variant, DBUS_TYPE_STRING, "");
        check(dbus_message_iter_close_container(&iter, &variant));
        Message answer = exchange.call(std::move(plain));
        log::keychain().notice(
            "keychain: the Secret Service does not encrypt secrets on the bus; they cross it in the clear");
        if (!dbus_message_has_signature(answer.get(), "vo")) malformed("OpenSession");
        dbus_message_iter_init(answer.get(), &iter);
        dbus_message_iter_next(&iter);
        return TransferSession{readPath(&iter, "OpenSession"), {}};
    }
    if (dbus_message_get_type(reply.get()) == DBUS_MESSAGE_TYPE_ERROR) {
        fail(statusOf(reply.get()), errorText(reply.get()));
    }
    // With the signature confirmed as "vo", the iterator steps below need no checks of their own.
    // What the variant holds is still open, and readByteArray checks that.
    if (!dbus_message_has_signature(reply.get(), "vo")) malformed("OpenSession");
    dbus_message_iter_init(reply.get(), &iter);
    DBusMessageIter output;
    dbus_message_iter_recurse(&iter, &output);
    const Bytes servicePublic = readByteArray(&output, "OpenSession");
    dbus_message_iter_next(&iter);
    TransferSession session{readPath(&iter, "OpenSession"), {}};
    session.key = agreeKey(pair, servicePublic);
    return session;
}

// The link's transfer session, opened now when it is not yet.
const TransferSession& sessionOf(Exchange& exchange, Link& link) {
    // The returned reference points into the link. It stays valid for the whole call, since
    // runCall drops the link only after the body has ended.
    if (!link.session) link.session = openSession(exchange);
    return *link.session;
}

// A bus method call with one string argument, answered within the exchange.
void busCall(Exchange& exchange, const char* method, const std::string& argument) {
    Message request(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, method));
    if (!request) fail(Status::failure, "out of memory");
    const char* text = argument.c_str();
    check(dbus_message_append_args(request.get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID));
    exchange.call(std::move(request));
}

// The link for this call, attached to `exchange`: the kept one when it is for the current bus and still
// connected, else a new connection (registered on the bus, watching the service's name) with a new transfer
// session.
Link& link(const std::string& address, Exchange& exchange) {
    std::unique_ptr<Link>& cached = cachedLink();
    // The address is compared because the environment may name another bus than the one this
    // connection was opened for.
    if (cached && (cached->address != address || !dbus_connection_get_is_connected(cached->connection.get()))) {
        cached.reset();
    }
    if (cached) {
        // The service may have gone (or been replaced) since the last call: its session went with it.
        DBusConnection* connection = cached->connection.get();
        // A zero time-out collects what has already arrived without blocking. Between calls nobody
        // reads this connection, so news about the service waits here.
        dbus_connection_read_write(connection, 0);
        while (DBusMessage* raw = dbus_connection_pop_message(connection)) {
            Message message(raw);
            // Unlike waitFor, this takes any change of owner as reason enough, even a mere start:
            // reconnecting is cheap, while a session the service has forgotten would fail the
            // call.
            if (dbus_message_is_signal(raw, DBUS_INTERFACE_DBUS, "NameOwnerChanged") ||
                dbus_message_is_signal(raw, DBUS_INTERFACE_LOCAL, "Disconnected")) {
                cached.reset();
                // Necessary, because the reset has just closed the connection that the loop
                // condition would read from.
                break;
            }
        }
    }
    if (cached) {
        exchange.attach(cached->connection.get());
        return *cached;
    }

    DBusError error;
    dbus_error_init(&error);
    // Private, so it is not shared with other libdbus users in the process and can be closed here
    // without affecting them.
    DBusConnection* raw = dbus_connection_open_private(address.c_str(), &error);
    if (raw == nullptr) {
        std::string cause = error.name != nullptr ? error.name : "no session bus";
        if (error.message != nullptr) cause += std::string(": ") + error.message;
        dbus_error_free(&error);
        fail(Status::unavailable, "could not connect to the session bus (" + cause + ")");
    }
    auto fresh = std::make_unique<Link>();
    fresh->address = address;
    fresh->connection.reset(raw);
    // A session bus that goes away fails the next call; it must not end the process.
    dbus_connection_set_exit_on_disconnect(raw, FALSE);
    exchange.attach(raw);
    // A bus requires Hello as the first message. Connections opened directly by address do not
    // send it by themselves.
    Message hello(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"));
    if (!hello) fail(Status::failure, "out of memory");
    exchange.call(std::move(hello));
    // The arg0 filter limits the signals to this one service name, sparing the process a wake-up
    // for each program that joins or leaves the bus.
    busCall(exchange, "AddMatch",
            std::string("type='signal',sender='") + DBUS_SERVICE_DBUS + "',interface='" + DBUS_INTERFACE_DBUS +
                "',member='NameOwnerChanged',arg0='" + kSecretsName + "'");
    // Kept only once it is registered and watching. If an earlier step throws, fresh closes the
    // connection and the next call starts anew.
    cached = std::move(fresh);
    return *cached;
}

// --- The operations ---------------------------------------------------------------------------------------

std::map<std::string, std::string> attributesOf(const std::string& service, const std::string& account) {
    // The same three attributes are written by store and searched by lookup and clear. Changing
    // one would make items already in the keyring unfindable.
    return {{"service", service}, {"account", account}, {kSchemaAttribute, SecretServiceKeychainBackend::kSchemaName}};
}

// Object paths of matching items, split by whether the service can hand out their secrets without
// an unlock.
struct Found {
    std::vector<std::string> unlocked;
    std::vector<std::string> locked;
};

Found search(Exchange& exchange, const std::map<std::string, std::string>& attributes) {
    Message request = methodCall(kServicePath, kServiceInterface, "SearchItems");
    DBusMessageIter iter;
    dbus_message_iter_init_append(request.get(), &iter);
    appendAttributes(&iter, attributes);
    Message reply = exchange.call(std::move(request));
    if (!dbus_message_iter_init(reply.get(), &iter)) malformed("SearchItems");
    Found found;
    // The reply lists unlocked items first and locked ones second; swapping the two reads would
    // send locked items straight to GetSecrets.
    found.unlocked = readPathArray(&iter, "SearchItems");
    dbus_message_iter_next(&iter);
    found.locked = readPathArray(&iter, "SearchItems");
    return found;
}

// A prompt's result: the object paths it names ("ao" or "o" in the variant).
std::vector<std::string> promptResult(Message& completed) {
    DBusMessageIter iter;
    // Not checked, as Exchange::prompt has already read the leading boolean from this message. The
    // result is the second argument.
    dbus_message_iter_init(completed.get(), &iter);
    if (!dbus_message_iter_next(&iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_VARIANT) {
        malformed("a prompt");
    }
    DBusMessageIter value;
    dbus_message_iter_recurse(&iter, &value);
    if (dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_OBJECT_PATH) return {readPath(&value, "a prompt")};
    if (dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_ARRAY) return readPathArray(&value, "a prompt");
    // A result of another type names no object; callers decide whether an empty list is a failure.
    return {};
}

// Runs the prompt at `path` unless there is none ("/"); the objects it names.
std::vector<std::string> runPrompt(Exchange& exchange, const std::string& path) {
    // D-Bus has no null path, so the Secret Service uses "/" for "no object".
    if (path == "/") return {};
    Message completed = exchange.prompt(path);
    return promptResult(completed);
}

// Unlocks `objects`, through the service's prompt when it asks for one; the objects now unlocked.
std::vector<std::string> unlock(Exchange& exchange, const std::vector<std::string>& objects) {
    Message request = methodCall(kServicePath, kServiceInterface, "Unlock");
    DBusMessageIter iter;
    dbus_message_iter_init_append(request.get(), &iter);
    appendPathArray(&iter, objects);
    Message reply = exchange.call(std::move(request));
    if (!dbus_message_has_signature(reply.get(), "aoo")) malformed("Unlock");
    dbus_message_iter_init(reply.get(), &iter);
    std::vector<std::string> unlocked = readPathArray(&iter, "Unlock");
    dbus_message_iter_next(&iter);
    const std::string prompt = readPath(&iter, "Unlock");
    // The reply lists what was unlocked at once, and the prompt's result the rest. A locked
    // keyring that needs a password typically gives an empty list and a prompt path, and its own
    // path comes only from the prompt.
    for (auto& path : runPrompt(exchange, prompt)) unlocked.push_back(std::move(path));
    return unlocked;
}

std::optional<SecretBytes> lookup(Exchange& exchange, Link& link, const std::string& service,
                                  const std::string& account) {
    // The search needs no transfer session, so a missing item returns before any key agreement
    // takes place. An unlocked match is preferred, which avoids prompting when another match is
    // locked.
    const Found found = search(exchange, attributesOf(service, account));
    std::string item;
    if (!found.unlocked.empty()) {
        item = found.unlocked.front();
    } else if (!found.locked.empty()) {
        const auto unlocked = unlock(exchange, {found.locked.front()});
        if (std::find(unlocked.begin(), unlocked.end(), found.locked.front()) == unlocked.end()) return std::nullopt;
        item = found.locked.front();
    } else {
        return std::nullopt;
    }
    const TransferSession& session = sessionOf(exchange, link);
    Message request = methodCall(kServicePath, kServiceInterface, "GetSecrets");
    DBusMessageIter iter;
    dbus_message_iter_init_append(request.get(), &iter);
    appendPathArray(&iter, {item});
    appendBasic(&iter, DBUS_TYPE_OBJECT_PATH, session.path.c_str());
    Message reply = exchange.call(std::move(request));
    // This exact signature lets the loop below descend into entries without checking each level.
    if (!dbus_message_has_signature(reply.get(), "a{o(oayays)}")) malformed("GetSecrets");
    dbus_message_iter_init(reply.get(), &iter);
    DBusMessageIter array;
    dbus_message_iter_recurse(&iter, &array);
    while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_DICT_ENTRY) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&array, &entry);
        // The answer is a map from item path to secret, so the entry is chosen by its path and not
        // by its position.
        if (readPath(&entry, "GetSecrets") == item) {
            dbus_message_iter_next(&entry);
            return readSecret(&entry, session);
        }
        dbus_message_iter_next(&array);
    }
    // An answer that leaves the item out, as when it was deleted after the search, counts as no
    // such item.
    return std::nullopt;
}

// The default collection, made through the service's prompt when there is none yet.
std::string defaultCollection(Exchange& exchange) {
    Message request = methodCall(kServicePath, kServiceInterface, "ReadAlias");
    const char* alias = "default";
    check(dbus_message_append_args(request.get(), DBUS_TYPE_STRING, &alias, DBUS_TYPE_INVALID));
    Message reply = exchange.call(std::move(request));
    DBusMessageIter iter;
    if (!dbus_message_iter_init(reply.get(), &iter)) malformed("ReadAlias");
    std::string collection = readPath(&iter, "ReadAlias");
    // "/" means that no collection has the alias yet; any other path is used as it is, locked or
    // not, and store deals with a locked one.
    if (collection != "/") return collection;

    Message create = methodCall(kServicePath, kServiceInterface, "CreateCollection");
    dbus_message_iter_init_append(create.get(), &iter);
    DBusMessageIter properties;
    check(dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "{sv}", &properties));
    appendStringProperty(&properties, "org.freedesktop.Secret.Collection.Label", "Default keyring");
    check(dbus_message_iter_close_container(&iter, &properties));
    // Passing the alias makes the new collection the default, so the next ReadAlias finds it and
    // no second one is created.
    appendBasic(&iter, DBUS_TYPE_STRING, alias);
    Message created = exchange.call(std::move(create));
    if (!dbus_message_has_signature(created.get(), "oo")) malformed("CreateCollection");
    dbus_message_iter_init(created.get(), &iter);
    collection = readPath(&iter, "CreateCollection");
    dbus_message_iter_next(&iter);
    const std::string prompt = readPath(&iter, "CreateCollection");
    // The service either returns the new collection at once or returns "/" and a prompt that has
    // to be completed first. In the second case the path comes from the prompt's result.
    if (collection == "/") {
        const auto made = runPrompt(exchange, prompt);
        if (!made.empty()) collection = made.front();
    }
    if (collection == "/") fail(Status::failure, "the Secret Service made no default collection");
    return collection;
}

void store(Exchange& exchange, Link& link, const std::string& service, const std::string& account,
           const std::string& text) {
    // Comes before the session, since making a keyring may need a prompt; a dismissal there means
    // no key agreement was done for nothing.
    const std::string collection = defaultCollection(exchange);
    const TransferSession& session = sessionOf(exchange, link);
    // Shown to people in keyring programs. Lookups go by attributes and do not use it.
    const std::string label = service + " " + account;
    // A lambda because the request may be needed twice. Each run builds a new message and, in an
    // encrypted session, seals the text again with a new vector.
    auto createItem = [&] {
        Message request = methodCall(collection, kCollectionInterface, "CreateItem");
        DBusMessageIter iter;
        dbus_message_iter_init_append(request.get(), &iter);
        DBusMessageIter properties;
        check(dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "{sv}", &properties));
        appendStringProperty(&properties, "org.freedesktop.Secret.Item.Label", label);
        {
            DBusMessageIter entry;
            DBusMessageIter variant;
            check(dbus_message_iter_open_container(&properties, DBUS_TYPE_DICT_ENTRY, nullptr, &entry));
            appendBasic(&entry, DBUS_TYPE_STRING, "org.freedesktop.Secret.Item.Attributes");
            check(dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "a{ss}", &variant));
            appendAttributes(&variant, attributesOf(service, account));
            check(dbus_message_iter_close_container(&entry, &variant));
            check(dbus_message_iter_close_container(&properties, &entry));
        }
        check(dbus_message_iter_close_container(&iter, &properties));
        appendSecret(&iter, session, text);
        // Makes the service overwrite the item with the same attributes; with false, repeated
        // writes would pile up duplicates.
        const dbus_bool_t replace = TRUE;
        check(dbus_message_iter_append_basic(&iter, DBUS_TYPE_BOOLEAN, &replace));
        // Returned even when it is an error, so that the locked case can be handled below.
        return exchange.send(std::move(request));
    };
    Message reply = createItem();
    if (hasErrorName(reply.get(), "org.freedesktop.Secret.Error.IsLocked")) {
        // A lock is discovered by trying, so an open keyring costs no extra request. The write is
        // repeated once; if it fails again, the error check below ends the call.
        const auto unlocked = unlock(exchange, {collection});
        if (std::find(unlocked.begin(), unlocked.end(), collection) == unlocked.end()) {
            fail(Status::failure, "the Secret Service did not unlock the collection");
        }
        reply = createItem();
    }
    if (dbus_message_get_type(reply.get()) == DBUS_MESSAGE_TYPE_ERROR)
        fail(statusOf(reply.get()), errorText(reply.get()));
    if (!dbus_message_has_signature(reply.get(), "oo")) malformed("CreateItem");
    DBusMessageIter iter;
    dbus_message_iter_init(reply.get(), &iter);
    const std::string item = readPath(&iter, "CreateItem");
    dbus_message_iter_next(&iter);
    const std::string prompt = readPath(&iter, "CreateItem");
    // "/" as the item means that storing awaits a prompt, whose result must name the new item.
    // With "/" for both, runPrompt returns an empty list and the call fails.
    if (item == "/" && runPrompt(exchange, prompt).empty()) fail(Status::failure, "the Secret Service stored no item");
}

bool clear(Exchange& exchange, const std::string& service, const std::string& account) {
    const Found found = search(exchange, attributesOf(service, account));
    bool removed = false;
    // Covers all matches, locked ones included, so duplicates do not survive a removal. Nothing is
    // unlocked first: the service asks through Delete's own prompt if it has to.
    for (const auto* paths : {&found.unlocked, &found.locked}) {
        for (const auto& path : *paths) {
            Message reply = exchange.call(methodCall(path, kItemInterface, "Delete"));
            DBusMessageIter iter;
            if (!dbus_message_iter_init(reply.get(), &iter)) malformed("Delete");
            // A dismissed prompt throws out of the loop. Items deleted before it stay deleted,
            // although the caller sees a refusal.
            runPrompt(exchange, readPath(&iter, "Delete"));
            removed = true;
        }
    }
    return removed;
}

// Runs `body(exchange, session)` as one call: serialised, on the kept link, mapping what went wrong to a
// KeychainBackendError. A failed call drops the link.
template <class Body>
auto runCall(const char* operation, milliseconds timeout, Body body) {
    const std::optional<std::string> address = sessionBusAddress();
    if (!address) {
        throw KeychainBackendError(Status::unavailable,
                                   std::string("keychain: ") + operation + " failed: no session bus");
    }
    // Taken before the Exchange is made, so time spent queueing behind another call, perhaps one
    // waiting at a prompt, does not use up this call's time-out.
    std::lock_guard lock(callMutex());
    try {
        // One time-out for the whole call, connecting included.
        Exchange exchange(timeout);
        Link& current = link(*address, exchange);
        return body(exchange, current);
    } catch (const CallFailure& failure) {
        // After a failure the state of the connection is unknown, for instance with a late reply
        // still on its way. Dropping it lets the next call begin with a new connection and
        // session.
        cachedLink().reset();
        if (failure.status == Status::timedOut) {
            log::keychain().error("keychain %{public}s: the Secret Service did not answer", operation);
            throw KeychainBackendError(Status::timedOut, std::string("keychain: ") + operation + " timed out");
        }
        log::keychain().error("keychain %{public}s failed: %{public}s", operation, failure.cause);
        throw KeychainBackendError(failure.status, std::string("keychain: ") + operation + " failed: " + failure.cause);
    } catch (const Dismissed&) {
        // The link is not dropped here: the service answered in order, and its session is still
        // good.
        log::keychain().notice("keychain %{public}s: the Secret Service's prompt was dismissed", operation);
        throw KeychainBackendError(Status::refused,
                                   std::string("keychain: ") + operation + " refused: the prompt was dismissed");
    } catch (const crypto::CryptoError& error) {
        // Errors thrown by the crypto helpers are mapped here too, so that callers have a single
        // exception type to handle.
        cachedLink().reset();
        log::keychain().error("keychain %{public}s failed: %{public}s", operation, std::string(error.what()));
        throw KeychainBackendError(Status::failure, std::string("keychain: ") + operation + " failed: " + error.what());
    }
}

}  // namespace

SecretServiceKeychainBackend::SecretServiceKeychainBackend(milliseconds timeout) : timeout_(timeout) {}

std::optional<Bytes> SecretServiceKeychainBackend::read(const std::string& service, const std::string& account) {
    checkName(service);
    checkName(account);
    // The call can block for long, without limit while a prompt shows, so the check stands before
    // the lock and the bus are touched.
    assertBlockingAllowed("keychain read");
    std::optional<SecretBytes> text = runCall(
        "read", timeout_, [&](Exchange& exchange, Link& link) { return lookup(exchange, link, service, account); });
    if (!text) return std::nullopt;
    std::optional<Bytes> secret =
        base64Decode(std::string_view(reinterpret_cast<const char*>(text->bytes.data()), text->bytes.size()));
    // The item exists but is not base64, for example when another program stored raw text under
    // the same attributes. The exchange itself went well, so this is thrown outside runCall and
    // the connection is kept.
    if (!secret) throw KeychainBackendError(Status::invalidItem, "keychain: read found an item in another form");
    return secret;
}

void SecretServiceKeychainBackend::write(const std::string& service, const std::string& account, const Bytes& secret) {
    checkName(service);
    checkName(account);
    assertBlockingAllowed("keychain write");
    // Base64 lets arbitrary bytes, NULs included, be stored as text/plain and read by text-based
    // clients.
    std::string text = base64Encode(secret);
    try {
        runCall("write", timeout_, [&](Exchange& exchange, Link& link) {
            store(exchange, link, service, account, text);
            return 0;
        });
    } catch (...) {
        // A std::string does not wipe itself, so both the failing and the normal path do it by
        // hand.
        crypto::wipe(text.data(), text.size());
        throw;
    }
    crypto::wipe(text.data(), text.size());
}

bool SecretServiceKeychainBackend::remove(const std::string& service, const std::string& account) {
    checkName(service);
    checkName(account);
    assertBlockingAllowed("keychain remove");
    return runCall("remove", timeout_, [&](Exchange& exchange, Link&) { return clear(exchange, service, account); });
}

bool SecretServiceKeychainBackend::probe(milliseconds timeout) {
    assertBlockingAllowed("keychain probe");
    if (!sessionBusAddress()) return false;
    try {
        SecretServiceKeychainBackend backend(timeout);
        // The item need not exist: nullopt is an answer as well and counts as success. A
        // KeychainBackendError of any status, time-outs included, gives false.
        backend.read("ai.tallwick.orvan.probe", "probe");
        return true;
    } catch (const KeychainBackendError&) {
        return false;
    }
}

bool SecretServiceKeychainBackend::isAvailable() {
    // Probed once per process, with concurrent first callers waiting for the result. The answer
    // then stays, even if a service starts or stops later; probe() asks afresh.
    static const bool available = probe();
    return available;
}

}  // namespace orvan
