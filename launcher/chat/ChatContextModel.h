#pragma once

// What the launcher chat's pickup and context offers use of a chat conversation: its composed attachments,
// whether it is fresh, and the ways context goes into it. The chat model of a chat view implements it; the
// pickup and the offers hold it through shared pointers (their background reads hold it weakly). Main thread
// only.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/UUID.h"
#include "launcher/gateway/LauncherChats.h"

namespace orvan {

class ChatContextModel {
public:
    virtual ~ChatContextModel() = default;

    // The attachments of the message being composed.
    virtual const std::vector<ChatAttachment>& files() const = 0;
    // No messages, no running turn and nothing pending.
    virtual bool isBlank() const = 0;
    // The chat has a session on the platform.
    virtual bool hasSession() const = 0;
    // Attached files are still being read.
    virtual bool readingFiles() const = 0;
    // A turn is in progress.
    virtual bool isRunning() const = 0;
    // Renewed whenever the model starts a new chat, is reset or opens a session.
    virtual UUID generation() const = 0;

    // Appends a text attachment named `name` ("/" made "-", at most 80 characters); does nothing while a
    // turn runs or when the text is empty. The text is not shortened.
    virtual void attachSelection(std::string text, std::string name) = 0;
    // Reads the files and adds them within the chat's limits, then calls `completion` with whether any of them
    // is in the chat now (false at once, adding nothing, while a turn runs or an earlier call still reads, and
    // when the chat moved on meanwhile).
    virtual void addFiles(std::vector<std::filesystem::path> files, std::function<void(bool added)> completion) = 0;
    // Appends a ready attachment to the composed files.
    virtual void appendFile(ChatAttachment attachment) = 0;
    // Removes every composed attachment with that id.
    virtual void removeFiles(const UUID& id) = 0;
};

}  // namespace orvan
