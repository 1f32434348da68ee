#pragma once

// Fakes for the clipboard history's tests: a picture codec that reads "img:<name>" as a 4 × 3 picture whose PNG
// is "png:<name>", and a paste road that records what it was asked.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/async/Task.h"
#include "launcher/clipboard/ClipboardHistoryModel.h"

namespace orvan::testing {

class FakeClipboardImages final : public ClipboardImageCodec {
public:
    // Bytes added to every PNG (a re-encoding larger than its source).
    std::size_t extraBytes = 0;

    std::optional<ImageCodec::PNGPicture> png(const Bytes& data) const override {
        const std::string text = toString(data);
        if (text.rfind("img:", 0) != 0) return std::nullopt;
        ImageCodec::PNGPicture picture;
        picture.png = toBytes("png:" + text.substr(4));
        picture.png.resize(picture.png.size() + extraBytes, '!');
        picture.size = {4, 3};
        return picture;
    }
    std::optional<ImageCodec::Bitmap> bitmap(const Bytes& png, int longestSide) const override {
        if (toString(png).rfind("png:", 0) != 0) return std::nullopt;
        return ImageCodec::Bitmap{longestSide, longestSide * 3 / 4, {}};
    }
};

class FakePasteRoad final : public ClipboardPasteRoad {
public:
    struct Paste {
        RunningApplication app;
        std::optional<FocusSnapshot> focus;
        std::int64_t change = 0;
    };
    std::uint64_t tick = 0;
    bool isTrusted = true;
    bool targetRuns = true;
    bool pasteSucceeds = true;
    int hides = 0;
    int focusReturns = 0;
    std::vector<Paste> pastes;

    std::uint64_t sessionTick() const override { return tick; }
    void hidePanel() override { ++hides; }
    bool trusted() const override { return isTrusted; }
    bool canPasteInto(const RunningApplication&) const override { return targetRuns; }
    Task<bool> pasteIntoTarget(RunningApplication app, std::optional<FocusSnapshot> focus,
                               std::int64_t change) override {
        pastes.push_back({std::move(app), std::move(focus), change});
        return answer(pasteSucceeds);
    }
    void returnFocus(std::optional<RunningApplication>, std::optional<FocusSnapshot>) override { ++focusReturns; }

private:
    static Task<bool> answer(bool value) { co_return value; }
};

}  // namespace orvan::testing
