#pragma once

// The woven art in the chat's screens, under the app's motion rule: it may move only where the screen allows
// it, reduced motion is not wanted (by the desktop or the app) and no recording runs. `OrvanWoven` shows one
// woven scene; `OrvanNewChatCharacter` the figure that greets a new chat, picked per chat by one app-wide
// `NewChatCharacters`. The figures are the woven art's; what of it exists here draws still (the strips, the
// camp's rug, the product mark), and the motion flag is kept for the art that animates.

#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Observable.h"

namespace orvan {

class UserDefaults;

// Whether woven art may move: only when allowed, without reduced motion and while nothing records.
constexpr bool wovenMotion(bool allowed, bool reduceMotion, bool recording) {
    return allowed && !reduceMotion && !recording;
}

// Picks the new-chat character of each chat from the book's characters. A chat keeps its pick while it is
// among the 16 chats picked most recently; a new chat gets a random character other than the one picked last
// (stored in the user defaults, so it differs across launches too), unless a fixed character is set. Main
// thread only.
class NewChatCharacters {
public:
    static constexpr const char* defaultsKey = "orvan.chat.newChatCharacter";
    static constexpr std::size_t remembered = 16;

    // `random(n)` gives a number in [0, n).
    NewChatCharacters(UserDefaults& defaults, std::string key, std::vector<std::string> characters,
                      std::function<std::size_t(std::size_t)> random);

    // The character of the chat (any text that names it); none when the book has no characters.
    std::optional<std::string> character(const std::string& chat);
    void setFixed(std::optional<std::string> name) { fixed_ = std::move(name); }

private:
    UserDefaults& defaults_;
    std::string key_;
    std::vector<std::string> characters_;
    std::function<std::size_t(std::size_t)> random_;
    std::optional<std::string> fixed_;
    std::deque<std::pair<std::string, std::string>> picks_;  // chat → character, most recent last
};

// The inputs of the motion flag, shared by the woven views: the screen's permission and whether a recording
// runs (the desktop's and the app's reduced motion come from ui::MotionSettings).
struct WovenMotionInputs {
    ObservableValue<bool>* allowed = nullptr;    // none: allowed
    ObservableValue<bool>* recording = nullptr;  // none: nothing records
};

class WovenMotionView : public QWidget {
public:
    bool motion() const { return motion_; }

protected:
    WovenMotionView(WovenMotionInputs inputs, QWidget* parent);
    // Recomputes the flag (at each change of an input; the view is not rebuilt).
    void follow();

private:
    WovenMotionInputs inputs_;
    bool motion_ = false;
    std::vector<Observable::Subscription> watches_;
};

class OrvanWoven : public WovenMotionView {
public:
    enum class Scene { camp, homestead, grove, pond, landscape, caravan };

    OrvanWoven(Scene scene, double knot, WovenMotionInputs inputs, QWidget* parent = nullptr);
    Scene scene() const { return scene_; }

private:
    Scene scene_;
};

class OrvanNewChatCharacter : public WovenMotionView {
public:
    // `figure` draws the named character at 3 points per knot (the product mark when none is given).
    using Figure = std::function<QWidget*(const std::string& name, double knot, QWidget* parent)>;

    OrvanNewChatCharacter(const std::string& chat, NewChatCharacters& characters, WovenMotionInputs inputs,
                          Figure figure = {}, QWidget* parent = nullptr);
    const std::optional<std::string>& character() const { return character_; }

    static constexpr double knot = 3;

private:
    std::optional<std::string> character_;
};

}  // namespace orvan
