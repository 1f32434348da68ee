/*
 * Turns a file into a sealed item folder on the sending side and back into a file on the receiving
 * side. stage agrees a key from a fresh ephemeral key pair and the destination's public key,
 * writes the chunks, then the envelope, and publishes by renaming the folder. open rebuilds the
 * same key from the receiver's private key and the ephemeral public key in the envelope. list and
 * extract both go through open, so the description is decrypted and range-checked before either
 * uses it. The folder tree is the only state the two sides share, which is why the order of
 * writes, syncs and renames matters.
 */
#include "recordings/home/ShareInbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "base/Encoding.h"
#include "base/Error.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/Text.h"
#include "os/crypto/Crypto.h"
#include "recordings/store/RecordingError.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view destinationFileName = "destination.json";
constexpr std::string_view envelopeFileName = "envelope.json";
// Goes into each key derivation on both sides, so changing it makes items that are already staged
// impossible to open.
constexpr std::string_view keyInfo = "parvels-share-v1";
// An envelope holds two base64 texts, the longer one a sealed description with a title of 160 characters.
constexpr std::size_t envelopeLimit = 1 << 20;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The item's id is the salt, so the key belongs to one item even if the same shared secret came up
// twice. Sender and receiver must both use the upper-case form, or their keys differ.
crypto::SymmetricKey deriveKey(const Bytes& sharedSecret, const UUID& id) {
    Bytes key = crypto::hkdfSHA256(sharedSecret, bytesOf(id.uppercase()), bytesOf(keyInfo), 32);
    crypto::SymmetricKey symmetric(key);
    crypto::wipe(key);
    return symmetric;
}

// Gives "ID:0", "ID:1" and so on for chunks and "ID:-1" for the description. Chunk indices start
// at 0, so a description can't pass for a chunk, and a chunk moved to another position or item
// fails to authenticate.
std::string associatedData(const UUID& id, std::int64_t index) { return id.uppercase() + ":" + std::to_string(index); }

// A view without a copy. The callers pass a temporary string, which lives until the end of the
// full expression and so outlasts the cipher call; storing the span beyond that would leave it
// dangling.
std::span<const std::uint8_t> spanOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string chunkName(std::int64_t index) { return std::to_string(index) + ".sealed"; }

Bytes requireBase64(const nlohmann::json& object, std::string_view key) {
    auto bytes = base64Decode(jsonRequire<std::string>(object, key));
    // Text that does not decode is reported as a wrong type under its key, the same kind of error
    // as a badly typed field.
    if (!bytes) throw JsonError::wrongType(std::string(key), "base64 text");
    return std::move(*bytes);
}

// ---- JSON forms (camel-case keys, written in this order, unsorted) ----

nlohmann::ordered_json identityJSON(const Identity& identity) {
    nlohmann::ordered_json json;
    to_json(json, identity);
    return json;
}

std::string encode(const ShareInbox::Destination& destination) {
    nlohmann::ordered_json json;
    json["publicKey"] = base64Encode(destination.publicKey);
    // The key is left out altogether when there is no identity, rather than written as null.
    if (destination.identity) json["identity"] = identityJSON(*destination.identity);
    return json.dump();
}

ShareInbox::Destination decodeDestination(const Bytes& data) {
    const nlohmann::json json = parseJson(data);
    return {requireBase64(json, "publicKey"), jsonOptional<Identity>(json, "identity")};
}

std::string encode(const ShareInbox::Item& item) {
    nlohmann::ordered_json json;
    json["id"] = item.id.uppercase();
    if (item.identity) json["identity"] = identityJSON(*item.identity);
    json["title"] = item.title;
    json["chunks"] = item.chunks;
    json["byteCount"] = item.byteCount;
    return json.dump();
}

ShareInbox::Item decodeItem(const Bytes& data) {
    const nlohmann::json json = parseJson(data);
    ShareInbox::Item item;
    // The id is parsed into a UUID, so later folder names are built from its canonical text and
    // not from the string in the JSON.
    const auto id = UUID::parse(jsonRequire<std::string>(json, "id"));
    if (!id) throw JsonError::wrongType("id", "UUID");
    item.id = *id;
    item.identity = jsonOptional<Identity>(json, "identity");
    item.title = jsonRequire<std::string>(json, "title");
    item.chunks = jsonRequire<std::int64_t>(json, "chunks");
    item.byteCount = jsonRequire<std::int64_t>(json, "byteCount");
    return item;
}

struct Envelope {
    Bytes ephemeral;
    Bytes metadata;
};

std::string encode(const Envelope& envelope) {
    nlohmann::ordered_json json;
    json["ephemeral"] = base64Encode(envelope.ephemeral);
    json["metadata"] = base64Encode(envelope.metadata);
    return json.dump();
}

Envelope decodeEnvelope(const Bytes& data) {
    const nlohmann::json json = parseJson(data);
    return {requireBase64(json, "ephemeral"), requireBase64(json, "metadata")};
}

// Used for the first description in stage and again when extract claims an item. Both bind it to
// index -1, which is what open expects.
Bytes sealMetadata(const crypto::SymmetricKey& key, const ShareInbox::Item& item) {
    const std::string json = encode(item);
    Bytes sealed;
    crypto::sealAESGCMInto(key, reinterpret_cast<const std::uint8_t*>(json.data()), json.size(), sealed,
                           spanOf(associatedData(item.id, -1)));
    return sealed;
}

// ---- Plain file work ----

class Descriptor {
public:
    // Owns the descriptor; -1 stands for none. Copying is deleted because two owners would close
    // the same number twice.
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // A failure to close is ignored: the data that matters was synchronised before.
    void close() noexcept {
        if (fd_ >= 0) ::close(fd_);
        // Forgetting the number makes a second close a no-op. Without it the destructor, running
        // after an explicit close, could close a descriptor that has since been given the same
        // number.
        fd_ = -1;
    }

private:
    int fd_;
};

// Fills `buffer` from `fd` up to `limit` bytes or the end of the file; returns how many were read.
std::size_t readUpTo(int fd, std::uint8_t* buffer, std::size_t limit, const fs::path& path) {
    std::size_t done = 0;
    // read may return less than asked for, so the loop goes on until the buffer is full or the
    // file ends. stage relies on this: a short read in the middle must not produce a short chunk.
    while (done < limit) {
        const ssize_t n = ::read(fd, buffer + done, limit - done);
        if (n < 0) {
            // A signal arrived before any data was read; nothing is lost by asking again.
            if (errno == EINTR) continue;
            throw FileError("read", path, errno);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void writeAll(int fd, const std::uint8_t* data, std::size_t size, const fs::path& path) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError("write", path, errno);
        }
        // write may take only part of the data, so the next round starts behind what was accepted.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Syncing a file does not make its name durable; the folder that holds the name has to be
// synchronised as well.
void syncFolder(const fs::path& folder) {
    const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) throw FileError("open", folder, errno);
    if (::fsync(fd.get()) != 0) throw FileError("fsync", folder, errno);
}

// Puts one sealed chunk in place whole: written and synchronised under a temporary name, then renamed. The
// folder is synchronised once for all chunks (the item is only handed over after that).
void putChunk(const fs::path& path, const Bytes& sealed) {
    fs::path temporary = path;
    temporary += ".tmp";
    // O_TRUNC drops leftovers of an earlier attempt under the same temporary name, and O_NOFOLLOW
    // makes the open fail if that name is a symbolic link.
    Descriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0) throw FileError("create", temporary, errno);
    writeAll(fd.get(), sealed.data(), sealed.size(), temporary);
    if (::fsync(fd.get()) != 0) throw FileError("fsync", temporary, errno);
    fd.close();
    if (::rename(temporary.c_str(), path.c_str()) != 0) throw FileError("rename", temporary, errno);
}

// Reads a sealed chunk into `buffer`; corruptAudio when the file holds more than a sealed chunk can.
void readChunk(const fs::path& path, Bytes& buffer) {
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) throw FileError("open", path, errno);
    // One byte more than a sealed chunk can have, so excess shows without asking for the file's
    // size: a file of 262,172 bytes passes, while one of 262,173 or more fills the buffer and is
    // refused.
    buffer.resize(ShareInbox::sealedChunkLimit + 1);
    const std::size_t size = readUpTo(fd.get(), buffer.data(), buffer.size(), path);
    if (size > ShareInbox::sealedChunkLimit) throw RecordingError(RecordingError::Kind::corruptAudio);
    // Shrinks to what was read, since the cipher takes the buffer's size as the size of the box.
    buffer.resize(size);
}

bool hasExtension(const fs::path& name, std::string_view extension) { return name.extension() == extension; }

// The error is dropped because this runs as cleanup: in stage's handler the exception being
// rethrown must stay the one the caller sees.
void removeAllQuietly(const fs::path& path) noexcept {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

}  // namespace

// Keeps the ephemeral public key beside the derived key, so that extract can seal a changed
// description under the same key and write an envelope that still leads to it.
struct ShareInbox::Opened {
    Item item;
    crypto::SymmetricKey key;
    Bytes ephemeral;
};

std::optional<WallTime> ShareInbox::creationTime(const fs::path& path) {
    struct statx st {};
    // AT_SYMLINK_NOFOLLOW takes the times of the entry itself; a link's target has no say in its
    // age.
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &st) != 0) {
        // Gone since the listing: a sender handed it over or gave it up.
        if (errno == ENOENT) return std::nullopt;
        throw FileError("statx", path, errno);
    }
    const auto toWall = [](const statx_timestamp& t) {
        return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::seconds(t.tv_sec) +
                                                                       std::chrono::nanoseconds(t.tv_nsec)));
    };
    // The mask tells which times the file system really supplied. A time whose bit is missing must
    // not be read, as it could make the entry look decades old and have it swept.
    if ((st.stx_mask & STATX_BTIME) != 0) return toWall(st.stx_btime);
    if ((st.stx_mask & STATX_MTIME) != 0) return toWall(st.stx_mtime);
    return std::nullopt;
}

ShareInbox::ShareInbox(fs::path root, const Clock& clock, const CreationTime& created) : root_(std::move(root)) {
    createPrivateDirectory(root_, PrivateParents::yes);
    // Backups: Linux has no attribute that keeps a folder out of them.
    std::error_code error;
    fs::directory_iterator entries(root_, error);
    if (error) throw FileError("list", root_, error.value());
    // The paths are gathered first and removed afterwards, so the folder does not change while it
    // is being iterated.
    std::vector<fs::path> partial;
    for (const fs::directory_entry& entry : entries) {
        if (hasExtension(entry.path().filename(), ".partial")) partial.push_back(entry.path());
    }
    const WallTime now = clock.wallNow();
    for (const fs::path& path : partial) {
        const auto born = created(path);
        // Strictly older: at exactly 86,400 seconds an entry stays. An entry without a known time
        // stays too, as its age can't be judged.
        if (born && now - *born > staleAge) removeAllQuietly(path);
    }
}

fs::path ShareInbox::readyFolder(const UUID& id) const { return root_ / (id.uppercase() + ".ready"); }

void ShareInbox::setDestination(const Destination& destination) const {
    writeFileAtomic(root_ / destinationFileName, encode(destination));
}

ShareInbox::Destination ShareInbox::destination() const {
    return decodeDestination(readFile(root_ / destinationFileName, envelopeLimit));
}

UUID ShareInbox::stage(const fs::path& source, std::string_view title, const std::optional<Destination>& given,
                       const std::function<bool()>& canceled,
                       const std::function<void(std::int64_t, std::optional<std::int64_t>)>& progress) const {
    // Read before anything is created, so a missing or malformed destination leaves no trace in
    // the root.
    const Destination target = given ? *given : destination();

    std::size_t entries = 0;
    std::error_code error;
    fs::directory_iterator listing(root_, error);
    if (error) throw FileError("list", root_, error.value());
    for (const fs::directory_entry& entry : listing) {
        const fs::path name = entry.path().filename();
        // Partial folders count as well, so unfinished items use up places. Other names, such as
        // the destination's file, do not. With 19 entries one more item is let in; with 20 it is
        // refused.
        if (hasExtension(name, ".ready") || hasExtension(name, ".partial")) ++entries;
    }
    if (entries >= maxEntries) throw RecordingError(RecordingError::Kind::lowStorage);

    const UUID id = UUID::random();
    const fs::path folder = root_ / (id.uppercase() + ".partial");
    // Made before the try block on purpose of ownership: if mkdir fails, for instance because the
    // name exists, the folder is not this call's, and the cleanup below must not remove it.
    if (::mkdir(folder.c_str(), 0700) != 0) throw FileError("mkdir", folder, errno);
    try {
        const auto ephemeral = crypto::X25519PrivateKey::generate();
        // The shared secret exists only inside this lambda and is wiped as soon as the key has
        // been derived from it.
        crypto::SymmetricKey key = [&] {
            Bytes secret = ephemeral.sharedSecret(target.publicKey);
            auto derived = deriveKey(secret, id);
            crypto::wipe(secret);
            return derived;
        }();

        const Descriptor input(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
        if (input.get() < 0) throw FileError("open", source, errno);
        std::optional<std::int64_t> size;
        // The size only feeds the progress callback, so a failing fstat leaves it empty instead of
        // ending the staging. The limits below go by the bytes actually read.
        if (struct stat info{}; ::fstat(input.get(), &info) == 0) size = static_cast<std::int64_t>(info.st_size);
        progress(0, size);

        // One chunk of plaintext and its box, reused for every chunk.
        Bytes plain(chunkSize);
        Bytes sealed;
        sealed.reserve(sealedChunkLimit);
        std::int64_t index = 0;
        std::int64_t total = 0;
        for (;;) {
            // Fills a whole chunk unless the source ends, so only the last chunk can be shorter:
            // 262,145 bytes are read as 262,144 and 1, and the next read returns 0.
            const std::size_t read = readUpTo(input.get(), plain.data(), chunkSize, source);
            if (read == 0) break;
            if (canceled()) throw CancellationError();
            total += static_cast<std::int64_t>(read);
            // Checked before the chunk is sealed, so nothing beyond the limit reaches the disk. It
            // also bounds the number of chunks: 100,000,000 bytes need 382 of them, which is
            // exactly maxChunks.
            if (total > maxByteCount) throw RecordingError(RecordingError::Kind::invalidRange);
            crypto::sealAESGCMInto(key, plain.data(), read, sealed, spanOf(associatedData(id, index)));
            putChunk(folder / chunkName(index), sealed);
            ++index;
            progress(total, size);
        }
        crypto::wipe(plain);
        // An empty source would give an item with no chunks, which open refuses, so it is turned
        // away before the handover.
        if (total < 1 || canceled()) throw RecordingError(RecordingError::Kind::invalidRange);
        // Every chunk's name, made durable at once before the envelope can name the item complete.
        syncFolder(folder);

        // After the loop the index equals the number of chunks, and the total is what was read,
        // even if the source changed its size after the fstat.
        const Item item{id, target.identity, text::graphemePrefix(title, titleLimit), index, total};
        writeFileAtomic(folder / envelopeFileName, encode(Envelope{ephemeral.publicKey(), sealMetadata(key, item)}));

        // Both names lie in the root, so the rename is a single step: a receiver sees the item
        // whole or not at all. The sync of the root then makes the new name durable.
        const fs::path ready = readyFolder(id);
        if (::rename(folder.c_str(), ready.c_str()) != 0) throw FileError("rename", folder, errno);
        syncFolder(root_);
    } catch (...) {
        // Both names are tried because the sync after the rename can fail too, when the item is
        // already called ".ready". Removing a path that does not exist is no error.
        removeAllQuietly(folder);
        removeAllQuietly(readyFolder(id));
        throw;
    }
    return id;
}

ShareInbox::Opened ShareInbox::open(const UUID& id, const crypto::X25519PrivateKey& privateKey) const {
    const Envelope envelope = decodeEnvelope(readFile(readyFolder(id) / envelopeFileName, envelopeLimit));
    Bytes secret = privateKey.sharedSecret(envelope.ephemeral);
    crypto::SymmetricKey key = deriveKey(secret, id);
    crypto::wipe(secret);

    Bytes plain;
    // Index -1 must match sealMetadata. A wrong private key, or an envelope moved into another
    // item's folder, fails here by not authenticating.
    crypto::openAESGCMInto(key, envelope.metadata.data(), envelope.metadata.size(), plain,
                           spanOf(associatedData(id, -1)));
    Item item = decodeItem(plain);
    // Anyone who has the public key can seal a description, so one that decrypts may still hold
    // any values. The id must match the folder, and the bounds matter because extract uses the
    // chunk count as its loop limit.
    if (item.id != id || item.chunks < 1 || item.chunks > maxChunks || item.byteCount < 1 ||
        item.byteCount > maxByteCount) {
        throw RecordingError(RecordingError::Kind::corruptAudio);
    }
    return {std::move(item), std::move(key), envelope.ephemeral};
}

ShareInbox::Listing ShareInbox::list(const crypto::X25519PrivateKey& privateKey, const Identity& identity) const {
    std::error_code error;
    fs::directory_iterator entries(root_, error);
    if (error) throw FileError("list", root_, error.value());
    std::vector<UUID> ids;
    for (const fs::directory_entry& entry : entries) {
        const fs::path name = entry.path().filename();
        if (!hasExtension(name, ".ready")) continue;
        // A ".ready" entry whose stem does not parse as a UUID is passed over; it appears in
        // neither list.
        if (const auto id = UUID::parse(name.stem().string())) ids.push_back(*id);
    }

    Listing listing;
    for (const UUID& id : ids) {
        std::optional<Item> item;
        // Caught for each item on its own, so the loop goes on. An item that vanishes between the
        // listing and this call also ends up among the unreadable.
        try {
            item = open(id, privateKey).item;
        } catch (const std::exception&) {
            listing.unreadable.push_back(id);
            continue;
        }
        // An item meant for another identity opens with this key but is left out of both lists.
        if (!item->identity || *item->identity == identity) listing.items.push_back(std::move(*item));
    }
    return listing;
}

void ShareInbox::extract(const UUID& id, const crypto::X25519PrivateKey& privateKey, const Identity& identity,
                         const fs::path& target, const std::function<bool()>& canceled) const {
    Opened opened = open(id, privateKey);
    if (opened.item.identity && !(*opened.item.identity == identity)) {
        throw RecordingError(RecordingError::Kind::unauthorized);
    }
    const fs::path folder = readyFolder(id);
    // The claim is stored before the target is looked at, so it holds even if the rest fails. Key
    // and ephemeral key stay the same, and so the chunks need no resealing.
    if (!opened.item.identity) {
        opened.item.identity = identity;
        writeFileAtomic(folder / envelopeFileName,
                        encode(Envelope{opened.ephemeral, sealMetadata(opened.key, opened.item)}));
    }

    std::error_code ignored;
    // symlink_status looks at the entry itself, so a dangling symbolic link at the target also
    // counts as something existing.
    if (fs::exists(fs::symlink_status(target, ignored))) throw RecordingError(RecordingError::Kind::invalidTransition);
    // Made here, never over anything: a file that appears at the path in the meantime is left alone.
    Descriptor output(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (output.get() < 0) {
        if (errno == EEXIST) throw RecordingError(RecordingError::Kind::invalidTransition);
        throw FileError("create", target, errno);
    }
    // Entered only once this call has created the target, so the unlink in the handler can't hit a
    // file that was there before.
    try {
        Bytes sealed;
        // The extra byte matches readChunk, which enlarges the buffer to one past the limit; the
        // buffer then needs no reallocation.
        sealed.reserve(sealedChunkLimit + 1);
        Bytes plain;
        plain.reserve(chunkSize);
        std::int64_t total = 0;
        for (std::int64_t index = 0; index < opened.item.chunks; ++index) {
            if (canceled()) throw CancellationError();
            readChunk(folder / chunkName(index), sealed);
            // The index in the associated data has to be the one in the file's name, so swapped
            // chunks fail here. Plaintext reaches the target chunk by chunk, which is why a later
            // failure must delete it.
            crypto::openAESGCMInto(opened.key, sealed.data(), sealed.size(), plain, spanOf(associatedData(id, index)));
            total += static_cast<std::int64_t>(plain.size());
            writeAll(output.get(), plain.data(), plain.size(), target);
        }
        crypto::wipe(plain);
        // Each chunk authenticates by itself, but only the sum shows whether the description's
        // byte count was true: 4 bytes extracted against a stated 5 is refused.
        if (total != opened.item.byteCount) throw RecordingError(RecordingError::Kind::corruptAudio);
        if (::fsync(output.get()) != 0) throw FileError("fsync", target, errno);
        output.close();
        // A bare file name has an empty parent path, which can't be opened; "." stands for the
        // same folder.
        syncFolder(target.parent_path().empty() ? fs::path(".") : target.parent_path());
    } catch (...) {
        output.close();
        ::unlink(target.c_str());
        throw;
    }
}

void ShareInbox::remove(const UUID& id) const {
    const fs::path folder = readyFolder(id);
    std::error_code error;
    // remove_all treats a missing path as success, so existence is checked first to report a
    // missing item as ENOENT.
    const auto status = fs::symlink_status(folder, error);
    if (error || !fs::exists(status)) throw FileError("remove", folder, error ? error.value() : ENOENT);
    fs::remove_all(folder, error);
    if (error) throw FileError("remove", folder, error.value());
}

}  // namespace orvan
