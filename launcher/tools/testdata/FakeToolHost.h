/*
 * Implements ToolHost with plain public fields. A test sets the answers that the queries return,
 * runs a tool against the host, then reads the counters and vectors that the commands filled. No
 * screen, panel or focus is touched, and session ticks come from the fake's own observable.
 */
#pragma once

// A launcher stand-in for the tools' tests: records what the tools asked of it.

#include <string>
#include <utility>
#include <vector>

#include "launcher/tools/ToolHost.h"

namespace orvan::testing {

class FakeToolHost final : public ToolHost {
public:
    bool signedIn = true;
    bool characters = true;
    std::uint64_t generationValue = 1;
    CaptureSnapshot current;
    int signInScreens = 0;
    int hides = 0;
    std::vector<std::pair<std::string, CaptureSnapshot>> inserted;
    std::vector<std::optional<RunningApplication>> focusReturned;
    std::vector<int> tabMoves;
    Observable tick;

    bool requireSignIn() override {
        // Counts refusals only: a signed-in call leaves the counter as it was.
        if (!signedIn) ++signInScreens;
        return signedIn;
    }
    CaptureSnapshot snapshot() const override { return current; }
    void hidePanel() override { ++hides; }
    void insert(std::string text, CaptureSnapshot snapshot) override {
        inserted.emplace_back(std::move(text), std::move(snapshot));
    }
    // The focus snapshot is dropped. A call without an application still adds an empty entry, so
    // the size counts the calls.
    void returnFocus(std::optional<RunningApplication> app, std::optional<FocusSnapshot>) override {
        focusReturned.push_back(std::move(app));
    }
    void moveTab(int step) override { tabMoves.push_back(step); }
    bool showsCharacters() const override { return characters; }
    std::uint64_t generation() const override { return generationValue; }
    Observable::Subscription observeSessionTick(std::function<void()> changed) override {
        return tick.observe(std::move(changed));
    }
};

}  // namespace orvan::testing
