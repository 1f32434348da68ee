#pragma once

// The home list's section of recordings made offline: a row each, opening the recording, queueing it or retrying it.

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/UUID.h"
#include "recordings/store/RecordingManifest.h"

class QVBoxLayout;

namespace orvan::ui {
class TextView;
}  // namespace orvan::ui

namespace orvan {

class CopyTable;

class OfflineRecordingsSection : public QWidget {
public:
    struct Actions {
        std::function<void(UUID)> open;  // the recording's page, transcript tab
        std::function<void(UUID)> queue;
        std::function<void(UUID)> retry;
    };
    OfflineRecordingsSection(Actions actions, const CopyTable* copy, std::string locale, QWidget* parent = nullptr);
    void render(const std::vector<RecordingManifest>& recordings, const std::optional<UUID>& sendingID,
                const std::function<double(const RecordingManifest&)>& elapsedSeconds);
    ui::TextView* headerCount() const { return count_; }

private:
    Actions actions_;
    const CopyTable* copy_;
    std::string locale_;
    ui::TextView* count_;
    QVBoxLayout* rows_;
};

}  // namespace orvan
