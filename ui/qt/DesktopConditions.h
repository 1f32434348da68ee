#pragma once

#include <QObject>

#include <functional>

#include "os/monitors/SystemConditions.h"

namespace orvan::ui {

// The network path from Qt's network information backend (NetworkManager and the like). Without a
// backend the path is taken as online and nothing is reported.
class QtNetworkPath final : public NetworkPathMonitor {
public:
    void start(Handler handler) override;
};

// logind's PrepareForSleep signal on the system bus: true before the machine sleeps, false after it wakes.
// Without a system bus or logind the notices never come, which is logged once.
class LogindSleepWake final : public QObject, public SleepWakeSource {
    Q_OBJECT
public:
    void observe(std::function<void()> onSleep, std::function<void()> onWake) override;

private Q_SLOTS:
    void prepareForSleep(bool sleeping);

private:
    std::function<void()> onSleep_;
    std::function<void()> onWake_;
};

}  // namespace orvan::ui
