#include "chat/answers/OrvanWoven.h"

#include <gtest/gtest.h>

#include "os/defaults/UserDefaults.h"
#include "ui/design/MotionSettings.h"

namespace orvan {
namespace {

TEST(OrvanWoven, TheMotionFlag) {
    EXPECT_TRUE(wovenMotion(true, false, false));
    EXPECT_FALSE(wovenMotion(false, false, false));
    EXPECT_FALSE(wovenMotion(true, true, false));
    EXPECT_FALSE(wovenMotion(true, false, true));
}

TEST(OrvanWoven, ARecordingStopsTheArtAndItsEndLetsItMoveWithoutARebuild) {
    ObservableValue<bool> allowed(true);
    ObservableValue<bool> recording(false);
    OrvanWoven woven(OrvanWoven::Scene::landscape, 2, {&allowed, &recording});
    EXPECT_TRUE(woven.motion());
    QWidget* art = woven.findChild<QWidget*>();
    recording.set(true);
    EXPECT_FALSE(woven.motion());
    recording.set(false);
    EXPECT_TRUE(woven.motion());
    EXPECT_EQ(woven.findChild<QWidget*>(), art);
    ui::MotionSettings::appReduceMotion().set(true);
    EXPECT_FALSE(woven.motion());
    ui::MotionSettings::appReduceMotion().set(false);
    allowed.set(false);
    EXPECT_FALSE(woven.motion());
}

TEST(OrvanWoven, CharactersStayWithTheirChatAndDifferFromTheLastPick) {
    auto defaults = UserDefaults::inMemory();
    defaults->set(NewChatCharacters::defaultsKey, std::string("fox"));
    std::size_t next = 0;
    NewChatCharacters characters(*defaults, NewChatCharacters::defaultsKey, {"fox", "owl", "hare"},
                                 [&](std::size_t n) { return next++ % n; });
    const auto first = characters.character("chat-1");
    EXPECT_NE(first, "fox");
    EXPECT_EQ(defaults->string(NewChatCharacters::defaultsKey), first);
    EXPECT_EQ(characters.character("chat-1"), first);  // the same chat keeps its character
    const auto second = characters.character("chat-2");
    EXPECT_NE(second, first);
    // A chat beyond the 16 most recent is picked again.
    for (int i = 0; i < 16; ++i) characters.character("other-" + std::to_string(i));
    next = 0;
    const std::string last = *defaults->string(NewChatCharacters::defaultsKey);
    EXPECT_NE(characters.character("chat-1"), last);
    characters.setFixed("owl");
    EXPECT_EQ(characters.character("chat-9"), "owl");
    characters.setFixed("unknown");
    EXPECT_NE(characters.character("chat-9"), "unknown");

    NewChatCharacters lonely(*defaults, "k", {"fox"}, [](std::size_t) { return 0; });
    defaults->set("k", std::string("fox"));
    EXPECT_EQ(lonely.character("a"), "fox");  // the only one there is
    ObservableValue<bool> allowed(true);
    OrvanNewChatCharacter view("a", lonely, {&allowed, nullptr});
    EXPECT_EQ(view.character(), "fox");
}

}  // namespace
}  // namespace orvan
