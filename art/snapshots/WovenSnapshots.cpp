// Renders the woven art: the six scenes, a single motif, the new-chat characters, a reaction half-way through
// and the still poses of reduced motion, dark and light.

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include "art/views/WovenViews.h"
#include "base/async/RunLoop.h"
#include "os/defaults/UserDefaults.h"
#include "ui/design/MotionSettings.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/SnapshotRunner.h"

namespace orvan {
namespace {

// The view on the window background of the appearance, as the app's pages show it.
QImage grab(QWidget* widget, Appearance appearance, int width = 0) {
    // The holder takes over the widget and deletes it on return, so callers pass a new widget and
    // must not use it afterwards.
    auto holder = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(holder.get());
    column->setContentsMargins(0, 0, 0, 0);
    widget->setParent(holder.get());
    column->addWidget(widget);
    QPalette palette = holder->palette();
    palette.setColor(QPalette::Window, ui::color(OrvanColor::background, appearance));
    holder->setPalette(palette);
    holder->setAutoFillBackground(true);
    ui::setAppearance(holder.get(), appearance);
    // Set before adjustSize(), so that the layout takes the width in; 0 leaves the widget its own
    // size.
    if (width > 0) widget->setFixedWidth(width);
    holder->adjustSize();
    return holder->grab().toImage();
}

// Puts the scenes into one image, working in device pixels throughout, and sets the pixel ratio
// only at the end.
QImage scenes(Appearance appearance) {
    std::vector<QImage> column;
    for (WovenSceneKind kind : allWovenSceneKinds) {
        // A scene without a width of its own fills what it is given, so it needs one here.
        const bool fills = !wovenSceneSize(kind).width;
        column.push_back(grab(new WovenScene(kind, 3, {}), appearance, fills ? 720 : 0));
    }
    // One above the other: the scenes are wide.
    const double ratio = column.front().devicePixelRatio();
    // The gaps above the images are added below, scaled by the ratio; the 16 here remain as the
    // margin under the last image.
    int width = 0, height = 16;
    for (const QImage& image : column) {
        width = std::max(width, image.width());
        height += image.height() + static_cast<int>(16 * ratio);
    }
    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    out.fill(ui::color(OrvanColor::background, appearance));
    QPainter painter(&out);
    int y = static_cast<int>(16 * ratio);
    for (const QImage& image : column) {
        QImage unscaled = image;
        // At ratio 1 the painter copies pixel for pixel. With its own ratio of 2 an image would be
        // drawn at half size, while y moves on by its full height.
        unscaled.setDevicePixelRatio(1);
        painter.drawImage(0, y, unscaled);
        y += image.height() + static_cast<int>(16 * ratio);
    }
    // The painter has to let go of the image before its ratio is changed and it is returned.
    painter.end();
    out.setDevicePixelRatio(ratio);
    return out;
}

QImage characters(Appearance appearance) {
    std::vector<QImage> images;
    images.push_back(grab(new WovenMotif({"house", 4, {}, 0, {}, false}, {}), appearance));
    images.push_back(grab(new WovenMotif({"peacock", 4, "step", 0, {}, true}, {}), appearance));
    for (const std::string& name : NewChatCharacter::living()) {
        // Settings in memory keep the user's own out of the picture. Both they and the pick
        // outlive the widget, which grab() deletes before it returns.
        auto defaults = UserDefaults::inMemory();
        // The chooser gives 0 each time and the name is then fixed, so no chance enters the image.
        NewChatCharacters pick(*defaults, "k", MotifBook::orvan(), [](std::size_t) { return 0; });
        pick.setFixed(name);
        images.push_back(grab(new WovenNewChat(name, pick, {}), appearance));
    }
    return ui::snapshotRow(images, appearance);
}

// The camp with its figures reacting: the dog half-way through a click, then the same under reduced motion,
// where every figure that has a still pose holds it.
QImage reactions(Appearance appearance) {
    std::vector<QImage> images;
    for (bool reduced : {false, true}) {
        // This setting is shared by the whole process, so it is put back to false after the loop;
        // otherwise later views would be drawn with reduced motion.
        ui::MotionSettings::setAppReduceMotion(reduced);
        // Time moves only when the test advances it, so the reactions are caught at the same
        // moment on each run.
        ManualClock clock;
        RunLoop loop(clock);
        auto* window = new QWidget;
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, ui::color(OrvanColor::background, appearance));
        window->setPalette(palette);
        window->setAutoFillBackground(true);
        auto* column = new QVBoxLayout(window);
        // The stage keeps to this loop, which lives for one round only; that is why the window is
        // deleted by hand at the end of the round.
        auto* scene = new WovenScene(WovenSceneKind::camp, 3, {}, WovenStageView::Options{&loop}, window);
        column->addWidget(scene);
        ui::setAppearance(window, appearance);
        window->show();
        // The art moves only while the window or the app is active. The result of the wait is
        // dropped, so the image is taken even if activation fails.
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window);
        // Visibility reaches the gate one turn late through a timer, and that may in turn start
        // work on the loop, so both are run several times.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            loop.runUntilIdle();
        }
        WovenStageView& stage = scene->stage();
        // False stands for a standing actor; members of a caravan are not clicked.
        for (const Actor& actor : stage.plan().actors) stage.click({false, actor.index});
        // 260 ms falls inside a moving reaction; 100 ms falls well within the 600 ms for which a
        // still pose is held.
        loop.advance(std::chrono::milliseconds(reduced ? 100 : 260));
        images.push_back(window->grab().toImage());
        // Moves on well past the time of a still pose before the window goes.
        loop.advance(std::chrono::seconds(5));
        loop.runUntilIdle();
        delete window;
    }
    ui::MotionSettings::setAppReduceMotion(false);
    return ui::snapshotRow(images, appearance);
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    // Each view is a name with a function that renders it for one appearance, so dark and light
    // share the same code.
    return ui::runSnapshots(argc, argv, "snap_art_wovensnapshots", [] {
        return std::vector<ui::SnapshotView>{
            {"WovenScenes", scenes}, {"WovenCharacters", characters}, {"WovenReactions", reactions}};
    });
}
