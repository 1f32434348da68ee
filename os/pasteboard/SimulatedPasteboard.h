#pragma once

#include <functional>
#include <set>

#include "os/pasteboard/Pasteboard.h"

namespace orvan {

// A clipboard held in memory, for tests: every change raises the counter, and a test may play another
// program that writes to it (`externalWrite`) or whose formats never answer (`unreadable`).
class SimulatedPasteboard final : public Pasteboard {
public:
    std::int64_t changeCount() const override { return changeCount_; }
    std::vector<std::string> types() override;
    std::vector<PasteboardItem> items() override;
    std::optional<Bytes> data(std::string_view type) override;
    void clearContents() override;
    void writeItems(std::vector<PasteboardItem> items) override;

    // Another program replaces the contents with the items.
    void externalWrite(std::vector<PasteboardItem> items);
    // The contents as stored (test inspection; no read is counted).
    const std::vector<PasteboardItem>& contents() const { return items_; }
    // Formats whose owner does not answer: reads of them give nothing.
    std::set<std::string> unreadable;
    // Called after each read of a format (a test may change the clipboard in the middle of a read).
    std::function<void(std::string_view type)> onRead;

private:
    std::vector<PasteboardItem> items_;
    std::int64_t changeCount_ = 0;
};

}  // namespace orvan
