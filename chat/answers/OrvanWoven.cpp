/*
 * Wraps the woven art in plain widgets that the chat's screens can place. Each wrapper owns its
 * art as a child and fills itself with it through a column without margins. Whether the art moves
 * is decided inside the art from the motion inputs passed on to it; the wrappers keep no copy of
 * that state.
 */
#include "chat/answers/OrvanWoven.h"

#include <QVBoxLayout>

#include <random>

#include "art/views/WovenViews.h"
#include "os/defaults/UserDefaults.h"

namespace orvan {
namespace {

QVBoxLayout* flatColumn(QWidget* widget) {
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    return column;
}

}  // namespace

OrvanWoven::OrvanWoven(Scene scene, double knot, WovenMotionInputs inputs, QWidget* parent)
    : QWidget(parent), scene_(scene), woven_(new WovenScene(static_cast<WovenSceneKind>(scene), knot, inputs, this)) {
    // The constructor casts `Scene` by number, so both enums must list their scenes in the same
    // order. An entry added before `caravan` in just one of them stops the build here.
    static_assert(static_cast<int>(Scene::caravan) == static_cast<int>(WovenSceneKind::caravan));
    setObjectName(QStringLiteral("orvanWoven"));
    flatColumn(this)->addWidget(woven_);
    setSizePolicy(woven_->sizePolicy());
}

bool OrvanWoven::motion() const { return woven_->stage().gate().animated; }

OrvanNewChatCharacter::OrvanNewChatCharacter(const std::string& chat, NewChatCharacters& characters,
                                             WovenMotionInputs inputs, QWidget* parent)
    : QWidget(parent), figure_(new WovenNewChat(chat, characters, inputs, this)) {
    setObjectName(QStringLiteral("newChatCharacter"));
    flatColumn(this)->addWidget(figure_, 0, Qt::AlignHCenter);
    // Set once, at construction; a chat without a character leaves the name empty.
    if (character()) setAccessibleName(QString::fromStdString(*character()));
}

const std::optional<std::string>& OrvanNewChatCharacter::character() const { return figure_->character(); }

NewChatCharacters& OrvanNewChatCharacter::shared() {
    static NewChatCharacters characters(UserDefaults::standard(), NewChatCharacters::defaultsKey, MotifBook::orvan(),
                                        [](std::size_t n) {
                                            // Made at the first draw and reused. `n` must be at
                                            // least 1, as `n - 1` would wrap around at 0; an `n`
                                            // of 3 draws 0, 1 or 2.
                                            static std::random_device device;
                                            return std::uniform_int_distribution<std::size_t>(0, n - 1)(device);
                                        });
    return characters;
}

}  // namespace orvan
