#pragma once

// The desktop clipboard through QClipboard: its formats as the clipboard owner offers them, a change counter
// raised on every change (this app's own writes included), and marker formats written as empty data.

#include <QObject>

#include "os/pasteboard/Pasteboard.h"

namespace orvan::ui {

class QtPasteboard final : public QObject, public Pasteboard {
public:
    // Reading stops taking further formats once a save has spent this long (a slow owner).
    static constexpr int readBudgetMs = 500;

    QtPasteboard();

    std::int64_t changeCount() const override { return count_; }
    std::vector<std::string> types() override;
    std::vector<PasteboardItem> items() override;
    std::optional<Bytes> data(std::string_view type) override;
    void clearContents() override;
    void writeItems(std::vector<PasteboardItem> items) override;

private:
    void write(const PasteboardItem& item);
    std::int64_t count_ = 0;
};

}  // namespace orvan::ui
