#pragma once

#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Observable.h"
#include "base/UUID.h"
#include "chat/window/ChatComposerAreaView.h"
#include "chat/window/ChatThreadView.h"
#include "chat/window/NewChatHero.h"

class QScrollArea;
class QStackedWidget;

namespace orvan {
namespace ui {
class EndFollower;
}

class AnnouncesAnswer;
class ChatModel;
class ChatSignIn;
class PaletteLabel;
class SpokenAnnouncer;
class ChatTips;
class TipOverlay;
class UserDefaults;

// The chat section of a main window: the header, then either the landing (greeting and composer card), the
// thread with the composer card under it, or, for a chat in Recently deleted, the thread alone; and the problem
// banner while the chat has an error. The composer card moves between the landing and the thread, so what the
// person is writing stays. Files dropped on the card go to the chat. The window's own views (the header with
// its share and menu, the character, the composer bar) come in through `Parts`.
// objectNames "chatView", "chatTitle", "landing", "threadScroll", "composerCard", "problem", "problemText",
// "dismissProblem", "loading".
class ChatView : public QWidget {
public:
    struct Parts {
        // The header (title, share, menu); none: a plain title.
        std::function<QWidget*(QWidget* parent)> header;
        NewChatHero::CharacterFactory character;
        ChatComposerAreaView::Parts composer;
        ChatThreadView::Parts thread;
        // Reads streamed answers aloud to screen-reader users while the window is active (none: silent).
        SpokenAnnouncer* spoken = nullptr;
        // The tips catalogue: where a tip's choices go (none: no tips).
        ChatTips* tips = nullptr;
        // Signing in again or opening the account portal, offered beside a refusal that cures (none: not offered).
        ChatSignIn* signIn = nullptr;
        // The strip over the thread of a chat in Recently deleted (`thread.deleted`), made for the chat shown now
        // (none: no strip); and what tells of changes to the deleted chats (none: only the chat's own changes).
        std::function<QWidget*(QWidget* parent)> deletedBanner;
        const Observable* deletedChanges = nullptr;
    };

    ChatView(ChatModel& chat, UserDefaults& defaults, Parts parts, QWidget* parent = nullptr);
    ~ChatView() override;

    ChatComposerAreaView* composerArea() const { return area_; }
    // Shows the first-use tip of the card over the composer card (the context refresh decides when one is due);
    // its choice attaches, stores or records through the tips catalogue, then the tip goes.
    void showTip(const std::string& cardID);
    // Looks again at the offers of the last other app; with no tip showing, an empty chat and offers there,
    // the "context" tip shows when it is due and is recorded as shown. Runs when the view appears, when any
    // window becomes the focused one and when the offers change.
    void contextRefresh();
    // The header's share: the share popover for the whole chat under `anchor` (one at a time, with the answers').
    void shareChat(QWidget* anchor);
    TipOverlay* tipOverlay() const { return tips_; }
    ChatThreadView* threadView() const { return thread_; }
    // The strip over a deleted chat's thread, while one shows.
    QWidget* deletedBanner() const { return banner_; }
    bool showsLanding() const;
    // How many times the thread was scrolled to its end (a new message, or more answer text while the end was in
    // view).
    std::size_t scrolledToEnd() const { return scrolls_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void render();
    void placeCard(QWidget* page);
    void placeBanner(bool deleted);
    void showSignInAction();
    void offerTip();

    ChatModel& chat_;
    Parts parts_;
    PaletteLabel* title_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* landing_ = nullptr;
    QWidget* loading_ = nullptr;
    NewChatHero* hero_ = nullptr;
    QWidget* threadPage_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    ChatThreadView* thread_ = nullptr;
    QWidget* card_ = nullptr;
    ChatComposerAreaView* area_ = nullptr;
    QWidget* banner_ = nullptr;
    std::optional<std::string> bannerFor_;  // the session whose strip shows
    QWidget* problem_ = nullptr;
    PaletteLabel* problemText_ = nullptr;
    QWidget* signInAction_ = nullptr;  // "signInAction": beside the refusal it cures
    std::optional<std::string> signInFor_;
    std::size_t shownMessages_ = 0;
    std::string shownTurnText_;
    bool shownAsking_ = false;
    std::optional<UUID>
        shownGeneration_;  // the chat shown at the last render  // a turn ran or a question waited at the last render
    std::size_t scrolls_ = 0;
    ui::EndFollower* end_ = nullptr;  // the thread's end is in view: growth keeps it there
    bool connected_ = false;
    // The card's field that had the focus while the card moves between pages or hides while a chat loads; the
    // view holds the focus meanwhile and hands it back once the field shows again.
    QPointer<QWidget> heldFocus_;
    Observable::Subscription watch_;
    Observable::Subscription watchOffers_;
    Observable::Subscription watchDeleted_;
    std::unique_ptr<AnnouncesAnswer> announces_;
    TipOverlay* tips_ = nullptr;
    UserDefaults& defaults_;
};

}  // namespace orvan
