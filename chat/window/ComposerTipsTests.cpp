/*
 * Tests the tip, its choices and the refusal button, first alone and then inside a whole ChatView.
 * The fakes for tips, offers and sign-in write what they are asked to do into vectors, and the
 * tests compare those with the exact calls expected, so an extra call fails as surely as a lacking
 * one. The ChatWorld tests take their model, defaults, event loop and platform from the fixture
 * and call pump() to let queued work run before they look at the result.
 */
#include "chat/window/ComposerTips.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include "chat/window/ChatComposerAreaView.h"
#include "chat/window/ChatView.h"
#include "chat/window/testdata/ChatWorld.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/TextView.h"

namespace orvan {
namespace {

using namespace testing::chatwindow;

// Keeps one log for every changing call, so a test can check the order across setShowTips(),
// closeTip() and markShown().
class Tips : public ChatTips {
public:
    std::vector<std::string> calls;
    int chatCards = 0;
    int cardsAbout(const std::string& topic) const override { return topic == "Chat" ? chatCards : 0; }
    void setShowTips(bool show) override { calls.push_back(show ? "tips on" : "tips off"); }
    void closeTip(const std::string& id) override { calls.push_back("closed " + id); }
    // The tip is due until markShown() sets `shown`. The card id differs from the feature's name,
    // so a mix-up of the two shows in a comparison.
    std::optional<std::string> firstUseTip(const std::string& feature) const override {
        if (feature != "context" || shown) return std::nullopt;
        return "context-card";
    }
    void markShown(const std::string& feature) override {
        shown = true;
        calls.push_back("shown " + feature);
    }
    bool shown = false;
};

// Hands out whatever `offers` holds and logs attached titles without touching the chat. Attaching
// does not take the offer off the list, and `changes` is not fired by the fake itself.
class Offers : public ChatContextOffers {
public:
    std::vector<ContextOffer> offers;
    std::vector<std::string> attached;
    Observable changes;
    std::vector<ContextOffer> nonClipboardOffers() const override { return offers; }
    void attach(const ContextOffer& offer, ChatModel&) override { attached.push_back(offer.title); }
    const Observable& changed() const override { return changes; }
};

TEST(FirstUseTipView, TheHeaderCountsTheChatTipsAndEveryButtonChooses) {
    std::vector<FirstUseTip::Choice> chosen;
    // The second pair covers a count of zero, which must read as one tip.
    for (const auto& [of, header] : std::vector<std::pair<int, QString>>{{3, "TIP 1 OF 3"}, {0, "TIP 1 OF 1"}}) {
        FirstUseTip tip(of, [&](FirstUseTip::Choice c) { chosen.push_back(c); });
        EXPECT_EQ(tip.findChild<ui::TextView*>("tipHeader")->text(), header);
        // Clicks in the first round alone, so `chosen` ends with exactly four entries in the order
        // of the names below.
        if (of == 3) {
            for (const char* name : {"attachTip", "alwaysTip", "noTips", "closeTip"}) {
                tip.findChild<QAbstractButton*>(name)->click();
            }
        }
    }
    EXPECT_EQ(chosen, (std::vector<FirstUseTip::Choice>{FirstUseTip::Choice::attach, FirstUseTip::Choice::always,
                                                        FirstUseTip::Choice::noTips, FirstUseTip::Choice::close}));
}

// Runs apply() without any widget. One set of fakes serves all four choices, so each check also
// covers what the earlier steps left behind.
TEST_F(ChatWorld, TipChoicesAttachStoreAndRecord) {
    auto& chat = makeModel();
    Tips tips;
    Offers offers;
    // The page comes first on purpose: attaching simply the first offer would log "A page" and
    // fail.
    offers.offers = {{ContextOffer::Kind::page, "A page", std::nullopt},
                     {ContextOffer::Kind::selection, "Selected text", std::nullopt}};
    FirstUseTip::apply(FirstUseTip::Choice::attach, "context", chat, &offers, *defaults, tips);
    EXPECT_EQ(offers.attached, std::vector<std::string>{"Selected text"});
    EXPECT_FALSE(defaults->contains(FirstUseTip::attachSelectionKey));
    offers.offers.resize(1);  // no selection now: "always" still stores its setting
    FirstUseTip::apply(FirstUseTip::Choice::always, "context", chat, &offers, *defaults, tips);
    EXPECT_EQ(offers.attached.size(), 1u);
    EXPECT_EQ(defaults->boolValue(FirstUseTip::attachSelectionKey), true);
    FirstUseTip::apply(FirstUseTip::Choice::noTips, "context", chat, &offers, *defaults, tips);
    // Null offers are allowed here because closing does not attach anything.
    FirstUseTip::apply(FirstUseTip::Choice::close, "context", chat, nullptr, *defaults, tips);
    // Two entries for four choices: `attach` and `always` must leave the tips catalogue alone.
    EXPECT_EQ(tips.calls, (std::vector<std::string>{"tips off", "closed context"}));
}

// Follows one tip from its first showing through a choice, checks that it does not come back by
// itself, and then shows it again by request.
TEST_F(ChatWorld, TheChatViewFloatsTheTipOverItsComposerCardUntilAChoice) {
    auto& chat = makeModel();
    Tips tips;
    // Feeds the header: two cards about "Chat" give "TIP 1 OF 2" below.
    tips.chatCards = 2;
    Offers offers;
    offers.offers = {{ContextOffer::Kind::selection, "Selected text", std::nullopt}};
    ChatView::Parts parts;
    parts.thread.markdown.loop = &loop;
    parts.thread.markdown.parser = &loop;
    parts.composer.offers = &offers;
    parts.tips = &tips;
    ChatView view(chat, *defaults, parts);
    // The size is set and the view shown before pump(), because the position check further down
    // needs a laid-out card.
    view.resize(900, 700);
    view.show();
    pump();
    // The view's appearance with an offer there and an empty chat shows the due tip once.
    EXPECT_EQ(tips.calls, std::vector<std::string>{"shown context"});
    EXPECT_EQ(view.tipOverlay()->cardID(), "context-card");
    FirstUseTip* tip = view.tipOverlay()->tip();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->findChild<ui::TextView*>("tipHeader")->text(), "TIP 1 OF 2");
    const QWidget* card = view.findChild<QWidget*>("composerCard");
    const QPoint corner = card->mapTo(&view, QPoint(0, 0));
    // The same sum as in TipOverlay::place(), taken from the card's real position, so the test
    // does not depend on the composer's height.
    EXPECT_EQ(tip->pos(), QPoint(corner.x() + 120, std::max(0, corner.y() - 176)));
    tip->findChild<QAbstractButton*>("alwaysTip")->click();
    // Gone right after the click, with no pump() between.
    EXPECT_EQ(view.tipOverlay()->tip(), nullptr);
    EXPECT_EQ(offers.attached, std::vector<std::string>{"Selected text"});
    EXPECT_EQ(defaults->boolValue(FirstUseTip::attachSelectionKey), true);
    view.contextRefresh();  // shown already: no tip again
    EXPECT_EQ(view.tipOverlay()->tip(), nullptr);
    // Asking for the tip directly shows it although the fake no longer reports it as due. The
    // final log holds no second "shown" entry, so this path must not mark the tip again.
    view.showTip("context");
    view.tipOverlay()->tip()->findChild<QAbstractButton*>("closeTip")->click();
    EXPECT_EQ(tips.calls, (std::vector<std::string>{"shown context", "closed context"}));
}

// A sign-in that starts at once and stays busy until the test clears `busy`, which lets the test
// look at the button in between.
class SignIn : public ChatSignIn {
public:
    bool busy = false;
    std::vector<std::string> calls;
    bool signingIn() const override { return busy; }
    void signIn(bool reauthenticate) override {
        calls.push_back(reauthenticate ? "signIn reauth" : "signIn");
        busy = true;
    }
    URL portalURL(const PlatformError& refusal) const override { return refusal.portalURL(false, std::nullopt); }
    void openInBrowser(const URL& page) override { calls.push_back("open " + page.str()); }
};

// The refusal's code alone decides between the two buttons; both are built on the same fake.
TEST(TeamSignInActionView, TheRefusalsRecoveryPicksTheButton) {
    SignIn signIn;
    TeamSignInAction reauth(signIn, PlatformError("organization_sso_reauthentication_required"));
    ASSERT_EQ(reauth.button()->objectName(), "signInAgain");
    reauth.button()->click();
    EXPECT_FALSE(reauth.button()->isEnabled());  // one sign-in at a time
    // A disabled button ignores click(), so the log must still hold a single sign-in.
    reauth.button()->click();
    EXPECT_EQ(signIn.calls, std::vector<std::string>{"signIn reauth"});
    // Clearing the flag does not reach the button by itself; refresh() has to read it again.
    signIn.busy = false;
    reauth.refresh();
    EXPECT_TRUE(reauth.button()->isEnabled());

    TeamSignInAction portal(signIn, PlatformError("entitlement_required"));
    ASSERT_EQ(portal.button()->objectName(), "openAccount");
    portal.button()->click();
    // The log still holds the earlier sign-in, so the opened page is the second entry.
    ASSERT_EQ(signIn.calls.size(), 2u);
    EXPECT_TRUE(signIn.calls[1].ends_with("/apps")) << signIn.calls[1];
}

}  // namespace
}  // namespace orvan

namespace orvan {
namespace {

// The window's problem banner carries the prompt while it shows a refusal that signing in cures.
TEST_F(ChatWorld, TheProblemBannerOffersToSignInAgainBesideARefusal) {
    // Covers the path from a refused request to the banner: the platform answers the session
    // request with 403, the chat reports a problem, and the view puts the button beside it.
    auto& chat = makeModel();
    SignIn signIn;
    ChatView::Parts parts;
    parts.thread.markdown.loop = &loop;
    parts.thread.markdown.parser = &loop;
    parts.signIn = &signIn;
    ChatView view(chat, *defaults, parts);
    view.resize(900, 700);
    view.show();
    pump();
    // Set before connect() and send(), so the answer is in place whenever the chat asks for its
    // session.
    platform.on("POST v1/chat/sessions", 403, refusal("organization_sso_reauthentication_required"));
    chat.connect();
    chat.setDraft("Question");
    chat.send();
    pump();
    ASSERT_TRUE(chat.problem());
    auto* again = view.findChild<QAbstractButton*>("signInAgain");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisibleTo(&view));
    again->click();
    EXPECT_EQ(signIn.calls, std::vector<std::string>{"signIn reauth"});

    view.findChild<QAbstractButton*>("dismissProblem")->click();
    pump();
    QApplication::processEvents();
    // findChild() finds hidden widgets as well, so null means that the button has left the view,
    // not just that it is out of sight.
    EXPECT_EQ(view.findChild<QAbstractButton*>("signInAgain"), nullptr);
}

}  // namespace
}  // namespace orvan
