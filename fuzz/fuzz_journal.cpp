// The worker journal's payload decoding, with the key known: any plaintext sealed under the journal's key
// opens as a value, a snapshot or a JournalError (never a crash), and a snapshot that opens, sealed again,
// opens as the same snapshot.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/FuzzInput.h"
#include "worker/crypto.h"
#include "worker/errors.h"
#include "worker/journal.h"

namespace {

using namespace orvan::worker;

const orvan::Bytes& key() {
    static const orvan::Bytes bytes(32, 0x5a);
    return bytes;
}

// A journal in a folder of its own, removed when the run ends.
const std::filesystem::path& folder() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("orvan-fuzz-journal-" + std::to_string(::getpid()));
    return path;
}

Journal& journal() {
    static Journal* opened = [] {
        auto* made = new Journal((folder() / "j.db").string(), key(), "acct");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder(), ignored);
        });
        return made;
    }();
    return *opened;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = orvan::fuzz::text(data, size);
    Journal& j = journal();
    try {
        (void)j.open("work:w1", seal_bytes(key(), "acct:work:w1", text));
    } catch (const JournalError&) {}
    (void)read_snapshot_payload(text, "src");
    Snapshot snapshot;
    try {
        snapshot = j.open_snapshot("src", seal_bytes(key(), "acct:snapshot:src", text));
    } catch (const JournalError&) {
        return 0;
    }
    ORVAN_FUZZ_CHECK(j.open_snapshot("src", j.seal_snapshot(snapshot)) == snapshot);
    const std::optional<Snapshot> fast = read_snapshot_payload(snapshot_payload_text(snapshot), "src");
    ORVAN_FUZZ_CHECK(fast && *fast == snapshot);
    return 0;
}
