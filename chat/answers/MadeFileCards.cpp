/*
 * Turns the store's description of each made file into card items and hands them to the widgets
 * together with functions that call back into the store. The items are a snapshot taken when the
 * card is built, so a later status needs new items; fileFacts gives a text to compare for that.
 * The functions keep copies of the files and the session but a plain pointer to the store, which
 * must outlive the widgets.
 */
#include "chat/answers/MadeFileCards.h"

#include <QMimeData>
#include <QUrl>

#include "chat/answers/FileCardViews.h"
#include "chat/answers/MadeFiles.h"

namespace orvan {

FileCardItem fileCardItem(const MadeFileCard& card) {
    FileCardItem item;
    item.id = card.id;
    item.name = card.name;
    item.detail = card.detail;
    item.symbol = card.symbol;
    item.preview = card.preview;
    item.opensInCanvas = card.opensInCanvas;
    switch (card.status.kind) {
        case MadeFileStatus::Kind::idle: item.status = FileCardItem::Idle{}; break;
        case MadeFileStatus::Kind::loading: item.status = FileCardItem::Loading{card.status.fraction}; break;
        case MadeFileStatus::Kind::failed: item.status = FileCardItem::Failed{card.status.message}; break;
    }
    return item;
}

// Without a store, session s with files a and b gives s, a and b with \x1f before each id. With
// one, the status kind, message and fraction follow each id; a missing fraction is written as "-",
// which keeps it apart from 0.000000.
std::string fileFacts(const MadeFiles* store, const std::vector<ChatFile>& files, const std::string& session) {
    std::string facts = session;
    for (const auto& file : files) {
        facts += '\x1f' + file.fileID;
        if (store) {
            const auto status = store->status(session, file.fileID);
            facts += std::to_string(static_cast<int>(status.kind)) + status.message +
                     (status.fraction ? std::to_string(*status.fraction) : "-");
        }
    }
    return facts;
}

// The store is asked at each drag, not once per card, so a file that has arrived since the card
// was built can be carried. The new QMimeData has no owner yet; the caller must take it.
QMimeData* madeFileDragData(MadeFiles& store, const ChatFile& file, const std::string& session) {
    const MadeFileDrag carried = store.dragItem(file, session);
    if (!carried.file) return nullptr;
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(carried.file->string()))});
    return data;
}

namespace {

// A made file's card items, and the actions of a card or rows over them: each finds its file by its id when
// pressed (the later of two files with one id wins) and goes to the store.
struct CardActions {
    std::vector<FileCardItem> items;
    std::function<std::function<void(const FileCardItem&)>(void (MadeFiles::*)(const ChatFile&, const std::string&))>
        action;
    std::function<QMimeData*(const FileCardItem&)> drag;
};

CardActions cardActions(MadeFiles& store, const std::vector<ChatFile>& files, const std::string& session,
                        const std::vector<std::string>& hosts) {
    CardActions out;
    out.items.reserve(files.size());
    for (const auto& file : files) out.items.push_back(fileCardItem(store.cards(file, session, hosts)));
    // Captures files by value, since the actions run after this function has returned and can't
    // lean on the caller's vector. Walking backwards makes the ids a, b, a resolve to the third
    // file.
    const auto find = [files](const FileCardItem& item) -> std::optional<ChatFile> {
        for (auto it = files.rbegin(); it != files.rend(); ++it) {
            if (it->fileID == item.id) return *it;
        }
        return std::nullopt;
    };
    MadeFiles* target = &store;
    // Binds one store method, such as save, to an item action; the methods share a signature, so
    // one function serves them all.
    out.action = [target, find, session](void (MadeFiles::*operation)(const ChatFile&, const std::string&)) {
        return [target, find, session, operation](const FileCardItem& item) {
            if (auto file = find(item)) (target->*operation)(*file, session);
        };
    };
    out.drag = [target, find, session](const FileCardItem& item) -> QMimeData* {
        const auto file = find(item);
        return file ? madeFileDragData(*target, *file, session) : nullptr;
    };
    return out;
}

}  // namespace

QWidget* makeThreadFileCard(MadeFiles& store, const std::vector<ChatFile>& files, const std::string& session,
                            const std::optional<std::string>& making, const std::vector<std::string>& hosts,
                            QWidget* parent) {
    CardActions card = cardActions(store, files, session, hosts);
    // Each action holds its own copy of the lookup and the session, so none depends on card, a
    // local that ends with this call.
    return new ThreadFileCard(card.items, making, card.action(&MadeFiles::preview), card.action(&MadeFiles::save),
                              card.action(&MadeFiles::openInCanvas), std::move(card.drag), parent);
}

QWidget* makeLauncherFileRows(MadeFiles& store, const std::vector<ChatFile>& files, const std::string& session,
                              const std::optional<std::string>& making, const std::vector<std::string>& hosts,
                              QWidget* parent) {
    CardActions rows = cardActions(store, files, session, hosts);
    return new LauncherFileRows(rows.items, making, rows.action(&MadeFiles::save), rows.action(&MadeFiles::copy),
                                std::move(rows.drag), parent);
}

}  // namespace orvan
