#pragma once

// The account actions store of the editor, pane and view tests (tests only): over a scripted transport, with
// a signed-in session ("i|s", device token "tok") and its cache files in a fresh folder of its own, removed
// when the test ends. The test drives `loop`.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "launcher/actions/AccountActionsStore.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan::testing {

struct TestFolder {
    std::filesystem::path path;
    explicit TestFolder(const std::string& stem)
        : path(std::filesystem::temp_directory_path() /
               (stem + "-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        std::filesystem::remove_all(path);
    }
    ~TestFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

struct TestStore {
    explicit TestStore(const std::string& stem) : folder(stem) {}
    ~TestStore() { settle(); }

    // Runs the loop until the store's cache file work, on its own thread, has come back too.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            loop.runUntilIdle();
            store.flushCacheFiles();
        }
        loop.runUntilIdle();
    }

    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<FakeHTTPTransport> fake = std::make_shared<FakeHTTPTransport>();
    TestFolder folder;
    AccountActionsStore store{
        AccountActionsStore::Account{
            .session =
                [] {
                    return std::optional(AccountActionsStore::Session{"i", "s", std::nullopt});
                },
            .deviceToken = []() -> Task<std::optional<std::string>> { co_return std::string("tok"); },
            .backend = [this] { return std::optional(OrvanBackend("https://api.example.com", fake)); },
        },
        folder.path, nullptr, loop};
};

}  // namespace orvan::testing
