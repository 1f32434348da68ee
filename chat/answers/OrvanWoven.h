#pragma once

// The woven art in the chat's screens: `OrvanWoven` shows one woven scene, `OrvanNewChatCharacter` the figure
// that greets a new chat, picked per chat by the one app-wide `NewChatCharacters`. Both move only where the
// screen allows it, no recording runs and reduced motion is not wanted (by the desktop or the app).

#include <QWidget>

#include <optional>
#include <string>

#include "art/book/NewChatCharacter.h"
#include "art/views/WovenGateWatcher.h"

namespace orvan {

class WovenScene;
class WovenNewChat;

class OrvanWoven : public QWidget {
public:
    enum class Scene { camp, homestead, grove, pond, landscape, caravan };

    OrvanWoven(Scene scene, double knot, WovenMotionInputs inputs, QWidget* parent = nullptr);
    Scene scene() const { return scene_; }
    // Whether the art may move (its gate's `animated`).
    bool motion() const;
    WovenScene& woven() const { return *woven_; }

private:
    Scene scene_;
    WovenScene* woven_;
};

class OrvanNewChatCharacter : public QWidget {
public:
    static constexpr double knot = 3;

    OrvanNewChatCharacter(const std::string& chat, NewChatCharacters& characters, WovenMotionInputs inputs,
                          QWidget* parent = nullptr);
    // The process's characters: the standard user defaults, the shared book and the system's randomness.
    static NewChatCharacters& shared();
    const std::optional<std::string>& character() const;

private:
    WovenNewChat* figure_;
};

}  // namespace orvan
