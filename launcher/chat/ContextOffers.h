#pragma once

// The context a chat (or a canvas page) may take besides typed text: the text selected in the app the user
// came from, the file manager's selection, the browser's page, the mail message and the newest clipboard
// item. One offer per source that has something, published for the views; an accepted offer becomes chat
// attachments. One per process, owned by the composition root; main thread only.
//
// The file manager, browser and mail sources are read by scripts through AppAutomation, only for apps that
// run and that the user already allowed; the scripts run one at a time in the whole app (a queue), each
// bounded to one second so that a peer that does not answer holds nothing up.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Bytes.h"
#include "base/Error.h"
#include "base/Observable.h"
#include "base/async/Clock.h"
#include "base/async/Continuation.h"
#include "base/async/Executor.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "launcher/chat/ChatContextModel.h"
#include "launcher/foundation/ClipboardRecord.h"
#include "launcher/panel/CaptureSnapshot.h"
#include "os/automation/AppAutomation.h"

namespace orvan {

class UserDefaults;

// The app the user came from, as the offers name it.
struct OfferApp {
    std::optional<std::string> bundleID;
    std::optional<std::string> name;  // its display name
    std::int64_t pid = 0;
    bool operator==(const OfferApp&) const = default;
};

// What the offers read of the launcher tools and the clipboard history. Every call answers at once from what
// those already hold (never blocks).
class ContextOfferSources {
public:
    virtual ~ContextOfferSources() = default;
    // Whether the app may read other apps' selections.
    virtual bool accessibilityTrusted() = 0;
    // The last sampled selection, when it was sampled in that app.
    virtual std::optional<std::string> selection(const std::optional<OfferApp>& app) = 0;
    // The title of the app's focused window.
    virtual std::optional<std::string> focusedWindowTitle(const OfferApp& app) = 0;
    // The newest clipboard history item.
    virtual std::optional<ClipboardRecord> newestClip() = 0;
    // The stored PNG of an image item.
    virtual Task<Bytes> imageData(ClipboardRecord record) = 0;
};

// The selected text the launcher's capture holds for `app` (for any app when none is named): none when what it holds
// came from the clipboard, which no app has selected.
std::optional<std::string> capturedSelection(const CaptureSnapshot& snapshot, const std::optional<OfferApp>& app);

// A failure answered to the canvas page: "CONTEXT_UNAVAILABLE" or "CONTEXT_TOO_LARGE".
class ContextOfferError : public Error {
public:
    explicit ContextOfferError(std::string code) : Error("context offer: " + code), code(std::move(code)) {}
    std::string code;
};

// A one-at-a-time queue of the context scripts, each bounded in time. Main thread only.
class ContextScriptQueue {
public:
    static constexpr double readTimeoutSeconds = 1.0;

    ContextScriptQueue(AppAutomation& automation, Clock& clock) : automation_(automation), clock_(clock) {}
    // The script's output; none when it fails or does not answer within a second.
    Task<std::optional<std::string>> run(std::string source);
    // The app's automation status (never prompting); unknown when it does not answer within a second.
    Task<AutomationStatus> status(std::string bundleID);

private:
    Task<void> acquire();
    void release();

    AppAutomation& automation_;
    Clock& clock_;
    bool busy_ = false;
    std::deque<Continuation<void>> waiting_;
};

class ContextOffers {
public:
    enum class Kind { selection, finder, page, clipboard, mail };

    struct Offer {
        Kind kind = Kind::selection;
        std::string title;
        std::optional<std::string> detail;
        std::string rowTitle;
        std::optional<std::string> rowDetail;
        bool operator==(const Offer&) const = default;
    };
    struct Selection {
        std::string text;
        std::string app;
        std::optional<std::string> document;
        bool operator==(const Selection&) const = default;
    };
    struct Page {
        std::string browser;
        std::string title;
        std::string url;
        bool operator==(const Page&) const = default;
    };
    struct Mail {
        std::string subject;
        std::string text;
        bool operator==(const Mail&) const = default;
    };

    // The most characters of a text that go to a chat (and to the canvas).
    static constexpr std::size_t textLimit = 200'000;
    // The most Finder items that go to a chat or to the canvas.
    static constexpr std::size_t fileLimit = 3;
    // The largest file the canvas may read.
    static constexpr std::uint64_t canvasFileLimit = 20'000'000;

    struct Options {
        Executor* main = nullptr;  // the main loop
        Executor* work = nullptr;  // blocking work (files)
        Clock* clock = nullptr;    // bounds the scripts
        AppAutomation* automation = nullptr;
        ContextOfferSources* sources = nullptr;
        UserDefaults* defaults = nullptr;
        std::string locale;
        // This user's own temporary folder (AppPaths' temporary() unless given).
        std::function<std::filesystem::path()> temporaryRoot;
    };

    explicit ContextOffers(Options options);
    ~ContextOffers();
    ContextOffers(const ContextOffers&) = delete;
    ContextOffers& operator=(const ContextOffers&) = delete;

    const std::vector<Offer>& offers() const { return offers_; }
    [[nodiscard]] Observable::Subscription observe(std::function<void()> callback) {
        return changed_.observe(std::move(callback));
    }

    // Selection and clipboard are current when it returns; the Finder, page and Mail offers follow when
    // the reading it starts has ended.
    void refresh(const std::optional<OfferApp>& front);
    // Turns the offer of that kind into attachments of the model and removes it from the list.
    void attach(Kind kind, const std::shared_ptr<ChatContextModel>& model);
    // Attaches the selection offer when "orvan.chat.attachSelection" is on.
    void attachSelectionIfWanted(const std::shared_ptr<ChatContextModel>& model);
    std::vector<Offer> nonClipboardOffers() const;

    // The offers the canvas page may read: [{"id", "kind", "label"}] for the selection, Finder and page.
    nlohmann::json canvasOffers() const;
    // The user picked that source in the app's own interface for the canvas page: one read of it is allowed.
    void grantCanvasRead(Kind kind);
    // The page's "context.read": {"text"} for the selection or the page, {"files": [{"name", "media_type",
    // "bytes"}]} for Finder. Fails with ContextOfferError, or with the file's FileError.
    Task<nlohmann::json> read(std::string id);

    // The reading's and the script queue's parts, exposed for the canvas and for tests.
    static std::vector<std::filesystem::path> parseFinderSelection(std::string_view output);
    static std::optional<Page> parsePage(std::string_view browser, std::string_view output);
    static std::optional<Mail> parseMail(std::string_view output);
    static std::string pageDocument(const Page& page);
    // Each item's name, media type and base64 bytes; a file that is not regular or cannot be read fails with
    // FileError, one over 20,000,000 bytes with "CONTEXT_TOO_LARGE". At most 20,000,001 bytes are read.
    static nlohmann::json readFiles(const std::vector<std::filesystem::path>& items);

    const std::optional<Selection>& selection() const { return selection_; }
    const std::vector<std::filesystem::path>& files() const { return files_; }
    const std::optional<Page>& page() const { return page_; }
    const std::optional<Mail>& mail() const { return mail_; }
    const std::optional<ClipboardRecord>& clip() const { return clip_; }
    bool isReading() const { return reading_ != nullptr && !reading_->done; }

private:
    struct Reading {
        bool cancelled = false;
        bool done = false;
    };
    struct Found {
        std::vector<std::filesystem::path> files;
        std::optional<Page> page;
        std::optional<Mail> mail;
    };

    void rebuildOffers();
    void removeOffers(Kind kind);
    bool enabled(std::string_view name) const;
    Task<void> runReading(std::shared_ptr<Reading> reading, std::optional<OfferApp> front);
    Task<bool> canRead(std::string bundleID);
    Task<std::vector<std::filesystem::path>> readFinderSelection();
    Task<std::optional<Page>> readBrowserPage(std::optional<OfferApp> front);
    Task<std::optional<Mail>> readMailMessage();
    Task<void> attachClipboardImage(ClipboardRecord record, std::weak_ptr<ChatContextModel> model);
    Task<void> attachImage(Bytes data, std::weak_ptr<ChatContextModel> model);

    Options options_;
    std::vector<Offer> offers_;
    std::optional<Selection> selection_;
    std::vector<std::filesystem::path> files_;
    std::optional<Page> page_;
    std::optional<Mail> mail_;
    std::optional<ClipboardRecord> clip_;
    std::shared_ptr<Reading> reading_;
    std::vector<Kind> canvasGrants_;
    Observable changed_;
    std::unique_ptr<ContextScriptQueue> scripts_;
    TaskScope tasks_;  // last: its tasks end before the rest goes
};

std::string_view toString(ContextOffers::Kind kind) noexcept;
// Exactly "selection", "finder", "page", "clipboard" or "mail".
std::optional<ContextOffers::Kind> parseContextOfferKind(std::string_view text) noexcept;

}  // namespace orvan
