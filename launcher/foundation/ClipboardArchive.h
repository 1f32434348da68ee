#pragma once

// ClipboardArchive: the clipboard history on disk. One folder holds the index "history.json" (a JSON array of
// ClipboardRecord objects, newest first) and one "<id>.png" per image item. The archive bounds the history by
// age (30 days), count (200), total size (100 MiB) and item size (20 MiB), and deletes the PNG of every item
// it drops. It is the folder's only writer.
//
// An actor: every operation enters the archive's strand, so calls run one at a time in arrival order, each on
// the result of the one before. The index is read once (on the first call) and kept in memory; every change
// rewrites it whole, atomically, with permissions 0600; the folder is made 0700. Callers get copies of the list.
// The owner keeps the archive alive until its calls have finished.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/Bytes.h"
#include "base/Files.h"
#include "base/Time.h"
#include "base/async/BlockingExecutor.h"
#include "base/async/Clock.h"
#include "base/async/Executor.h"
#include "base/async/Strand.h"
#include "base/async/Task.h"
#include "launcher/foundation/ClipboardRecord.h"

namespace orvan {

// The file-read error for a name that may not name a file (an image record whose id is unsafe, or a record
// that is no image): code 258 of the platform's file errors, with no further information.
class FileReadInvalidFileNameError : public FileError {
public:
    static constexpr int code = 258;
    explicit FileReadInvalidFileNameError(std::filesystem::path directory);
};

class ClipboardArchive {
public:
    static constexpr std::size_t maximumItems = 200;
    static constexpr std::int64_t maximumBytes = 104'857'600;     // 100 MiB
    static constexpr std::int64_t maximumItemBytes = 20'971'520;  // 20 MiB
    static constexpr std::int64_t maximumAgeSeconds = 2'592'000;  // 30 days

    static constexpr const char* indexFileName = "history.json";

    // Remembers the folder; touches nothing on disk. "Now" is read from the clock's wall time; the strand runs
    // on `executor` (by default the executor for blocking work, since the archive's work is file I/O).
    explicit ClipboardArchive(std::filesystem::path directory, Clock& clock = systemClock(),
                              Executor& executor = blockingExecutor());
    ClipboardArchive(const ClipboardArchive&) = delete;
    ClipboardArchive& operator=(const ClipboardArchive&) = delete;

    const std::filesystem::path& directory() const noexcept { return directory_; }

    // Loads the index on first use (creating the folder when missing), applies retention at `now` and returns
    // the list, newest first. When retention dropped something the index is rewritten and the dropped PNGs
    // deleted. A folder that cannot be made or an index that cannot be read or decoded fails the call
    // (FileError / JsonError) and leaves the archive unloaded, so the next call reads the disk again.
    Task<std::vector<ClipboardRecord>> load(TimePoint now);
    // Stores a new item or moves the stored item with the same id to the front with the new record's fields.
    // An unsafe id, an item over maximumItemBytes or an image without PNG bytes stores nothing (the current
    // list comes back). An existing PNG of the same id is kept as it is.
    Task<std::vector<ClipboardRecord>> add(ClipboardRecord record, std::optional<Bytes> png);
    // Moves the item with that id to the front with copiedAt = now. An unknown id writes nothing.
    Task<std::vector<ClipboardRecord>> markUsed(std::string id, TimePoint now);
    // Removes the item with that id (and its PNG); the index is rewritten even when no item had the id.
    Task<std::vector<ClipboardRecord>> remove(std::string id);
    // Removes every item; the index then holds an empty array.
    Task<void> clear();
    // The PNG of an image record. FileReadInvalidFileNameError for an unsafe id or a record that is no image;
    // FileError when the file cannot be read.
    Task<Bytes> imageData(ClipboardRecord record);

    // The retention rule: newest first (stable), dropping items older than 30 days before `now` (exactly 30
    // days stays), of negative size or over maximumItemBytes, beyond the 200th, repeating an id already kept,
    // or that would take the total over maximumBytes (smaller, older items after such one may still fit).
    static std::vector<ClipboardRecord> retained(std::vector<ClipboardRecord> records, TimePoint now);

    // The index bytes for a list, and the list read back from them (JsonError on a bad document).
    static std::string encodeIndex(const std::vector<ClipboardRecord>& records);
    static std::vector<ClipboardRecord> decodeIndex(const Bytes& data);

private:
    // A stored item and, once the index has been written with it, its index object: the archive rewrites the
    // whole index on every change, and nearly all of its objects are the ones it wrote the time before.
    // Objects over kCachedObjectBytes are not kept; they are written afresh each time.
    struct Entry {
        ClipboardRecord record;
        std::string object;  // empty until written, or when too large to keep
    };
    static constexpr std::size_t kCachedObjectBytes = 16 * 1024;

    // The loaded list after retention at `now` (reading the index on first use, rewriting it when retention
    // changed the list).
    std::vector<Entry>& loadLocked(TimePoint now);
    // The current list as the callers get it.
    std::vector<ClipboardRecord> currentList() const;
    void writeIndex();
    // Deletes the PNG of every id given that no record of the current list has.
    void removeImages(const std::vector<std::string>& imageIDs);
    std::filesystem::path imagePath(const std::string& id) const;
    TimePoint currentTime() const;

    const std::filesystem::path directory_;
    Clock& clock_;
    Strand strand_;
    // Once loaded, always a list that the retention rule keeps as it is, but for age: every operation leaves
    // it so. Retention at a later time then only drops its oldest items, which are its last ones.
    std::optional<std::vector<Entry>> entries_;
};

}  // namespace orvan
