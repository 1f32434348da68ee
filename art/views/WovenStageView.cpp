/*
 * Runs a scene plan as a live widget. Gate changes, reactions and timer wake-ups all end in an
 * update request; the paint then builds the layers, draws them at one scene time and arms the
 * timer for the next step if none is set. Scene time is the monotonic clock less origin_, held
 * still at pausedAt_ while the gate is closed. A wake-up moves the shown time on and invalidates
 * only the rectangles that changed, while a new gate state, plan or reaction starts again from a
 * whole repaint.
 */
#include "art/views/WovenStageView.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QResizeEvent>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>
#include <limits>

#include "art/views/WovenHitView.h"
#include "base/async/RunLoop.h"
#include "ui/design/Accessibility.h"
#include "ui/design/PaletteQt.h"

namespace orvan {
namespace {

std::int64_t roundedMs(Duration d) {
    return static_cast<std::int64_t>(std::llround(std::chrono::duration<double, std::milli>(d).count()));
}

// Reaction times run on the continuous clock, which counts on while the machine sleeps.
double uptimeSeconds(const Clock& clock) {
    return std::chrono::duration<double>(clock.continuousNow().time_since_epoch()).count();
}

}  // namespace

WovenStageView::WovenStageView(Plans plans, double knot, WovenMotionInputs inputs, QWidget* parent)
    : WovenStageView(std::move(plans), knot, inputs, Options{}, parent) {}

// The initialisers lean on the order of the members in the class: loop_ before clock_, and clock_
// before origin_.
WovenStageView::WovenStageView(Plans plans, double knot, WovenMotionInputs inputs, Options options, QWidget* parent)
    : QWidget(parent),
      plans_(std::move(plans)),
      knot_(knot),
      loop_(options.loop ? *options.loop : RunLoop::main()),
      clock_(loop_.clock()),
      origin_(clock_.monotonicNow()),
      frameMs_(std::max<std::int64_t>(options.frameMs, 0)) {
    qtTimer_ = &clock_ == &systemClock();
    setObjectName(QStringLiteral("wovenStage"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    ui::hideFromAccessibility(this);
    // Must come before the hit view and the watcher: plan_ is null until then, and locating a
    // figure or counting columns reads it.
    choosePlan();
    hits_ = new WovenHitView(this);
    hits_->setFunctions([this](QPointF p) { return locate(p); }, [this](WovenFigureID id) { hover(id); },
                        [this](WovenFigureID id) { click(id); });
    watcher_ = new WovenGateWatcher(*this, inputs, [this] { gateChanged(); });
    // The scene starts frozen at its beginning until its window shows it.
    wasRunning_ = watcher_->gate().running;
    // Frozen at its origin, the scene reads 0 ms; the first resume moves the origin past the whole
    // wait.
    if (!wasRunning_) pausedAt_ = origin_;
}

// Ends of plays still queued on the clock or loop hold only a weak pointer to this flag, and do
// nothing once it is false or gone.
WovenStageView::~WovenStageView() {
    *alive_ = false;
    cancelRepaint();
}

double WovenStageView::snapped() const { return wovenKnot(knot_, devicePixelRatioF()); }

// Only whole knots count: 500 points at a snapped knot of 3 give 166 columns, the last 2 points
// staying empty.
std::int64_t WovenStageView::columns() const {
    if (!plan_->fills) return plan_->width;
    return static_cast<std::int64_t>(std::floor(width() / snapped()));
}

// A filling plan asks for at most 160 columns, since its real width comes from the layout; sizes
// round up so that no knot is cut.
QSize WovenStageView::sizeHint() const {
    const double k = snapped();
    const double wide = plan_->fills ? std::min<std::int64_t>(plan_->width, 160) : plan_->width;
    return QSize(static_cast<int>(std::ceil(wide * k)), static_cast<int>(std::ceil(plan_->height * k)));
}

// Called at construction and again by each paint, so it returns at once while the page is
// unchanged.
void WovenStageView::choosePlan() {
    const WovenPage page = ui::appearanceOf(this) == Appearance::light ? WovenPage::light : WovenPage::dark;
    if (page_ == page) return;
    const bool first = !page_;
    page_ = page;
    plan_ = &plans_(page);
    const double k = snapped();
    setFixedHeight(static_cast<int>(std::ceil(plan_->height * k)));
    if (plan_->fills) {
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(static_cast<int>(std::ceil(plan_->width * k)));
    }
    if (first) return;
    // Another plan: a fresh clock and no reactions.
    origin_ = clock_.monotonicNow();
    // A running stage restarts at 0 ms; a stopped one is frozen at the new origin, so that
    // resuming it starts from there.
    pausedAt_ = walking() || wasRunning_ ? std::nullopt : std::optional(origin_);
    reactors_.clear();
    plays_.clear();
    shownMs_.reset();
}

bool WovenStageView::walking() const {
    const WovenGate& gate = watcher_ ? watcher_->gate() : WovenGate{};
    return gate.animated && gate.running && !pausedAt_;
}

// None makes the layers draw the still picture; a frozen time keeps the step where the scene
// stopped.
std::optional<std::int64_t> WovenStageView::sceneMs() const {
    if (!watcher_ || !watcher_->gate().animated) return std::nullopt;
    return roundedMs((pausedAt_ ? *pausedAt_ : clock_.monotonicNow()) - origin_);
}

void WovenStageView::gateChanged() {
    const bool running = watcher_->gate().running;
    if (running != wasRunning_) {
        wasRunning_ = running;
        const MonotonicTime now = clock_.monotonicNow();
        if (!running) {
            if (!pausedAt_) pausedAt_ = now;
        } else if (pausedAt_) {
            // Resume exactly where the scene stopped.
            origin_ += now - *pausedAt_;
            pausedAt_.reset();
        }
    }
    repaintAll();
}

// Dropping the timer and the shown time together lets the next paint take the present moment and
// arm afresh, as a paint arms nothing while a timer is set.
void WovenStageView::repaintAll() {
    cancelRepaint();
    shownMs_.reset();
    update();
}

std::optional<WovenFigureID> WovenStageView::locate(QPointF point) const {
    // Until the first build points() is only its default of 1, so the snapped knot stands in.
    const double k = layers_.points() > 0 && layers_.builds() > 0 ? layers_.points() : snapped();
    const auto shown = shownActors(*plan_, columns());
    return locateFigure(*plan_, shown, columns(), point.x() / k, point.y() / k, sceneMs());
}

void WovenStageView::hover(WovenFigureID id) { react(id, false); }
void WovenStageView::click(WovenFigureID id) { react(id, true); }

// The figure's state decides whether a play starts, so an event it declines changes nothing on the
// stage. A stage that isn't walking asks for the reduced form.
void WovenStageView::react(WovenFigureID id, bool isClick) {
    const Actor* actor = plan_->actor(id);
    if (!actor || actor->reactions.isEmpty()) return;
    WovenReactionState& state = reactors_[id];
    const double now = uptimeSeconds(clock_);
    const bool reduced = !walking();
    const auto play =
        isClick ? state.click(actor->reactions, now, reduced) : state.hover(actor->reactions, now, reduced);
    if (play) start(id, *play);
}

void WovenStageView::start(WovenFigureID id, const WovenReactionPlay& play) {
    // A play with nothing to show removes the figure's current one and schedules no end.
    if (!play.visible()) {
        plays_.erase(id);
        repaintAll();
        return;
    }
    plays_[id] = ShownReaction{play, sceneMs().value_or(0)};
    const std::weak_ptr<bool> alive = alive_;
    const std::int64_t token = play.token;
    RunLoop* loop = &loop_;
    // The play's end, on the continuous clock; the token tells a late end from the current play's.
    clock_.schedule(
        std::chrono::milliseconds(play.durationMs()),
        [alive, loop, this, id, token] {
            // Posts through the captured loop pointer, as the stage may be gone by now; the flag
            // is checked inside the posted task, just before it touches the stage.
            loop->post([alive, this, id, token] {
                if (const auto living = alive.lock(); living && *living) finish(id, token);
            });
        },
        ClockKind::continuous);
    repaintAll();
}

void WovenStageView::finish(WovenFigureID id, std::int64_t token) {
    const auto state = reactors_.find(id);
    const Actor* actor = plan_->actor(id);
    if (state == reactors_.end() || !actor) return;
    const auto next = state->second.ended(token, actor->reactions, uptimeSeconds(clock_), !walking());
    // The end of play 4 must not remove play 5, which may have replaced it meanwhile.
    if (const auto shown = plays_.find(id); shown != plays_.end() && shown->second.play.token == token)
        plays_.erase(shown);
    if (next) {
        start(id, *next);
    } else {
        repaintAll();
    }
}

void WovenStageView::cancelRepaint() {
    if (repaint_) loop_.cancel(*repaint_);
    repaint_.reset();
    qtRepaint_.stop();
}

// Takes the scene time just shown and arms one timer for the next change after it. When no change
// is to come, no timer is left running.
void WovenStageView::scheduleRepaint(std::int64_t ms) {
    const std::int64_t next = sceneNextWake(*plan_, layers_.shown(), plays_, ms);
    if (next == MotifAnimation::never) {
        cancelRepaint();
        return;
    }
    // While walking, scene time runs with the clock from the origin.
    MonotonicTime at = origin_ + std::chrono::milliseconds(next);
    if (frameMs_ > 0) {
        // Up to the next frame of the clock's own grid, which every stage keeps alike.
        const std::int64_t frame = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::milliseconds(frameMs_))
                                       .count();
        const std::int64_t ns = at.time_since_epoch().count();
        // On a 100 ms grid, 1234 ms is 34 past a frame and moves 66 on to 1300, while 1300 stays.
        // The second remainder keeps the result positive for times before the epoch.
        const std::int64_t past = ((ns % frame) + frame) % frame;
        if (past != 0) at += MonotonicClock::duration(frame - past);
    }
    // Already armed for this moment: setting it again would only cost another timer.
    if (repaintArmed() && repaintAt_ == at) return;
    cancelRepaint();
    const std::weak_ptr<bool> alive = alive_;
    repaintAt_ = at;
    ++arms_;
    // A step already overdue gets a zero delay, never a negative one.
    const Duration delay = std::max(Duration::zero(), std::chrono::duration_cast<Duration>(at - clock_.monotonicNow()));
    if (qtTimer_) {
        // Whole milliseconds, rounded up: Qt's precise timer fires at or after its time, on the same clock.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
        qtRepaint_.start(static_cast<int>(std::min<std::int64_t>(ms, std::numeric_limits<int>::max())),
                         Qt::PreciseTimer, this);
        return;
    }
    repaint_ = loop_.postAfter(delay, [alive, this] {
        if (const auto living = alive.lock(); !living || !*living) return;
        // Cleared before waking, or the spent timer would still count as armed and block the next
        // one.
        repaint_.reset();
        woke();
    });
}

void WovenStageView::timerEvent(QTimerEvent* event) {
    if (event->timerId() != qtRepaint_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    // A QBasicTimer repeats until stopped; this makes it fire once.
    qtRepaint_.stop();
    woke();
}

void WovenStageView::woke() {
    ++wakes_;
    const std::optional<std::int64_t> ms = sceneMs();
    // A stage that stopped or is not shown waits for its next paint.
    if (!walking() || !ms || !isVisible()) {
        shownMs_.reset();
        update();
        return;
    }
    const std::optional<std::int64_t> from = shownMs_;
    shownMs_ = *ms;
    // With nothing drawn to compare against, the whole stage is repainted, and that paint arms the
    // timer.
    if (layers_.builds() == 0 || !from) {
        update();
        return;
    }
    const double k = layers_.points();
    QRegion region;
    for (const KnotRect& r : changedRects(*plan_, layers_.shown(), columns(), plays_, *from, *ms)) {
        const QRectF points(static_cast<double>(r.x) * k, static_cast<double>(r.y) * k,
                            static_cast<double>(r.width) * k, static_cast<double>(r.height) * k);
        // Rounds outwards, so that a knot ending between two points is repainted whole.
        region += points.toAlignedRect();
    }
    region &= rect();
    if (!region.isEmpty()) update(region);
    // Armed here and not left to the paint, because an empty region brings no paint.
    scheduleRepaint(*ms);
}

void WovenStageView::paintEvent(QPaintEvent* event) {
    // A palette change only requests a paint; the plan for the new appearance is picked here,
    // before the layers are built from it.
    choosePlan();
    ++paints_;
    lastPainted_ = event->rect();
    layers_.build(*plan_, knot_, columns(), devicePixelRatioF());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    std::optional<std::int64_t> ms = sceneMs();
    if (walking() && ms) {
        // A paint of the whole stage shows the present; a paint of a part, what the rest shows.
        if (!shownMs_ || event->rect().contains(rect())) shownMs_ = ms;
        // A part exposed at 340 ms while the stage shows 300 is drawn at 300, so that no figure is
        // split between two steps.
        ms = shownMs_;
    }
    layers_.paint(painter, ms, plays_);
    // Counts from the time drawn, not the present, so a step that fell due in between is still
    // scheduled, with no delay.
    if (walking() && ms && !repaintArmed()) scheduleRepaint(*ms);
}

void WovenStageView::resizeEvent(QResizeEvent* event) {
    hits_->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void WovenStageView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) update();
    QWidget::changeEvent(event);
}

}  // namespace orvan
