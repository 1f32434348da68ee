#include "chat/window/AnnouncesAnswer.h"

#include "chat/window/ChatModel.h"
#include "os/accessibility/SpokenAnnouncer.h"

namespace orvan {

namespace {

std::string streamedText(const ChatModel& chat) { return chat.turn() ? chat.turn()->text : std::string(); }

}  // namespace

AnnouncesAnswer::AnnouncesAnswer(ChatModel& chat, SpokenAnnouncer& spoken, std::function<bool()> windowActive,
                                 Clock& clock)
    : chat_(chat),
      spoken_(spoken),
      windowActive_(std::move(windowActive)),
      clock_(clock),
      speech_(streamedText(chat), chat.isRunning()) {
    // The values the view starts with are not reacted to.
    watch_ = chat_.changes().observe([this] { changed(); });
}

void AnnouncesAnswer::changed() {
    speech_.update(
        streamedText(chat_), chat_.isRunning(), [this] { return finalText(chat_); }, clock_.wallNow(),
        [this](const std::string& part) { announce(part); });
}

void AnswerSpeech::update(const std::string& text, bool running, const std::function<std::string()>& finalText,
                          WallTime now, const std::function<void(const std::string&)>& speak) {
    // When the turn is cleared both reactions are due: the rest of the answer is announced first, while the
    // announcer still knows how much of it was spoken; the empty text that follows then finds it reset.
    if (running_ && !running) {
        running_ = running;
        const std::string finishing = !streamed_.empty() ? streamed_ : finalText();
        streamed_.clear();
        if (auto part = announcer_.finish(finishing)) speak(*part);
    }
    running_ = running;
    if (text != text_) {
        text_ = text;
        if (!text.empty()) streamed_ = text;
        if (auto part = announcer_.feed(text, now)) speak(*part);
    }
}

std::string AnnouncesAnswer::finalText(const ChatModel& chat) {
    const auto& messages = chat.thread().messages;
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (it->role != "assistant") continue;
        std::string joined;
        bool first = true;
        for (const auto& part : it->content) {
            const auto* text = std::get_if<ChatMessageInfo::Part::Text>(&part.value);
            if (!text) continue;
            if (!first) joined += "\n\n";
            joined += text->text;
            first = false;
        }
        return joined;
    }
    return {};
}

void AnnouncesAnswer::announce(const std::string& part) {
    if (!(windowActive_ && windowActive_()) || !spoken_.screenReaderRunning()) return;
    spoken_.announce(part);
}

}  // namespace orvan
