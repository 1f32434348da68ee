#include "chat/window/AnnouncesAnswer.h"

#include <gtest/gtest.h>

#include "chat/window/testdata/ChatWorld.h"
#include "os/accessibility/SpokenAnnouncer.h"

namespace orvan {
namespace {

using namespace testing::chatwindow;

struct Speech : ::testing::Test {
    AnswerSpeech speech{"", false};
    std::vector<std::string> said;
    WallTime now = WallTime{} + std::chrono::hours(1000);
    std::string final;

    void at(double seconds, const std::string& text, bool running) {
        speech.update(
            text, running, [this] { return final; }, now + std::chrono::milliseconds(long(seconds * 1000)),
            [this](const std::string& part) { said.push_back(part); });
    }
};

TEST_F(Speech, ParagraphsArePacedAndTheRestIsSpokenOnceAtTheEnd) {
    at(0, "", true);
    at(0.1, "First paragraph.\n\nSecond", true);
    at(1.0, "First paragraph.\n\nSecond one.\n\nThird", true);  // within 2 s: held back
    at(2.5, "First paragraph.\n\nSecond one.\n\nThird part.\n\nFour", true);
    // The turn is cleared: the text empties and the turn stops in one change.
    at(3.0, "", false);
    EXPECT_EQ(said, (std::vector<std::string>{"First paragraph.", "Second one. Third part.", "Four"}));
}

TEST_F(Speech, AnAnswerWithoutBlankLinesOrWithoutStreamingIsSpokenWhole) {
    at(0, "", true);
    at(0.5, "One long line that never ends", true);
    at(1.0, "", false);
    final = "Never streamed.";
    at(2.0, "", true);
    at(3.0, "", false);
    at(4.0, "", true);
    final = "Never streamed.";
    EXPECT_EQ(said, (std::vector<std::string>{
                        "One long line that never ends",
                        "Never streamed.",
                    }));
    at(5.0, "", false);  // the same last answer again: spoken again only as a new turn's end
    EXPECT_EQ(said.size(), 3u);
}

// A streamed turn against the turn engine: spoken only while the window is active and a screen reader listens;
// paced all the same otherwise.
TEST_F(ChatWorld, AStreamedAnswerIsSpokenOnlyInTheActiveWindowWithAScreenReader) {
    platform.on("POST v1/chat/sessions", 200, session(2));
    platform.always(
        "GET v1/chat/sessions/s1/messages", 200,
        messagesPage({messageJSON("m1", "user", "Q"), messageJSON("m2", "assistant", "Para one.\n\nPara two.\n\nEnd")},
                     9));
    auto& chat = makeModel();
    SimulatedSpokenAnnouncer spoken;
    spoken.running = true;
    bool active = false;
    AnnouncesAnswer announces(
        chat, spoken, [&] { return active; }, clock);
    chat.connect();
    chat.setDraft("Q");
    chat.send();
    pump();
    stream->last().send(delta(1, "Para one.\n\nPara"));
    pump();
    EXPECT_TRUE(spoken.announced.empty());  // not the active window: counted as spoken
    EXPECT_GT(announces.announcer().spoken, 0u);
    active = true;
    advance(2.5);
    stream->last().send(delta(2, " two.\n\nEnd") + kDone);
    pump();
    EXPECT_FALSE(chat.isRunning());
    EXPECT_EQ(spoken.announced, (std::vector<std::string>{"Para two.", "End"}));
    EXPECT_EQ(AnnouncesAnswer::finalText(chat), "Para one.\n\nPara two.\n\nEnd");
}

}  // namespace
}  // namespace orvan
