#pragma once

// The launcher's (or a window's) chat model as the pickup and the context offers see it. Main thread only;
// made shared so that their background reads can hold it weakly.

#include "chat/window/ChatModel.h"
#include "launcher/chat/ChatContextModel.h"

namespace orvan {

class LauncherChatContext final : public ChatContextModel {
public:
    explicit LauncherChatContext(ChatModel& chat) : chat_(chat) {}

    ChatModel& chat() const { return chat_; }

    const std::vector<ChatAttachment>& files() const override { return chat_.files(); }
    bool isBlank() const override { return chat_.isBlank(); }
    bool hasSession() const override { return chat_.thread().sessionID.has_value(); }
    bool readingFiles() const override { return chat_.readingFiles(); }
    bool isRunning() const override { return chat_.isRunning(); }
    UUID generation() const override { return chat_.generation(); }
    void attachSelection(std::string text, std::string name) override {
        chat_.attachSelection(std::move(text), std::move(name));
    }
    void addFiles(std::vector<std::filesystem::path> files, std::function<void(bool added)> completion) override {
        chat_.addFiles(std::move(files), std::move(completion));
    }
    void appendFile(ChatAttachment attachment) override { chat_.appendFile(std::move(attachment)); }
    void removeFiles(const UUID& id) override { chat_.removeFile(id); }

private:
    ChatModel& chat_;
};

}  // namespace orvan
