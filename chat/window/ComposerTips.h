#pragma once

// Two small views beside the chat composer: the first-use tip that introduces attaching context (attach the
// selection once, always, stop tips, or close), and the button the problem banner shows beside a refusal of the
// platform: "Sign in again" when signing in again cures it, else "Open Orvan Account" on the portal page that
// does. objectNames: "tipHeader", "closeTip", "attachTip", "alwaysTip", "noTips", "signInAgain", "openAccount".

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "launcher/gateway/PlatformError.h"

namespace orvan {

class ChatContextOffers;
class ChatModel;
class UserDefaults;
namespace ui {
class OrvanButton;
}

// The tips catalogue as the chat needs it (the activity and discover model serves it).
class ChatTips {
public:
    virtual ~ChatTips() = default;
    // How many tip cards are about the topic ("Chat").
    virtual int cardsAbout(const std::string& topic) const = 0;
    // Turns tips on or off for the whole app ("orvan.tips.show").
    virtual void setShowTips(bool show) = 0;
    // Records the card as closed (once) and starts sending the guidance to the service.
    virtual void closeTip(const std::string& cardID) = 0;
    // The card id of the feature's one-time tip when one is due (tips on, its tip neither shown nor closed).
    virtual std::optional<std::string> firstUseTip(const std::string& feature) const = 0;
    // Records that the feature's tip was shown.
    virtual void markShown(const std::string& feature) = 0;
};

class FirstUseTip : public QWidget {
public:
    enum class Choice { attach, always, noTips, close };

    // `of`: the number of tips in the chat series (at least 1 is shown).
    FirstUseTip(int of, std::function<void(Choice)> choose, QWidget* parent = nullptr);

    static constexpr int width = 340;
    static constexpr const char* attachSelectionKey = "orvan.chat.attachSelection";

    // What a choice does (the chat view's tip handling): attach the current selection offer to the chat (also
    // for "always", which first stores the setting), turn tips off, or record the card as closed.
    static void apply(Choice choice, const std::string& cardID, ChatModel& chat, ChatContextOffers* offers,
                      UserDefaults& defaults, ChatTips& tips);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Keeps a first-use tip floating over a card's top-leading corner (120 in from its leading edge, 176 above
// its top), inside `host`, as the card moves and resizes. The tip goes when it is chosen or replaced.
class TipOverlay : public QObject {
public:
    TipOverlay(QWidget* host, QWidget* card);
    // Shows a tip for the card (replacing one that shows): `choose` runs first, then the tip goes.
    void show(const std::string& cardID, int of, std::function<void(FirstUseTip::Choice, const std::string&)> choose);
    void hide();
    FirstUseTip* tip() const { return tip_; }
    const std::string& cardID() const { return cardID_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QWidget* host_;
    QWidget* card_;
    QPointer<FirstUseTip> tip_;
    std::string cardID_;
};

// The sign-in side of the launcher, as the refusal button needs it.
class ChatSignIn {
public:
    virtual ~ChatSignIn() = default;
    virtual bool signingIn() const = 0;
    virtual void signIn(bool reauthenticate) = 0;
    // The account portal's page that cures the refusal (not a team's).
    virtual URL portalURL(const PlatformError& refusal) const = 0;
    virtual void openInBrowser(const URL& page) = 0;
};

class TeamSignInAction : public QWidget {
public:
    TeamSignInAction(ChatSignIn& signIn, PlatformError refusal, QWidget* parent = nullptr);
    // Enables "Sign in again" unless a sign-in runs (call when the account's phase changes).
    void refresh();
    ui::OrvanButton* button() const { return button_; }

private:
    ChatSignIn& signIn_;
    PlatformError refusal_;
    ui::OrvanButton* button_;
    bool reauth_;
};

}  // namespace orvan
