/*
 * Turns a scene plan into ready images and paints them for a given moment. build() weaves the
 * ground, each shown figure's frames and the rope at a whole number of device pixels per knot;
 * paint() then only picks images and places them. Positions are counted in knots and turned into
 * points at the last step. build() has to come first, and the plan must stay alive while it is
 * painted, since it is held by pointer.
 */
#include "art/views/WovenLayers.h"

#include <QPainter>

#include <algorithm>

namespace orvan {

QImage figureImage(const WovenPicture& picture, std::int64_t pixels, double scale) {
    const std::int64_t width = picture.width * pixels, height = picture.height * pixels;
    // An empty picture gives a null image, which the painting code checks for and skips.
    if (width < 1 || height < 1) return {};
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    image.fill(Qt::transparent);
    for (const WovenPicture::Layer& layer : picture.layers) {
        const QRgb color = qRgb(layer.color.red, layer.color.green, layer.color.blue);
        for (const WovenRun& run : layer.runs) {
            for (std::int64_t y = run.y * pixels; y < (run.y + 1) * pixels; ++y) {
                QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
                std::fill(line + run.x * pixels, line + (run.x + run.length) * pixels, color);
            }
        }
    }
    // Makes the painter treat the image's size as points, so one image pixel meets one device
    // pixel.
    image.setDevicePixelRatio(std::max(1.0, scale));
    return image;
}

void WovenLayers::build(const ScenePlan& plan, double knot, std::int64_t columns, double scale) {
    const std::string key =
        plan.id + "|" + std::to_string(knot) + "|" + std::to_string(columns) + "|" + std::to_string(scale);
    // Both the plan's address and the key must match; a new size, width or scale weaves everything
    // again.
    if (plan_ == &plan && key == key_) return;
    plan_ = &plan;
    key_ = key;
    columns_ = columns;
    scale_ = std::max(1.0, scale);
    pixels_ = wovenKnotPixels(knot, scale);
    // The knot's real size after snapping: 3 points at scale 1.5 become 5 pixels, or 3.33 points.
    // Placing by the unsnapped size would open gaps between figures and ground.
    points_ = static_cast<double>(pixels_) / scale_;
    shown_ = shownActors(plan, columns);
    ground_ = figureImage(plan.ground, pixels_, scale_);
    frames_.clear();
    // These images have the old knot size and colours of the old plan, so they go together with
    // the frames.
    recoloured_.clear();
    const auto weave = [this](const Actor& actor, WovenFigureID id) {
        std::vector<QImage>& images = frames_[id];
        for (const WovenPicture& frame : actor.frames) images.push_back(figureImage(frame, pixels_, scale_));
    };
    for (const Actor* actor : shown_) weave(*actor, {false, actor->index});
    // Emptied first, so a plan without a caravan does not keep the rope of the one before.
    rope_ = {};
    if (plan.caravan) {
        // The flag in the id keeps member 0 and standing actor 0 apart in the same map.
        for (const Actor& member : plan.caravan->members) weave(member, {true, member.index});
        rope_ = figureImage(plan.caravan->rope, pixels_, scale_);
    }
    ++builds_;
}

const QImage& WovenLayers::imageOf(const Actor& actor, WovenFigureID id, const MotifStep& given) const {
    // Gives the reference something lasting to point to when the figure has no images.
    static const QImage none;
    const auto found = frames_.find(id);
    if (found == frames_.end() || found->second.empty()) return none;
    MotifStep step = given;
    // A step may name a frame the figure does not have; it then stands at rest, and a negative
    // frame counts as 0.
    if (step.frame >= static_cast<std::int64_t>(found->second.size())) step = MotifStep::rest();
    const std::int64_t frame = std::max<std::int64_t>(step.frame, 0);
    // Colourway 0 means the figure's own colours, which are already woven.
    if (step.colorway == 0 || !actor.motif || actor.motif->colorways.empty())
        return found->second[static_cast<std::size_t>(frame)];
    const auto cacheKey = std::make_tuple(id, frame, step.colorway);
    auto cached = recoloured_.find(cacheKey);
    // Other colourways are woven when first needed and kept until the next build, so repeated
    // paints cost one lookup.
    if (cached == recoloured_.end())
        cached = recoloured_.emplace(cacheKey, figureImage(actorPicture(actor, step), pixels_, scale_)).first;
    return cached->second;
}

void WovenLayers::drawFigure(QPainter& painter, const Actor& actor, WovenFigureID id, std::int64_t left,
                             std::optional<std::int64_t> ms,
                             const std::map<WovenFigureID, ShownReaction>& reactions) const {
    const auto reaction = reactions.find(id);
    const MotifStep step = actorStep(actor, ms, reaction == reactions.end() ? nullptr : &reaction->second);
    const QImage& image = imageOf(actor, id, step);
    if (image.isNull()) return;
    // A mirrored figure steps the other way: at left 10 with dx 2 it is drawn at 8. The caller has
    // already added the actor's x to left, while y is added here.
    const std::int64_t x = left + (actor.mirrored ? -step.dx : step.dx);
    const std::int64_t y = actor.y + step.dy;
    painter.drawImage(QPointF(static_cast<double>(x) * points_, static_cast<double>(y) * points_), image);
}

void WovenLayers::paint(QPainter& painter, std::optional<std::int64_t> ms,
                        const std::map<WovenFigureID, ShownReaction>& reactions) const {
    if (!plan_) return;
    const ScenePlan& plan = *plan_;
    const std::int64_t offset = sceneOffset(plan, columns_);
    if (!ground_.isNull()) {
        // A tile of 40 over 100 columns is drawn at 0, 40 and 80, the last running past the edge.
        // A width of 0 would never end the loop, so it is drawn once like a plain ground.
        if (plan.tile && *plan.tile > 0) {
            for (std::int64_t x = 0; x < columns_; x += *plan.tile)
                painter.drawImage(QPointF(static_cast<double>(x) * points_, 0), ground_);
        } else {
            painter.drawImage(QPointF(static_cast<double>(offset) * points_, 0), ground_);
        }
    }
    // Later drawing covers earlier: ground, standing actors, caravan members, then the rope on
    // top.
    for (const Actor* actor : shown_)
        drawFigure(painter, *actor, {false, actor->index}, offset + actor->x, ms, reactions);
    if (plan.caravan) {
        // Worked out once per paint, so members and rope move as one.
        const std::int64_t left = caravanLeft(*plan.caravan, columns_, ms);
        for (const Actor& member : plan.caravan->members)
            drawFigure(painter, member, {true, member.index}, left + member.x, ms, reactions);
        if (!rope_.isNull())
            painter.drawImage(QPointF(static_cast<double>(left + plan.caravan->ropeAt.first) * points_,
                                      static_cast<double>(plan.caravan->ropeAt.second) * points_),
                              rope_);
    }
}

}  // namespace orvan
