#pragma once

// The sealed local store of one identity's recordings. Under the store root, one folder named by the identity's
// storageID; in it one folder per recording (its upper-case UUID) with "manifest.sealed", "journal.log", one
// sealed file per audio range and, for an import, "source.original"; beside them the folders "translations",
// "assistant" and "send-history" with one sealed file per recording. Sealed files are AES-256-GCM in the
// combined form (nonce, ciphertext, tag) under the identity's key.
//
// Every operation blocks on file work and runs on the caller's thread: callers on the main loop go through
// RecordingStoreAccess or offload. Operations on one recording are serialised by a process-wide lock of its folder, so
// a load never meets a half-written journal frame; the writers of one recording still come one at a time (the capture
// engine's storage queue, the importer's queue), since each write reads the recording's end and then appends at it.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/Bytes.h"
#include "base/UUID.h"
#include "os/crypto/Crypto.h"
#include "recordings/store/Identity.h"
#include "recordings/store/MeetingSendReceipt.h"
#include "recordings/store/RecordingError.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan {

class AppPaths;

class RecordingStore {
public:
    // One change of a recording as the journal keeps it.
    struct JournalRecord {
        struct Range {
            AudioRange range;
            bool operator==(const Range&) const = default;
        };
        struct Silence {
            std::int64_t start = 0;
            std::int64_t end = 0;
            bool operator==(const Silence&) const = default;
        };
        struct Gap {
            TimelineGap gap;
            bool operator==(const Gap&) const = default;
        };
        struct Receipt {
            std::int64_t revision = 0;
            std::set<UUID> durable;
            std::set<UUID> committed;
            bool serverComplete = false;
            bool operator==(const Receipt&) const = default;
        };
        struct Checkpoint {
            std::int64_t revision = 0;
            std::int64_t totalSamples = 0;
            bool operator==(const Checkpoint&) const = default;
        };

        std::variant<Range, Silence, Gap, Receipt, Checkpoint> value;

        // {"range":{"_0":{...}}}, {"silence":{"start":..,"end":..}}, ...: one case key, compact.
        std::string encode() const;
        // JsonError on anything but exactly one case key with a well-formed inner object.
        static JournalRecord decode(std::string_view text);

        bool operator==(const JournalRecord&) const = default;
    };

    // One version of a file, known from its attributes without reading it.
    struct FileKey {
        std::uint64_t inode = 0;
        std::uint64_t size = 0;
        std::int64_t modifiedNanoseconds = 0;
        bool operator==(const FileKey&) const = default;
    };

    // An entry of the replay cache: the manifest after the last replay and where in the journal it stands.
    struct Replayed {
        std::shared_ptr<const RecordingManifest> manifest;  // shared with loads that change nothing
        FileKey manifestFile;
        std::optional<std::uint64_t> journalFile;
        std::int64_t offset = 0;
        // False once this store appended to the journal after `offset` without moving the entry on with it.
        bool settled = true;
    };

    // A sealed box in the combined form, as a view of the bytes it was parsed from.
    class SealedBox {
    public:
        std::span<const std::uint8_t> nonce() const { return combined_.subspan(0, crypto::kAESGCMNonceSize); }
        std::span<const std::uint8_t> ciphertext() const {
            return combined_.subspan(crypto::kAESGCMNonceSize, combined_.size() - crypto::kAESGCMOverhead);
        }
        std::span<const std::uint8_t> tag() const {
            return combined_.subspan(combined_.size() - crypto::kAESGCMTagSize);
        }
        // The plaintext; CryptoError (authenticationFailed) for another key or altered bytes.
        Bytes open(const crypto::SymmetricKey& key) const;
        void openInto(const crypto::SymmetricKey& key, Bytes& out) const;

    private:
        friend class RecordingStore;
        explicit SealedBox(std::span<const std::uint8_t> combined) : combined_(combined) {}
        std::span<const std::uint8_t> combined_;
    };

    static constexpr std::string_view manifestFileName = "manifest.sealed";
    static constexpr std::string_view journalFileName = "journal.log";
    static constexpr std::string_view importedSourceFileName = "source.original";
    static constexpr std::string_view importCopyFileName = "source.copying";
    // Where a journal that could not be read whole is kept when the manifest is saved over it.
    static constexpr std::string_view damagedJournalFileName = "journal.damaged";

    // Makes (or reuses) the identity folder root / storageID, 0700. FileError when it cannot be made;
    // RecordingError (unauthorized) for an identity whose ids contain "/" (its folder name would be ambiguous).
    RecordingStore(std::filesystem::path storeRoot, Identity identity, crypto::SymmetricKey key,
                   bool retainsDeliveredAudio);
    RecordingStore(const RecordingStore&) = delete;
    RecordingStore& operator=(const RecordingStore&) = delete;

    // The store root of the app: "Orvan/Recordings" in the user's application support folder.
    static std::filesystem::path defaultRoot(AppPaths& paths);

    const Identity& ownerIdentity() const { return identity_; }
    bool retainsDeliveredAudio() const { return retainsDeliveredAudio_; }
    // The identity folder.
    const std::filesystem::path& root() const { return root_; }
    const std::filesystem::path& recordingFolder(const UUID& recording) const;
    // Journal records applied by replays so far.
    std::int64_t recordsReplayed() const { return recordsReplayed_.load(); }

    // ---- Sealed files ----
    // Seals and puts the data in place atomically (a temporary file beside the target, synchronised, renamed,
    // the folder synchronised). The target's folder must exist.
    void writeSealed(std::span<const std::uint8_t> data, const std::filesystem::path& target) const;
    // CryptoError (invalidInput) for fewer than 28 bytes.
    static SealedBox sealedBox(std::span<const std::uint8_t> data);
    // Reads the whole file and opens it with the store key.
    Bytes readSealed(const std::filesystem::path& file) const;

    // ---- Journal and replay ----
    // The manifest with the journal replayed onto it. Fails with the file's read error, the cipher's error, the
    // decoder's error, RecordingError unauthorized (another identity) or corruptAudio (another id).
    RecordingManifest load(const UUID& recording);
    // The same manifest, shared with the store's cache when nothing changed since it was last read (no copy,
    // no frame replayed): for readers of a long recording that change nothing.
    std::shared_ptr<const RecordingManifest> loadShared(const UUID& recording);
    // The manifest as this store last wrote or read it, without file work and from any thread: none when it has
    // appended to the recording's journal since without taking the change in (the next load replays it), or has
    // not read the recording yet. A change made by another store object or process is seen by a load only.
    std::shared_ptr<const RecordingManifest> lastStored(const UUID& recording) const;
    // Appends one frame to the recording's journal and makes it durable.
    void appendJournal(const JournalRecord& record, const UUID& recording);
    // Applies one record in memory; a record that does not fit changes nothing.
    static void apply(const JournalRecord& record, RecordingManifest& manifest);
    // Applies the journal's whole frames from `offset`; returns where it stopped. A torn tail is cut; a frame
    // that cannot be read with more after it stops the replay, keeps the file and marks the manifest as
    // needing attention.
    std::int64_t replayJournal(RecordingManifest& manifest, std::int64_t offset);
    static std::optional<FileKey> fileKey(const std::filesystem::path& file);
    // Held ranges that are not durable and whose bytes are gone become "lost" gaps; true when any did.
    static bool dropLostHeldRanges(RecordingManifest& manifest);

    // ---- Writing audio ----
    // Appends samples (16-bit little-endian, two bytes each) as one range at the recording's end; with `hold`
    // the bytes go to HeldAudio instead of a file.
    RecordingManifest append(std::span<const std::uint8_t> bytes, std::int64_t sampleCount, const UUID& to,
                             bool hold = false);
    RecordingManifest appendSilence(std::int64_t startSample, std::int64_t sampleCount, const UUID& to, bool replay);
    RecordingManifest appendGap(std::string_view kind, std::int64_t sampleCount, const UUID& to);
    // One piece of a batch: audio (two bytes a sample) or, with no bytes, silence.
    struct BatchEntry {
        std::int64_t startSample = 0;
        std::int64_t sampleCount = 0;
        std::span<const std::uint8_t> bytes;
    };
    // Appends audio ranges and silence in order as one durable step: the new ranges' sealed files are written,
    // then synchronised with their folder at once, then every journal frame goes in one write and one sync. A
    // crash keeps only ranges whose frames were synchronised, and their files were synchronised first. With
    // `replay`, pieces before the end are checked against what is stored, as appendImport and appendSilence
    // check them. A piece that does not fit throws (as those calls do) once the pieces before it are stored.
    std::shared_ptr<const RecordingManifest> appendBatch(std::span<const BatchEntry> entries, const UUID& to,
                                                         bool replay);
    // One piece at the recording's end, which must be at `piece.startSample` (else invalidRange): audio as append
    // stores it (not held), or with no bytes a silence span as appendSilence does, refused as they refuse it. The
    // change is taken into the store's cache, so the next load replays no frame and lastStored has it: for a
    // writer that appends a long recording piece by piece and reads its end before each piece.
    std::shared_ptr<const RecordingManifest> appendAtEnd(const BatchEntry& piece, const UUID& to);
    // The range's bytes, proven against its digest.
    Bytes audio(const AudioRange& range, const UUID& recording);
    // Every recording of the identity, newest first. A recording folder that does not load is logged and left
    // out (never removed); when none of several loads, the first failure is thrown.
    std::vector<RecordingManifest> list();

    // ---- State changes and receipts ----
    void save(const RecordingManifest& manifest);
    RecordingManifest transition(const UUID& recording, CaptureState to, std::int64_t pauseSamples);
    RecordingManifest markProcessing(const UUID& recording, ProcessingState state, std::optional<std::string> message);
    RecordingManifest setQueued(const UUID& recording, bool queued);
    RecordingManifest renameTitle(const UUID& recording, std::string_view title, std::string_view expectedTitle);
    RecordingManifest bindRemote(const UUID& recording, const UUID& serverID);
    // Binds a recording bound to `lost`, a service recording the service no longer has, to the one it made again
    // in its place: nothing of the audio counts as on the service any more. Refused (conflictingReceipt) when the
    // recording is deleted here or bound to another id than `lost`.
    RecordingManifest rebindLostRemote(const UUID& recording, const UUID& lost, const UUID& serverID);
    RecordingManifest updateLive(const UUID& recording, const std::function<void(RecordingManifest&)>& change);
    RecordingManifest acknowledgeCheckpoint(const UUID& recording, LiveCheckpointMark mark);
    RecordingManifest applyReceipt(const UUID& recording, std::int64_t revision, const std::set<UUID>& durable,
                                   const std::set<UUID>& committed, bool serverComplete);
    // applyReceipt with `durable`, nothing committed and no server completion, then acknowledgeCheckpoint with
    // `mark` when given: the same records, written to the journal in one write and one sync when both go there.
    RecordingManifest applyDeliveryReceipt(const UUID& recording, std::int64_t revision, const std::set<UUID>& durable,
                                           std::optional<LiveCheckpointMark> mark);
    void deleteAudioFiles(RecordingManifest& manifest);
    void deleteImportedSource(const RecordingManifest& manifest);

    // ---- Recovery after an interrupted run ----
    // Also removes each recording's range files that no record names (what a batch cut off by a crash left), see
    // sweepUnnamedRangeFiles.
    std::vector<RecordingManifest> recover();

    // ---- Removing audio ----
    RecordingManifest removeLocalAudio(const UUID& recording);
    void deletePendingAudio(const UUID& recording);
    void discardEmpty(const UUID& recording);
    static void sortGapsByStart(std::vector<TimelineGap>& gaps);

    // ---- Side records ----
    std::optional<Bytes> translationState(const UUID& recording);
    void saveTranslationState(std::span<const std::uint8_t> data, const UUID& recording);
    std::optional<Bytes> assistantState(const UUID& recording);
    void saveAssistantState(std::span<const std::uint8_t> data, const UUID& recording);
    std::vector<MeetingSendReceipt> sendHistory(const UUID& recording);
    void appendSendReceipt(const MeetingSendReceipt& receipt);
    std::optional<Bytes> readSideRecord(std::string_view folder, const UUID& recording);
    void writeSideRecord(std::span<const std::uint8_t> data, std::string_view folder, const UUID& recording);

    // ---- Importing a file ----
    // Copies the file into a new recording folder as "source.original" and saves `manifest` as importing.
    // CancellationError when `canceled` answers true.
    RecordingManifest stageImport(const std::filesystem::path& from, const RecordingManifest& manifest,
                                  std::int64_t maximumBytes, const std::function<bool()>& canceled);
    std::filesystem::path importedSource(const UUID& recording);
    RecordingManifest beginImportReplay(const UUID& recording);
    RecordingManifest finishImport(const UUID& recording, std::int64_t decodedSamples);
    RecordingManifest appendImport(std::span<const std::uint8_t> bytes, std::int64_t startSample,
                                   std::int64_t sampleCount, const UUID& to);

private:
    using RecordingLock = std::unique_lock<std::recursive_mutex>;
    RecordingLock lockRecording(const UUID& recording);
    const std::filesystem::path& journalPath(const UUID& recording) const;
    const std::filesystem::path& manifestPath(const UUID& recording) const;
    // A recording's folder and the paths of its manifest and journal, made once: every load looks at both files,
    // and putting a path together costs more than looking at the file.
    struct RecordingPaths {
        std::filesystem::path folder;
        std::filesystem::path journal;
        std::filesystem::path manifest;
    };
    const RecordingPaths& pathsOf(const UUID& recording) const;
    RecordingManifest loadLocked(const UUID& recording) { return *loadShared(recording); }
    // Removes the files of the store's range name pattern that no range of `manifest` names and that are older
    // than the recording's last record (a newer one may belong to a batch whose records are still to come);
    // nothing in a folder that keeps a damaged journal.
    void sweepUnnamedRangeFiles(const RecordingManifest& manifest);
    std::int64_t replayLocked(const UUID& recording, RecordingManifest& manifest, std::int64_t offset);
    // Seals the record as one journal frame (length, box) added to `frames`.
    void sealFrameInto(const JournalRecord& record, Bytes& frames) const;
    // Appends whole frames to the journal with one write and one sync; returns the journal's new size. On a
    // failure the journal is cut back to where it was.
    std::int64_t appendFrames(const Bytes& frames, const UUID& recording);
    // Writes each new file (sealed) under its name in `folder`, then synchronises them and the folder at once.
    // On a failure the files written are removed.
    void writeNewSealedFiles(const std::filesystem::path& folder,
                             std::span<const std::pair<std::string, std::span<const std::uint8_t>>> files) const;
    // The cache entry moved on to `manifest` after frames appended at the journal's end; forgotten when the entry
    // did not stand at `previousEnd`.
    void cacheAppended(const UUID& recording, std::shared_ptr<const RecordingManifest> manifest,
                       std::int64_t previousEnd, std::int64_t newEnd);
    Bytes rangeAudio(const RecordingManifest& manifest, const AudioRange& range) const;
    // A range of new id over `bytes` from `start`.
    static AudioRange newRange(std::span<const std::uint8_t> bytes, std::int64_t start, std::int64_t sampleCount);
    // The ids of a manifest's ranges, for a replay that applies many range records.
    class RangeIDs {
    public:
        explicit RangeIDs(const RecordingManifest& manifest);
        bool insert(const UUID& id);  // false when it was there
        bool contains(const UUID& id) const;

    private:
        void grow();
        std::size_t slot(const UUID& id) const;
        std::vector<UUID> slots_;
        std::vector<bool> used_;
        std::size_t count_ = 0;
    };
    // Fails with conflictingReceipt unless the recording is not deleted, stands at `revision` and has every range
    // named.
    static void checkReceipt(const RecordingManifest& m, std::int64_t revision, const std::set<UUID>& durable,
                             const std::set<UUID>& committed);
    // Whether `mark` is newer than the manifest's checkpoint (a checkpoint record would change it).
    static bool newerCheckpoint(const RecordingManifest& m, const LiveCheckpointMark& mark);
    // Applies the record, moving what it takes from it.
    static void applyIndexed(JournalRecord& record, RecordingManifest& manifest, RangeIDs& rangeIDs);
    void removeRangeFiles(const RecordingManifest& manifest, const std::vector<AudioRange>& ranges);
    void forgetCached(const UUID& recording);

    std::filesystem::path root_;
    crypto::SymmetricKey key_;
    Identity identity_;
    bool retainsDeliveredAudio_;

    mutable std::mutex replayedLock_;
    std::map<UUID, Replayed> replayed_;
    std::set<UUID> damagedJournals_;  // under replayedLock_
    std::atomic<std::int64_t> recordsReplayed_{0};

    std::mutex locksLock_;
    std::unordered_map<UUID, std::shared_ptr<std::recursive_mutex>> locks_;  // this store's view of the table

    mutable std::mutex pathsLock_;
    mutable std::unordered_map<UUID, RecordingPaths> paths_;  // entries are never removed: references stay valid
};

}  // namespace orvan
