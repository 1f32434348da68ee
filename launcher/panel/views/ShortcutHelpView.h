#pragma once

// The shortcut help over the launcher: two lists of keys as the person reads them, the launcher's and the
// result view's, the key-map commands among them read from the key map each time the help is built.

#include <QWidget>

#include "launcher/panel/views/PanelScreens.h"

namespace orvan {

class ShortcutHelpView final : public QWidget {
public:
    explicit ShortcutHelpView(const OrvanKeyMap& keys, QWidget* parent = nullptr);

    const std::vector<HelpRow>& launcherRows() const { return launcher_; }
    const std::vector<HelpRow>& resultRows() const { return result_; }

    static constexpr int kWidth = 620;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<HelpRow> launcher_;
    std::vector<HelpRow> result_;
};

}  // namespace orvan
