#pragma once

// The retry-upload panel: the recordings whose audio is still to send, each with its retry, and the time of the last
// check. Re-renders from the controller's state handed to `render`.

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "base/Time.h"
#include "base/UUID.h"
#include "base/async/Clock.h"
#include "recordings/dialogs/RecoverUploads.h"

class QVBoxLayout;

namespace orvan::ui {
class TextView;
class OrvanButton;
class OrvanCard;
}  // namespace orvan::ui

namespace orvan {

class CopyTable;

class RecoverUploadsPanel : public QWidget {
public:
    struct Actions {
        std::function<void()> close;
        std::function<void()> checkAgain;  // refreshes the server library
        std::function<void()> retryAll;
        std::function<void(UUID)> retry;   // sendAudio
        std::function<void(UUID)> upload;  // queueForTranscription
    };
    // `clock` gives the time of the first check (now) and of each later one.
    RecoverUploadsPanel(Actions actions, std::string accountLine, const Clock& clock, const CopyTable* copy,
                        std::string locale, QWidget* parent = nullptr);
    void render(const RecoverUploadsInput& input);
    // "Check again" and "Retry all" set the time of the last check.
    void setChecked(TimePoint when);
    ui::OrvanButton* retryAllButton() const { return retryAll_; }
    ui::TextView* countView() const { return count_; }
    ui::TextView* statusView() const { return status_; }
    const std::vector<WaitingRow>& rows() const { return rows_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Actions actions_;
    const CopyTable* copy_;
    std::string locale_;
    const Clock& clock_;
    ui::TextView* count_;
    ui::TextView* status_;
    ui::OrvanCard* card_ = nullptr;
    QVBoxLayout* cardHolder_;
    ui::OrvanButton* retryAll_;
    std::vector<WaitingRow> rows_;
};

}  // namespace orvan
