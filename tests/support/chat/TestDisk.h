#pragma once

// The tests' own look at the disk: they prepare and check checkpoint files from the test's thread while its
// loop is idle, which the blocking guard allows only when asked. The code under test gets no such leave.

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/Files.h"
#include "base/UUID.h"
#include "base/async/BlockingGuard.h"
#include "chat/turns/TurnStore.h"

namespace orvan::testing {

class TestDisk {
public:
    explicit TestDisk(const TurnStore& store) : store_(store) {}

    std::optional<TurnCheckpoint> read(const UUID& id) const {
        AllowBlocking disk;
        return store_.read(id);
    }
    void save(const TurnCheckpoint& checkpoint) const {
        AllowBlocking disk;
        store_.save(checkpoint);
    }
    static void write(const std::filesystem::path& file, std::string_view text) {
        AllowBlocking disk;
        writeFileAtomic(file, text);
    }

private:
    const TurnStore& store_;
};

}  // namespace orvan::testing
