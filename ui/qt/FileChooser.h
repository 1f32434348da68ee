#pragma once

// Choosing a file to open or a place to save: through the desktop portal's file chooser
// (org.freedesktop.portal.FileChooser) where one answers on the session bus, else Qt's own file dialog. Both
// open without waiting (never a nested event loop); the answer arrives on the main thread.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <filesystem>
#include <functional>
#include <vector>

class QWidget;

namespace orvan::ui {

struct FileChoice {
    enum class Kind { open, save, folder };  // folder: one folder to open
    Kind kind = Kind::open;
    QString title;
    bool multiple = false;      // open: more than one file
    QStringList mimeTypes;      // open: the kinds offered ("audio/*"); empty: any file
    QStringList patterns;       // open: the same kinds as file name patterns ("*.m4a") for Qt's dialog; empty:
                                // those the system's MIME database gives the kinds
    QString filterName;         // the name the chooser shows for them
    QString proposedName;       // save: the file name offered
    QString folder;             // where Qt's dialog starts, where it exists (else home; the portal picks its own)
    QWidget* parent = nullptr;  // the window the chooser belongs to
    QString objectName;         // of Qt's dialog, for tests
    QString acceptLabel;        // the confirm button's text, where the chooser lets it be named
    // A sentence said under the short title, in Qt's dialog (the portal's chooser has no place for one, and shows
    // the title alone); empty: none.
    QString message;
};

// The chosen files (local paths), or none when the person cancelled.
using FileChoiceDone = std::function<void(std::vector<std::filesystem::path>)>;

// Asks the portal on `bus`; when the portal cannot be asked (not on the bus, or it refuses the call), opens
// Qt's dialog instead.
void chooseFile(FileChoice choice, FileChoiceDone done, QDBusConnection bus = QDBusConnection::sessionBus());
// Qt's dialog alone.
void chooseFileWithDialog(const FileChoice& choice, FileChoiceDone done);
// The filters Qt's dialog offers for an open choice with kinds: the kinds by name with their patterns
// ("Audio and video (*.m4a *.mp3)"), then "All files (*)"; none without kinds.
QStringList dialogNameFilters(const FileChoice& choice);

namespace detail {

// One request to the portal; it deletes itself once answered.
class PortalFileRequest : public QObject {
    Q_OBJECT
public:
    PortalFileRequest(FileChoice choice, FileChoiceDone done, QDBusConnection bus);
    void start();

private Q_SLOTS:
    void answered(uint response, const QVariantMap& results);
    void callFinished();

private:
    void finish(std::vector<std::filesystem::path> files);

    FileChoice choice_;
    FileChoiceDone done_;
    QDBusConnection bus_;
    QString request_;
};

}  // namespace detail
}  // namespace orvan::ui
