#pragma once

// The woven motion gate of one view: whether its art may move at all (neither the desktop's nor the app's
// reduced motion, and the app's woven-motion flag on) and whether it should move now (its window exposed and
// not minimised, and the window or the app active). Visibility is measured at each change of the window and
// reported on the loop's next turn. Main thread only.

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

#include "art/book/WovenGate.h"
#include "base/Observable.h"

class QWidget;
class QWindow;

namespace orvan {

// The app's woven-motion flag and what holds it off: the screen's permission and a running recording.
struct WovenMotionInputs {
    ObservableValue<bool>* allowed = nullptr;    // none: allowed
    ObservableValue<bool>* recording = nullptr;  // none: nothing records
};

// The app's flag: motion only where allowed and while nothing records.
constexpr bool wovenMotion(bool allowed, bool recording) { return allowed && !recording; }

class WovenGateWatcher final : public QObject {
public:
    WovenGateWatcher(QWidget& host, WovenMotionInputs inputs, std::function<void()> changed);

    const WovenGate& gate() const { return gate_; }
    // How many visibility reports reached the gate.
    int visibilityReports() const { return reports_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void watchWindow();
    void measure();
    void update();

    QWidget& host_;
    WovenMotionInputs inputs_;
    std::function<void()> changed_;
    QPointer<QWidget> window_;
    QPointer<QWindow> handle_;
    std::optional<bool> shown_;
    bool visible_ = false;
    int reports_ = 0;
    WovenGate gate_;
    std::vector<Observable::Subscription> watches_;
};

}  // namespace orvan
