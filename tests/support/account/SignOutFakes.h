#pragma once

// A fake of what the sign-out dialog reads and calls: recordings, folder work, the cloud clipboard and the
// sign-out, set and counted by a test. The finish of a recording is reported at once or when the test calls
// `finished`.

#include <functional>
#include <optional>
#include <vector>

#include "account/views/SignOutWork.h"

namespace orvan::testing {

class FakeSignOutSources final : public SignOutSources {
public:
    std::optional<UUID> active;
    std::vector<SignOutRecording> list;
    std::int64_t listedFolderQuestions = 0;
    bool folderWork = false;
    bool cloudClipboard = false;
    bool finishesAtOnce = false;
    std::function<void()> finished;
    int finishCalls = 0;
    int signOuts = 0;

    std::optional<UUID> activeRecordingID() const override { return active; }
    std::vector<SignOutRecording> recordings() const override { return list; }
    void finishRecording(std::function<void()> done) override {
        ++finishCalls;
        if (finishesAtOnce) {
            done();
        } else {
            finished = std::move(done);
        }
    }
    std::int64_t localRunningFolderQuestions() const override { return listedFolderQuestions; }
    bool folderWorkRunning() const override { return folderWork; }
    bool cloudClipboardEnabled() const override { return cloudClipboard; }
    void signOut() override { ++signOuts; }
};

}  // namespace orvan::testing
