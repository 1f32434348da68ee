#pragma once

// The recordings as the app's modules reach them, answered from fields a test sets; the commands are recorded.

#include <optional>
#include <string>
#include <vector>

#include "app/launch/LaunchServices.h"

namespace orvan::testing {

class FakeRecordings final : public SettingsRecordings,
                             public UpdateRecordings,
                             public LinkRecordings,
                             public MenuRecordings {
public:
    std::optional<std::string> active;
    std::vector<RecordingFacts> list;
    std::optional<std::string> sending;
    bool settled = true;
    std::vector<std::string> calls;  // "finish", "open <id>", "record", "record while recording"

    std::optional<std::string> activeRecordingId() const override { return active; }
    std::vector<RecordingFacts> recordings() const override { return list; }
    std::optional<std::string> sendingRecordingId() const override { return sending; }
    std::optional<std::string> recordingTitle(const std::string& id) const override {
        for (const RecordingFacts& f : list)
            if (f.id == id) return f.title;
        return std::nullopt;
    }
    void finishRecording() override { calls.push_back("finish"); }
    bool finishedRecordingSettled() const override { return settled; }
    std::optional<std::string> localRecording(const std::string&) const override { return std::nullopt; }
    void openRecording(const std::string& id) override { calls.push_back("open " + id); }
    void record(bool recording) override { calls.push_back(recording ? "record while recording" : "record"); }
    const Observable& changes() const override { return changed_; }
    // The test changed the fields above: tells whoever follows the recordings.
    void noteChanged() { changed_.notify(); }

private:
    Observable changed_;
};

}  // namespace orvan::testing
