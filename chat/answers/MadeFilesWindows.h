#pragma once

// MadeFilesWindows: the desktop side of the made-files store on Qt: one top-level viewer window per file
// (780 × 620, at least 420 × 320, titled with the file's name), the save dialog (opened without a nested event
// loop; the launcher panel is told that a modal interaction runs meanwhile) and the clipboard, which takes a
// file as its URL (text/uri-list).

#include <QPointer>
#include <QWidget>

#include <map>

#include "chat/answers/MadeFiles.h"

namespace orvan {

class MadeFilesWindows final : public MadeFilesDesktop {
public:
    struct Options {
        Clock* clock = nullptr;
        RunLoop* loop = nullptr;
        // Raised by one while a save dialog is open, lowered when it closes (the launcher panel's count).
        std::function<void(int delta)> modalInteractions;
        std::function<void()> hideLauncherPanel;
        // The viewers' web page view (MadeFileViewer::Options::page); none: pages are not shown.
        std::function<QWidget*(std::string html, QWidget* parent)> page;
    };

    explicit MadeFilesWindows(Options options);
    ~MadeFilesWindows() override;

    void showViewer(const std::string& session, const ChatFile& file, const std::filesystem::path& copy,
                    ViewerActions actions, std::function<void()> closed) override;
    bool raiseViewer(const std::string& session, const std::string& fileID) override;
    void closeViewer(const std::string& session, const std::string& fileID) override;
    void chooseSavePlace(const std::string& savingName, const std::string& message,
                         std::function<void(std::optional<std::filesystem::path>)> chosen) override;
    void copyFileToClipboard(const std::filesystem::path& file) override;
    void hideLauncherPanel() override;

    // The open viewer window of a file, or nullptr.
    QWidget* viewer(const std::string& session, const std::string& fileID) const;

    static constexpr QSize windowSize{780, 620};
    static constexpr QSize minimumSize{420, 320};

private:
    Options options_;
    std::map<std::pair<std::string, std::string>, QPointer<QWidget>> windows_;
};

}  // namespace orvan
