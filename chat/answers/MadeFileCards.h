#pragma once

// The files an answer made as the thread's cards show them: the card items the made-files store describes,
// a fingerprint of what the card shows (to rebuild it only when that changes), and the chat window's card with
// its actions going to the store.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "chat/answers/FileCardItem.h"

class QMimeData;
class QWidget;

namespace orvan {

struct ChatFile;
class MadeFiles;
struct MadeFileCard;

// A made file's card as the store describes it, with its download status.
FileCardItem fileCardItem(const MadeFileCard& card);

// The session, the files and each one's status in the store (none: ids only): equal texts, equal cards.
std::string fileFacts(const MadeFiles* store, const std::vector<ChatFile>& files, const std::string& session);

// What a card's drag carries for a file: its local copy's URL when the download is complete; else nothing and
// the download starts (a later drag carries the file).
QMimeData* madeFileDragData(MadeFiles& store, const ChatFile& file, const std::string& session);

// The chat window's card of an answer's or a running turn's files: a row per file (preview, save, open in a
// canvas, drag) and the making row last. An action whose item is not among `files` does nothing.
QWidget* makeThreadFileCard(MadeFiles& store, const std::vector<ChatFile>& files, const std::string& session,
                            const std::optional<std::string>& making, const std::vector<std::string>& hosts,
                            QWidget* parent);

// The launcher's rows of the same files: save, copy and drag per file, and the making row last.
QWidget* makeLauncherFileRows(MadeFiles& store, const std::vector<ChatFile>& files, const std::string& session,
                              const std::optional<std::string>& making, const std::vector<std::string>& hosts,
                              QWidget* parent);

}  // namespace orvan
