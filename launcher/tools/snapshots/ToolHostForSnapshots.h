#pragma once

// A launcher that does nothing, for the tools' snapshot programs.

#include "launcher/tools/ToolHost.h"

namespace orvan {

class SnapshotToolHost final : public ToolHost {
public:
    bool requireSignIn() override { return true; }
    CaptureSnapshot snapshot() const override { return {}; }
    void hidePanel() override {}
    void insert(std::string, CaptureSnapshot) override {}
    void returnFocus(std::optional<RunningApplication>, std::optional<FocusSnapshot>) override {}
    void moveTab(int) override {}
    bool showsCharacters() const override { return true; }
    std::uint64_t generation() const override { return 1; }
    Observable::Subscription observeSessionTick(std::function<void()> changed) override {
        return tick_.observe(std::move(changed));
    }

private:
    Observable tick_;  // a snapshot's session never ticks
};

}  // namespace orvan
