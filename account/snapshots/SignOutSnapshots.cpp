// snap_account_signoutsnapshots <folder> [name...]: renders the sign-out dialog in its main forms, dark and
// light, into <folder>/<name>-<appearance>.png for a person to look at.

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <vector>

#include "account/views/SignOutDialogView.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/SnapshotRunner.h"

namespace orvan {
namespace {

QImage grab(QWidget& view) {
    view.show();
    QApplication::processEvents();
    QImage image = view.grab().toImage();
    view.hide();
    return image;
}

// The dialogs side by side on the window background, tops aligned.
QImage row(const std::vector<SignOutWork>& forms, Appearance appearance) {
    std::vector<QImage> images;
    for (const SignOutWork& work : forms) {
        SignOutDialogView view(work, [](SignOutChoice) {});
        images.push_back(grab(view));
    }
    const double dpr = images.front().devicePixelRatio();
    int width = 16;
    int height = 0;
    for (const QImage& i : images) {
        width += static_cast<int>(i.width() / dpr) + 16;
        height = std::max(height, static_cast<int>(i.height() / dpr));
    }
    QImage out(static_cast<int>(width * dpr), static_cast<int>((height + 32) * dpr), QImage::Format_ARGB32);
    out.setDevicePixelRatio(dpr);
    out.fill(ui::color(OrvanColor::background, appearance));
    QPainter painter(&out);
    int x = 16;
    for (const QImage& i : images) {
        painter.drawImage(QPoint(x, 16), i);
        x += static_cast<int>(i.width() / dpr) + 16;
    }
    return out;
}

QImage plain(Appearance appearance) { return row({SignOutWork{}, SignOutWork{std::nullopt, 0, 0, true}}, appearance); }

QImage recording(Appearance appearance) {
    return row({SignOutWork{"Weekly product sync with the design team", 2, 1, true}}, appearance);
}

QImage unfinished(Appearance appearance) {
    return row({SignOutWork{std::nullopt, 1, 1, false}, SignOutWork{std::nullopt, 3, 4, true}}, appearance);
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    return ui::runSnapshots(argc, argv, "snap_account_signoutsnapshots", [] {
        return std::vector<ui::SnapshotView>{
            {"sign-out", plain}, {"sign-out-recording", recording}, {"sign-out-unfinished", unfinished}};
    });
}
