#pragma once

// The card of a recording made offline, on its page: its state and facts, and queueing it for transcription or
// deleting it from this computer.

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "base/UUID.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan::ui {
class TextView;
class OrvanButton;
}  // namespace orvan::ui

namespace orvan {

class CopyTable;

class OfflineRecordingCard : public QWidget {
public:
    struct Actions {
        std::function<void(UUID)> queue;
        std::function<void(UUID)> unqueue;
        std::function<void(UUID)> deleteHere;  // opens the confirmation
    };
    OfflineRecordingCard(Actions actions, const CopyTable* copy, std::string locale, QWidget* parent = nullptr);
    void render(const RecordingManifest& recording, double elapsedSeconds);
    ui::OrvanButton* firstButton() const { return first_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Actions actions_;
    const CopyTable* copy_;
    std::string locale_;
    std::optional<RecordingManifest> recording_;
    ui::TextView* title_;
    QWidget* tagHolder_;
    ui::TextView* facts_;
    ui::OrvanButton* first_;
    ui::OrvanButton* delete_;
};

}  // namespace orvan
