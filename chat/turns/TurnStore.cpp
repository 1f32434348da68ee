/*
 * Keeps each chat turn's checkpoint in a JSON file named after the turn's id. Reading goes through
 * readCheckpoint(), which turns every failure into "nothing", so one damaged file cannot stop
 * load() from returning the rest. Methods that take an id reach the file through fileFor(), which
 * is why load() moves stray files to that name.
 */
#include "chat/turns/TurnStore.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <set>
#include <system_error>
#include <utility>

#include "base/Bytes.h"
#include "base/Files.h"
#include "os/paths/AppPaths.h"

namespace orvan {

namespace {

// The checkpoint in one file, or nothing when the file cannot be read or does not decode.
std::optional<TurnCheckpoint> readCheckpoint(const std::filesystem::path& file) noexcept {
    try {
        const std::string text = readTextFile(file, TurnStore::maxFileBytes);
        return TurnCheckpoint::decode(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

TurnStore::TurnStore(std::filesystem::path directory) : directory_(std::move(directory)) {}

std::filesystem::path TurnStore::defaultDirectory() {
    return AppPaths::shared().applicationSupport() / "Orvan" / "Turns";
}

std::filesystem::path TurnStore::fileFor(const UUID& id) const { return directory_ / (id.uppercase() + ".json"); }

void TurnStore::save(const TurnCheckpoint& checkpoint) const {
    createPrivateDirectory(directory_);
    writeFileAtomic(fileFor(checkpoint.id), checkpoint.encode(), FileMode::privateFile);
}

void TurnStore::remove(const UUID& id) const noexcept {
    std::error_code ignored;
    std::filesystem::remove(fileFor(id), ignored);
}

std::optional<TurnCheckpoint> TurnStore::read(const UUID& id) const noexcept {
    auto checkpoint = readCheckpoint(fileFor(id));
    // The name alone proves nothing: a copied or renamed file may hold another turn.
    if (checkpoint && checkpoint->id != id) return std::nullopt;
    return checkpoint;
}

std::vector<TurnCheckpoint> TurnStore::load(const std::string& issuer, const std::string& subject) const {
    std::error_code error;
    if (!std::filesystem::exists(directory_, error)) {
        // Failures other than a missing path, such as denied access, are thrown so that they do
        // not look like an account without turns.
        if (error && error.value() != ENOENT && error.value() != ENOTDIR) {
            throw FileError("list", directory_, error.value());
        }
        return {};
    }
    // Paths are collected before any file is moved, because renaming entries during a directory
    // walk can make it skip or repeat some.
    std::vector<std::filesystem::path> files;
    std::filesystem::directory_iterator it(directory_, error);
    if (error) throw FileError("list", directory_, error.value());
    // increment() reports through the error code instead of throwing. A failure also makes the
    // iterator equal to end, so the loop stops and the check after it throws.
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        if (it->path().extension() == ".json") files.push_back(it->path());
    }
    if (error) throw FileError("list", directory_, error.value());

    std::vector<TurnCheckpoint> found;
    std::set<UUID> ids;
    for (const auto& file : files) {
        std::optional<TurnCheckpoint> checkpoint = readCheckpoint(file);
        // The account is compared before any move, which keeps other accounts' files where they
        // are.
        if (!checkpoint || checkpoint->issuer != issuer || checkpoint->subject != subject) continue;
        const std::filesystem::path own = fileFor(checkpoint->id);
        if (file != own) {
            // A stray name: the turn's file is the one named after its id. Move it there unless that file
            // exists (then it is the turn's real file and is loaded on its own).
            std::error_code ownError;
            // When it cannot be told whether the own file exists, the stray one is left alone,
            // since a rename could overwrite it.
            if (std::filesystem::exists(own, ownError) || ownError) continue;
            std::error_code renameError;
            // A failed move is ignored; the checkpoint already read is still returned.
            std::filesystem::rename(file, own, renameError);
        }
        // Two stray copies of one turn can both get here if the first could not be moved; the
        // first one listed wins.
        if (!ids.insert(checkpoint->id).second) continue;
        found.push_back(std::move(*checkpoint));
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const TurnCheckpoint& a, const TurnCheckpoint& b) { return a.created < b.created; });
    return found;
}

void TurnStore::purge(const std::string& issuer, const std::string& subject) const noexcept {
    try {
        // load() has already moved strays to their own names, so removing by id reaches them too.
        for (const auto& checkpoint : load(issuer, subject)) remove(checkpoint.id);
    } catch (const std::exception&) {
        // A folder that cannot be listed holds nothing that could be purged.
    }
}

}  // namespace orvan
