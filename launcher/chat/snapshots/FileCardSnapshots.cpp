// snap_launcher_chat_filecardsnapshots <folder> [name...]: renders the made-file card of the chat window and
// the launcher's file rows, dark and light, into <folder>/<name>-<appearance>.png for a person to look at.

#include <QApplication>
#include <QImage>
#include <QVBoxLayout>

#include <vector>

#include "chat/answers/FileCardViews.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/SnapshotRunner.h"

namespace orvan {
namespace {

std::vector<FileCardItem> items() {
    return {
        {"1", "quarterly-report.md", "Markdown \xC2\xB7 12 KB", "doc.text", FileCardItem::Idle{}, "View", true},
        {"2", "revenue-by-region-2026-final-version-with-notes.xlsx", "Excel \xC2\xB7 48 KB", "tablecells",
         FileCardItem::Loading{0.427}, "View", false},
        {"3", "chart.png", "Image \xC2\xB7 230 KB", "photo",
         FileCardItem::Failed{"The file could not be downloaded. Check your connection and try again, or ask for "
                              "the file once more."},
         "View", false},
        {"4", "notes.txt", "Text \xC2\xB7 2 KB", "doc.text", FileCardItem::Loading{}, std::nullopt, false},
    };
}

QImage render(QWidget& view, Appearance appearance, int width) {
    ui::setAppearance(&view, appearance);
    view.setAttribute(Qt::WA_TranslucentBackground);
    view.resize(width, view.sizeHint().height());
    view.show();
    QApplication::processEvents();
    view.resize(width, view.sizeHint().height());
    QApplication::processEvents();
    QImage image = view.grab().toImage();
    view.hide();
    return image;
}

QImage card(Appearance appearance) {
    const auto none = [](const FileCardItem&) {};
    ThreadFileCard view(items(), std::string("Making summary.pdf"), none, none, none, nullptr);
    return ui::snapshotRow({render(view, appearance, 620)}, appearance);
}

QImage launcher(Appearance appearance) {
    const auto none = [](const FileCardItem&) {};
    LauncherFileRows view(items(), std::string("Making summary.pdf"), none, none, nullptr);
    return ui::snapshotRow({render(view, appearance, 420)}, appearance);
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    return ui::runSnapshots(argc, argv, "snap_launcher_chat_filecardsnapshots", [] {
        return std::vector<ui::SnapshotView>{{"file-card", card}, {"launcher-file-rows", launcher}};
    });
}
