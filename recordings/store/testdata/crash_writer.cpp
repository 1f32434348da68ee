// A capture that a test kills with SIGKILL: writes a numbered signal into a new recording through the gated
// writer, in 8,000-sample ranges, and prints how many store writes have completed after each push.
//
//   orvan-recording-crash-writer <store root> <key file> <recording id> [<writes a batch>]
//
// Output: "pid <n>", then "flushed <n>" after every push, forever.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/Files.h"
#include "recordings/store/GatedAudioWriter.h"
#include "recordings/store/RecordingStore.h"
#include "recordings/store/testdata/CrashSignal.h"

int main(int argc, char** argv) {
    using namespace orvan;
    if (argc != 4 && argc != 5) return 2;
    const crypto::SymmetricKey key(readFile(argv[2], 32));
    const UUID id = *UUID::parse(argv[3]);
    auto store = std::make_shared<RecordingStore>(argv[1], testing::crashIdentity(), key, false);
    store->save(RecordingManifest::make(id, testing::crashIdentity(), "Crash", fromReferenceSeconds(0), 16000));
    std::printf("pid %d\n", int(::getpid()));
    std::fflush(stdout);
    GatedAudioWriter writer(store, id, 0, false, 8000);
    if (argc == 5) writer.batchEntries = std::atoll(argv[4]);
    std::vector<std::int16_t> chunk(3000);
    for (std::int64_t at = 0;; at += std::int64_t(chunk.size())) {
        for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = testing::crashSample(at + std::int64_t(i));
        writer.push(chunk);
        std::printf("flushed %lld\n", static_cast<long long>(writer.flushed()));
        std::fflush(stdout);
    }
}
