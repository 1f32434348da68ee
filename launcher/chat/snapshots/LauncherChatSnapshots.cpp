// snap_launcher_chat_launcherchatsnapshots <folder> [name...]: renders the launcher's chat tab, dark and light,
// into <folder>/<name>-<appearance>.png for a person to look at: the new chat with its chip, recent chats and
// preview; a first use with no chats; a conversation with an answer being written; and the problem line.

#include <QApplication>
#include <QImage>
#include <QTest>

#include <vector>

#include "launcher/chat/LauncherChatView.h"
#include "launcher/chat/testdata/LauncherChatWorld.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/SnapshotRunner.h"

namespace orvan {
namespace {

using namespace testing::launcherchat;

struct World : LauncherChatWorld {
    void TestBody() override {}
};

QImage render(World& world, Appearance appearance, const std::function<void()>& after) {
    LauncherChatView::Parts parts;
    parts.markdown.loop = &world.loop;
    parts.markdown.parser = &world.loop;
    LauncherChatView view(*world.tab, parts);
    view.resize(640, 460);
    ui::setAppearance(&view, appearance);
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);
    auto settle = [&] {
        for (int i = 0; i < 6; ++i) {
            world.pump();
            QCoreApplication::processEvents();
        }
    };
    settle();
    if (after) after();
    world.advance(0.3);
    settle();
    QImage image = view.grab().toImage();
    view.hide();
    return image;
}

QImage withWorld(Appearance appearance, const std::function<void(World&)>& before,
                 const std::function<void(World&)>& after = {}) {
    World world;
    world.SetUp();
    before(world);
    QImage image = render(world, appearance, [&] {
        if (after) after(world);
    });
    world.TearDown();
    return ui::snapshotRow({image}, appearance);
}

QImage newChat(Appearance appearance) {
    return withWorld(
        appearance,
        [](World& w) {
            w.recentChats();
            w.pinnedChats.insert("c1");
            w.host.captured = w.selection("The quarterly numbers moved by three percent in the north.");
            w.sources.selected = "The quarterly numbers moved by three percent in the north.";
            w.host.target = RunningApplication{42, "gedit", 7};
        },
        [](World& w) { w.tab->highlight("c1"); });
}

QImage firstUse(Appearance appearance) {
    return withWorld(appearance, [](World& w) {
        w.sources.selected = "A selected paragraph from the editor.";
        w.host.target = RunningApplication{42, "gedit", 7};
    });
}

// A copy attached from the Clipboard tab, beside the field.
QImage attachedCopy(Appearance appearance) {
    return withWorld(
        appearance, [](World& w) { w.recentChats(); },
        [](World& w) { w.chat->attachSelection("The quarterly numbers moved.", "Clipboard.txt"); });
}

QImage conversation(Appearance appearance) {
    return withWorld(
        appearance,
        [](World& w) {
            w.platform.always(
                "GET v1/chat/sessions/s1/messages", 200,
                messagesPage(
                    {messageJSON(
                         "u1", "user",
                         ChatDocuments::encode({{"Selection from gedit.txt", "text/plain", 120, "x", false, ""}},
                                               "What changed in these numbers?")),
                     messageJSON("a1", "assistant",
                                 "The numbers moved **three percent** in the north:\n\n- sales up\n- returns down")},
                    3));
            w.host.target = RunningApplication{42, "gedit", 7};
            w.chat->connect();
            w.chat->openSession(jsonDecode<ChatSessionInfo>(sessionJSON("s1", 3, "Quarterly numbers")));
        },
        [](World& w) {
            w.pump();
            w.chat->setDraft("And in the south?");
            w.tab->sendFollowUp();
            w.pump();
            w.stream->last().send(delta(1, "In the south the numbers stayed"));
            w.pump();
        });
}

QImage problem(Appearance appearance) {
    return withWorld(
        appearance,
        [](World& w) {
            w.platform.always(
                "GET v1/chat/sessions/s1/messages", 200,
                messagesPage({messageJSON("u1", "user", "Draft a reply"),
                              messageJSON("a1", "assistant", "Thanks for the update. I will send the figures today.")},
                             3));
            w.chat->connect();
            w.chat->openSession(jsonDecode<ChatSessionInfo>(sessionJSON("s1", 3, "Reply to Sam")));
        },
        [](World& w) {
            w.pump();
            w.desktop.trusted = false;
            w.host.target = RunningApplication{42, "Mail", 7};
            w.tab->insertAnswer();
        });
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    return ui::runSnapshots(argc, argv, "snap_launcher_chat_launcherchatsnapshots", [] {
        return std::vector<ui::SnapshotView>{{"launcher-chat-new", newChat},
                                             {"launcher-chat-first-use", firstUse},
                                             {"launcher-chat-attached-copy", attachedCopy},
                                             {"launcher-chat-conversation", conversation},
                                             {"launcher-chat-insert-failed", problem}};
    });
}
