/*
 * Asks the person for files or a folder, through the desktop portal when the bus is connected and
 * otherwise through Qt's dialog. A portal request is an object that holds the choice, the callback
 * and the bus connection. Its start() subscribes to the Response and sends the call; then either
 * answered() delivers the files, or callFinished() sees an error and hands choice and callback to
 * the Qt dialog. Both routes call the callback at most once, with an empty list for a cancelled
 * choice, and the request deletes itself afterwards.
 */
#include "ui/qt/FileChooser.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QUrl>

#include <atomic>
#include <memory>

#include "os/log/Log.h"
#include "ui/design/MenuLook.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/DesktopPortal.h"

namespace orvan::ui {

namespace {

const QString kFileChooserInterface = QStringLiteral("org.freedesktop.portal.FileChooser");

Logger& chooserLog() {
    static Logger logger("ai.tallwick.orvan", "files");
    return logger;
}

// A portal filter: its name and its rules, each a kind (0 a glob pattern, 1 a MIME type) and a pattern.
struct FilterRule {
    uint kind = 1;
    QString pattern;
};
struct Filter {
    QString name;
    QList<FilterRule> rules;
};

}  // namespace
}  // namespace orvan::ui

Q_DECLARE_METATYPE(orvan::ui::FilterRule)
Q_DECLARE_METATYPE(orvan::ui::Filter)

namespace orvan::ui {
namespace {

// The fields are written in the order the portal expects, a uint then a string, D-Bus signature
// (us). The reader below must take them in the same order.
QDBusArgument& operator<<(QDBusArgument& out, const FilterRule& rule) {
    out.beginStructure();
    out << rule.kind << rule.pattern;
    out.endStructure();
    return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, FilterRule& rule) {
    in.beginStructure();
    in >> rule.kind >> rule.pattern;
    in.endStructure();
    return in;
}
// Nests the rules as an array of structures, which makes the signature (sa(us)); the list is
// written with the FilterRule operator above.
QDBusArgument& operator<<(QDBusArgument& out, const Filter& filter) {
    out.beginStructure();
    out << filter.name << filter.rules;
    out.endStructure();
    return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, Filter& filter) {
    in.beginStructure();
    in >> filter.name >> filter.rules;
    in.endStructure();
    return in;
}

// start() calls this before it puts filters into a QVariant, since QtDBus can only marshal custom
// types registered with it. The static initialiser runs once, however many requests are made.
void registerTypes() {
    static const bool once = [] {
        qDBusRegisterMetaType<FilterRule>();
        qDBusRegisterMetaType<Filter>();
        qDBusRegisterMetaType<QList<FilterRule>>();
        qDBusRegisterMetaType<QList<Filter>>();
        return true;
    }();
    (void)once;
}

// Pre-increment makes the first token orvan_file1, and no two requests in the process get the same
// one until the counter wraps, so their request paths differ.
QString nextToken() {
    static std::atomic<unsigned> tokens{0};
    return QStringLiteral("orvan_file%1").arg(++tokens);
}

const QString kAllFiles = QStringLiteral("All files");

// The file name patterns of a kind: a whole family ("audio/*") gives those of every kind of it that the system's
// MIME database knows.
QStringList patternsOf(const QMimeDatabase& types, const QString& kind) {
    if (kind.endsWith(QStringLiteral("/*"))) {
        const QString family = kind.chopped(1);
        QStringList names;
        for (const QMimeType& type : types.allMimeTypes())
            if (type.name().startsWith(family)) names << type.name();
        names.sort();
        QStringList patterns;
        for (const QString& name : names) patterns << types.mimeTypeForName(name).globPatterns();
        return patterns;
    }
    const QMimeType type = types.mimeTypeForName(kind);
    return type.isValid() ? type.globPatterns() : QStringList();
}

}  // namespace

QStringList dialogNameFilters(const FileChoice& choice) {
    // Saving, choosing a folder and an open without restrictions get no filters at all, not even
    // the one for all files.
    if (choice.kind != FileChoice::Kind::open || (choice.mimeTypes.isEmpty() && choice.patterns.isEmpty())) return {};
    QStringList patterns = choice.patterns;
    if (patterns.isEmpty()) {
        const QMimeDatabase types;
        for (const QString& kind : choice.mimeTypes) patterns << patternsOf(types, kind);
    }
    patterns.removeDuplicates();
    const QString name = choice.filterName.isEmpty() ? choice.title : choice.filterName;
    QStringList filters;
    // The name Music with *.mp3 and *.ogg gives "Music (*.mp3 *.ogg)". If no type yields a
    // pattern, only the all-files entry is left, so there is no filter with an empty pattern list.
    if (!patterns.isEmpty()) filters << QStringLiteral("%1 (%2)").arg(name, patterns.join(u' '));
    filters << kAllFiles + QStringLiteral(" (*)");
    return filters;
}

void chooseFileWithDialog(const FileChoice& choice, FileChoiceDone done) {
    auto* dialog = new QFileDialog(choice.parent, choice.title);
    // Qt draws this dialog itself: in the app's colours, dark or light as the window it belongs to.
    dialog->setPalette(windowPalette(choice.parent ? appearanceOf(choice.parent) : effectiveAppearance()));
    dialog->setObjectName(choice.objectName.isEmpty() ? QStringLiteral("chooseFile") : choice.objectName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!choice.acceptLabel.isEmpty()) dialog->setLabelText(QFileDialog::Accept, choice.acceptLabel);
    if (!choice.message.isEmpty()) {
        // Qt's own dialog, whose layout takes the sentence as a row of its own under its controls.
        dialog->setOption(QFileDialog::DontUseNativeDialog, true);
        // If the layout is not a grid, the message is left out and the dialog still opens. The
        // label goes in a new last row across all columns.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
            auto* message = new QLabel(choice.message, dialog);
            message->setObjectName(QStringLiteral("message"));
            message->setTextFormat(Qt::PlainText);
            message->setWordWrap(true);
            grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    // The folder asked for where it exists, else the person's home (Qt's dialog would start wherever the app was
    // started from).
    dialog->setDirectory(!choice.folder.isEmpty() && QFileInfo(choice.folder).isDir() ? choice.folder
                                                                                     : QDir::homePath());
    if (choice.kind == FileChoice::Kind::save) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        if (!choice.proposedName.isEmpty()) dialog->selectFile(choice.proposedName);
    } else if (choice.kind == FileChoice::Kind::folder) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog->setFileMode(choice.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        // Named filters, not Qt's MIME type filters: those leave out a family such as "audio/*" altogether.
        if (const QStringList filters = dialogNameFilters(choice); !filters.isEmpty()) dialog->setNameFilters(filters);
    }
    // Answered once: on a choice, a rejection, or the dialog going away unanswered.
    auto answer = std::make_shared<FileChoiceDone>(std::move(done));
    // Both connections below share this callback holder. It is emptied before the call, so a
    // dialog destroyed during or after the callback finds nothing left to answer.
    const auto finish = [answer](std::vector<std::filesystem::path> files) {
        if (!*answer) return;
        FileChoiceDone once = std::move(*answer);
        *answer = nullptr;
        once(std::move(files));
    };
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, finish](int result) {
        std::vector<std::filesystem::path> chosen;
        if (result == QDialog::Accepted) {
            for (const QString& file : dialog->selectedFiles()) chosen.emplace_back(file.toStdString());
        }
        finish(std::move(chosen));
    });
    // After a normal finish this does nothing; it matters when the dialog is deleted while open,
    // for instance with its parent, and then reports an empty choice.
    QObject::connect(dialog, &QObject::destroyed, [finish] { finish({}); });
    dialog->open();  // no nested event loop
}

void chooseFile(FileChoice choice, FileChoiceDone done, QDBusConnection bus) {
    if (!bus.isConnected()) {
        chooseFileWithDialog(choice, std::move(done));
        return;
    }
    // Has no parent or other owner: it deletes itself with deleteLater() once answered or once the
    // Qt dialog has taken over.
    auto* request = new detail::PortalFileRequest(std::move(choice), std::move(done), std::move(bus));
    request->start();
}

namespace detail {

PortalFileRequest::PortalFileRequest(FileChoice choice, FileChoiceDone done, QDBusConnection bus)
    : choice_(std::move(choice)), done_(std::move(done)), bus_(std::move(bus)) {}

void PortalFileRequest::start() {
    registerTypes();
    const QString token = nextToken();
    // The portal builds the request path from the caller's unique bus name and the token: ":1.42"
    // becomes "1_42", and the path ends in "/request/1_42/orvan_file1". Listening on a different
    // path would leave the Response unheard.
    const QString sender = bus_.baseService().mid(1).replace('.', '_');
    request_ = QStringLiteral("%1/request/%2/%3").arg(portal::kPath, sender, token);
    // Listen before asking, so that a quick answer is not missed.
    bus_.connect(portal::kService, request_, portal::kRequest, QStringLiteral("Response"), this,
                 SLOT(answered(uint, QVariantMap)));
    QVariantMap options{{QStringLiteral("handle_token"), token}, {QStringLiteral("modal"), true}};
    if (!choice_.acceptLabel.isEmpty()) options.insert(QStringLiteral("accept_label"), choice_.acceptLabel);
    const bool saving = choice_.kind == FileChoice::Kind::save;
    if (saving) {
        if (!choice_.proposedName.isEmpty()) options.insert(QStringLiteral("current_name"), choice_.proposedName);
    } else if (choice_.kind == FileChoice::Kind::folder) {
        options.insert(QStringLiteral("directory"), true);
        options.insert(QStringLiteral("multiple"), false);
    } else {
        options.insert(QStringLiteral("multiple"), choice_.multiple);
        if (!choice_.mimeTypes.isEmpty()) {
            Filter filter{choice_.filterName.isEmpty() ? choice_.title : choice_.filterName, {}};
            for (const QString& type : choice_.mimeTypes) filter.rules.append(FilterRule{1, type});
            // A glob rule, kind 0, that lets the person switch to every file, while the MIME
            // filter is the one selected at first.
            const Filter everything{kAllFiles, {FilterRule{0, QStringLiteral("*")}}};
            options.insert(QStringLiteral("filters"), QVariant::fromValue(QList<Filter>{filter, everything}));
            options.insert(QStringLiteral("current_filter"), QVariant::fromValue(filter));
        }
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(portal::kService, portal::kPath, kFileChooserInterface,
                                       saving ? QStringLiteral("SaveFile") : QStringLiteral("OpenFile"));
    call << QString() << choice_.title << options;
    // The call does not block, and the watcher is a child of the request, so it can't outlive it.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &PortalFileRequest::callFinished);
}

void PortalFileRequest::callFinished() {
    auto* watcher = qobject_cast<QDBusPendingCallWatcher*>(sender());
    if (watcher == nullptr) return;
    watcher->deleteLater();
    QDBusPendingReply<QDBusObjectPath> reply = *watcher;
    if (!reply.isError()) return;  // the answer comes as the request's Response
    chooserLog().info("the desktop portal did not take the file request; Qt's dialog opens instead");
    // Unsubscribed before the dialog opens, so that a late Response can't finish the request as
    // well. The callback moves to the dialog, which then has to answer it.
    bus_.disconnect(portal::kService, request_, portal::kRequest, QStringLiteral("Response"), this,
                    SLOT(answered(uint, QVariantMap)));
    FileChoiceDone done = std::move(done_);
    done_ = nullptr;
    chooseFileWithDialog(choice_, std::move(done));
    deleteLater();
}

void PortalFileRequest::answered(uint response, const QVariantMap& results) {
    std::vector<std::filesystem::path> files;
    // Any response but 0 means cancelled or ended otherwise, and gives the same empty list.
    if (response == 0) {
        for (const QString& text : results.value(QStringLiteral("uris")).toStringList()) {
            const QUrl uri(text);
            if (uri.isLocalFile()) files.emplace_back(uri.toLocalFile().toStdString());
        }
    }
    finish(std::move(files));
}

void PortalFileRequest::finish(std::vector<std::filesystem::path> files) {
    bus_.disconnect(portal::kService, request_, portal::kRequest, QStringLiteral("Response"), this,
                    SLOT(answered(uint, QVariantMap)));
    if (done_) {
        // The member is cleared before the call, so a callback that lets events run can't be
        // called a second time.
        FileChoiceDone done = std::move(done_);
        done_ = nullptr;
        done(std::move(files));
    }
    // Deferred because this runs inside a slot of the same object.
    deleteLater();
}

}  // namespace detail
}  // namespace orvan::ui

#include "moc_FileChooser.cpp"  // NOLINT: the meta-object code of the request, made by AUTOMOC
