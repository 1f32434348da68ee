#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "base/UUID.h"

namespace orvan {

// The greeting of an empty chat: "What’s on your mind?" and a one-line invitation, centred, and, when the landing
// has room above the greeting, the new-chat character for the conversation. The character stands above the
// greeting without moving it: it is a child of the landing (the hero's parent), placed the character's height
// and 14 points of spacing above the greeting's top, and shown only while that much room is there.
// objectName "newChatHero"; the character's widget "newChatCharacter".
class NewChatHero : public QWidget {
public:
    static constexpr int characterSpacing = 14;
    static constexpr int greetingSpacing = 6;
    static inline const QString title = QStringLiteral("What\u2019s on your mind?");
    static inline const QString invitation =
        QStringLiteral("Ask, paste or drop files. Orvan already sees what you\u2019re working on.");

    // The figure for a chat, made as a child of the given landing (the new-chat character is another part's).
    using CharacterFactory = std::function<QWidget*(const UUID& chat, QWidget* landing)>;

    // `landing` is the parent and the space `top` is measured in.
    NewChatHero(CharacterFactory character, QWidget* landing);
    ~NewChatHero() override;

    // The conversation (the chat model's generation): a new one gets its own figure, made when the hero shows.
    void setChat(const UUID& chat);
    // Whether the character may show at all (false while a first-use tip shows).
    void setCharacterAllowed(bool allowed);

    QWidget* character() const { return character_; }
    // The distance of the greeting's top from the landing's top.
    int top() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Heights {
        int title = 0;
        int invitation = 0;
    };
    void place();
    Heights heightsAt(int width) const;
    int titleHeight(int width) const;
    int invitationHeight(int width) const;

    CharacterFactory factory_;
    QPointer<QWidget> character_;
    std::optional<UUID> chat_;
    bool made_ = false;  // the figure of chat_ was asked for
    // The wrapped lines' heights at the widths lately asked, and the one-line width.
    mutable std::vector<std::pair<int, Heights>> heights_;
    mutable std::optional<int> naturalWidth_;
    bool allowed_ = true;
};

}  // namespace orvan
