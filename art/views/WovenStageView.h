#pragma once

// The woven stage: a scene plan laid out in the width it is given, its ground and figures drawn at the scene
// clock's step, frozen when its motion gate stops it (its window hidden, minimised or inactive) and resumed
// where it stopped, and its figures reacting to hover and click. One timer on the loop's clock wakes it when
// the next step of any figure falls due, on a grid of frames when it has one (every stage on the same grid
// of the clock, so that the figures' steps, and stages shown together, share their wake-ups), and only the
// rectangles of the figures that changed are repainted. On the system clock that timer is Qt's own on the
// stage's thread, whose event loop sleeps until it, so a wake-up wakes that one thread; on another clock (a
// test's, driven by hand) it is the loop's.

#include <QBasicTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "art/book/SceneLayout.h"
#include "art/views/WovenGateWatcher.h"
#include "art/views/WovenLayers.h"
#include "base/async/Clock.h"

namespace orvan {

class RunLoop;
class WovenHitView;

class WovenStageView final : public QWidget {
public:
    // The plan shown on a page; it must outlive the stage.
    using Plans = std::function<const ScenePlan&(WovenPage)>;
    // The frame grid of the scenes: at most ten wake-ups a second, however many figures step.
    static constexpr std::int64_t sceneFrameMs = 100;
    struct Options {
        RunLoop* loop = nullptr;  // the main loop when not given
        // The grid the repaint timer keeps: a step falling due between two frames is shown at the next. 0: each
        // step at its own time.
        std::int64_t frameMs = 0;
    };

    WovenStageView(Plans plans, double knot, WovenMotionInputs inputs, QWidget* parent = nullptr);
    WovenStageView(Plans plans, double knot, WovenMotionInputs inputs, Options options, QWidget* parent = nullptr);
    ~WovenStageView() override;

    const ScenePlan& plan() const { return *plan_; }
    const WovenGate& gate() const { return watcher_->gate(); }
    std::int64_t columns() const;
    // Scene time now: none when motion is not allowed at all, frozen while the stage is stopped.
    std::optional<std::int64_t> sceneMs() const;
    const std::map<WovenFigureID, ShownReaction>& plays() const { return plays_; }
    // How many times the stage painted itself, how often its repaint timer fired and was set, and the bounds
    // of the part it painted last.
    std::int64_t paints() const { return paints_; }
    std::int64_t wakes() const { return wakes_; }
    std::int64_t timerArms() const { return arms_; }
    QRect lastPainted() const { return lastPainted_; }
    // The figure under a point of the stage.
    std::optional<WovenFigureID> locate(QPointF point) const;
    void hover(WovenFigureID id);
    void click(WovenFigureID id);
    double knot() const { return knot_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    bool walking() const;
    double snapped() const;
    void gateChanged();
    void choosePlan();
    void react(WovenFigureID id, bool isClick);
    void start(WovenFigureID id, const WovenReactionPlay& play);
    void finish(WovenFigureID id, std::int64_t token);
    void scheduleRepaint(std::int64_t ms);
    void cancelRepaint();
    bool repaintArmed() const { return repaint_.has_value() || qtRepaint_.isActive(); }
    void woke();
    // Everything again at the present moment (a new gate, plan or reaction).
    void repaintAll();

    Plans plans_;
    double knot_;
    RunLoop& loop_;
    Clock& clock_;
    const ScenePlan* plan_ = nullptr;
    std::optional<WovenPage> page_;
    WovenGateWatcher* watcher_ = nullptr;
    WovenHitView* hits_ = nullptr;
    WovenLayers layers_;
    MonotonicTime origin_;
    std::optional<MonotonicTime> pausedAt_;
    bool wasRunning_ = false;
    std::map<WovenFigureID, WovenReactionState> reactors_;
    std::map<WovenFigureID, ShownReaction> plays_;
    std::int64_t frameMs_ = 0;
    bool qtTimer_ = false;  // the repaint timer is Qt's (on the system clock), else the loop's
    std::optional<TimerId> repaint_;
    QBasicTimer qtRepaint_;
    MonotonicTime repaintAt_;
    // The scene time drawn while walking: it moves on only when the timer wakes the stage, so that a repaint of
    // a part draws what the rest shows.
    std::optional<std::int64_t> shownMs_;
    std::int64_t paints_ = 0;
    std::int64_t wakes_ = 0;
    std::int64_t arms_ = 0;
    QRect lastPainted_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orvan
