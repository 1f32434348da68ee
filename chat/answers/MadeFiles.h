#pragma once

// MadeFiles: the app-wide store of files that chat answers made. It downloads a file once into a private
// cache folder ("Chat files" / session / file / name) and reuses that copy, publishes a status per file
// (downloading with progress, failed with a message, or idle) for the file cards, and carries out the cards'
// actions: view (one window per file), save a copy elsewhere, copy to the clipboard, drag out, and hand a
// Markdown file to the canvas flow. It describes each file for its card, turns failures into short texts,
// prunes copies older than seven days once per process and forgets everything at sign-out.
//
// Everything is keyed by session and file. Main thread only; file work runs off the loop.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Bytes.h"
#include "base/Observable.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "base/async/Task.h"
#include "core/platform/ChatFileDownloader.h"
#include "core/platform/ChatFiles.h"
#include "core/platform/PlatformChat.h"

namespace orvan {

// The state a file card shows.
struct MadeFileStatus {
    enum class Kind { idle, loading, failed };
    Kind kind = Kind::idle;
    std::optional<double> fraction;  // loading: none until the first progress step, then 0.00, 0.05, … 1.00
    std::string message;             // failed: the card's text

    static MadeFileStatus loading(std::optional<double> fraction = std::nullopt) {
        return {Kind::loading, fraction, {}};
    }
    static MadeFileStatus failed(std::string message) { return {Kind::failed, std::nullopt, std::move(message)}; }
    bool operator==(const MadeFileStatus&) const = default;
};

// What a file card shows of one file.
struct MadeFileCard {
    std::string id;
    std::string name;
    std::string detail;                  // label · size[ · From hosts]
    std::string symbol;                  // a system symbol name
    std::optional<std::string> preview;  // the main action's label; none: no action
    bool opensInCanvas = false;
    MadeFileStatus status;
    bool operator==(const MadeFileCard&) const = default;
};

// What dragging a file's card carries: its local copy when one is complete, else nothing (the drag starts the
// download, and a later drag carries the file).
struct MadeFileDrag {
    std::optional<std::filesystem::path> file;
    std::string suggestedName;
    bool operator==(const MadeFileDrag&) const = default;
};

// The desktop side of the store: viewer windows, the save panel, the clipboard and the launcher panel.
class MadeFilesDesktop {
public:
    virtual ~MadeFilesDesktop() = default;
    struct ViewerActions {
        std::function<void()> save;
        std::function<void()> openInCanvas;
    };
    // Opens the viewer window of a file (780 × 620, at least 420 × 320). `closed` runs when the window goes.
    virtual void showViewer(const std::string& session, const ChatFile& file, const std::filesystem::path& copy,
                            ViewerActions actions, std::function<void()> closed) = 0;
    // Brings the file's open viewer forward; false when it has none open.
    virtual bool raiseViewer(const std::string& session, const std::string& fileID) = 0;
    virtual void closeViewer(const std::string& session, const std::string& fileID) = 0;
    // Asks where to save a copy; calls `chosen` with the place, or none when the person cancelled.
    virtual void chooseSavePlace(const std::string& savingName, const std::string& message,
                                 std::function<void(std::optional<std::filesystem::path>)> chosen) = 0;
    // Puts the file's URL on the clipboard as the only item.
    virtual void copyFileToClipboard(const std::filesystem::path& file) = 0;
    virtual void hideLauncherPanel() = 0;
};

class MadeFiles {
public:
    // The platform's chat client of the signed-in account, or none while signed out.
    using MakeChat = std::function<std::optional<PlatformChat>()>;
    // The canvas flow (CanvasFromDocument::create over the account's authorized backend): makes a new canvas
    // from a Markdown document and returns its id. `seed` names the file (session and id) for its keys.
    using CreateCanvas = std::function<Task<std::string>(std::string name, Bytes markdown, std::string seed)>;
    // Shows a canvas in a main window.
    using ShowCanvas = std::function<void(std::string canvasID)>;

    struct Options {
        std::filesystem::path folder;  // the "Chat files" folder
        MakeChat makeChat;
        std::shared_ptr<FileDownloading> downloader;
        MadeFilesDesktop* desktop = nullptr;
        CreateCanvas createCanvas;
        ShowCanvas showCanvas;
        Clock* clock = nullptr;
        RunLoop* loop = nullptr;
    };

    static constexpr std::chrono::seconds maxAge{604'800};
    static constexpr std::int64_t maxCanvasBytes = 20'000'000;

    explicit MadeFiles(Options options);
    ~MadeFiles();
    MadeFiles(const MadeFiles&) = delete;
    MadeFiles& operator=(const MadeFiles&) = delete;

    // Gives the canvas flow and where its canvases show, once the app has canvases (empty functions: none
    // again). Cards offer "Open in canvas" only while a flow is given; they hear of it through changes().
    void setCanvas(CreateCanvas create, ShowCanvas show);

    // The file's status (idle when it has none).
    MadeFileStatus status(const std::string& session, const std::string& fileID) const;
    // Notified after any status changes.
    const Observable& changes() const;

    MadeFileCard cards(const ChatFile& file, const std::string& session, const std::vector<std::string>& hosts) const;

    // Returns the local copy, downloading it once if needed (one download per file; later callers join it).
    Task<std::filesystem::path> localCopy(ChatFile file, std::string session);
    void preview(const ChatFile& file, const std::string& session);
    void save(const ChatFile& file, const std::string& session);
    void copy(const ChatFile& file, const std::string& session);
    MadeFileDrag dragItem(const ChatFile& file, const std::string& session);
    void openInCanvas(const ChatFile& file, const std::string& session);
    // At sign-out: cancels the downloads, clears every status, closes the viewers, deletes the folder.
    void reset();

    // Tasks the store started (actions, the pruning pass): finished ones are forgotten. For tests.
    Task<void> settled();

    // The card's text for an error of these operations.
    static std::string message(std::exception_ptr error);
    // folder / session / file / saving name, when the ids are plain and the name gives a file name.
    static std::optional<std::filesystem::path> localURL(const std::filesystem::path& folder,
                                                         const std::string& session, const ChatFile& file);
    // Whether a file of exactly that size is at the path.
    static bool sizeMatches(const std::filesystem::path& path, std::int64_t size);
    // Writes `destination` through a hidden temporary file beside it; 0644.
    static void saveCopy(const std::filesystem::path& source, const std::filesystem::path& destination);
    // Removes file folders older than maxAge (and session folders left empty); ignores every error.
    static void prune(const std::filesystem::path& folder, std::filesystem::file_time_type now,
                      std::chrono::seconds maxAge);
    // "From a, b" / "From a, b and n more".
    static std::string hostsPart(const std::vector<std::string>& hosts);

private:
    struct State;
    static Task<std::filesystem::path> localCopyIn(std::shared_ptr<State> state, ChatFile file, std::string session);
    static Task<std::filesystem::path> download(std::shared_ptr<State> state, PlatformChat chat, ChatFile file,
                                                std::string session, std::filesystem::path target);
    static Task<void> previewIn(std::shared_ptr<State> state, ChatFile file, std::string session);
    static Task<void> saveIn(std::shared_ptr<State> state, ChatFile file, std::string session,
                             std::filesystem::path destination);
    static Task<void> copyIn(std::shared_ptr<State> state, ChatFile file, std::string session);
    static Task<void> openInCanvasIn(std::shared_ptr<State> state, ChatFile file, std::string session);
    static void saveWith(const std::shared_ptr<State>& state, const ChatFile& file, const std::string& session);
    static void openInCanvasWith(const std::shared_ptr<State>& state, const ChatFile& file, const std::string& session);

    std::shared_ptr<State> state_;
};

}  // namespace orvan
