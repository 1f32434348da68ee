#pragma once

// The figure layers of a woven stage: every frame of every figure woven once into a bitmap at whole device
// pixels per knot (and the ground and the rope), kept for one build (plan, knot, columns, display scale) and
// drawn by the scene clock's step of each figure. Reactions set a figure's idle loop aside while they play.

#include <QImage>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "art/book/SceneLayout.h"

class QPainter;

namespace orvan {

// A picture as a bitmap of `pixels` device pixels per knot, shown at `scale`; null for an empty size.
QImage figureImage(const WovenPicture& picture, std::int64_t pixels, double scale);

class WovenLayers {
public:
    // Rebuilds the bitmaps when the plan, knot, columns or scale differ from the last build.
    void build(const ScenePlan& plan, double knot, std::int64_t columns, double scale);
    // Draws the ground and every figure at scene time ms (none: still, every figure on its first frame and
    // the caravan centred), reactions in place of their figures' idle loops.
    void paint(QPainter& painter, std::optional<std::int64_t> ms,
               const std::map<WovenFigureID, ShownReaction>& reactions) const;

    const std::vector<const Actor*>& shown() const { return shown_; }
    std::int64_t builds() const { return builds_; }
    double points() const { return points_; }

private:
    const QImage& imageOf(const Actor& actor, WovenFigureID id, const MotifStep& step) const;
    void drawFigure(QPainter& painter, const Actor& actor, WovenFigureID id, std::int64_t left,
                    std::optional<std::int64_t> ms, const std::map<WovenFigureID, ShownReaction>& reactions) const;

    const ScenePlan* plan_ = nullptr;
    std::string key_;
    std::int64_t columns_ = 0;
    std::int64_t pixels_ = 1;
    double points_ = 1;
    double scale_ = 1;
    std::vector<const Actor*> shown_;
    QImage ground_;
    QImage rope_;
    std::map<WovenFigureID, std::vector<QImage>> frames_;
    // Frames re-woven in another colourway, made when first shown.
    mutable std::map<std::tuple<WovenFigureID, std::int64_t, std::int64_t>, QImage> recoloured_;
    std::int64_t builds_ = 0;
};

}  // namespace orvan
