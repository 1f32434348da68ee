// snap_chat_chatrestsnapshots <folder> [name...]: renders the chat window's popovers, panes, tips and research
// rows in their main states, dark and light, into <folder>/<name>-<appearance>.png for a person to look at.

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include "base/async/RunLoop.h"
#include "chat/answers/ModelsPane.h"
#include "chat/answers/OrvanWoven.h"
#include "chat/answers/testdata/FakeModelSettings.h"
#include "chat/window/ChatModel.h"
#include "chat/window/ChatPane.h"
#include "chat/window/ChatSessions.h"
#include "chat/window/ChatThreadView.h"
#include "chat/window/ChatTurns.h"
#include "chat/window/ComposerTips.h"
#include "chat/window/ContextPopover.h"
#include "chat/window/PopoverRows.h"
#include "chat/window/SharePopover.h"
#include "chat/window/testdata/SignedOutChat.h"
#include "core/jobs/CopyTable.h"
#include "os/defaults/UserDefaults.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/SnapshotRunner.h"

namespace orvan {
namespace {

// A popover's ground: the panel colour with the popover's corners.
class Panel : public QWidget {
public:
    explicit Panel(bool window = false) : window_(window) {}
    // The background colour fills the whole rectangle first, so the area outside the rounded
    // corners is painted too. For a window's ground that is all; otherwise the bordered panel goes
    // on top.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), ui::color(OrvanColor::background, this));
        if (window_) return;
        ui::paintBox(painter, rect(),
                     {.fill = ui::color(OrvanColor::panel, this),
                      .line = ui::color(OrvanColor::hairline, this),
                      .radius = 10,
                      .inset = 0.5});
    }

private:
    bool window_;
};

// The content on a popover's ground, or on the window's (`window`).
QImage grab(QWidget* content, Appearance appearance, RunLoop* loop = nullptr, QSize size = {}, bool window = false) {
    // The panel lives on the stack and becomes the content's parent, so the content is destroyed
    // when this function returns. Callers must pass a widget made with new, must not use it
    // afterwards, and must keep whatever it refers to alive until then.
    Panel panel(window);
    auto* layout = new QVBoxLayout(&panel);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(&panel);
    layout->addWidget(content);
    // Set before the panel is shown, so its first painting already uses the wanted appearance.
    ui::setAppearance(&panel, appearance);
    // A default QSize is -1 by -1 and counts as invalid, which leaves the size to the layout.
    if (size.isValid()) panel.resize(size);
    panel.show();
    (void)QTest::qWaitForWindowExposed(&panel);
    // Tasks on the run loop can cause Qt events such as layout and repaint, and those can post new
    // tasks. Several alternating rounds let such chains settle before the picture is taken;
    // without a loop, just Qt's events are handled.
    for (int i = 0; i < 4; ++i) {
        if (loop) loop->runUntilIdle();
        QCoreApplication::processEvents();
    }
    QImage image = panel.grab().toImage();
    panel.hide();
    return image;
}

using Chat = snapshots::SignedOutChat;

// The share popover opened from an answer (with the link, the insert row and a mail program), and for the whole
// chat of a chat not yet stored.
QImage sharePopover(Appearance appearance) {
    // Declared outside the loop because each popover gets a pointer to it; grab destroys the
    // popover before this goes out of scope.
    SimulatedShareServices share;
    share.services = {ShareDestination::mail};
    std::vector<QImage> images;
    for (bool fromAnswer : {true, false}) {
        ShareContext context;
        context.chat = [] { return std::string("# Trip"); };
        // The second round leaves link, insertName and insert unset, and below it passes no answer
        // text, so the popover has just the chat itself to share.
        if (fromAnswer) {
            context.link = "orvan://chat/7f3c2a90-1b4e-4d5c-9a8e-2f61d0c4b7aa";
            context.insertName = "Text Editor";
            context.insert = [](std::string) {};
        }
        SharePopover::Services services;
        services.share = &share;
        auto* popover = new SharePopover(fromAnswer ? std::optional<std::string>("An answer") : std::nullopt, context,
                                         services, [] {});
        images.push_back(grab(popover, appearance));
    }
    return ui::snapshotRow(images, appearance);
}

// A fixed list in place of live offers. Both queries return the same vector, the clipboard offer
// included, so the rows don't depend on which one the popover asks. Attaching does nothing.
class Offers : public ChatContextOffers {
public:
    std::vector<ContextOffer> offers;
    Observable changes;
    std::vector<ContextOffer> nonClipboardOffers() const override { return offers; }
    std::vector<ContextOffer> allOffers() const override { return offers; }
    void attach(const ContextOffer&, ChatModel&) override {}
    const Observable& changed() const override { return changes; }
};

// The context popover with three offers (the first hovered), and with none.
QImage contextPopover(Appearance appearance) {
    Chat chat;
    SimulatedAppAutomation automation;
    std::vector<QImage> images;
    for (bool some : {true, false}) {
        // Made anew in each round, so the second popover starts from an empty list. It outlives
        // the popover built on it, which grab destroys.
        Offers offers;
        if (some) {
            offers.offers = {
                {ContextOffer::Kind::selection, "Selected text in Text Editor", "“The quarterly plan…” · 48 words"},
                {ContextOffer::Kind::page, "Trip planning — Lisbon", "visitlisboa.example"},
                {ContextOffer::Kind::clipboard, "Clipboard", "Copied 2 minutes ago"}};
        }
        auto* popover = new ContextPopover(
            chat.model, ContextPopover::Services{offers, automation, *chat.defaults, chat.loop, nullptr, nullptr},
            [] {});
        if (some) {
            // No pointer moves during a snapshot, so the hover is produced by sending the row an
            // enter event directly. The row is found by the first offer's title, and nothing is
            // sent if there is no such row.
            if (auto* row = popover->row(offers.offers[0].title)) {
                QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
                QCoreApplication::sendEvent(row, &enter);
            }
        }
        images.push_back(grab(popover, appearance, &chat.loop));
    }
    return ui::snapshotRow(images, appearance);
}

// A thread whose answer is a deep research report: its header line, its card and its actions.
QImage researchReport(Appearance appearance) {
    Chat chat;
    // Messages are written as JSON and go through ChatMessageInfo's own conversion. In these
    // nested lists, a list of pairs that each begin with a string becomes an object, and one more
    // pair of braces round it makes an array, as "content" and "sources" need.
    auto message = [](nlohmann::json j) { return j.get<ChatMessageInfo>(); };
    TurnResult result;
    result.state = JobState::finished();
    result.revision = 3;
    // The two times lie 7 minutes 40 seconds apart, and being fixed they don't vary from run to
    // run. The marks [1] and [2] in the answer correspond to the sources numbered 1 and 2, so
    // these have to change together.
    result.messages = {
        message({{"id", "u1"},
                 {"role", "user"},
                 {"created_at", "2024-05-01T12:00:00Z"},
                 {"content", {{{"type", "text"}, {"text", "How do tides work along the Atlantic coast?"}}}}}),
        message({{"id", "r1"},
                 {"role", "assistant"},
                 {"mode", "research"},
                 {"created_at", "2024-05-01T12:07:40Z"},
                 {"tool_steps", {{{"name", "research"}, {"arguments", {{"processor", "ultra"}}}}}},
                 {"sources",
                  {{{"number", 1}, {"url", "https://tides.example/a"}, {"title", "Tides"}},
                   {{"number", 2}, {"url", "https://sea.example/b"}, {"title", "Sea"}}}},
                 {"content",
                  {{{"type", "text"},
                    {"text",
                     "# Atlantic tides\n\nThe moon and the sun pull the ocean into two bulges [1]; the "
                     "coast's shape makes the range [2]. Spring tides come twice a month."}}}}})};
    // The turn is finished before the view exists, so the view is built on a complete conversation
    // and no streaming state is pictured.
    chat.model.finishTurn(result);
    ChatThreadView::Parts parts;
    parts.copy = CopyTable::shared();
    // Both point at the loop that grab drains, so markdown work posted to either gets its turn
    // before the picture is taken.
    parts.markdown.loop = &chat.loop;
    parts.markdown.parser = &chat.loop;
    parts.locale = "en_US";
    auto* thread = new ChatThreadView(chat.model, parts);
    thread->setContentsMargins(24, 16, 24, 16);
    return ui::snapshotRow({grab(thread, appearance, &chat.loop, QSize(740, 300), true)}, appearance);
}

// Every model made here is callable. Leaving out `shown` keeps it unset, which is a third state
// beside true and false.
PlatformAccount::Model libraryModel(std::string id, std::string name, std::string family, std::string kind = "chat",
                                    std::optional<bool> shown = std::nullopt) {
    PlatformAccount::Model m;
    m.id = std::move(id);
    m.displayName = std::move(name);
    m.family = std::move(family);
    m.kind = std::move(kind);
    m.callable = true;
    m.shown = shown;
    return m;
}

// The models pane with a loaded library: one purpose unavailable, Automatic tags, speeds, a problem note.
QImage modelsPane(Appearance appearance) {
    ManualClock clock;
    RunLoop loop{clock};
    testing::FakeModelSettings settings;
    OrvanBackend::Settings held;
    // chat and quick_actions have an empty first value and differ in this from chatPane's entry,
    // where a model is chosen. images names "old-painter", an id that the library below doesn't
    // contain, and carries the "unavailable" mark.
    held.models["chat"] = {std::nullopt, "gpt", "GPT Swift", std::nullopt};
    held.models["quick_actions"] = {std::nullopt, "gpt", "GPT Swift", std::nullopt};
    held.models["images"] = {"old-painter", std::nullopt, std::nullopt, "unavailable"};
    settings.held = held;
    settings.library = {libraryModel("gpt", "GPT Swift", "openai", "chat", true),
                        libraryModel("sonnet", "Claude Sonnet", "anthropic", "chat", true),
                        libraryModel("flash", "Gemini Flash", "gemini", "chat", false),
                        libraryModel("painter", "Image Painter", "openai", "image")};
    // Index 2 is "flash", the one chat model with shown set to false; reordering the library would
    // move the date to another model.
    settings.library[2].newSince = "2026-12-10T00:00:00Z";
    settings.problemText = "This couldn't be saved. Check your connection and try again.";
    PlatformModelSpeed speeds;
    PlatformModelSpeed::Item a;
    a.model = "gpt";
    a.test = "text";
    a.status = "measured";
    a.tokens_per_second = 87.4;
    // Copied once a is complete, so b keeps its test and status and changes only the model and the
    // speed. "sonnet" and "painter" get no measurement.
    PlatformModelSpeed::Item b = a;
    b.model = "flash";
    b.tokens_per_second = 142;
    speeds.items = {a, b};
    auto* pane = new ModelsPane(
        {{settings, [speeds] { return std::optional<PlatformModelSpeed>(speeds); }, nullptr, systemClock(), "en_US"},
         loop});
    pane->setContentsMargins(20, 20, 20, 20);
    return ui::snapshotRow({grab(pane, appearance, &loop, QSize(640, 980), true)}, appearance);
}

// The chat pane: research "Deeper", a chosen default model, effort "High", the permission missing.
QImage chatPane(Appearance appearance) {
    ManualClock clock;
    RunLoop loop{clock};
    testing::FakeModelSettings settings;
    OrvanBackend::Settings held;
    held.models["chat"] = {"sonnet", "sonnet", "Claude Sonnet", std::nullopt};
    settings.held = held;
    settings.library = {libraryModel("sonnet", "Claude Sonnet", "anthropic")};
    // A fresh in-memory store, filled before the pane is made so that the values are there from
    // its construction on.
    auto defaults = UserDefaults::inMemory();
    defaults->set(ChatPane::researchKey, std::string("ultra"));
    defaults->set(ChatPane::effortKey, std::string("high"));
    // The function returning false is what stands for the missing permission; the empty one after
    // it is an action that does nothing here.
    auto* pane = new ChatPane({settings, *defaults, [] { return false; }, [] {}, loop});
    pane->setContentsMargins(20, 20, 20, 20);
    return ui::snapshotRow({grab(pane, appearance, &loop, QSize(640, 620), true)}, appearance);
}

// A sign-in service that is never busy and whose actions do nothing, so the buttons can be drawn
// without an account or a browser.
class SignIn : public ChatSignIn {
public:
    bool signingIn() const override { return false; }
    void signIn(bool) override {}
    // The parse result is dereferenced unchecked, so the literal must remain a valid address.
    URL portalURL(const PlatformError&) const override { return *URL::parse("https://account.example/apps"); }
    void openInBrowser(const URL&) override {}
};

// The first-use tip, and the two buttons a refusal can show beside the problem banner.
QImage composerTips(Appearance appearance) {
    std::vector<QImage> images;
    images.push_back(grab(new FirstUseTip(3, [](FirstUseTip::Choice) {}), appearance, nullptr, {}, true));
    // Declared before the buttons that receive it, and still alive when grab destroys them.
    SignIn signIn;
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(12, 12, 12, 12);
    // The two buttons differ only in their error code, which shows the action for each refusal
    // side by side.
    row->addWidget(new TeamSignInAction(signIn, PlatformError("organization_sso_reauthentication_required")));
    row->addWidget(new TeamSignInAction(signIn, PlatformError("entitlement_required")));
    images.push_back(grab(buttons, appearance, nullptr, {}, true));
    return ui::snapshotRow(images, appearance);
}

// The woven views: the landscape, the caravan and the camp, and a new chat's character.
QImage wovenViews(Appearance appearance) {
    std::vector<QImage> images;
    for (auto scene : {OrvanWoven::Scene::landscape, OrvanWoven::Scene::caravan, OrvanWoven::Scene::camp}) {
        auto* woven = new OrvanWoven(scene, 3, {});
        // Gives the three scenes the same width, with the height left to the widget.
        woven->setFixedWidth(240);
        images.push_back(grab(woven, appearance, nullptr, {}, true));
    }
    auto defaults = UserDefaults::inMemory();
    // The last argument answers 0 whatever count it is given, so the same character is picked on
    // every run and pictures can be compared.
    NewChatCharacters characters(*defaults, NewChatCharacters::defaultsKey, MotifBook::orvan(),
                                 [](std::size_t) { return 0; });
    images.push_back(grab(new OrvanNewChatCharacter("chat", characters, {}), appearance, nullptr, {}, true));
    return ui::snapshotRow(images, appearance);
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    // Each view function builds its own model, settings and loop as it needs them, so views can be
    // rendered singly or in another order.
    return ui::runSnapshots(argc, argv, "snap_chat_chatrestsnapshots", [] {
        // The status texts are read once, here, before any view's task runs on the loop.
        (void)CopyTable::shared();
        // The string is the name used on the command line and in the picture's file name, so
        // renaming one changes both.
        return std::vector<ui::SnapshotView>{{"SharePopover", sharePopover},
                                             {"ContextPopover", contextPopover},
                                             {"ResearchReport", researchReport},
                                             {"ModelsPane", modelsPane},
                                             {"ChatPane", chatPane},
                                             {"ComposerTips", composerTips},
                                             {"WovenViews", wovenViews}};
    });
}
