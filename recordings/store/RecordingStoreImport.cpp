// Importing a file: a private copy staged in the new recording's folder, resumed after an interruption,
// located for decoding and closed once the decoded count and the stored timeline agree.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/Files.h"
#include "os/crypto/Crypto.h"
#include "recordings/store/RecordingStore.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCopyChunk = 262'144;

// Closes its descriptor on every way out of a scope, including a throw; -1 means nothing is open.
// Copying one would close the same descriptor twice.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

// Copies the source under a temporary name, syncs it, renames it and saves the manifest last. The
// final name therefore never stands for a half-written copy, and a saved manifest always has its
// source beside it.
RecordingManifest RecordingStore::stageImport(const fs::path& from, const RecordingManifest& manifest,
                                              std::int64_t maximumBytes, const std::function<bool()>& canceled) {
    if (!(manifest.identity == identity_)) throw RecordingError(RecordingError::Kind::unauthorized);
    if (maximumBytes < 1) throw RecordingError(RecordingError::Kind::invalidRange);
    RecordingLock lock = lockRecording(manifest.id);
    const fs::path folder = recordingFolder(manifest.id);
    std::error_code ignored;
    // The link itself is examined, not its target, so even a dangling link counts as taken. This
    // check stays outside the try block: its cleanup could otherwise delete files that an earlier
    // import left under the same id.
    if (fs::exists(fs::symlink_status(folder, ignored))) throw RecordingError(RecordingError::Kind::invalidTransition);
    createPrivateDirectory(folder);
    const fs::path original = folder / importedSourceFileName;
    const fs::path copying = folder / importCopyFileName;
    if (fs::exists(fs::symlink_status(original, ignored)))
        throw RecordingError(RecordingError::Kind::invalidTransition);

    Fd out;
    out.fd = ::open(copying.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out.fd < 0) throw RecordingError(RecordingError::Kind::lowStorage);
    try {
        // Opening without blocking matters for a pipe, where a plain open would wait for a writer
        // before the type could be checked.
        Fd in;
        // Only a regular file is copied: a folder, a device or a pipe is refused before any byte is read.
        in.fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (in.fd < 0) throw FileError("open", from, errno);
        struct stat info {};
        // Asks about the open descriptor, not the path, so the file checked is the file read even
        // if the path is replaced meanwhile.
        if (::fstat(in.fd, &info) != 0) throw FileError("stat", from, errno);
        if (!S_ISREG(info.st_mode)) throw FileError("import", from, "not a regular file");
        std::vector<std::uint8_t> chunk(kCopyChunk);
        std::int64_t total = 0;
        for (;;) {
            const ssize_t n = ::read(in.fd, chunk.data(), chunk.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                throw FileError("read", from, errno);
            }
            if (n == 0) break;
            // Asked once per chunk, before it is written. A 600000-byte file is normally read as
            // 262144, 262144 and 75712 bytes, so a cancel on the second call leaves one chunk to
            // clean up.
            if (canceled && canceled()) throw CancellationError();
            total += n;
            // Counts the bytes really read, so a source that grows during the copy is caught too,
            // and the excess chunk is never written.
            if (total > maximumBytes) throw RecordingError(RecordingError::Kind::invalidRange);
            std::size_t written = 0;
            // A write may take only part of the chunk; the loop continues from where it ended.
            while (written < std::size_t(n)) {
                const ssize_t w = ::write(out.fd, chunk.data() + written, std::size_t(n) - written);
                if (w < 0) {
                    if (errno == EINTR) continue;
                    throw FileError("write", copying, errno);
                }
                written += std::size_t(w);
            }
        }
        if (total < 1) throw RecordingError(RecordingError::Kind::invalidRange);
        // Must come before the rename, or a power loss could leave the final name on incomplete
        // data.
        if (::fsync(out.fd) != 0) throw FileError("fsync", copying, errno);
        if (::rename(copying.c_str(), original.c_str()) != 0) throw FileError("rename", original, errno);
        RecordingManifest staged = manifest;
        staged.capture = CaptureState::importing;
        staged.importedSourceName = std::string(importedSourceFileName);
        ++staged.revision;
        save(staged);
        return staged;
    } catch (...) {
        fs::remove(copying, ignored);
        // A folder without a manifest would make every retry with this id fail the check at the
        // top, so it is removed. Once a manifest exists, the folder belongs to a recording and
        // stays.
        if (!fs::exists(folder / manifestFileName, ignored)) fs::remove_all(folder, ignored);
        forgetCached(manifest.id);
        throw;
    }
}

// Accepts importing as well as interrupted, since a crash may leave the state unchanged. Ranges
// already stored are kept: decoding can start again at sample 0, and appendImport recognises them.
RecordingManifest RecordingStore::beginImportReplay(const UUID& recording) {
    RecordingLock lock = lockRecording(recording);
    RecordingManifest m = loadLocked(recording);
    if (m.importedSourceName != importedSourceFileName || m.deletedLocally || m.totalSamples ||
        (m.capture != CaptureState::interrupted && m.capture != CaptureState::importing))
        throw RecordingError(RecordingError::Kind::invalidTransition);
    m.capture = CaptureState::importing;
    m.processing = ProcessingState::pending;
    m.lastError.reset();
    ++m.revision;
    save(m);
    return m;
}

// Consults only the manifest and does not look for the file, so the caller must still handle a
// failed open.
fs::path RecordingStore::importedSource(const UUID& recording) {
    const RecordingManifest m = load(recording);
    if (m.deletedLocally || m.localAudioRemoved || m.importedSourceName != importedSourceFileName)
        throw RecordingError(RecordingError::Kind::localDeleted);
    return recordingFolder(recording) / importedSourceFileName;
}

// Closes the import only if the decoder's count equals the end of the stored timeline. With 320
// samples stored, 321 is refused and nothing is changed.
RecordingManifest RecordingStore::finishImport(const UUID& recording, std::int64_t decodedSamples) {
    RecordingLock lock = lockRecording(recording);
    RecordingManifest m = loadLocked(recording);
    if (m.capture != CaptureState::importing || !m.importedSourceName || m.deletedLocally || decodedSamples < 1 ||
        m.endSample() != decodedSamples)
        throw RecordingError(RecordingError::Kind::invalidTransition);
    m.importDecodeComplete = true;
    m.totalSamples = decodedSamples;
    m.capture = CaptureState::stopped;
    ++m.revision;
    save(m);
    return m;
}

// Lets a replay send chunks again. A chunk starting at the end is appended, one starting beyond it
// would leave a hole and is refused, and an earlier one must match a stored range.
RecordingManifest RecordingStore::appendImport(std::span<const std::uint8_t> bytes, std::int64_t startSample,
                                               std::int64_t sampleCount, const UUID& to) {
    RecordingLock lock = lockRecording(to);
    RecordingManifest m = loadLocked(to);
    if (m.capture != CaptureState::importing || m.deletedLocally)
        throw RecordingError(RecordingError::Kind::invalidTransition);
    const std::int64_t end = m.endSample();
    if (startSample == end) return append(bytes, sampleCount, to, false);
    if (startSample > end) throw RecordingError(RecordingError::Kind::invalidRange);
    const std::string digest = hexDigest(crypto::sha256(bytes));
    // Both bounds and the digest must match, so a replay has to cut the audio at the same places
    // as the first run. With 0 to 320 stored, a chunk from 0 to 400 is a conflict.
    const bool stored = std::any_of(m.ranges.begin(), m.ranges.end(), [&](const AudioRange& r) {
        return r.startSample == startSample && r.endSample == startSample + sampleCount && r.sha256 == digest;
    });
    if (!stored) throw RecordingError(RecordingError::Kind::conflictingReceipt);
    return m;
}

}  // namespace orvan
