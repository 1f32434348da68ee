/*
 * Checks that the woven scene follows its motion inputs live and that a new chat's figure comes
 * from the character store it is given. Inputs and stores are locals declared before the widget
 * that uses them, so they outlive it.
 */
#include "chat/answers/OrvanWoven.h"

#include <gtest/gtest.h>

#include "art/views/WovenViews.h"
#include "os/defaults/UserDefaults.h"
#include "ui/design/MotionSettings.h"

namespace orvan {
namespace {

TEST(OrvanWoven, ARecordingOrReducedMotionHoldsTheArtStillWithoutARebuild) {
    ObservableValue<bool> allowed(true);
    ObservableValue<bool> recording(false);
    OrvanWoven woven(OrvanWoven::Scene::landscape, 2, {&allowed, &recording});
    EXPECT_EQ(woven.woven().kind(), WovenSceneKind::landscape);
    EXPECT_TRUE(woven.motion());
    // Kept to compare addresses later: the same stage must survive the pause and the restart.
    const QWidget* stage = &woven.woven().stage();
    recording.set(true);
    EXPECT_FALSE(woven.motion());
    recording.set(false);
    EXPECT_TRUE(woven.motion());
    EXPECT_EQ(&woven.woven().stage(), stage);
    ui::MotionSettings::setAppReduceMotion(true);
    EXPECT_FALSE(woven.motion());
    // The app's setting is not tied to this widget, so it is put back before the next check and
    // for later tests.
    ui::MotionSettings::setAppReduceMotion(false);
    allowed.set(false);
    EXPECT_FALSE(woven.motion());
}

TEST(OrvanWoven, TheNewChatCharacterIsTheBooksChoiceForTheChat) {
    auto defaults = UserDefaults::inMemory();
    defaults->set(NewChatCharacters::defaultsKey, std::string("person"));
    // A chooser that returns 0 takes the first candidate, which makes the result repeatable.
    NewChatCharacters characters(*defaults, NewChatCharacters::defaultsKey, MotifBook::orvan(),
                                 [](std::size_t) { return 0; });
    OrvanNewChatCharacter view("a", characters, {});
    EXPECT_EQ(view.character(), "walker");  // the first living figure other than the last one
    EXPECT_EQ(view.accessibleName(), "walker");
}

}  // namespace
}  // namespace orvan
