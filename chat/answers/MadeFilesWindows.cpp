/*
 * Opens and tracks the viewer windows of made files and handles saving and copying on the desktop.
 * windows_ maps a pair of session and file ID to its window; showViewer adds the entry, and the
 * window's own destruction removes it and then reports `closed`. raiseViewer and closeViewer find
 * their window through viewer() and do nothing when there is none. The save dialog, the clipboard
 * and the launcher panel don't touch that map.
 */
#include "chat/answers/MadeFilesWindows.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include "chat/answers/MadeFileViewer.h"
#include "ui/design/Strings.h"
#include "ui/qt/FileChooser.h"

namespace orvan {

MadeFilesWindows::MadeFilesWindows(Options options) : options_(std::move(options)) {}

MadeFilesWindows::~MadeFilesWindows() {
    // Emptied before the loop because deleting a window runs the destroyed handler from
    // showViewer, which erases from windows_; looping over the member itself would lose the
    // iterator in use. The `closed` callbacks still run here.
    const auto windows = std::exchange(windows_, {});
    for (const auto& [key, window] : windows)
        if (window) delete window.data();
}

QWidget* MadeFilesWindows::viewer(const std::string& session, const std::string& fileID) const {
    const auto found = windows_.find({session, fileID});
    // The QPointer clears itself when its window dies, so even an entry not yet erased gives
    // nullptr instead of a dangling pointer.
    return found == windows_.end() ? nullptr : found->second.data();
}

void MadeFilesWindows::showViewer(const std::string& session, const ChatFile& file, const std::filesystem::path& copy,
                                  ViewerActions actions, std::function<void()> closed) {
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("madeFileWindow"));
    // Closing has to destroy the window, not just hide it: the map entry and the `closed` callback
    // both hang on its destroyed signal.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(ui::q(file.displayName()));
    window->setMinimumSize(minimumSize);
    window->resize(windowSize);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    MadeFileViewer::Options viewer;
    viewer.file = file;
    viewer.copy = copy;
    viewer.save = std::move(actions.save);
    viewer.openInCanvas = std::move(actions.openInCanvas);
    viewer.copyText = [](const QByteArray& text) {
        // Plain text as its UTF-8 bytes: the clipboard serves them as they are, and only a reader in this process
        // that asks for a string has them converted.
        auto* data = new QMimeData;
        data->setData(QStringLiteral("text/plain"), text);
        QGuiApplication::clipboard()->setMimeData(data);
    };
    viewer.page = options_.page;
    viewer.clock = options_.clock;
    viewer.loop = options_.loop;
    layout->addWidget(new MadeFileViewer(std::move(viewer), window));
    // The window closes as a viewer does: Escape, or the desktop's close key (Ctrl+W).
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* key = new QShortcut(keys, window);
        // Fires whichever child has the focus, as long as this window is the active one.
        key->setContext(Qt::WindowShortcut);
        QObject::connect(key, &QShortcut::activated, window, &QWidget::close);
    }
    // Copied by value, since the handler below runs long after the `session` and `file` references
    // have ended.
    const auto key = std::make_pair(session, file.fileID);
    // The entry goes first, so a `closed` callback that asks viewer() for this file gets nullptr.
    // The connection captures `this`; the destructor deletes the remaining windows while the map
    // still exists.
    QObject::connect(window, &QObject::destroyed, [this, key, closed = std::move(closed)] {
        windows_.erase(key);
        if (closed) closed();
    });
    windows_[key] = window;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centres by the intended size: on a free area of 1920 × 1040 at the origin the centre is
        // (959, 519), so the window goes to (569, 209).
        window->move(area.center() - QPoint(windowSize.width() / 2, windowSize.height() / 2));
    }
    window->show();
    window->raise();
    window->activateWindow();
}

bool MadeFilesWindows::raiseViewer(const std::string& session, const std::string& fileID) {
    QWidget* window = viewer(session, fileID);
    if (!window) return false;
    // Brings a minimized window back, which raise() alone would not do.
    window->showNormal();
    window->raise();
    window->activateWindow();
    return true;
}

void MadeFilesWindows::closeViewer(const std::string& session, const std::string& fileID) {
    if (QWidget* window = viewer(session, fileID)) window->close();
}

void MadeFilesWindows::chooseSavePlace(const std::string& savingName, const std::string& message,
                                       std::function<void(std::optional<std::filesystem::path>)> chosen) {
    // A dialog of the window the person pressed Save in (the launcher panel stays above other windows): the
    // window manager keeps it above that window.
    ui::FileChoice choice;
    choice.kind = ui::FileChoice::Kind::save;
    choice.title = ui::q(message);
    choice.parent = QApplication::activeWindow();
    choice.proposedName = ui::q(savingName);
    // In the person's Downloads folder (else the chooser starts at home).
    choice.folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Paired with the -1 in the callback, which is given before `chosen` runs, so the count is
    // already lowered when the caller acts on the path.
    if (options_.modalInteractions) options_.modalInteractions(1);
    ui::chooseFile(std::move(choice), [this, chosen](std::vector<std::filesystem::path> files) {
        if (options_.modalInteractions) options_.modalInteractions(-1);
        // No file reaches the caller as nullopt; of several, the first counts.
        chosen(files.empty() ? std::nullopt : std::optional<std::filesystem::path>(files.front()));
    });
}

void MadeFilesWindows::copyFileToClipboard(const std::filesystem::path& file) {
    // The clipboard takes ownership in setMimeData, so nothing deletes this here.
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    QGuiApplication::clipboard()->setMimeData(data);
}

void MadeFilesWindows::hideLauncherPanel() {
    if (options_.hideLauncherPanel) options_.hideLauncherPanel();
}

}  // namespace orvan
