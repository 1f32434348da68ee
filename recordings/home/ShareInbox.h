#pragma once

// The share inbox: a folder through which a sending process (a share extension) hands files to the receiving
// client, never in the clear. The receiver publishes an X25519 public key (and, when it knows it, the identity
// the files are meant for) in "destination.json". The sender stages each file as one item: a folder
// ID.partial with the file cut into chunks of at most 256 KiB, each sealed with AES-256-GCM under a key agreed
// with the destination's key and bound to its item and index, and last "envelope.json" with the sender's
// ephemeral public key and the sealed description; the rename to ID.ready hands the item over. The sender owns
// an item until that rename, the receiver after it.
//
// The root is a private folder of this user (0700; a symbolic link or another user's folder is refused), item
// folders are 0700 and files 0600. Folder names are only ever made from parsed UUIDs and chunk indices, so no
// name read from the folder or a file can point outside it. An item that never becomes ready is swept by the
// next opening once it is a day old, aged by its creation time or, where the file system keeps none, by its
// last change. Listing reports items that do not open apart from the others, so one bad item never hides the
// rest and can be removed.
//
// Every call is synchronous and blocking, runs on the caller's thread and holds no lock; nothing is kept in
// memory besides the root.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Bytes.h"
#include "base/UUID.h"
#include "base/async/Clock.h"
#include "recordings/store/Identity.h"

namespace orvan {

namespace crypto {
class X25519PrivateKey;
}

class ShareInbox {
public:
    static constexpr std::size_t chunkSize = 262'144;
    static constexpr std::size_t sealedChunkLimit = chunkSize + 28;
    static constexpr std::int64_t maxByteCount = 100'000'000;
    static constexpr std::int64_t maxChunks = 382;
    static constexpr std::size_t maxEntries = 20;
    static constexpr std::size_t titleLimit = 160;
    static constexpr std::chrono::seconds staleAge{86'400};

    struct Destination {
        Bytes publicKey;  // raw X25519, 32 bytes
        std::optional<Identity> identity;
        bool operator==(const Destination&) const = default;
    };

    struct Item {
        UUID id;
        std::optional<Identity> identity;  // none: the first identity that extracts it claims it
        std::string title;
        std::int64_t chunks = 0;
        std::int64_t byteCount = 0;
        bool operator==(const Item&) const = default;
    };

    struct Listing {
        std::vector<Item> items;       // ready items for the identity or for none, in the folder's order
        std::vector<UUID> unreadable;  // ready items that do not open with the key (bad, tampered, foreign)
    };

    // When an entry came into being: its birth time, else its last change; none when neither is known or the
    // entry is gone. FileError for any other failure.
    using CreationTime = std::function<std::optional<WallTime>(const std::filesystem::path&)>;
    static std::optional<WallTime> creationTime(const std::filesystem::path& path);

    // Creates the root (private) and removes ".partial" entries older than a day by the clock. FileError when
    // the root cannot be made or listed, or an entry's times cannot be read.
    ShareInbox(std::filesystem::path root, const Clock& clock, const CreationTime& created = creationTime);

    const std::filesystem::path& root() const { return root_; }

    // ---- Sender ----
    void setDestination(const Destination& destination) const;
    Destination destination() const;
    // Stages the file and returns the new item's id. RecordingError lowStorage with 20 or more ready and
    // partial entries, invalidRange for an empty source, more than 100,000,000 bytes or a cancellation noticed
    // after the last chunk; CancellationError when `canceled` says so before a chunk is sealed; the file
    // system's, decoder's or cipher's error otherwise. On any failure the item's folder is removed.
    UUID stage(const std::filesystem::path& source, std::string_view title,
               const std::optional<Destination>& destination, const std::function<bool()>& canceled,
               const std::function<void(std::int64_t, std::optional<std::int64_t>)>& progress) const;

    // ---- Receiver ----
    // FileError when the root cannot be listed; entries whose name is no UUID are skipped.
    Listing list(const crypto::X25519PrivateKey& privateKey, const Identity& identity) const;
    // Writes the item's bytes into a new file at `target`, first binding an item without identity to
    // `identity`. RecordingError unauthorized for another identity's item, invalidTransition when something
    // exists at `target`, corruptAudio for an oversized chunk or a wrong byte total; CancellationError; the
    // file system's or cipher's error. On a failure after the target was made it is removed.
    void extract(const UUID& id, const crypto::X25519PrivateKey& privateKey, const Identity& identity,
                 const std::filesystem::path& target, const std::function<bool()>& canceled) const;
    // Removes the ready item with everything in it; FileError when it is missing or cannot be removed.
    void remove(const UUID& id) const;

private:
    struct Opened;
    Opened open(const UUID& id, const crypto::X25519PrivateKey& privateKey) const;
    std::filesystem::path readyFolder(const UUID& id) const;

    std::filesystem::path root_;
};

}  // namespace orvan
