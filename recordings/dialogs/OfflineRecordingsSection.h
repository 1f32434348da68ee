#pragma once

// The home list's section of recordings made offline: a row each, opening the recording, queueing it or retrying it.
// It shows the rows worked out over the controller (OfflineHomeSection) and hands each button to its action.

#include <QWidget>

#include <functional>

#include "base/UUID.h"
#include "recordings/dialogs/OfflineCards.h"

class QVBoxLayout;

namespace orvan::ui {
class TextView;
}  // namespace orvan::ui

namespace orvan {

class OfflineRecordingsSection : public QWidget {
public:
    struct Actions {
        std::function<void(UUID)> open;  // the recording's page, transcript tab
        std::function<void(UUID)> queue;
        std::function<void(UUID)> retry;
    };
    explicit OfflineRecordingsSection(Actions actions, QWidget* parent = nullptr);
    void render(const OfflineHomeSection& section);
    ui::TextView* headerCount() const { return count_; }

private:
    Actions actions_;
    ui::TextView* count_;
    QVBoxLayout* rows_;
};

}  // namespace orvan
