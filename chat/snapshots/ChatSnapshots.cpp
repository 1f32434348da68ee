// snap_chat_chatsnapshots <folder> [name...]: renders the chat window's views in their main states, dark and
// light, into <folder>/<name>-<appearance>.png for a person to look at.

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>
#include "base/async/RunLoop.h"
#include "chat/window/ChatComposer.h"
#include "chat/window/ChatComposerAreaView.h"
#include "chat/window/ChatModel.h"
#include "chat/window/ChatSessions.h"
#include "chat/window/ChatThreadView.h"
#include "chat/window/ChatTurns.h"
#include "chat/window/ChatView.h"
#include "chat/window/NewChatHero.h"
#include "chat/window/testdata/SignedOutChat.h"
#include "core/jobs/CopyTable.h"
#include "core/platform/ChatDocuments.h"
#include "os/defaults/UserDefaults.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Woven.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/SnapshotRunner.h"

namespace orvan {
namespace {

// A field of the composer's surface colour, as the composer area lays it.
class Surface : public QWidget {
public:
    // The plain fill has to come first: the rounded box leaves its four corners uncovered, and
    // they would otherwise show whatever lay beneath. Both colours are looked up through the
    // widget itself, so the appearance set on it decides how it paints.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), ui::color(OrvanColor::background, this));
        ui::paintBox(painter, rect(),
                     {.fill = ui::color(OrvanColor::surface, this),
                      .line = ui::color(OrvanColor::hairline, this),
                      .radius = 12,
                      .inset = 0.5});
    }
};

// Each state gets its own window, which is shown, grabbed and hidden before the next one is built,
// so nothing carries over from one draft to another. The pictures keep the order of the list:
// empty, two lines of text, then disabled.
QImage composerStates(Appearance appearance) {
    struct State {
        std::string draft;
        bool enabled;
    };
    std::vector<QImage> images;
    for (const State& state : std::vector<State>{{"", true},
                                                 {"Summarise the attached notes in three bullet points,\nthen "
                                                  "suggest a title for the trip.",
                                                  true},
                                                 {"A question that is being answered", false}}) {
        // The window lives on the stack and is the parent of the layout and the composer, so the
        // end of each pass deletes all three. Nothing made with new here needs a delete of its
        // own.
        Surface surface;
        surface.resize(360, 96);
        auto* layout = new QVBoxLayout(&surface);
        layout->setContentsMargins(10, 8, 10, 8);
        auto* composer = new ChatComposer(13, &surface);
        composer->update(state.draft, state.enabled, nullptr, nullptr);
        layout->addWidget(composer);
        // Set before the window shows, so that the first paint already uses the right colours.
        ui::setAppearance(&surface, appearance);
        surface.show();
        (void)QTest::qWaitForWindowExposed(&surface);
        // Exposure alone does not mean that posted layout and paint events have run. This delivers
        // them, so the grab sees the final geometry. The result of the wait above is dropped, so a
        // timeout does not stop the run.
        QCoreApplication::processEvents();
        // grab() paints the widget into a pixmap instead of reading the screen, so windows lying
        // over it do not matter. The image is a value and outlives the surface.
        images.push_back(surface.grab().toImage());
        surface.hide();
    }
    return ui::snapshotRow(images, appearance);
}

// The landing of an empty chat, tall enough for the character (the product mark stands in for the new-chat
// figure, which another part draws) and too short for it.
class Landing : public QWidget {
public:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), ui::color(OrvanColor::background, this));
    }
};

// Both landings are 560 wide, so the height alone makes the difference between the two pictures.
QImage landingStates(Appearance appearance) {
    std::vector<QImage> images;
    for (int height : {360, 150}) {
        Landing landing;
        auto* layout = new QVBoxLayout(&landing);
        // Equal stretches above and below the hero share the spare height and keep it in the
        // middle.
        layout->addStretch(1);
        auto* hero =
            new NewChatHero([](const UUID&, QWidget* parent) { return new ui::ThreadMark(56, parent); }, &landing);
        layout->addWidget(hero);
        layout->addStretch(1);
        landing.resize(560, height);
        ui::setAppearance(&landing, appearance);
        landing.show();
        (void)QTest::qWaitForWindowExposed(&landing);
        QCoreApplication::processEvents();
        images.push_back(landing.grab().toImage());
        landing.hide();
    }
    return ui::snapshotRow(images, appearance);
}

// The composer area of a chat with offers, chips and research chosen; the composer bar is another part's view,
// stood in for by a plain row of its controls' names.
class BarStandIn : public ComposerBarView {
public:
    // The label belongs to its Qt parent, and this object keeps a bare pointer to it. The pointer
    // must not be used after that parent has been deleted.
    explicit BarStandIn(QWidget* parent) : label_(new QLabel(parent)) {
        // A QLabel guesses by default whether its text is rich text. Plain format shows a send
        // title with angle brackets as written.
        label_->setTextFormat(Qt::PlainText);
        label_->setFont(ui::font(12));
        label_->setStyleSheet(QStringLiteral("color: #8c8579"));  // a stand-in's neutral grey, both appearances
    }
    QWidget* widget() override { return label_; }
    // The whole line is rebuilt from the inputs on each call, so no earlier state can linger.
    // Running wins over the send title, and a missing title reads "send". With search on, research
    // off, nothing running and no title, the line ends in "[web search on]  [research off]  …
    // [send]". The three values are filled in by one call to arg, so a "%1" inside a title is not
    // replaced in turn.
    void update(const ComposerBarInputs& in) override {
        label_->setText(
            QStringLiteral("[+]  [context]  [web search %1]  [research %2]  …  [%3]")
                .arg(in.search ? "on" : "off", in.research ? "on" : "off",
                     in.running ? QStringLiteral("stop") : QString::fromStdString(in.sendTitle.value_or("send"))));
    }

private:
    QLabel* label_;
};

class Offers : public ChatContextOffers {
public:
    // The same two offers come back on each call, one of each kind used here, so the picture does
    // not depend on what is open on the desktop.
    std::vector<ContextOffer> nonClipboardOffers() const override {
        return {{ContextOffer::Kind::selection, "Text Editor", std::string("84 words")},
                {ContextOffer::Kind::page, "Release notes", std::string("docs.example.org")}};
    }
    // Attaching changes nothing, so the model keeps just the attachments that composerArea() gives
    // it.
    void attach(const ContextOffer&, ChatModel&) override {}
    // The reference points into this object, so the offers must outlive whoever observes them.
    // This class never signals a change, as its list is fixed.
    const Observable& changed() const override { return changes_; }

private:
    Observable changes_;
};

// The model is filled before the view exists, so the area is built from a chat that already has
// its chips and research mode.
QImage composerArea(Appearance appearance) {
    snapshots::SignedOutChat fixture;
    ChatModel& chat = fixture.model;
    auto& defaults = fixture.defaults;
    RunLoop& loop = fixture.loop;
    chat.attachSelection("some words", "Selection from Text Editor.txt");
    chat.attachSelection("notes", "trip-notes.md");
    chat.setResearch("pro");
    // The area receives a plain pointer to the offers. They are declared outside the inner block
    // so that the surface, and the area with it, is destroyed first.
    Offers offers;
    QImage image;
    {
        Surface surface;
        auto* layout = new QVBoxLayout(&surface);
        layout->setContentsMargins(14, 12, 14, 12);
        ChatComposerAreaView::Parts parts;
        parts.offers = &offers;
        // The area receives the bar object through a unique_ptr, while the label inside it belongs
        // to the parent widget.
        parts.bar = [](QWidget* parent) { return std::make_unique<BarStandIn>(parent); };
        parts.copy = CopyTable::shared();
        auto* area = new ChatComposerAreaView(chat, *defaults, parts, &surface);
        layout->addWidget(area);
        surface.resize(640, 260);
        ui::setAppearance(&surface, appearance);
        surface.show();
        (void)QTest::qWaitForWindowExposed(&surface);
        QCoreApplication::processEvents();
        image = surface.grab().toImage();
        surface.hide();
    }
    return ui::snapshotRow({image}, appearance);
}

// Builds the message through its JSON reader, so the text arrives as a content part, as in stored
// JSON. The extra braces around the part make "content" an array with one object in it; with one
// pair fewer it would be the object itself.
ChatMessageInfo message(const std::string& id, const std::string& role, const std::string& text) {
    nlohmann::json j{{"id", id}, {"role", role}, {"content", {{{"type", "text"}, {"text", text}}}}};
    return j.get<ChatMessageInfo>();
}

// A conversation of two turns: a prompt with a document, an answer with a list and a cited source, a short
// question and the last answer, which offers its actions; then the same after an insert that failed.
QImage thread(Appearance appearance) {
    snapshots::SignedOutChat fixture;
    ChatModel& chat = fixture.model;
    auto& defaults = fixture.defaults;
    RunLoop& loop = fixture.loop;
    // The turn is written by hand and given to the model as finished, so no question has to be
    // sent to get an answer.
    TurnResult result;
    result.state = JobState::finished();
    result.revision = 4;
    result.messages = {
        message("u1", "user",
                ChatDocuments::encode({{"lisbon-notes.md", "text/markdown", 18'400, "notes", false, ""}},
                                      "Plan a slow day in Lisbon from my notes.")),
        message("a1", "assistant",
                "Here is a calm day **between the hills** [1]:\n\n1. Coffee in *Alfama*\n2. Tram 28 to Estrela\n"
                "3. Sunset at `Miradouro da Senhora do Monte`"),
        message("u2", "user", "And if it rains?"),
        message("a2", "assistant", "Spend the afternoon at the tile museum, then a long lunch nearby."),
    };
    // Index 1 is the answer "a1". Its source has number 1 to match the "[1]" in that text, so both
    // the index and the number must follow if the messages change.
    result.messages[1].sources = {{1, "https://www.visitlisboa.example/hills", "The seven hills", std::nullopt}};
    chat.finishTurn(result);
    QImage image;
    QImage failed;
    {
        Landing frame;
        auto* layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(48, 16, 48, 12);
        ChatThreadView::Parts parts;
        parts.frontApp = [] { return std::optional<std::string>("Text Editor"); };
        parts.insert = [](std::string) {};
        parts.insertKeys = "Ctrl+Return";  // the insert command's keys, as the window names them by default
        parts.copy = CopyTable::shared();
        // The same loop serves as parser and as target, so the Markdown work is done by the passes
        // below and not on another thread.
        parts.markdown.loop = &loop;
        parts.markdown.parser = &loop;
        layout->addWidget(new ChatThreadView(chat, parts, &frame));
        frame.resize(760, 620);
        ui::setAppearance(&frame, appearance);
        frame.show();
        (void)QTest::qWaitForWindowExposed(&frame);
        // Work on the loop can post Qt events, and handling those can queue more work on the loop.
        // Several alternating passes let such chains run out before the grab.
        for (int i = 0; i < 5; ++i) {
            loop.runUntilIdle();
            QCoreApplication::processEvents();
        }
        image = frame.grab().toImage();
        // An insert into an app that has quit: the failure banner under the last answer.
        chat.insert("Spend the afternoon at the tile museum.", ChatTargetApp{"7", "Text Editor", true});
        // The insert's outcome needs the same passes to reach the view. The frame stays open
        // between the two grabs, so the second picture differs from the first by the failure
        // alone.
        for (int i = 0; i < 5; ++i) {
            loop.runUntilIdle();
            QCoreApplication::processEvents();
        }
        failed = frame.grab().toImage();
        frame.hide();
    }
    return ui::snapshotRow({image, failed}, appearance);
}

// The chat section: a new chat's landing, and a chat whose last turn failed (the problem banner under it).
QImage chatView(Appearance appearance) {
    snapshots::SignedOutChat fixture;
    auto& defaults = fixture.defaults;
    RunLoop& loop = fixture.loop;
    std::vector<QImage> images;
    for (bool failed : {false, true}) {
        // A new model for each picture keeps the failed turn out of the landing. It is declared
        // before the view, so the view, which refers to it, is destroyed first.
        ChatModel chat(fixture.services());
        ChatView::Parts parts;
        parts.character = [](const UUID&, QWidget* parent) { return new ui::ThreadMark(56, parent); };
        parts.composer.bar = [](QWidget* parent) { return std::make_unique<BarStandIn>(parent); };
        parts.composer.copy = CopyTable::shared();
        parts.thread.copy = CopyTable::shared();
        parts.thread.markdown.loop = &loop;
        parts.thread.markdown.parser = &loop;
        ChatView view(chat, *defaults, parts);
        view.resize(820, 560);
        ui::setAppearance(&view, appearance);
        view.show();  // binds the chat: signed out, it starts as a new chat
        (void)QTest::qWaitForWindowExposed(&view);
        // This has to follow show(): the binding there starts a new chat, and a turn finished
        // earlier would not belong to the chat on screen.
        if (failed) {
            TurnResult result;
            result.state = JobState::failed("credit");  // as the platform's insufficient_credit maps
            result.revision = 2;
            result.messages = {message("u1", "user", "Summarise this week's notes."),
                               message("a1", "assistant", "Here is the short version: *three* meetings moved.")};
            chat.finishTurn(result);
        }
        for (int i = 0; i < 5; ++i) {
            loop.runUntilIdle();
            QCoreApplication::processEvents();
        }
        images.push_back(view.grab().toImage());
        view.hide();
    }
    return ui::snapshotRow(images, appearance);
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    // The runner knows only the views in this list, so a new one needs an entry here. Each
    // function takes an appearance and returns one finished picture.
    return ui::runSnapshots(argc, argv, "snap_chat_chatsnapshots", [] {
        return std::vector<ui::SnapshotView>{{"ChatComposer", composerStates},
                                             {"NewChatHero", landingStates},
                                             {"ComposerArea", composerArea},
                                             {"Thread", thread},
                                             {"ChatView", chatView}};
    });
}
