/*
 * Wraps the stage in three widgets that differ in where their plan comes from. A scene takes a
 * built-in plan by kind and page; a motif builds a one-figure plan for each page up front and
 * lends them to its stage; the new-chat view looks up a character for its chat and makes a fresh
 * motif widget whenever the chat changes. Sizes are worked out in knots from the room the steps
 * move in, and turned into points by the snapped knot.
 */
#include "art/views/WovenViews.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <random>

#include "ui/design/Accessibility.h"

namespace orvan {
namespace {

QVBoxLayout* flatColumn(QWidget* widget) {
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

}  // namespace

WovenScene::WovenScene(WovenSceneKind kind, double knot, WovenMotionInputs inputs, QWidget* parent)
    : WovenScene(kind, knot, inputs, WovenStageView::Options{}, parent) {}

WovenScene::WovenScene(WovenSceneKind kind, double knot, WovenMotionInputs inputs, WovenStageView::Options options,
                       QWidget* parent)
    : QWidget(parent), kind_(kind) {
    setObjectName(QStringLiteral("wovenScene"));
    ui::hideFromAccessibility(this);
    // A scene is always on a frame grid: 0, which elsewhere means each step at its own time,
    // becomes the scene default here.
    if (options.frameMs == 0) options.frameMs = WovenStageView::sceneFrameMs;
    stage_ = new WovenStageView([kind](WovenPage page) -> const ScenePlan& { return ScenePlan::builtIn(kind, page); },
                                knot, inputs, options, this);
    flatColumn(this)->addWidget(stage_);
    setSizePolicy(stage_->sizePolicy());
}

// Finds the furthest reach on each side, starting from 0, so no steps need no room. A single step
// of dx -2 and dy 3 gives left 2 and bottom 3; mirrored, it gives right 2 instead of left.
MotionRoom motionRoom(const std::vector<MotifStep>& steps, bool mirrored) {
    MotionRoom room;
    for (const MotifStep& step : steps) {
        const std::int64_t dx = mirrored ? -step.dx : step.dx;
        room.top = std::max(room.top, -step.dy);
        room.left = std::max(room.left, -dx);
        room.bottom = std::max(room.bottom, step.dy);
        room.right = std::max(room.right, dx);
    }
    return room;
}

std::optional<ScenePlan> WovenMotif::plan(const Figure& figure, const MotifBook& book, WovenPage page) {
    const std::shared_ptr<const Motif> motif = book.findShared(figure.name);
    if (!motif) return std::nullopt;
    const MotifAnimation* animation = figure.animation ? motif->animation(*figure.animation) : nullptr;
    std::vector<MotifStep> steps = animation ? animation->steps : std::vector<MotifStep>{};
    // Reaction steps count towards the room as well, or a figure could move out of its plan while
    // reacting.
    for (const MotifReaction& reaction : motif->reactions.all())
        steps.insert(steps.end(), reaction.steps.begin(), reaction.steps.end());
    const MotionRoom full = motionRoom(steps, figure.mirrored);
    Actor actor;
    actor.name = motif->name;
    actor.width = motif->width;
    actor.height = motif->height;
    actor.colors = figureColors(book, page, true, figure.keys);
    for (std::size_t f = 0; f < motif->frames.size(); ++f)
        actor.frames.emplace_back(*motif, f, actor.colors, figure.mirrored);
    if (animation) actor.animation = pacedAnimation(*animation, figure.stepsPerSecond);
    // The figure stands in from the corner by its reach: 20 knots wide with 2 to the left and 1 to
    // the right, it sits at column 2 of a plan 23 wide.
    actor.x = full.left;
    actor.y = full.top;
    actor.delayMs = figure.delayMs;
    actor.mirrored = figure.mirrored;
    actor.reactions = motif->reactions;
    // Shares ownership, so the motif lives as long as the plan does.
    actor.motif = motif;
    ScenePlan plan;
    plan.width = motif->width + full.left + full.right;
    plan.height = motif->height + full.top + full.bottom;
    std::string keys;
    for (const auto& [letter, token] : figure.keys) keys += "(" + letter + "," + token + ")";
    // Built from the figure's inputs and the page, so that figures differing in colours, delay or
    // mirroring get different ids. The knot is left out because the plan is measured in knots.
    plan.id = figure.name + "." + figure.animation.value_or("") + "." + std::to_string(figure.delayMs) + "." + keys +
              "." + (figure.mirrored ? "true" : "false") + "." + std::string(toString(page));
    if (figure.stepsPerSecond > 0) plan.id += ".paced" + std::to_string(figure.stepsPerSecond);
    plan.actors.push_back(std::move(actor));
    return plan;
}

WovenMotif::WovenMotif(Figure figure, WovenMotionInputs inputs, QWidget* parent)
    : WovenMotif(std::move(figure), inputs, MotifBook::orvan(), WovenStageView::Options{}, parent) {}

WovenMotif::WovenMotif(Figure figure, WovenMotionInputs inputs, const MotifBook& book, WovenStageView::Options options,
                       QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("wovenMotif"));
    ui::hideFromAccessibility(this);
    auto* column = flatColumn(this);
    // Both pages are built now, so that the stage can change appearance later by a plain lookup. A
    // plan fails only when the book lacks the motif, whatever the page, so there are either two or
    // none.
    for (WovenPage page : {WovenPage::dark, WovenPage::light}) {
        if (auto built = plan(figure, book, page)) plans_.emplace(page, std::move(*built));
    }
    if (plans_.empty()) {
        // A motif the book lacks draws nothing and takes no room.
        setFixedSize(0, 0);
        return;
    }
    const Motif& motif = book.motif(figure.name);
    const MotifAnimation* animation = figure.animation ? motif.animation(*figure.animation) : nullptr;
    // Counts the idle loop alone: if it reaches 1 knot left and a reaction 4, the layout size
    // includes 1 while the widget keeps 4.
    const MotionRoom idle = motionRoom(animation ? animation->steps : std::vector<MotifStep>{}, figure.mirrored);
    layout_ = QSize(static_cast<int>(motif.width + idle.left + idle.right),
                    static_cast<int>(motif.height + idle.top + idle.bottom));
    // The widget holds the room the reactions move in too: a child never draws outside its parent here, and the
    // size stays the same whatever the figure does.
    stage_ = new WovenStageView([this](WovenPage page) -> const ScenePlan& { return plans_.at(page); }, figure.knot,
                                inputs, options, this);
    column->addWidget(stage_);
    setFixedSize(stage_->sizeHint());
}

WovenNewChat::WovenNewChat(std::string chat, NewChatCharacters& characters, WovenMotionInputs inputs, QWidget* parent)
    : WovenNewChat(std::move(chat), characters, inputs, WovenStageView::Options{}, parent) {}

WovenNewChat::WovenNewChat(std::string chat, NewChatCharacters& characters, WovenMotionInputs inputs,
                           WovenStageView::Options options, QWidget* parent)
    : QWidget(parent), chat_(std::move(chat)), characters_(characters), inputs_(inputs), options_(options) {
    setObjectName(QStringLiteral("wovenNewChat"));
    ui::hideFromAccessibility(this);
    auto* column = flatColumn(this);
    // The stretch takes the spare height above, which keeps the figure at the bottom of the box.
    column->addStretch(1);
    show();
}

// The standard book, recognised by its address, is measured once and kept; another book is
// measured on each call. A box of 20 by 16 knots at a snapped knot of 3 gives 60 by 48 points.
QSizeF WovenNewChat::size(double knot, double scale, const MotifBook& book) {
    static const NewChatCharacter::Box shared = NewChatCharacter::box(MotifBook::orvan());
    const NewChatCharacter::Box box = &book == &MotifBook::orvan() ? shared : NewChatCharacter::box(book);
    const double k = wovenKnot(knot, scale);
    return {k * static_cast<double>(box.width), k * static_cast<double>(box.height)};
}

void WovenNewChat::setChat(std::string chat) {
    // The same chat keeps its figure, whose loop would otherwise start over.
    if (chat == chat_) return;
    chat_ = std::move(chat);
    show();
}

// Hides QWidget::show and doesn't make the widget visible: it looks up the chat's character,
// replaces the figure and sets the size again.
void WovenNewChat::show() {
    name_ = characters_.character(chat_);
    // The old figure is deleted later, from the event loop, but forgotten at once, so figure_ is
    // null when the new chat has no character.
    if (figure_) figure_->deleteLater();
    figure_ = nullptr;
    const MotifBook& book = characters_.book();
    const Motif* motif = name_ ? book.find(*name_) : nullptr;
    QSize box(0, 0);
    if (motif) {
        WovenMotif::Figure figure{*name_, knot, NewChatCharacter::idleAnimation(*motif), 0, {}, false, stepsPerSecond};
        figure_ = new WovenMotif(std::move(figure), inputs_, book, options_, this);
        figure_->setAccessibleName(QString::fromStdString(*name_));
        static_cast<QVBoxLayout*>(layout())->addWidget(figure_, 0, Qt::AlignHCenter | Qt::AlignBottom);
        box = figure_->size();
    }
    const QSizeF reserved = size(knot, devicePixelRatioF(), book);
    // The shared box is reserved even without a character, so that the size holds steady between
    // chats; a figure that needs more room, as for its reactions, still gets it.
    setFixedSize(std::max(box.width(), static_cast<int>(std::ceil(reserved.width()))),
                 std::max(box.height(), static_cast<int>(std::ceil(reserved.height()))));
}

}  // namespace orvan
