#include "chat/answers/OrvanWoven.h"

#include <QVBoxLayout>

#include <algorithm>

#include "os/defaults/UserDefaults.h"
#include "ui/design/MotionSettings.h"
#include "ui/design/Woven.h"

namespace orvan {

NewChatCharacters::NewChatCharacters(UserDefaults& defaults, std::string key, std::vector<std::string> characters,
                                     std::function<std::size_t(std::size_t)> random)
    : defaults_(defaults), key_(std::move(key)), characters_(std::move(characters)), random_(std::move(random)) {}

std::optional<std::string> NewChatCharacters::character(const std::string& chat) {
    if (fixed_ && std::find(characters_.begin(), characters_.end(), *fixed_) != characters_.end()) return fixed_;
    for (const auto& [picked, name] : picks_) {
        if (picked == chat) return name;
    }
    if (characters_.empty()) return std::nullopt;
    const auto last = defaults_.string(key_);
    std::vector<std::string> others;
    for (const auto& name : characters_) {
        if (name != last) others.push_back(name);
    }
    const auto& pool = others.empty() ? characters_ : others;
    const std::string name = pool[random_(pool.size()) % pool.size()];
    defaults_.set(key_, name);
    picks_.emplace_back(chat, name);
    while (picks_.size() > remembered) picks_.pop_front();
    return name;
}

WovenMotionView::WovenMotionView(WovenMotionInputs inputs, QWidget* parent) : QWidget(parent), inputs_(inputs) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    watches_.push_back(ui::MotionSettings::systemReduceMotion().observe([this] { follow(); }));
    watches_.push_back(ui::MotionSettings::appReduceMotion().observe([this] { follow(); }));
    if (inputs_.allowed) watches_.push_back(inputs_.allowed->observe([this] { follow(); }));
    if (inputs_.recording) watches_.push_back(inputs_.recording->observe([this] { follow(); }));
    follow();
}

void WovenMotionView::follow() {
    const bool reduce = ui::MotionSettings::systemReduceMotion().get() || ui::MotionSettings::appReduceMotion().get();
    const bool motion = wovenMotion(inputs_.allowed ? inputs_.allowed->get() : true, reduce,
                                    inputs_.recording ? inputs_.recording->get() : false);
    if (motion == motion_ && property("wovenMotion").isValid()) return;
    motion_ = motion;
    // The woven art reads the flag as a property of its host.
    setProperty("wovenMotion", motion_);
}

OrvanWoven::OrvanWoven(Scene scene, double knot, WovenMotionInputs inputs, QWidget* parent)
    : WovenMotionView(inputs, parent), scene_(scene) {
    setObjectName(QStringLiteral("orvanWoven"));
    QWidget* art = nullptr;
    switch (scene_) {
        case Scene::landscape: art = new ui::WovenStrip(ui::WovenStrip::Scene::landscape, knot, this); break;
        case Scene::caravan: art = new ui::WovenStrip(ui::WovenStrip::Scene::caravan, knot, this); break;
        case Scene::camp: art = new ui::WovenRug(knot, this); break;
        // The homestead, the grove and the pond belong to the animated woven art, which draws them when it comes.
        case Scene::homestead:
        case Scene::grove:
        case Scene::pond: break;
    }
    if (art) layout()->addWidget(art);
}

OrvanNewChatCharacter::OrvanNewChatCharacter(const std::string& chat, NewChatCharacters& characters,
                                             WovenMotionInputs inputs, Figure figure, QWidget* parent)
    : WovenMotionView(inputs, parent), character_(characters.character(chat)) {
    setObjectName(QStringLiteral("newChatCharacter"));
    QWidget* drawn = figure && character_ ? figure(*character_, knot, this) : new ui::ThreadMark(56, this);
    if (character_) drawn->setAccessibleName(QString::fromStdString(*character_));
    layout()->addWidget(drawn);
}

}  // namespace orvan
