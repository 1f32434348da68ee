/*
 * Reads and writes the desktop clipboard by going back to QClipboard on each call, so no clipboard
 * contents are kept here. The one piece of state is count_: the dataChanged handler raises it, and
 * clearContents and write raise it themselves when no signal has arrived by the time the clipboard
 * call returns. Reads come back empty when there is no application object or no clipboard data.
 * writeItems folds its items into one and passes that to write, which offers everything in a
 * single QMimeData.
 */
#include "ui/qt/QtPasteboard.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>

namespace orvan::ui {

namespace {

QClipboard* clipboard() { return qGuiApp != nullptr ? QGuiApplication::clipboard() : nullptr; }

// Only data() translates names here: types() and items() report Qt's own names, and write() tests
// for textType itself.
QString qtType(std::string_view type) {
    // Qt names plain text "text/plain"; its UTF-8 text is what the launcher writes.
    if (type == Pasteboard::textType) return QStringLiteral("text/plain;charset=utf-8");
    return QString::fromUtf8(type.data(), static_cast<qsizetype>(type.size()));
}

}  // namespace

QtPasteboard::QtPasteboard() {
    if (QClipboard* board = clipboard()) {
        // With `this` as the context, the connection ends with the pasteboard, so the handler
        // cannot run on a destroyed one.
        QObject::connect(board, &QClipboard::dataChanged, this, [this] {
            ++count_;
            notifyChanged();
        });
    }
}

std::vector<std::string> QtPasteboard::types() {
    std::vector<std::string> result;
    QClipboard* board = clipboard();
    const QMimeData* mime = board != nullptr ? board->mimeData() : nullptr;
    if (mime == nullptr) return result;
    for (const QString& format : mime->formats()) result.push_back(format.toStdString());
    return result;
}

std::vector<PasteboardItem> QtPasteboard::items() {
    QClipboard* board = clipboard();
    const QMimeData* mime = board != nullptr ? board->mimeData() : nullptr;
    if (mime == nullptr || mime->formats().isEmpty()) return {};
    PasteboardItem item;
    QElapsedTimer spent;
    spent.start();
    for (const QString& format : mime->formats()) {
        // Checked between formats, so one read may overrun: a format started at 490 ms that takes
        // 300 ms is kept, and the loop stops before the next.
        if (spent.elapsed() > readBudgetMs) break;  // the owner is slow: what is left is left out
        const QByteArray bytes = mime->data(format);
        item.data[format.toStdString()] = Bytes(bytes.begin(), bytes.end());
    }
    return {std::move(item)};
}

std::optional<Bytes> QtPasteboard::data(std::string_view type) {
    QClipboard* board = clipboard();
    const QMimeData* mime = board != nullptr ? board->mimeData() : nullptr;
    if (mime == nullptr) return std::nullopt;
    QString format = qtType(type);
    if (!mime->hasFormat(format)) {
        // Text offered under another name, such as bare text/plain, is taken as Qt decodes it and
        // turned back into UTF-8. Any other missing type gives nullopt, which is distinct from a
        // marker that is present with empty data.
        if (type != Pasteboard::textType || !mime->hasText()) return std::nullopt;
        const QByteArray text = mime->text().toUtf8();
        return Bytes(text.begin(), text.end());
    }
    const QByteArray bytes = mime->data(format);
    return Bytes(bytes.begin(), bytes.end());
}

void QtPasteboard::clearContents() {
    const std::int64_t before = count_;
    if (QClipboard* board = clipboard()) board->clear();
    // If the signal came during clear(), count_ has already gone from, say, 4 to 5 and stays
    // there; otherwise it is raised here.
    if (count_ == before) ++count_;
}

void QtPasteboard::write(const PasteboardItem& item) {
    auto* mime = new QMimeData();
    for (const auto& [type, bytes] : item.data) {
        const QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
        if (type == Pasteboard::textType) {
            mime->setText(QString::fromUtf8(data));
        } else {
            mime->setData(QString::fromStdString(type), data);
        }
    }
    const std::int64_t before = count_;
    if (QClipboard* board = clipboard()) {
        // The clipboard takes ownership of mime, so it is deleted only in the branch without a
        // clipboard.
        board->setMimeData(mime);
    } else {
        delete mime;
    }
    if (count_ == before) ++count_;
}

void QtPasteboard::writeItems(std::vector<PasteboardItem> items) {
    // The desktop clipboard holds one item: the first one's formats, with the others' added where missing.
    PasteboardItem merged;
    for (const PasteboardItem& item : items) {
        // try_emplace keeps the earlier value: {A:1} followed by {A:2, B:3} merges to {A:1, B:3}.
        for (const auto& [type, bytes] : item.data) merged.data.try_emplace(type, bytes);
    }
    write(merged);
}

}  // namespace orvan::ui
