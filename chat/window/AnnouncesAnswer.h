#pragma once

// Reads a chat's answer aloud to screen-reader users while it streams: each finished paragraph, at most one
// announcement every two seconds, and the rest when the turn ends. It watches the chat model, paces the growing
// answer through an AnswerAnnouncer and hands what it releases to the spoken announcer, but only while the
// chat's window is the active one and a screen reader listens; otherwise the answer is paced and counted as if
// spoken. Main thread only; lives as long as the chat view that made it.

#include <functional>
#include <string>

#include "base/Observable.h"
#include "base/async/Clock.h"
#include "windows/roster/AnswerAnnouncer.h"

namespace orvan {

class ChatModel;
class SpokenAnnouncer;

// What to say as a chat's answer changes, apart from the chat model: fed the streamed text and whether a turn
// runs after each change of the chat.
class AnswerSpeech {
public:
    AnswerSpeech(std::string text, bool running) : text_(std::move(text)), running_(running) {}

    // `finalText` gives the last answer's text once the turn is gone; `speak` is handed each part released.
    void update(const std::string& text, bool running, const std::function<std::string()>& finalText, WallTime now,
                const std::function<void(const std::string&)>& speak);
    const AnswerAnnouncer& announcer() const { return announcer_; }

private:
    AnswerAnnouncer announcer_;
    std::string streamed_;  // the last non-empty streamed answer
    std::string text_;      // the streamed text last seen
    bool running_;          // whether a turn ran when last seen
};

class AnnouncesAnswer {
public:
    // `windowActive`: whether the chat's window is the active window now.
    AnnouncesAnswer(ChatModel& chat, SpokenAnnouncer& spoken, std::function<bool()> windowActive, Clock& clock);

    const AnswerAnnouncer& announcer() const { return speech_.announcer(); }
    // The text of the last assistant message, its text parts joined by blank lines.
    static std::string finalText(const ChatModel& chat);

private:
    void changed();
    void announce(const std::string& part);

    ChatModel& chat_;
    SpokenAnnouncer& spoken_;
    std::function<bool()> windowActive_;
    Clock& clock_;
    AnswerSpeech speech_;
    Observable::Subscription watch_;
};

}  // namespace orvan
