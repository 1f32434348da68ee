// snap_chat_chatsnapshots <folder> [name...]: renders the chat window's views in their main states, dark and
// light, into <folder>/<name>-<appearance>.png for a person to look at.

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include "chat/window/ChatComposer.h"
#include "chat/window/NewChatHero.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Woven.h"
#include "ui/qt/SnapshotRunner.h"

namespace orvan {
namespace {

// A field of the composer's surface colour, as the composer area lays it.
class Surface : public QWidget {
public:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), ui::color(OrvanColor::background, this));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(ui::color(OrvanColor::hairline, this));
        painter.setBrush(ui::color(OrvanColor::surface, this));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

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
        Surface surface;
        surface.resize(360, 96);
        auto* layout = new QVBoxLayout(&surface);
        layout->setContentsMargins(10, 8, 10, 8);
        auto* composer = new ChatComposer(13, &surface);
        composer->update(state.draft, state.enabled, nullptr, nullptr);
        layout->addWidget(composer);
        ui::setAppearance(&surface, appearance);
        surface.show();
        (void)QTest::qWaitForWindowExposed(&surface);
        QCoreApplication::processEvents();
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

QImage landingStates(Appearance appearance) {
    std::vector<QImage> images;
    for (int height : {360, 150}) {
        Landing landing;
        auto* layout = new QVBoxLayout(&landing);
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

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    return ui::runSnapshots(argc, argv, "snap_chat_chatsnapshots", [] {
        return std::vector<ui::SnapshotView>{{"ChatComposer", composerStates}, {"NewChatHero", landingStates}};
    });
}
