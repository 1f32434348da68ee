#pragma once

// TurnStore: the folder of chat turn checkpoints, one file "<ID>.json" per unfinished turn (the id as
// upper-case UUID text). Plain blocking file work with no cache and no shared state, safe on any thread:
// callers on the main loop reach it through offload(). Folder 0700, files 0600, each write an atomic
// replacement, so a reader beside a writer sees the old or the new whole checkpoint.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/UUID.h"
#include "chat/turns/TurnCheckpoint.h"

namespace orvan {

class TurnStore {
public:
    // Files beyond this size are not read (they count as unreadable). Four images of a few megabytes each,
    // as Base64, stay far below it.
    static constexpr std::size_t maxFileBytes = 128u << 20;

    // The store over `directory`; touches nothing.
    explicit TurnStore(std::filesystem::path directory);

    // "Orvan/Turns" in the app's Application Support folder (AppPaths). Throws FileError when that folder
    // cannot be made.
    static std::filesystem::path defaultDirectory();

    const std::filesystem::path& directory() const noexcept { return directory_; }
    // The file of one turn.
    std::filesystem::path fileFor(const UUID& id) const;

    // Creates the folder (0700, an existing one tightened too) and writes the checkpoint's file atomically
    // (0600 from the start). Throws FileError (the old file, if any, stays whole).
    void save(const TurnCheckpoint& checkpoint) const;
    // Deletes one turn's file; every error, a missing file included, is ignored.
    void remove(const UUID& id) const noexcept;
    // One turn's checkpoint read back from its file; nothing when the file is missing, unreadable or does not
    // hold a whole checkpoint of that id.
    std::optional<TurnCheckpoint> read(const UUID& id) const noexcept;

    // The checkpoints of one account (exact issuer and subject), oldest `created` first (a stable sort in
    // listing order). Only files whose extension is exactly ".json" are read; files that cannot be read or
    // decoded, and other accounts' checkpoints, are skipped and left on disk untouched. A checkpoint found
    // in a file that is not named after its id is moved to its own name, so that removing the turn removes
    // it (when a file of that name already exists, the stray copy is left and not loaded twice). An empty
    // list when the folder does not exist; throws FileError when it exists and cannot be listed.
    std::vector<TurnCheckpoint> load(const std::string& issuer, const std::string& subject) const;
    // Deletes the files of every checkpoint that load() returns for the account; never fails.
    void purge(const std::string& issuer, const std::string& subject) const noexcept;

private:
    std::filesystem::path directory_;
};

}  // namespace orvan
