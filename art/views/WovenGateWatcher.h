#pragma once

// The woven motion gate of one view: whether its art may move at all (neither the desktop's nor the app's
// reduced motion, and the app's woven-motion flag on) and whether it should move now (its window exposed and
// not minimised, and the window or the app active). Visibility (ui::OnScreen: also not covered by other
// windows) is reported on the loop's next turn after it changed. Main thread only.

#include <QObject>

#include <functional>
#include <vector>

#include "art/book/WovenGate.h"
#include "base/Observable.h"

class QWidget;

namespace orvan {

namespace ui {
class OnScreen;
}  // namespace ui

// The app's woven-motion flag and what holds it off: the screen's permission and a running recording.
struct WovenMotionInputs {
    const ObservableValue<bool>* allowed = nullptr;    // none: allowed
    const ObservableValue<bool>* recording = nullptr;  // none: nothing records
};

// The app's flag: motion only where allowed and while nothing records.
constexpr bool wovenMotion(bool allowed, bool recording) { return allowed && !recording; }

class WovenGateWatcher final : public QObject {
public:
    WovenGateWatcher(QWidget& host, WovenMotionInputs inputs, std::function<void()> changed);

    const WovenGate& gate() const { return gate_; }
    // How many visibility reports reached the gate.
    int visibilityReports() const { return reports_; }

private:
    void report(bool visible);
    void update();

    QWidget& host_;
    WovenMotionInputs inputs_;
    std::function<void()> changed_;
    ui::OnScreen* onScreen_ = nullptr;
    bool visible_ = false;
    int reports_ = 0;
    WovenGate gate_;
    std::vector<Observable::Subscription> watches_;
};

}  // namespace orvan
