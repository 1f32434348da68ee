#pragma once

// A chat model for the pickup's and the offers' tests: composed files, a session, a running turn and the
// attachment rules of the chat (names with "/" made "-", cut to 80 characters; nothing while a turn runs).

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/Text.h"
#include "launcher/chat/ChatContextModel.h"

namespace orvan::testing {

class FakeChatModel : public ChatContextModel {
public:
    std::vector<ChatAttachment> composed;
    bool blank = true;
    bool session = false;
    bool reading = false;
    bool running = false;
    UUID currentGeneration = UUID::random();
    // Files handed to addFiles, per call, and their completions (run by the test).
    std::vector<std::vector<std::filesystem::path>> addedFiles;
    std::vector<std::function<void(bool added)>> completions;

    const std::vector<ChatAttachment>& files() const override { return composed; }
    bool isBlank() const override { return blank; }
    bool hasSession() const override { return session; }
    bool readingFiles() const override { return reading; }
    bool isRunning() const override { return running; }
    UUID generation() const override { return currentGeneration; }

    void attachSelection(std::string text, std::string name) override {
        if (running || text.empty()) return;
        std::replace(name.begin(), name.end(), '/', '-');
        composed.emplace_back(text::graphemePrefix(name, 80), Bytes(text.begin(), text.end()), std::move(text),
                              std::nullopt, std::nullopt);
    }
    void addFiles(std::vector<std::filesystem::path> files, std::function<void(bool added)> completion) override {
        addedFiles.push_back(std::move(files));
        completions.push_back(std::move(completion));
    }
    void appendFile(ChatAttachment attachment) override { composed.push_back(std::move(attachment)); }
    void removeFiles(const UUID& id) override {
        std::erase_if(composed, [&](const ChatAttachment& a) { return a.id == id; });
    }

    // The model took the composed message: it is no longer blank and its files are gone.
    void send() {
        composed.clear();
        blank = false;
    }
    void newChat() {
        composed.clear();
        blank = true;
        session = false;
        currentGeneration = UUID::random();
    }
};

}  // namespace orvan::testing
