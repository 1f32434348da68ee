#pragma once

// The clipboard settings pane: the cloud clipboard's switch, how this computer is named, the account's storage,
// the account's devices, the local history's switch and the clear buttons. It reads and writes the shared
// cloud clipboard and history; it keeps only the clear-all confirmation.

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/Time.h"
#include "core/platform/PlatformAccount.h"

class QLabel;
class QMessageBox;
class QVBoxLayout;

namespace orvan::ui {
class OrvanButton;
class OrvanSwitch;
class TextView;
}  // namespace orvan::ui

namespace orvan {

class ClipboardHistoryModel;
class CloudClipboard;

// What the pane reads and does beyond the clipboard's models.
struct ClipboardPaneSources {
    // The account's devices, in the platform's order, and this computer's device id.
    std::function<std::vector<PlatformAccount::Device>()> devices;
    std::function<std::optional<std::string>()> thisDeviceID;
    std::function<std::optional<std::string>()> hostName;
    // Reloads the devices (the pane shows them when it comes on screen).
    std::function<void()> refreshDevices;
    // Called after the devices changed.
    std::function<Observable::Subscription(std::function<void()>)> observeDevices;
    // "Rename": the pane where this computer's name is changed.
    std::function<void()> rename;
    // "Manage in your Orvan Account": the portal's devices page.
    std::function<void()> manageDevices;
    std::string webHost;  // the account backend's host name, for web devices
    // The wall time of the app's clock, which the devices' last activity is told from.
    std::function<TimePoint()> now;
    std::string locale;    // ICU locale id; empty: the user's
    std::string timeZone;  // Olson id; empty: the user's
    bool wayland = false;
};

class ClipboardPane final : public QWidget {
public:
    ClipboardPane(CloudClipboard& cloud, ClipboardHistoryModel& history, ClipboardPaneSources sources,
                  QWidget* parent = nullptr);
    ~ClipboardPane() override;

    ui::OrvanSwitch* cloudSwitch() const { return cloudSwitch_; }
    ui::OrvanSwitch* historySwitch() const { return historySwitch_; }
    ui::OrvanButton* clearHereButton() const { return clearHere_; }
    ui::OrvanButton* clearAllButton() const { return clearAll_; }
    QWidget* storageRow() const { return storage_; }
    QWidget* devicesCard() const { return devicesCard_; }
    ui::TextView* thisComputerText() const { return thisName_; }
    // The device rows' lines as shown: title (with " [this computer]" when tagged) and activity.
    std::vector<std::pair<std::string, std::string>> deviceLines() const { return deviceLines_; }
    double usageShare() const { return shownShare_; }
    bool confirmingClearAll() const { return confirm_ != nullptr; }
    // The confirmation's answer (its buttons call these).
    void confirmClearAll();
    void cancelClearAll();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void renderDevices();
    void askClearAll();

    CloudClipboard& cloud_;
    ClipboardHistoryModel& history_;
    ClipboardPaneSources sources_;
    ui::OrvanSwitch* cloudSwitch_;
    ui::TextView* thisName_;
    QWidget* storage_;
    ui::TextView* usageText_;
    ui::TextView* usageCount_;
    QWidget* usageBar_;
    QWidget* devicesCard_;
    QVBoxLayout* deviceRows_;
    ui::OrvanSwitch* historySwitch_;
    ui::OrvanButton* clearHere_;
    ui::OrvanButton* clearAll_;
    QMessageBox* confirm_ = nullptr;
    std::vector<PlatformAccount::Device> shownDevices_;
    std::vector<std::pair<std::string, std::string>> deviceLines_;
    double shownShare_ = 0;
    std::vector<Observable::Subscription> subscriptions_;
};

}  // namespace orvan
