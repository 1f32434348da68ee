// The character picker's emoji data file: any file content loads as a list (empty when damaged), and every
// entry loaded has its family and variants worked out without failing.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/FuzzInput.h"
#include "launcher/foundation/characters/CharacterCatalog.h"

namespace {

const std::filesystem::path& file() {
    static const std::filesystem::path path = [] {
        const std::filesystem::path made =
            std::filesystem::temp_directory_path() / ("orvan-fuzz-emoji-" + std::to_string(::getpid()) + ".json");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove(file(), ignored);
        });
        return made;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvan;
    {
        std::ofstream out(file(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    for (const CharacterEntry& entry : CharacterCatalog::loadEmoji(file())) {
        (void)CharacterCatalog::familyKey(entry.glyph);
        (void)CharacterCatalog::variants(entry);
    }
    return 0;
}

// The first entry's variants read the whole emoji table once (about a second under the sanitizers): read here,
// before libFuzzer times any input, so that on a loaded machine that one-time read is not taken for a hang.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static constexpr char warm[] =
        R"([{"glyph": "👋🏻", "name": "waving hand: light skin tone", "category": "People & Body", "keywords": "wave"}])";
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(warm), sizeof warm - 1);
    return 0;
}
