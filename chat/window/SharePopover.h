#pragma once

// The share popover: copy an answer (or the whole chat) as Markdown or plain text, copy the chat's link,
// insert it into the app the person came from, or send it to a destination this desktop offers (a mail
// draft; the general share sheet where there is one). Opened from an answer it starts with that answer and
// offers a switch to the whole chat. It owns no data: the opener hands it the texts and a close callback.
// objectNames: "scope", "segment:answer", "segment:chat", "row:<title>".

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "os/share/ShareServices.h"

namespace orvan {

class ChatModel;
class PopoverRow;
namespace ui {
class Popover;
}

// What the chat can give the share popover.
struct ShareContext {
    std::function<std::string()> chat;        // the whole chat as Markdown, made when asked
    std::optional<std::string> link;          // "orvan://chat/<session id>" once the chat is stored
    std::optional<std::string> insertName;    // the app an insert writes into
    std::function<void(std::string)> insert;  // the chat model's insert into that app
};

class SharePopover : public QWidget {
public:
    enum class Scope { answer, chat };

    struct Services {
        std::function<void(std::string)> copy;        // clears the clipboard and writes the text
        std::function<void(std::string)> answerUsed;  // counts an answer as used and notes the tip's feature
        ShareServices* share = nullptr;               // none: no destinations
        std::string shareKeys;                        // the share command's keys as shown ("Ctrl+Shift+S")
    };

    static constexpr const char* shareTip = "share-answer";

    // `answer`: the answer's Markdown when opened from an answer (the scope starts at `answer`), none for the
    // whole chat.
    SharePopover(std::optional<std::string> answer, ShareContext context, Services services,
                 std::function<void()> close, QWidget* parent = nullptr);

    // What a chat model can give: its whole chat as Markdown, its link once stored, and the insert into the last
    // other application when one with a name is known (`frontApp`) and an insert is given.
    static ShareContext contextOf(const ChatModel& chat, const std::optional<std::string>& frontApp,
                                  std::function<void(std::string)> insert);
    // The services of a chat model: its clipboard and its answer-used count.
    static Services servicesOf(ChatModel& chat, ShareServices* share, std::string shareKeys);
    // Opens the popover at `anchor`; a row that is used closes it.
    static ui::Popover* present(QWidget* anchor, std::optional<std::string> answer, ShareContext context,
                                Services services);

    Scope scope() const { return scope_; }
    void setScope(Scope scope);
    // The text every row works on: the answer in the answer scope, else the whole chat.
    std::string sharedText() const;

    PopoverRow* row(const std::string& title) const;

    static constexpr int width = 372;

private:
    void copy(bool plain);
    void send(ShareDestination destination);
    void more();

    std::optional<std::string> answer_;
    ShareContext context_;
    Services services_;
    std::function<void()> close_;
    Scope scope_;
    QWidget* segments_ = nullptr;
};

}  // namespace orvan
