/*
 * Checks what chooseFile asks of the desktop portal and how Qt's dialog looks and behaves when it
 * is used instead. The first two tests start a private message bus, read its address from the
 * daemon's output and connect to it by name, so the session's real portal is not involved; they
 * skip where dbus-daemon is missing. One puts a fake portal on that bus, the other leaves the bus
 * without one. The remaining tests call chooseFileWithDialog directly and inspect the dialog it
 * opens. Answers arrive through callbacks, so the tests run the event loop until one has come.
 */
#include "ui/qt/FileChooser.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

#include "tests/support/ChildProcess.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/DesktopPortal.h"

namespace orvan::ui {
namespace {

// Qt's file dialog of that name, shown as a window of its own; none when there is none.
QFileDialog* shownDialog(const QString& name) {
    // Hidden windows are passed over, so a dialog of the same name that was closed but not yet
    // deleted is not returned. A visible widget of that name that is no QFileDialog gives null.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) return qobject_cast<QFileDialog*>(w);
    return nullptr;
}

// The desktop portal's file chooser on a private message bus: answers each request with the response the test set.
class FakeFileChooserPortal : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }

    // Returning false leaves a call unhandled, and QtDBus then answers the caller with an error.
    // For the two chooser calls it records what was asked, replies with the request's path and at
    // once sends the Response signal from that path.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != "OpenFile" && message.member() != "SaveFile") return false;
        method = message.member();
        // The portal's calls take the parent window, the title and the options, in that order.
        title = message.arguments().at(1).toString();
        // The caller's unique bus name as it stands in a request path: ":1.42" loses its colon and
        // becomes "1_42".
        const QString sender = message.service().mid(1).replace('.', '_');
        // Only the outer map is unpacked here; a nested value such as the filters stays a
        // QDBusArgument, which filtersOf reads.
        options = qdbus_cast<QVariantMap>(message.arguments().at(2));
        // With sender "1_42" and handle_token "t7" the path ends in "/request/1_42/t7". The caller
        // can work out the same path before it calls, and so listen for the signal in time.
        const QString request =
            QStringLiteral("%1/request/%2/%3").arg(portal::kPath, sender, options["handle_token"].toString());
        // The reply goes out before the signal, and the bus keeps the order of messages from one
        // sender.
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QDBusMessage signal = QDBusMessage::createSignal(request, "org.freedesktop.portal.Request", "Response");
        signal << response << results;
        connection.send(signal);
        return true;
    }

    // The portal's code for the outcome: 0 for success, 1 for cancelled. It and the results stay
    // as set from one request to the next.
    uint response = 0;
    QVariantMap results;
    QString method;
    QString title;
    QVariantMap options;
};

// The request's filters: their names, and the MIME types of all of them.
struct Filters {
    QStringList names;
    QStringList types;
};
Filters filtersOf(const QVariantMap& options) {
    Filters out;
    // The const picks QDBusArgument's reading overloads; on a non-const argument beginStructure()
    // would start writing one.
    const QDBusArgument filters = options.value("filters").value<QDBusArgument>();
    filters.beginArray();
    // The value is an array of (name, array of (kind, pattern)). Each begin needs its matching end
    // before the next sibling can be read, and atEnd() speaks of the innermost array open at the
    // time.
    while (!filters.atEnd()) {
        QString name;
        filters.beginStructure();
        filters >> name;
        filters.beginArray();
        while (!filters.atEnd()) {
            uint kind = 0;
            QString pattern;
            filters.beginStructure();
            filters >> kind >> pattern;
            filters.endStructure();
            // Kind 1 marks a MIME type and 0 a file name pattern, so patterns are read past but
            // not collected.
            if (kind == 1) out.types << pattern;
        }
        filters.endArray();
        filters.endStructure();
        out.names << name;
    }
    filters.endArray();
    return out;
}

// Makes two requests in turn to the same fake portal: an open that succeeds, then a save that is
// cancelled.
TEST(FileChooserTest, ThePortalOpensWithTheTypesAndSavesUnderTheProposedName) {
    if (!testing::ChildProcess::onPath("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    // With --nofork the daemon stays the process started here, and --print-address=1 writes the
    // bus address to its standard output, where readLine picks it up.
    testing::ChildProcess daemon({"dbus-daemon", "--session", "--nofork", "--print-address=1"});
    const auto address = daemon.readLine();
    ASSERT_TRUE(address.has_value()) << "no private message bus";
    // Two connections give the portal and the app different unique names, as two programs would
    // have. The second argument names the connection within this process and is what
    // disconnectFromBus takes at the end.
    QDBusConnection portalBus = QDBusConnection::connectToBus(QString::fromStdString(*address), "fake-chooser");
    QDBusConnection appBus = QDBusConnection::connectToBus(QString::fromStdString(*address), "chooser-app");
    ASSERT_TRUE(portalBus.isConnected() && appBus.isConnected());
    FakeFileChooserPortal portal;
    // SubPath hands the object the calls for the paths below kPath too. It is registered before
    // the service name is taken, so whoever sees the name finds the object there.
    ASSERT_TRUE(portalBus.registerVirtualObject(portal::kPath, &portal, QDBusConnection::SubPath));
    ASSERT_TRUE(portalBus.registerService("org.freedesktop.portal.Desktop"));

    // Empty until the callback runs, which keeps "not answered yet" apart from "answered with no
    // files".
    std::optional<std::vector<std::filesystem::path>> answer;
    const auto keep = [&](std::vector<std::filesystem::path> files) { answer = std::move(files); };
    FileChoice open;
    open.title = "Choose a recording";
    open.mimeTypes = {"audio/*", "video/*"};
    // The escaped space checks that the URI is decoded into a local path and not merely stripped
    // of its scheme.
    portal.results = {{"uris", QStringList{"file:///tmp/Board%20meeting.m4a"}}};
    chooseFile(open, keep, appBus);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
    EXPECT_EQ(*answer, std::vector<std::filesystem::path>{"/tmp/Board meeting.m4a"});
    EXPECT_EQ(portal.method, "OpenFile");
    EXPECT_EQ(portal.title, "Choose a recording");
    // A missing option reads as false too, so this holds whether or not "multiple" is sent.
    EXPECT_EQ(portal.options["multiple"].toBool(), false);
    EXPECT_EQ(filtersOf(portal.options).types, (QStringList{"audio/*", "video/*"}));
    // No filterName was given, so the title names the first filter. "All files" carries no MIME
    // type, which is why the types above are just the two asked for.
    EXPECT_EQ(filtersOf(portal.options).names, (QStringList{"Choose a recording", "All files"}));

    FileChoice save;
    save.kind = FileChoice::Kind::save;
    save.title = "Export";
    save.proposedName = "Weekly sync.md";
    // The results still hold the recording's URI from the first request, so the empty answer below
    // shows that a cancelled response outweighs any URIs sent with it.
    portal.response = 1;  // the person cancelled
    // Without this the wait below would end at once on the first answer.
    answer.reset();
    chooseFile(save, keep, appBus);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
    EXPECT_TRUE(answer->empty());
    EXPECT_EQ(portal.method, "SaveFile");
    EXPECT_EQ(portal.options["current_name"].toString(), "Weekly sync.md");

    // The fake portal lives on this test's stack, so it is taken off the bus before it goes.
    portalBus.unregisterObject(portal::kPath, QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus("chooser-app");
    QDBusConnection::disconnectFromBus("fake-chooser");
}

// Nobody owns the portal's name on this bus, so the request fails and chooseFile has to fall back
// to Qt's dialog.
TEST(FileChooserTest, WithoutAPortalQtsDialogOpensWithoutWaiting) {
    if (!testing::ChildProcess::onPath("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    testing::ChildProcess daemon({"dbus-daemon", "--session", "--nofork", "--print-address=1"});
    const auto address = daemon.readLine();
    ASSERT_TRUE(address.has_value());
    QDBusConnection lonely = QDBusConnection::connectToBus(QString::fromStdString(*address), "lonely-chooser");
    std::optional<std::vector<std::filesystem::path>> answer;
    FileChoice save;
    save.kind = FileChoice::Kind::save;
    save.proposedName = "notes.txt";
    save.objectName = "exportDialog";
    chooseFile(
        save, [&](std::vector<std::filesystem::path> files) { answer = std::move(files); }, lonely);
    QFileDialog* dialog = nullptr;
    // The fallback may open only once the bus has refused the call, so the dialog is looked for
    // while the event loop runs.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() == "exportDialog" && w->isVisible()) dialog = qobject_cast<QFileDialog*>(w);
            }
            return dialog != nullptr;
        },
        10000));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    // The dialog is open and chooseFile has long returned, yet no answer was made up in the
    // meantime.
    EXPECT_FALSE(answer.has_value());
    // Rejecting stands for the person cancelling: the callback must still run, with no files.
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
    EXPECT_TRUE(answer->empty());
    QDBusConnection::disconnectFromBus("lonely-chooser");
}

// Qt's dialog offers the kinds asked for by name with their file patterns, and every file beside them; Qt's own
// MIME type filters left a family such as "audio/*" out, and the dialog's type list stood empty.
TEST(FileChooserTest, QtsDialogListsTheKindsAndAllFiles) {
    struct Case {
        QStringList mimeTypes;
        QStringList patterns;
        QStringList contains;  // in the first filter
    };
    // A whole family and a single type both take their patterns from the MIME database; in the
    // last case the patterns given are used instead.
    const Case cases[] = {
        {{"audio/*", "video/*"}, {}, {"*.mp3", "*.wav", "*.flac", "*.mkv"}},
        {{"audio/mpeg"}, {}, {"*.mp3"}},
        {{"audio/*"}, {"*.m4a", "*.opus"}, {"*.m4a", "*.opus"}},
    };
    for (const Case& c : cases) {
        FileChoice open;
        open.title = "Import audio";
        open.filterName = "Audio and video";
        open.mimeTypes = c.mimeTypes;
        open.patterns = c.patterns;
        open.objectName = "importChooser";
        chooseFileWithDialog(open, [](std::vector<std::filesystem::path>) {});
        // No event loop runs between the call and this look, so the dialog must already be visible
        // when chooseFileWithDialog returns.
        QFileDialog* dialog = shownDialog("importChooser");
        ASSERT_NE(dialog, nullptr);
        const QStringList filters = dialog->nameFilters();
        ASSERT_EQ(filters.size(), 2) << filters.join(" | ").toStdString();
        EXPECT_TRUE(filters[0].startsWith("Audio and video (")) << filters[0].toStdString();
        // Splitting at spaces and brackets turns "Audio and video (*.mp3 *.wav)" into single
        // words, so a pattern has to match whole and not as part of a longer one.
        for (const QString& pattern : c.contains)
            EXPECT_TRUE(filters[0].split(QRegularExpression("[ ()]")).contains(pattern)) << pattern.toStdString();
        EXPECT_EQ(filters[1], "All files (*)");
        if (!c.patterns.isEmpty()) EXPECT_EQ(filters[0], "Audio and video (" + c.patterns.join(' ') + ")");
        dialog->reject();
        // Deferred deletions wait for an event loop, and none runs here; this carries them out so
        // that no closed dialog lingers into the next case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(dialogNameFilters(FileChoice{}).isEmpty());  // any file: no filter at all
}

// Qt's dialog stood light in the dark app: it takes the colours of the window it belongs to.
TEST(FileChooserTest, QtsDialogIsDrawnInTheAppearanceOfItsWindow) {
    for (const Appearance appearance : {Appearance::dark, Appearance::light}) {
        QWidget window;
        setAppearance(&window, appearance);
        FileChoice save;
        save.kind = FileChoice::Kind::save;
        save.title = "Export";
        save.parent = &window;
        save.objectName = "exportChooser";
        chooseFileWithDialog(save, [](std::vector<std::filesystem::path>) {});
        // The window itself is never shown; finding the dialog among its children also proves that
        // the parent was passed on.
        auto* dialog = window.findChild<QFileDialog*>("exportChooser");
        ASSERT_NE(dialog, nullptr);
        const bool dark = appearance == Appearance::dark;
        // Comparing with `dark` tests both ways: grounds must be below half lightness in the dark
        // appearance and not below it in the light one. The inks after this are the reverse.
        for (const QPalette::ColorRole ground : {QPalette::Window, QPalette::Base, QPalette::Button})
            EXPECT_EQ(dialog->palette().color(ground).lightnessF() < 0.5, dark) << int(ground);
        for (const QPalette::ColorRole ink : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            EXPECT_EQ(dialog->palette().color(ink).lightnessF() > 0.5, dark) << int(ink);
        // What the dialog holds (its lists and fields) is drawn in the same colours.
        for (const QWidget* child : dialog->findChildren<QWidget*>())
            EXPECT_EQ(child->palette().color(QPalette::Base), dialog->palette().color(QPalette::Base))
                << child->metaObject()->className();
        dialog->reject();
        // Clears away the closed dialog while its parent window still exists, as the window goes
        // at the end of each round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Qt's dialog starts in the folder asked for, and at home where that folder is missing (not in the app's working
// folder).
TEST(FileChooserTest, QtsDialogStartsAtHomeWhereTheFolderIsMissing) {
    QTemporaryDir there;
    ASSERT_TRUE(there.isValid());
    struct Case {
        QString folder;
        QString starts;
    };
    // "Downloads" is never created inside the temporary folder, so the second case names a missing
    // folder under an existing one.
    for (const Case& c : {Case{there.path(), there.path()}, Case{there.path() + "/Downloads", QDir::homePath()},
                          Case{QString(), QDir::homePath()}}) {
        FileChoice save;
        save.kind = FileChoice::Kind::save;
        save.folder = c.folder;
        save.objectName = "startChooser";
        chooseFileWithDialog(save, [](std::vector<std::filesystem::path>) {});
        QFileDialog* dialog = shownDialog("startChooser");
        ASSERT_NE(dialog, nullptr);
        // Canonical paths are compared because the temporary folder or home may be reached through
        // a symbolic link.
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(c.starts).canonicalPath()) << c.folder.toStdString();
        dialog->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
}  // namespace orvan::ui
