/*
 * Keeps each recording in its own folder as a sealed manifest plus a journal of sealed frames that
 * is only appended to or cut back. A load decrypts the manifest, replays the frames after the last
 * known offset and caches the result, so a later load reads just what was added. An append syncs
 * its frames to disk and marks the cached manifest as behind; cacheAppended or the next load
 * brings it up to date. Work on one recording runs under its recording lock, while the cache has a
 * separate short lock that is taken inside it.
 */
#include "recordings/store/RecordingStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/Files.h"
#include "base/Json.h"
#include "os/log/Log.h"
#include "os/paths/AppPaths.h"
#include "recordings/store/HeldAudio.h"
#include "recordings/store/StoreJson.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDamagedJournalText =
    "Some changes to this recording could not be read. Its files are kept on this computer.";

// Closes the descriptor on every way out of a scope, exceptions included. Copying is disabled
// because two owners would close the same number twice, and by then it might belong to another
// file.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads the length prefix that sealFrameInto writes: the bytes 00 00 01 18 give 280.
std::uint32_t readBigEndian32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

bool allZero(const std::uint8_t* p, std::size_t n) {
    return std::all_of(p, p + n, [](std::uint8_t b) { return b == 0; });
}

// Best effort: a folder that cannot be opened or synced is not reported to the caller.
void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// One write may take only part of the data, so the loop goes on from where it stopped. A throw can
// leave some bytes in the file; undoing that is up to the caller: appendFrames cuts the journal
// back and writeNewSealedFiles deletes its files.
void writeWhole(int fd, std::span<const std::uint8_t> data, const fs::path& path) {
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError("write", path, errno);
        }
        written += static_cast<std::size_t>(n);
    }
}

// The journal at `path` cut back to `length` bytes; failures leave it as it is.
void cutJournal(const fs::path& path, std::int64_t length) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    if (::ftruncate(fd, static_cast<off_t>(length)) == 0) ::fsync(fd);
    ::close(fd);
}

// The records this store writes have one fixed layout each; the common ones (ranges, silence) are read
// straight from it. Anything else, or any difference, goes through the full JSON reader.
class FixedLayout {
public:
    explicit FixedLayout(std::string_view text) : text_(text) {}
    // The position moves only on a match, so after a failure another literal can be tried at the
    // same place, as decodeFixed does for the two values of held.
    bool literal(std::string_view s) {
        if (text_.substr(at_, s.size()) != s) return false;
        at_ += s.size();
        return true;
    }
    bool integer(std::int64_t& out) {
        const std::size_t start = at_;
        bool negative = false;
        if (at_ < text_.size() && text_[at_] == '-') negative = true, ++at_;
        const std::size_t digits = at_;
        std::uint64_t v = 0;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            // Up to this bound v * 10 + 9 still fits in INT64_MAX, so neither the step below nor
            // the later sign change can overflow.
            if (v > (std::uint64_t(INT64_MAX) - 9) / 10) return false;  // near the limit: the full reader decides
            v = v * 10 + std::uint64_t(text_[at_++] - '0');
        }
        const std::size_t n = at_ - digits;
        // Rejects what JSON rejects too: no digits at all, or a leading zero as in 007. A single 0
        // passes.
        if (n == 0 || (n > 1 && text_[digits] == '0')) return (at_ = start, false);
        out = negative ? -std::int64_t(v) : std::int64_t(v);
        return true;
    }
    // A string of plain characters (no escapes) of the given length.
    bool plain(std::size_t length, std::string_view& out) {
        // The opening quote belongs to the literal before the string; the extra 1 here is the
        // closing quote, which is consumed as well. That is why the literals that follow a string
        // start with a comma.
        if (at_ + length + 1 > text_.size() || text_[at_ + length] != '"') return false;
        out = text_.substr(at_, length);
        for (char c : out)
            if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
        at_ += length + 1;
        return true;
    }
    bool atEnd() const { return at_ == text_.size(); }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// An empty result means "not this layout", not "invalid": decode then hands the same text to the
// JSON parser, which has the final say. The text must match to its last character, so an extra
// field also takes the slower way instead of being dropped.
std::optional<RecordingStore::JournalRecord> decodeFixed(std::string_view text) {
    using Record = RecordingStore::JournalRecord;
    FixedLayout p(text);
    if (p.literal(R"({"silence":{"start":)")) {
        Record::Silence s;
        if (p.integer(s.start) && p.literal(R"(,"end":)") && p.integer(s.end) && p.literal("}}") && p.atEnd())
            return Record{s};
        return std::nullopt;
    }
    if (!p.literal(R"({"range":{"_0":{"id":")")) return std::nullopt;
    std::string_view id;
    std::string_view digest;
    AudioRange r;
    // 36 characters is the length of a UUID's text and 64 that of a SHA-256 digest in hexadecimal.
    if (!p.plain(36, id) || !p.literal(R"(,"startSample":)") || !p.integer(r.startSample) ||
        !p.literal(R"(,"endSample":)") || !p.integer(r.endSample) || !p.literal(R"(,"sha256":")") ||
        !p.plain(64, digest))
        return std::nullopt;
    // Three outcomes: true, false, or no such field, which leaves held unset.
    if (p.literal(R"(,"held":true)")) r.held = true;
    else if (p.literal(R"(,"held":false)")) r.held = false;
    if (!p.literal("}}}") || !p.atEnd()) return std::nullopt;
    const auto parsed = UUID::parse(id);
    if (!parsed) return std::nullopt;
    r.id = *parsed;
    r.sha256 = std::string(digest);
    return Record{Record::Range{std::move(r)}};
}

}  // namespace

// ---- Journal records ----

std::string RecordingStore::JournalRecord::encode() const {
    using Object = storejson::Object;
    // The record becomes an object with one key that names its kind, such as
    // {"silence":{"start":0,"end":480}}. The order in which fields are set matters for speed:
    // decodeFixed recognises silence only with start before end.
    Object inner = Object::object();
    std::string name;
    std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, Range>) {
                name = "range";
                inner["_0"] = c.range;
            } else if constexpr (std::is_same_v<T, Silence>) {
                name = "silence";
                inner["start"] = c.start;
                inner["end"] = c.end;
            } else if constexpr (std::is_same_v<T, Gap>) {
                name = "gap";
                inner["_0"] = c.gap;
            } else if constexpr (std::is_same_v<T, Receipt>) {
                name = "receipt";
                inner["revision"] = c.revision;
                inner["durable"] = storejson::uuidSet(c.durable);
                inner["committed"] = storejson::uuidSet(c.committed);
                inner["serverComplete"] = c.serverComplete;
            } else {
                name = "checkpoint";
                inner["revision"] = c.revision;
                inner["totalSamples"] = c.totalSamples;
            }
        },
        value);
    Object outer = Object::object();
    outer[name] = std::move(inner);
    return storejson::write(outer);
}

RecordingStore::JournalRecord RecordingStore::JournalRecord::decode(std::string_view text) {
    if (auto fixed = decodeFixed(text)) return std::move(*fixed);
    const nlohmann::json j = parseJson(text);
    requireJsonObject(j);
    static constexpr std::array<std::string_view, 5> kCases{"range", "silence", "gap", "receipt", "checkpoint"};
    const nlohmann::json* inner = nullptr;
    std::string_view which;
    int found = 0;
    for (std::string_view c : kCases) {
        if (auto it = j.find(std::string(c)); it != j.end()) {
            ++found;
            inner = &*it;
            which = c;
        }
    }
    // Exactly one known kind must be present. None or two is an error; keys outside the list are
    // not counted.
    if (found != 1) throw JsonError::invalidValue("", "Invalid number of keys found, expected one.");
    const nlohmann::json& o = *inner;
    try {
        requireJsonObject(o);
        if (which == "range") return {Range{jsonRequire<AudioRange>(o, "_0")}};
        if (which == "silence")
            return {Silence{jsonRequire<std::int64_t>(o, "start"), jsonRequire<std::int64_t>(o, "end")}};
        if (which == "gap") return {Gap{jsonRequire<TimelineGap>(o, "_0")}};
        if (which == "receipt")
            return {Receipt{
                jsonRequire<std::int64_t>(o, "revision"), storejson::require(o, "durable", storejson::readUUIDSet),
                storejson::require(o, "committed", storejson::readUUIDSet), jsonRequire<bool>(o, "serverComplete")}};
        return {Checkpoint{jsonRequire<std::int64_t>(o, "revision"), jsonRequire<std::int64_t>(o, "totalSamples")}};
    } catch (const JsonError& e) {
        throw e.prefixedWithKey(which);
    }
}

// ---- Sealed boxes ----

Bytes RecordingStore::SealedBox::open(const crypto::SymmetricKey& key) const {
    Bytes out;
    openInto(key, out);
    return out;
}

void RecordingStore::SealedBox::openInto(const crypto::SymmetricKey& key, Bytes& out) const {
    crypto::openAESGCMInto(key, combined_.data(), combined_.size(), out);
}

RecordingStore::SealedBox RecordingStore::sealedBox(std::span<const std::uint8_t> data) {
    // The overhead is what sealing adds to the data, so an empty payload gives a box of exactly 28
    // bytes, and anything shorter cannot be one.
    if (data.size() < crypto::kAESGCMOverhead)
        throw crypto::CryptoError(crypto::CryptoError::Kind::invalidInput, "sealed box shorter than 28 bytes");
    return SealedBox(data);
}

// ---- The store ----

RecordingStore::RecordingStore(fs::path storeRoot, Identity identity, crypto::SymmetricKey key,
                               bool retainsDeliveredAudio)
    : key_(std::move(key)), identity_(std::move(identity)), retainsDeliveredAudio_(retainsDeliveredAudio) {
    // The storage ID becomes a folder name, so an identity whose ID could be confused with
    // another's is refused before any folder is made.
    if (!identity_.hasUnambiguousStorageID()) throw RecordingError(RecordingError::Kind::unauthorized);
    root_ = std::move(storeRoot) / identity_.storageID();
    createPrivateDirectory(root_, PrivateParents::yes);
}

fs::path RecordingStore::defaultRoot(AppPaths& paths) { return paths.applicationSupport() / "Orvan" / "Recordings"; }

const RecordingStore::RecordingPaths& RecordingStore::pathsOf(const UUID& recording) const {
    // Paths are built once per recording. The reference is used after this guard is released, so
    // entries of paths_ must keep their address and must not be erased while the store is in use.
    std::lock_guard guard(pathsLock_);
    auto [it, added] = paths_.try_emplace(recording);
    if (added) {
        it->second.folder = root_ / recording.uppercase();
        it->second.journal = it->second.folder / journalFileName;
        it->second.manifest = it->second.folder / manifestFileName;
    }
    return it->second;
}

const fs::path& RecordingStore::recordingFolder(const UUID& recording) const { return pathsOf(recording).folder; }
const fs::path& RecordingStore::journalPath(const UUID& recording) const { return pathsOf(recording).journal; }
const fs::path& RecordingStore::manifestPath(const UUID& recording) const { return pathsOf(recording).manifest; }

// The mutex is recursive because callers nest: appendJournal holds it and calls appendFrames,
// which takes it again. It is locked only after locksLock_ has been released, so a long load of
// one recording does not hold up the lookup for another.
RecordingStore::RecordingLock RecordingStore::lockRecording(const UUID& recording) {
    std::shared_ptr<std::recursive_mutex> mutex;
    {
        std::lock_guard guard(locksLock_);
        auto& slot = locks_[recording];
        if (!slot) {
            // One lock per recording folder for the whole process, so two store objects of one identity (a
            // store opened again, a recovery pass beside the app's store) serialise on it as well.
            static std::mutex tableLock;
            static auto* table = new std::map<std::string, std::shared_ptr<std::recursive_mutex>>();
            std::lock_guard tableGuard(tableLock);
            // The key is the folder's path, so the same recording ID under two identities gets two
            // mutexes. This call takes pathsLock_ while both table locks are held; code that holds
            // pathsLock_ must therefore not call lockRecording, or the two could deadlock.
            auto& shared = (*table)[recordingFolder(recording).string()];
            if (!shared) shared = std::make_shared<std::recursive_mutex>();
            slot = shared;
        }
        mutex = slot;
    }
    // The table keeps the mutex for the life of the process (a few bytes per recording ever opened).
    return RecordingLock(*mutex);
}

void RecordingStore::writeSealed(std::span<const std::uint8_t> data, const fs::path& target) const {
    Bytes sealed;
    crypto::sealAESGCMInto(key_, data.data(), data.size(), sealed);
    // Sealing adds a fixed number of bytes, 1000 becoming 1028. Any other size stops here, before
    // the target file is touched.
    if (sealed.size() != data.size() + crypto::kAESGCMOverhead)
        throw RecordingError(RecordingError::Kind::corruptAudio);
    writeFileAtomic(target, sealed, FileMode::privateFile);
}

Bytes RecordingStore::readSealed(const fs::path& file) const {
    const Bytes data = readFile(file, std::size_t(1) << 32);
    return sealedBox(data).open(key_);
}

// Identifies one state of a file by inode, size and modification time, so the cache can notice a
// change without reading the content. Any failure of stat gives an empty result, not just a
// missing file.
std::optional<RecordingStore::FileKey> RecordingStore::fileKey(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    FileKey key;
    key.inode = static_cast<std::uint64_t>(info.st_ino);
    key.size = static_cast<std::uint64_t>(info.st_size);
    // Seconds and nanoseconds are joined into one number: 2 s and 5 ns give 2000000005.
    key.modifiedNanoseconds = std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    return key;
}

void RecordingStore::appendJournal(const JournalRecord& record, const UUID& recording) {
    RecordingLock lock = lockRecording(recording);
    Bytes frame;
    sealFrameInto(record, frame);
    appendFrames(frame, recording);
}

// Adds one frame to the end of the buffer and keeps what is already there, so several records can
// go to appendFrames together and share one sync. A frame is a four-byte length followed by the
// box: 50 bytes of JSON make a box of 78 and a frame of 82.
void RecordingStore::sealFrameInto(const JournalRecord& record, Bytes& frames) const {
    const std::string json = record.encode();
    // Kept per thread so that its memory is reused from record to record.
    thread_local Bytes box;
    crypto::sealAESGCMInto(key_, reinterpret_cast<const std::uint8_t*>(json.data()), json.size(), box);
    const std::size_t boxSize = box.size();
    // The prefix has 32 bits; a larger box would have its length cut off and make the rest of the
    // journal unreadable.
    if (boxSize < crypto::kAESGCMOverhead || boxSize > 0xFFFFFFFFu)
        throw RecordingError(RecordingError::Kind::corruptAudio);
    const std::uint8_t length[4] = {std::uint8_t(boxSize >> 24), std::uint8_t(boxSize >> 16),
                                    std::uint8_t(boxSize >> 8), std::uint8_t(boxSize)};
    frames.insert(frames.end(), length, length + 4);
    frames.insert(frames.end(), box.begin(), box.end());
}

// Returns once the frames are on disk, with the journal's new length: 1000 bytes plus a frame of
// 82 gives 1082. cacheAppended compares the file size with this kind of value as its newEnd.
std::int64_t RecordingStore::appendFrames(const Bytes& frames, const UUID& recording) {
    RecordingLock lock = lockRecording(recording);
    const fs::path& path = journalPath(recording);
    bool created = false;
    // The first attempt does not create the file, which is how a new journal is recognised; the
    // folder needs a sync only in that case.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) throw RecordingError(RecordingError::Kind::corruptAudio);
        created = true;
    }
    if (fd < 0) throw FileError("open", path, errno);
    Descriptor file(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw FileError("stat", path, errno);
    const off_t before = info.st_size;
    try {
        writeWhole(fd, frames, path);
        if (::fsync(fd) != 0) throw FileError("fsync", path, errno);
    } catch (...) {
        // Frames the caller is told failed must not apply at the next load.
        if (::ftruncate(fd, before) == 0) ::fsync(fd);
        throw;
    }
    // A new journal's name must survive a crash as well as its first frame.
    if (created) syncFolder(path.parent_path());
    {
        // The cached manifest is behind the journal now, until cacheAppended moves it on or a load replays.
        std::lock_guard guard(replayedLock_);
        if (auto it = replayed_.find(recording); it != replayed_.end()) it->second.settled = false;
    }
    return std::int64_t(before) + std::int64_t(frames.size());
}

// Writes files that are to be named by a later journal frame, so it has to return before that
// frame is appended. The result is all or nothing: after a failure the files already finished are
// deleted too.
void RecordingStore::writeNewSealedFiles(
    const fs::path& folder, std::span<const std::pair<std::string, std::span<const std::uint8_t>>> files) const {
    if (files.empty()) return;
    std::vector<fs::path> written;
    try {
        Bytes sealed;
        for (const auto& [name, data] : files) {
            crypto::sealAESGCMInto(key_, data.data(), data.size(), sealed);
            if (sealed.size() != data.size() + crypto::kAESGCMOverhead)
                throw RecordingError(RecordingError::Kind::corruptAudio);
            // A new name: nothing refers to it before the journal frame that follows the sync below, so a torn
            // file left by a crash is never read.
            const fs::path file = folder / name;
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) throw FileError("create", file, errno);
            // Noted only after O_EXCL has created it. If the name was already taken, the throw
            // above comes first and the clean-up leaves the existing file alone.
            written.push_back(file);
            Descriptor out(fd);
            writeWhole(fd, sealed, file);
            if (files.size() == 1 && ::fsync(fd) != 0) throw FileError("fsync", file, errno);
        }
        // For several files, one sync of the file system puts every file's bytes and every new name on disk, where
        // a sync per file would commit the file system's log once for each; one file takes its own sync (a sync of
        // the whole file system would also wait for everything else written to it meanwhile).
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) throw FileError("open folder", folder, errno);
        Descriptor dir(fd);
        if (files.size() > 1 && ::syncfs(fd) != 0) throw FileError("syncfs", folder, errno);
        // EINVAL is let through because some file systems do not support a sync on a folder.
        if (::fsync(fd) != 0 && errno != EINVAL) throw FileError("fsync folder", folder, errno);
    } catch (...) {
        for (const fs::path& file : written) ::unlink(file.c_str());
        throw;
    }
}

// Spares the next load a replay after an append. The manifest passed in must already contain the
// frames between previousEnd and newEnd; that is not checked here.
void RecordingStore::cacheAppended(const UUID& recording, std::shared_ptr<const RecordingManifest> manifest,
                                   std::int64_t previousEnd, std::int64_t newEnd) {
    const std::optional<FileKey> journalNow = fileKey(journalPath(recording));
    std::lock_guard guard(replayedLock_);
    auto it = replayed_.find(recording);
    if (it == replayed_.end()) return;
    Replayed& entry = it->second;
    // The cache may move on only if this append is the sole change since it was filled. With the
    // cache at 1000 and an append up to 1082, a file of 1164 bytes holds a frame this manifest may
    // lack. An entry without a journal fits only an append that started at 0.
    const bool current = journalNow && std::int64_t(journalNow->size) == newEnd &&
                         (entry.journalFile ? *entry.journalFile == journalNow->inode : previousEnd == 0) &&
                         entry.offset == previousEnd;
    if (!current) {
        // Dropping the entry loses no data: the next load starts again from the manifest file and
        // the journal.
        replayed_.erase(it);
        return;
    }
    entry.manifest = std::move(manifest);
    entry.journalFile = journalNow->inode;
    entry.offset = newEnd;
    entry.settled = true;
}

// Answers from memory without looking at the files, so a change made by another store object goes
// unnoticed. Null means there is no entry, or frames were appended that the cached manifest does
// not yet reflect.
std::shared_ptr<const RecordingManifest> RecordingStore::lastStored(const UUID& recording) const {
    std::lock_guard guard(replayedLock_);
    auto it = replayed_.find(recording);
    if (it == replayed_.end() || !it->second.settled) return nullptr;
    return it->second.manifest;
}

RecordingManifest RecordingStore::load(const UUID& recording) {
    RecordingLock lock = lockRecording(recording);
    return loadLocked(recording);
}

// Picks the cheapest of three ways: hand out the cached manifest, replay only the new frames onto
// a copy of it, or read the manifest file and replay the journal from the start.
std::shared_ptr<const RecordingManifest> RecordingStore::loadShared(const UUID& recording) {
    RecordingLock lock = lockRecording(recording);
    const fs::path& manifestFile = manifestPath(recording);
    const fs::path& journalFile = journalPath(recording);
    const std::optional<FileKey> manifestKey = fileKey(manifestFile);
    const std::optional<FileKey> journalKey = fileKey(journalFile);

    std::optional<Replayed> entry;
    {
        std::lock_guard guard(replayedLock_);
        if (auto it = replayed_.find(recording); it != replayed_.end()) entry = it->second;
    }
    // A manifest file that differs in any way makes the entry useless. The journal needs only the
    // same inode, since growth is expected and handled by the offset. If there was no journal
    // before, a new one is simply read from the cached offset.
    const bool valid = entry && manifestKey && *manifestKey == entry->manifestFile &&
                       (!entry->journalFile || (journalKey && journalKey->inode == *entry->journalFile));
    // Nothing appended since: the cached manifest as it is, without opening the journal.
    const bool unchanged = valid && (!journalKey || std::int64_t(journalKey->size) <= entry->offset) &&
                           (journalKey.has_value() == entry->journalFile.has_value());
    if (unchanged) return entry->manifest;

    RecordingManifest manifest;
    std::int64_t offset = 0;
    if (valid) {
        // A copy, because earlier callers may still hold the cached object, which must not change
        // under them.
        manifest = *entry->manifest;
        offset = entry->offset;
    } else {
        const Bytes plain = readSealed(manifestFile);
        manifest = decodeManifest(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
        // Decryption shows only that the key fits. The content must also name this identity and
        // the recording whose folder it lies in; a manifest copied into another recording's folder
        // fails on the next line.
        if (!(manifest.identity == identity_)) throw RecordingError(RecordingError::Kind::unauthorized);
        if (manifest.id != recording) throw RecordingError(RecordingError::Kind::corruptAudio);
    }
    offset = replayLocked(recording, manifest, offset);
    auto shared = std::make_shared<const RecordingManifest>(std::move(manifest));

    std::lock_guard guard(replayedLock_);
    // manifestKey was taken before the file was read, so a manifest replaced in the meantime
    // differs from it and is read again next time. Without a key there is nothing to compare
    // later, so no entry is kept.
    if (!manifestKey) {
        replayed_.erase(recording);
    } else {
        const std::optional<FileKey> journalNow = fileKey(journalFile);
        replayed_[recording] = Replayed{
            shared, *manifestKey, journalNow ? std::optional<std::uint64_t>(journalNow->inode) : std::nullopt, offset};
    }
    return shared;
}

std::int64_t RecordingStore::replayJournal(RecordingManifest& manifest, std::int64_t offset) {
    RecordingLock lock = lockRecording(manifest.id);
    return replayLocked(manifest.id, manifest, offset);
}

// Applies the frames from offset onwards and returns the end of the last one that worked, which is
// where the next replay starts. The caller must hold the recording lock, because a torn end is cut
// off the file here. A journal that is missing or no longer than offset changes nothing.
std::int64_t RecordingStore::replayLocked(const UUID& recording, RecordingManifest& manifest, std::int64_t offset) {
    const fs::path& path = journalPath(recording);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return offset;
    Bytes data;
    {
        Descriptor file(fd);
        struct stat info {};
        if (::fstat(fd, &info) != 0 || info.st_size <= offset) return offset;
        data.resize(static_cast<std::size_t>(info.st_size - offset));
        std::size_t got = 0;
        while (got < data.size()) {
            const ssize_t n = ::pread(fd, data.data() + got, data.size() - got, static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        data.resize(got);
        if (data.empty()) return offset;
    }

    std::size_t p = 0;
    Bytes plain;
    crypto::AESGCMOpener opener(key_);
    std::int64_t applied = 0;
    // Built once for the whole replay, so the duplicate check of each range does not have to scan
    // all ranges before it.
    RangeIDs rangeIDs(manifest);
    // Most frames of a long journal are ranges of about 280 bytes: make room for them at once.
    manifest.ranges.reserve(manifest.ranges.size() + data.size() / 256);
    bool cut = false;
    bool damaged = false;
    const std::size_t size = data.size();
    while (p < size) {
        const std::size_t left = size - p;
        // Too few bytes for a length prefix: an append stopped in the middle of it.
        if (left < 4) {
            cut = true;
            break;
        }
        const std::uint32_t length = readBigEndian32(data.data() + p);
        // sealFrameInto refuses boxes below the sealing overhead, so a length of zero is never a
        // frame.
        if (length == 0) {
            // A crash can leave the end of a file zero-filled; zeros with something after them are damage.
            (allZero(data.data() + p, left) ? cut : damaged) = true;
            break;
        }
        // At least 4 bytes are left at this point, so the subtraction cannot wrap. With 100 bytes
        // left and a length of 280, 96 < 280 marks the frame as incomplete.
        if (left - 4 < length) {
            cut = true;
            break;
        }
        try {
            opener.openInto(data.data() + p + 4, length, plain);
            JournalRecord record =
                JournalRecord::decode(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
            applyIndexed(record, manifest, rangeIDs);
            ++applied;
        } catch (const std::exception&) {
            // The last frame may be torn however it looks; one with frames after it is damage.
            (p + 4 + length == size ? cut : damaged) = true;
            break;
        }
        // Moves on only after the frame has been applied, so p stays at the end of the last good
        // one. Two frames with boxes of 280 bytes put it at 568; if the third is torn, the journal
        // is cut to offset + 568.
        p += 4 + length;
    }
    recordsReplayed_.fetch_add(applied);
    // New frames go to the end of the file, so torn bytes left there would stand in front of them
    // and stop every later replay.
    if (cut) cutJournal(path, offset + static_cast<std::int64_t>(p));
    // Damage leaves the file as it is. Changes up to that point stay applied and later frames are
    // not read. The returned offset stays before the damage, so the next load meets it again; the
    // set below keeps that from being logged each time, until forgetCached clears it.
    if (damaged) {
        manifest.processing = ProcessingState::needsAttention;
        manifest.lastError = std::string(kDamagedJournalText);
        std::lock_guard guard(replayedLock_);
        if (damagedJournals_.insert(recording).second)
            log::capture().error("recording %{public}s: journal damaged at byte %{public}lld", recording.uppercase(),
                                 static_cast<long long>(offset + static_cast<std::int64_t>(p)));
    }
    return offset + static_cast<std::int64_t>(p);
}

RecordingStore::RangeIDs::RangeIDs(const RecordingManifest& manifest) {
    // The table size must be a power of two, because slot uses size - 1 as a bit mask. Doubling in
    // grow preserves this.
    slots_.resize(64);
    used_.resize(64);
    for (const AudioRange& r : manifest.ranges) insert(r.id);
}

// Returns the slot that holds the ID or, if it is absent, the free one where it belongs. The
// search steps forward and wraps, from 63 to 0 in a table of 64. It ends because insert keeps at
// least half of the slots free.
std::size_t RecordingStore::RangeIDs::slot(const UUID& id) const {
    // Range ids are random: their bytes are a good hash as they stand.
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, id.bytes.data(), 8);
    std::memcpy(&b, id.bytes.data() + 8, 8);
    std::size_t i = std::size_t((a ^ (b * 0x9E3779B97F4A7C15ull)) & (slots_.size() - 1));
    while (used_[i] && slots_[i] != id) i = (i + 1) & (slots_.size() - 1);
    return i;
}

bool RecordingStore::RangeIDs::contains(const UUID& id) const { return used_[slot(id)]; }

bool RecordingStore::RangeIDs::insert(const UUID& id) {
    // The 32nd ID still fits in 64 slots, as 32 * 2 is not above 64; the 33rd doubles the table to
    // 128 first.
    if ((count_ + 1) * 2 > slots_.size()) grow();
    const std::size_t i = slot(id);
    if (used_[i]) return false;
    used_[i] = true;
    slots_[i] = id;
    ++count_;
    return true;
}

void RecordingStore::RangeIDs::grow() {
    std::vector<UUID> old = std::move(slots_);
    std::vector<bool> oldUsed = std::move(used_);
    slots_.assign(old.size() * 2, UUID());
    used_.assign(old.size() * 2, false);
    // Each insert below counts its ID again. Positions depend on the table size, so the IDs have
    // to be placed anew rather than copied.
    count_ = 0;
    for (std::size_t i = 0; i < old.size(); ++i)
        if (oldUsed[i]) insert(old[i]);
}

void RecordingStore::apply(const JournalRecord& record, RecordingManifest& m) {
    // Only ranges consult the set, so for other kinds an empty manifest saves collecting the IDs.
    RangeIDs ids(std::holds_alternative<JournalRecord::Range>(record.value) ? m : RecordingManifest{});
    // applyIndexed moves the range out of its record, and the caller's record is const.
    JournalRecord copy = record;
    applyIndexed(copy, m, ids);
}

// Applies one record, or ignores it if it does not fit the manifest's present state. This lets a
// journal be replayed over a manifest that already includes some of its frames: ranges, silence
// and gaps are checked against the end of the timeline, receipts only add, and checkpoints must be
// newer.
void RecordingStore::applyIndexed(JournalRecord& record, RecordingManifest& m, RangeIDs& rangeIDs) {
    std::visit(
        [&](auto& c) {
            using T = std::decay_t<decltype(c)>;
            const std::int64_t end = m.endSample();
            if constexpr (std::is_same_v<T, JournalRecord::Range>) {
                // A range must begin exactly where the timeline ends: at end 4800 one starting at
                // 0 is skipped. The position is tested first so that the ID of a skipped range
                // does not enter the set.
                if (c.range.startSample != end || !rangeIDs.insert(c.range.id)) return;
                m.ranges.push_back(std::move(c.range));
                ++m.revision;
            } else if constexpr (std::is_same_v<T, JournalRecord::Silence>) {
                // Silence may overlap what is already there, and only the part past the end is
                // added. At end 500 a record from 400 to 900 adds 500 to 900; applied again, the
                // end is 900 and it is ignored.
                if (!(c.start <= end && end < c.end)) return;
                // Silence that continues the last gap extends it, so a long pause reported in
                // pieces stays one gap.
                if (!m.gaps.empty() && m.gaps.back().kind == gapkind::silence && m.gaps.back().endSample == end)
                    m.gaps.back().endSample = c.end;
                else m.gaps.push_back(TimelineGap{end, c.end, std::string(gapkind::silence)});
                ++m.revision;
            } else if constexpr (std::is_same_v<T, JournalRecord::Gap>) {
                // Unlike silence, a gap is not trimmed: it must start at the end of the timeline
                // and have a positive length.
                if (c.gap.startSample != end || !(c.gap.startSample < c.gap.endSample)) return;
                m.gaps.push_back(c.gap);
                ++m.revision;
            } else if constexpr (std::is_same_v<T, JournalRecord::Receipt>) {
                // Confirmation is never taken back: a later receipt with false leaves the flag
                // set, and IDs are only added. Receipts can therefore repeat or arrive in any
                // order, and they leave the manifest's revision alone.
                if (c.serverComplete) m.serverCompletionConfirmed = true;
                m.durableRangeIDs.insert(c.durable.begin(), c.durable.end());
                m.committedRangeIDs.insert(c.committed.begin(), c.committed.end());
            } else {
                // The highest revision wins, whatever the order; an equal one is ignored, and the
                // first mark needs a revision above 0.
                const bool newer = m.liveCheckpoint ? c.revision > m.liveCheckpoint->revision : c.revision > 0;
                if (newer) m.liveCheckpoint = LiveCheckpointMark{c.revision, c.totalSamples};
            }
        },
        record.value);
}

// Turns held ranges that are neither durable nor still in HeldAudio into lost gaps over the same
// samples. If 480 to 960 is lost, a gap from 480 to 960 takes its place, so later audio keeps its
// position. Only the manifest passed in changes; true tells the caller that it did.
bool RecordingStore::dropLostHeldRanges(RecordingManifest& m) {
    HeldAudio& held = HeldAudio::shared();
    std::vector<AudioRange> kept;
    std::vector<AudioRange> lost;
    for (const AudioRange& r : m.ranges) {
        const bool isLost = r.held.value_or(false) && !m.durableRangeIDs.contains(r.id) && !held.contains(r.id);
        (isLost ? lost : kept).push_back(r);
    }
    if (lost.empty()) return false;
    m.ranges = std::move(kept);
    for (const AudioRange& r : lost)
        m.gaps.push_back(TimelineGap{r.startSample, r.endSample, std::string(gapkind::lost)});
    // The new gaps were added at the back and may lie before existing ones. Order matters because
    // applyIndexed takes gaps.back() as the latest gap when it extends silence.
    sortGapsByStart(m.gaps);
    ++m.revision;
    return true;
}

void RecordingStore::sortGapsByStart(std::vector<TimelineGap>& gaps) {
    std::stable_sort(gaps.begin(), gaps.end(),
                     [](const TimelineGap& a, const TimelineGap& b) { return a.startSample < b.startSample; });
}

// After this the next load starts from the files, and a damaged journal is logged again. The
// recording's lock and paths stay, since other threads may be using them.
void RecordingStore::forgetCached(const UUID& recording) {
    std::lock_guard guard(replayedLock_);
    replayed_.erase(recording);
    damagedJournals_.erase(recording);
}

}  // namespace orvan
