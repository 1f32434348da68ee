#pragma once

// The woven views the app shows: a built-in scene of a kind (WovenScene), one motif of the book animated on
// its own (WovenMotif) and the character that greets an empty chat (WovenNewChat). Each draws its dark or
// light variant by the appearance it is shown in.

#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "art/book/NewChatCharacter.h"
#include "art/book/ScenePlan.h"
#include "art/views/WovenStageView.h"

namespace orvan {

class WovenScene final : public QWidget {
public:
    WovenScene(WovenSceneKind kind, double knot, WovenMotionInputs inputs, QWidget* parent = nullptr);
    WovenScene(WovenSceneKind kind, double knot, WovenMotionInputs inputs, WovenStageView::Options options,
               QWidget* parent = nullptr);

    WovenSceneKind kind() const { return kind_; }
    WovenStageView& stage() const { return *stage_; }

private:
    WovenSceneKind kind_;
    WovenStageView* stage_;
};

// Room a motif's steps move in, in knots.
struct MotionRoom {
    std::int64_t top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const MotionRoom&) const = default;
};
MotionRoom motionRoom(const std::vector<MotifStep>& steps, bool mirrored);

class WovenMotif final : public QWidget {
public:
    struct Figure {
        std::string name;
        double knot = 3;
        std::optional<std::string> animation;
        std::int64_t delayMs = 0;
        std::map<MotifLetter, std::string> keys;
        bool mirrored = false;
        // At most this many changes of step a second over its idle loop (its rest made longer); 0: as drawn.
        double stepsPerSecond = 0;
    };

    WovenMotif(Figure figure, WovenMotionInputs inputs, QWidget* parent = nullptr);
    WovenMotif(Figure figure, WovenMotionInputs inputs, const MotifBook& book, WovenStageView::Options options,
               QWidget* parent = nullptr);

    // The one-figure plan of a page (none when the book lacks the motif or retired it).
    static std::optional<ScenePlan> plan(const Figure& figure, const MotifBook& book, WovenPage page);
    // The size the motif and its idle room take, in knots; its reactions' further room lies around it.
    QSize layoutKnots() const { return layout_; }
    WovenStageView* stage() const { return stage_; }

private:
    QSize layout_;
    std::map<WovenPage, ScenePlan> plans_;
    WovenStageView* stage_ = nullptr;
};

class WovenNewChat final : public QWidget {
public:
    static constexpr double knot = 3;
    // The character idles in every empty chat: it plays its loop as drawn, then rests long enough to keep to
    // 0.2 changes of step a second on average. Each change shown costs about three wake-ups of the app on an X
    // desktop (the paint, and the X server's reply that its last shared-memory image is read before Qt paints
    // over it, which Qt's X thread reads and hands to the main thread), so that an empty chat shown wakes the app
    // under once a second with its other rounds.
    static constexpr double stepsPerSecond = 0.2;

    WovenNewChat(std::string chat, NewChatCharacters& characters, WovenMotionInputs inputs, QWidget* parent = nullptr);
    WovenNewChat(std::string chat, NewChatCharacters& characters, WovenMotionInputs inputs,
                 WovenStageView::Options options, QWidget* parent = nullptr);

    // The box every character fits, in points, for a knot and display scale.
    static QSizeF size(double knot, double scale, const MotifBook& book = MotifBook::orvan());
    const std::optional<std::string>& character() const { return name_; }
    // Another chat: its own character.
    void setChat(std::string chat);

private:
    void show();

    std::string chat_;
    NewChatCharacters& characters_;
    WovenMotionInputs inputs_;
    WovenStageView::Options options_;
    std::optional<std::string> name_;
    WovenMotif* figure_ = nullptr;
};

}  // namespace orvan
