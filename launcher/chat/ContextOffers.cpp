/*
 * Collects what the person has at hand (selected text, Finder files, a browser page, the newest
 * clip, a Mail message) and puts it into a chat or hands it to canvas content. refresh() takes the
 * selection and the clip at once, then spawns a reading that asks the other apps by script and
 * replaces files_, page_ and mail_ together at its end. rebuildOffers() turns these fields into
 * the list observers see, while attach() and read() take the content from the fields themselves.
 * File contents and temporary folders are handled on the work executor.
 */
#include "launcher/chat/ContextOffers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/Encoding.h"
#include "base/Files.h"
#include "base/LocaleTexts.h"
#include "base/Text.h"
#include "base/URL.h"
#include "base/async/Attempt.h"
#include "base/async/BlockingExecutor.h"
#include "base/async/Cancellation.h"
#include "base/async/Offload.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "base/async/WhenAll.h"
#include "core/platform/ChatFiles.h"
#include "os/defaults/UserDefaults.h"
#include "os/paths/AppPaths.h"
#include "windows/settings/IntegrationSwitches.h"

namespace orvan {

namespace {

constexpr std::string_view kSeparator = " \xC2\xB7 ";  // " · "

constexpr std::string_view kFinderID = "com.apple.finder";
constexpr std::string_view kMailID = "com.apple.mail";

// Writes one POSIX path per line with a linefeed after each, which is the form
// parseFinderSelection() expects.
const std::string kFinderScript =
    "tell application \"Finder\" to set chosen to selection\n"
    "set out to \"\"\n"
    "repeat with anItem in chosen\n"
    "    set out to out & POSIX path of (anItem as alias) & linefeed\n"
    "end repeat\n"
    "return out";

// The subject comes first because parseMail() takes the first line as the title. An empty result
// means no message is selected.
const std::string kMailScript =
    "tell application \"Mail\"\n"
    "    set chosen to selection\n"
    "    if chosen is {} then return \"\"\n"
    "    set m to item 1 of chosen\n"
    "    return (subject of m) & linefeed & (content of m)\n"
    "end tell";

struct Browser {
    std::string_view bundleID;
    std::string_view name;
    std::string_view script;
};

// The order is the order of preference when neither browser is in front. Each script must return
// the title, a linefeed and the address, as parsePage() reads them by line.
constexpr Browser kBrowsers[] = {
    {"com.apple.Safari", "Safari",
     "tell application \"Safari\" to return (name of front document) & linefeed & (URL of front document)"},
    {"com.google.Chrome", "Chrome",
     "tell application \"Google Chrome\" to return (title of active tab of front window) & linefeed & (URL of "
     "active tab of front window)"},
};

// A type of its own lets run() and status() catch just the deadline; any other failure of the
// automation goes on to their caller.
class ScriptTimeout : public Error {
public:
    ScriptTimeout() : Error("context script did not answer") {}
};

// Returns views into `text`, which must outlive them. There is always at least one piece: "a\nb\n"
// gives "a", "b" and "", and empty text gives one empty piece.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        pieces.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return pieces;
        start = end + 1;
    }
}

std::string countFiles(std::size_t count) { return std::to_string(count) + (count == 1 ? " file" : " files"); }

// Text that goes to a chat: broken UTF-8 sequences replaced, cut to the limit.
std::string chatText(std::string_view text) {
    // Repaired first, so that the cut counts whole visible characters in valid text and never
    // splits one.
    return text::graphemePrefix(text::sanitizeUTF8(text), ContextOffers::textLimit);
}

// The file's bytes, opened without waiting (a FIFO or device never blocks the read) and refused unless it is
// a regular file; more than `limit` bytes is ContextOfferError "CONTEXT_TOO_LARGE". Reads at most limit + 1.
Bytes readRegularFile(const std::filesystem::path& path, std::uint64_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw FileError("open", path, errno);
    // In place before the checks below, so that every throw from here on closes the descriptor.
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } close{fd};
    struct stat info {};
    // Asks the open descriptor, not the path, so the answer is about the very file that is read
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0) throw FileError("stat", path, errno);
    if (!S_ISREG(info.st_mode)) throw FileError("read", path, "not a regular file");
    // Refuses an oversized file before reading any of it and bounds the reserve below.
    if (static_cast<std::uint64_t>(info.st_size) > limit) throw ContextOfferError("CONTEXT_TOO_LARGE");
    Bytes out;
    out.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError("read", path, errno);
        }
        if (n == 0) break;
        out.insert(out.end(), buffer, buffer + n);
        // Checked again because the file may have grown since its size was taken.
        if (out.size() > limit) throw ContextOfferError("CONTEXT_TOO_LARGE");
    }
    return out;
}

}  // namespace

// These names are also the ids that canvasOffers() hands out and read() takes back, so both
// directions must keep agreeing.
std::string_view toString(ContextOffers::Kind kind) noexcept {
    switch (kind) {
        case ContextOffers::Kind::selection: return "selection";
        case ContextOffers::Kind::finder: return "finder";
        case ContextOffers::Kind::page: return "page";
        case ContextOffers::Kind::clipboard: return "clipboard";
        case ContextOffers::Kind::mail: return "mail";
    }
    // Reached only by a value outside the enumeration, as the switch covers each kind.
    return "selection";
}

// Searches through toString() so there is one table of names. The match is exact: "finder" is
// found, while "files", the word canvasOffers() uses for the same source, is not.
std::optional<ContextOffers::Kind> parseContextOfferKind(std::string_view text) noexcept {
    for (ContextOffers::Kind kind :
         {ContextOffers::Kind::selection, ContextOffers::Kind::finder, ContextOffers::Kind::page,
          ContextOffers::Kind::clipboard, ContextOffers::Kind::mail}) {
        if (toString(kind) == text) return kind;
    }
    return std::nullopt;
}

// ---- The script queue

Task<void> ContextScriptQueue::acquire() {
    // A free queue is taken without suspending. Otherwise the caller joins the end of the line and
    // continues when release() resumes it, already holding the slot.
    if (!busy_) {
        busy_ = true;
        co_return;
    }
    co_await withContinuation<void>([this](Continuation<void> next) { waiting_.push_back(std::move(next)); });
}

// Hands the slot on without clearing busy_, so a newcomer can't slip in before the waiter that was
// resumed. With B and C waiting, the end of A resumes B; if B has stopped waiting, resume() is
// false and C is tried. busy_ is cleared when nobody takes over.
void ContextScriptQueue::release() {
    while (!waiting_.empty()) {
        Continuation<void> next = std::move(waiting_.front());
        waiting_.pop_front();
        if (next.resume()) return;  // handed over; a waiter that stopped waiting is passed by
    }
    busy_ = false;
}

// Runs one script at a time. The slot is given back on a result, a timeout and an error alike,
// because the Release object is made right after acquire(). The deadline starts once the slot is
// held, so time spent in line doesn't count. A timeout gives no value.
Task<std::optional<std::string>> ContextScriptQueue::run(std::string source) {
    co_await acquire();
    struct Release {
        ContextScriptQueue* queue;
        ~Release() { queue->release(); }
    } release{this};
    try {
        co_return co_await withDeadline(clock_, readTimeoutSeconds, ScriptTimeout(), automation_.run(source));
    } catch (const ScriptTimeout&) {
        co_return std::nullopt;
    }
}

// Doesn't take the slot, so it never waits behind a running script. An app that fails to answer in
// time counts as unknown, which canRead() treats as not allowed.
Task<AutomationStatus> ContextScriptQueue::status(std::string bundleID) {
    try {
        co_return co_await withDeadline(clock_, readTimeoutSeconds, ScriptTimeout(),
                                        automation_.status(std::move(bundleID), false));
    } catch (const ScriptTimeout&) {
        co_return AutomationStatus::unknown;
    }
}

// ---- The offers

ContextOffers::ContextOffers(Options options)
    : options_(std::move(options)), tasks_(options_.main != nullptr ? *options_.main : RunLoop::main()) {
    // The task group is built in the initializer list, before this line, and so applies the same
    // fallback itself; the two must name the same loop.
    if (options_.main == nullptr) options_.main = &RunLoop::main();
    if (options_.work == nullptr) options_.work = &blockingExecutor();
    if (options_.clock == nullptr) options_.clock = &systemClock();
    if (options_.defaults == nullptr) options_.defaults = &UserDefaults::standard();
    if (!options_.temporaryRoot) options_.temporaryRoot = [] { return AppPaths::shared().temporary(); };
    if (options_.automation == nullptr || options_.sources == nullptr)
        throw Error("context offers need an automation and their sources");
    // Built last because it takes the automation and the clock by reference, and these are checked
    // or filled in above.
    scripts_ = std::make_unique<ContextScriptQueue>(*options_.automation, *options_.clock);
}

// Spawned tasks use this object's members, so the group is closed before the members are
// destroyed.
ContextOffers::~ContextOffers() { tasks_.close(); }

bool ContextOffers::enabled(std::string_view name) const { return integrationEnabled(*options_.defaults, name); }

// Publishes in two steps. The new selection and clip appear at once next to the files, page and
// mail of the previous reading, which stay until the new reading ends.
void ContextOffers::refresh(const std::optional<OfferApp>& front) {
    selection_.reset();
    // The person's switch and the accessibility permission are both checked before any text is
    // asked for.
    if (enabled(integrations::selection) && options_.sources->accessibilityTrusted()) {
        std::optional<std::string> text = options_.sources->selection(front);
        // A selection of nothing but white space isn't offered; any other is kept untrimmed.
        if (text && !text::trimWhitespace(*text).empty()) {
            std::optional<std::string> document;
            if (front) document = options_.sources->focusedWindowTitle(*front);
            const std::string app = front && front->name && !front->name->empty() ? *front->name : "the app";
            selection_ = Selection{std::move(*text), app, std::move(document)};
        }
    }
    clip_ = enabled(integrations::clipboard) ? options_.sources->newestClip() : std::nullopt;
    rebuildOffers();

    // An earlier reading isn't interrupted. It is marked so that it drops its results at the end
    // and can't overwrite those of a newer one.
    if (reading_) reading_->cancelled = true;
    reading_ = std::make_shared<Reading>();
    tasks_.spawn(runReading(reading_, front));
}

// Takes its arguments by value because it goes on after refresh() has returned. The results gather
// in a local, so a reading that was overtaken leaves no trace in the fields.
Task<void> ContextOffers::runReading(std::shared_ptr<Reading> reading, std::optional<OfferApp> front) {
    Found found;
    if (enabled(integrations::finder)) found.files = co_await readFinderSelection();
    if (enabled(integrations::browser)) found.page = co_await readBrowserPage(front);
    if (enabled(integrations::mail)) found.mail = co_await readMailMessage();
    reading->done = true;
    // Looked at after the last wait. Nothing suspends between here and the assignments, so a
    // refresh() on the main thread can't come between them.
    if (reading->cancelled) co_return;
    files_ = std::move(found.files);
    page_ = std::move(found.page);
    mail_ = std::move(found.mail);
    rebuildOffers();
}

// Asks first whether the app runs, because telling an application something by script would start
// it.
Task<bool> ContextOffers::canRead(std::string bundleID) {
    if (!options_.automation->isRunning(bundleID)) co_return false;
    co_return co_await scripts_->status(std::move(bundleID)) == AutomationStatus::allowed;
}

Task<std::vector<std::filesystem::path>> ContextOffers::readFinderSelection() {
    if (!co_await canRead(std::string(kFinderID))) co_return std::vector<std::filesystem::path>{};
    const std::optional<std::string> output = co_await scripts_->run(kFinderScript);
    if (!output) co_return std::vector<std::filesystem::path>{};
    co_return parseFinderSelection(*output);
}

Task<std::optional<ContextOffers::Page>> ContextOffers::readBrowserPage(std::optional<OfferApp> front) {
    std::vector<const Browser*> order;
    for (const Browser& browser : kBrowsers) {
        // Puts the browser in front first: with Chrome in front the order is Chrome, Safari; with
        // any other app it stays Safari, Chrome. A browser that is closed, not allowed, silent or
        // showing no web page passes the turn to the next.
        if (front && front->bundleID == browser.bundleID) order.insert(order.begin(), &browser);
        else order.push_back(&browser);
    }
    for (const Browser* browser : order) {
        if (!co_await canRead(std::string(browser->bundleID))) continue;
        const std::optional<std::string> output = co_await scripts_->run(std::string(browser->script));
        if (!output) continue;
        if (std::optional<Page> page = parsePage(browser->name, *output)) co_return page;
    }
    co_return std::nullopt;
}

Task<std::optional<ContextOffers::Mail>> ContextOffers::readMailMessage() {
    if (!co_await canRead(std::string(kMailID))) co_return std::nullopt;
    const std::optional<std::string> output = co_await scripts_->run(kMailScript);
    if (!output) co_return std::nullopt;
    co_return parseMail(*output);
}

// Skips empty lines, including the piece after the last linefeed, and folders:
// "/a/b.txt\n/a/dir/\n" gives just "/a/b.txt".
std::vector<std::filesystem::path> ContextOffers::parseFinderSelection(std::string_view output) {
    std::vector<std::filesystem::path> items;
    for (std::string_view line : splitLines(output)) {
        if (line.empty() || line.back() == '/') continue;  // folders end in "/"
        items.emplace_back(std::string(line));
    }
    return items;
}

std::optional<ContextOffers::Page> ContextOffers::parsePage(std::string_view browser, std::string_view output) {
    const std::vector<std::string_view> pieces = splitLines(output);
    // Without a second line there is no address to parse. Lines after the second are ignored.
    if (pieces.size() < 2) return std::nullopt;
    const std::optional<URL> url = URL::parse(pieces[1]);
    // The prefix lets both http and https through and leaves out local files and the browser's own
    // pages.
    if (!url || !url->scheme().starts_with("http")) return std::nullopt;
    std::string title(pieces[0]);
    // An untitled page is named after its host, or "Page" when it has none, so the attachment name
    // made from the title isn't bare.
    if (title.empty()) title = url->host().empty() ? "Page" : url->host();
    return Page{std::string(browser), text::sanitizeUTF8(title), url->str()};
}

std::optional<ContextOffers::Mail> ContextOffers::parseMail(std::string_view output) {
    if (output.empty()) return std::nullopt;
    // Without a linefeed, find() gives npos and the whole output becomes the subject.
    std::string subject(output.substr(0, output.find('\n')));
    if (subject.empty()) subject = "Message";
    // The text is cut from the whole output, so it still begins with the subject line.
    return Mail{text::sanitizeUTF8(subject), chatText(output)};
}

std::string ContextOffers::pageDocument(const Page& page) { return "# " + page.title + "\n\n" + page.url + "\n"; }

// Builds the whole list anew from the fields, in a fixed order: selection, files, page, clipboard,
// mail. It reads no other app, so it is cheap enough to run twice per refresh.
void ContextOffers::rebuildOffers() {
    std::vector<Offer> list;
    if (selection_) {
        // Counts the whole selection, although chatText() may shorten it when it is attached or
        // read.
        const std::string count =
            groupedInteger(static_cast<std::int64_t>(text::graphemeCount(selection_->text)), options_.locale);
        std::string rowDetail = count + " chars";
        if (selection_->document) rowDetail += std::string(kSeparator) + *selection_->document;
        list.push_back({Kind::selection, "Selected " + count + " chars", selection_->app,
                        "Selected text in " + selection_->app, rowDetail});
    }
    if (!files_.empty()) {
        std::string names;
        for (const auto& file : files_) {
            if (!names.empty()) names += ", ";
            names += file.filename().string();
        }
        list.push_back({Kind::finder, countFiles(files_.size()) + " in Finder", std::nullopt, "Finder selection",
                        countFiles(files_.size()) + std::string(kSeparator) + names});
    }
    if (page_) {
        list.push_back({Kind::page, page_->browser + " page", page_->title, page_->browser + " page",
                        page_->title + std::string(kSeparator) + "text and link"});
    }
    if (clip_) {
        const std::string detail = std::string(clip_->isImage() ? "Image" : "Text") + std::string(kSeparator) +
                                   fileSizeText(clip_->byteCount, options_.locale) + std::string(kSeparator) +
                                   "copied " + shortTimeText(clip_->copiedAt, options_.locale) + " from " +
                                   clip_->source;
        list.push_back({Kind::clipboard, "Clipboard", std::nullopt, "Clipboard", detail});
    }
    if (mail_) list.push_back({Kind::mail, "Mail message", mail_->subject, "Open message in Mail", mail_->subject});
    // Observers hear of real changes only: a reading that finds the same files, page and message
    // as before ends silently.
    if (list == offers_) return;
    offers_ = std::move(list);
    changed_.notify();
}

void ContextOffers::removeOffers(Kind kind) {
    const auto before = offers_.size();
    std::erase_if(offers_, [kind](const Offer& offer) { return offer.kind == kind; });
    if (offers_.size() != before) changed_.notify();
}

// A source that is gone returns early, which leaves the offers as they are; the other cases go on
// to remove the offer below.
void ContextOffers::attach(Kind kind, const std::shared_ptr<ChatContextModel>& model) {
    switch (kind) {
        case Kind::selection:
            if (!selection_) return;
            model->attachSelection(chatText(selection_->text), "Selection from " + selection_->app + ".txt");
            break;
        case Kind::finder: {
            std::vector<std::filesystem::path> items(
                files_.begin(), files_.begin() + static_cast<std::ptrdiff_t>(std::min(files_.size(), fileLimit)));
            model->addFiles(std::move(items), nullptr);
            break;
        }
        case Kind::page:
            if (!page_) return;
            model->attachSelection(pageDocument(*page_), page_->title + ".md");
            break;
        case Kind::clipboard:
            if (!clip_) return;
            // A text clip goes in at once. An image, or a clip that carries no text, must be
            // loaded first and arrives after this method has returned.
            if (!clip_->isImage() && clip_->text) {
                model->attachSelection(text::sanitizeUTF8(*clip_->text), "Clipboard.txt");
            } else {
                tasks_.spawn(attachClipboardImage(*clip_, model));
            }
            break;
        case Kind::mail:
            if (!mail_) return;
            model->attachSelection(mail_->text, mail_->subject + ".txt");
            break;
    }
    // Only the list loses the entry. The field behind it stays, so a later rebuildOffers() lists
    // it again.
    removeOffers(kind);
}

// Holds the chat weakly, so that loading an image doesn't keep a closed chat alive.
Task<void> ContextOffers::attachClipboardImage(ClipboardRecord record, std::weak_ptr<ChatContextModel> model) {
    std::optional<Bytes> data = (co_await attemptUnlessCancelled(options_.sources->imageData(std::move(record)))).value;
    if (!data) co_return;  // the image cannot be read: nothing is attached
    co_await attachImage(std::move(*data), std::move(model));
}

Task<void> ContextOffers::attachImage(Bytes data, std::weak_ptr<ChatContextModel> weakModel) {
    // A private folder of our own (mkdtemp in this user's temporary folder) holds the file until the chat
    // has read it.
    const std::function<std::filesystem::path()> root = options_.temporaryRoot;
    // Makes the folder and writes the image off the main thread. Every failure becomes an empty
    // result, and then nothing is attached.
    std::optional<std::filesystem::path> folder =
        co_await offload(*options_.work, [root, data = std::move(data)]() -> std::optional<std::filesystem::path> {
            try {
                std::string pattern = (root() / "clip-XXXXXX").string();
                // mkdtemp writes the final name over the X's in place, so it needs a writable
                // buffer that ends in a zero byte.
                std::vector<char> buffer(pattern.begin(), pattern.end());
                buffer.push_back('\0');
                if (::mkdtemp(buffer.data()) == nullptr) return std::nullopt;
                const std::filesystem::path made(buffer.data());
                try {
                    writeFileAtomic(made / "Clipboard.png", data);
                } catch (const std::exception&) {
                    // The folder exists by now, so it is removed when the image can't be written.
                    // The error code keeps a failed removal from throwing.
                    std::error_code ignored;
                    std::filesystem::remove_all(made, ignored);
                    return std::nullopt;
                }
                return made;
            } catch (const std::exception&) {
                return std::nullopt;
            }
        });
    if (!folder) co_return;
    // Locked after the wait, not before: if the chat has gone by now, the folder is simply
    // removed.
    const std::shared_ptr<ChatContextModel> model = weakModel.lock();
    Executor* work = options_.work;
    // The default argument lets it serve both as the completion of addFiles() and as a plain call.
    // It captures copies instead of `this`, so it still works once this object is gone, provided
    // the executor lives.
    const auto removeFolder = [work, folder = *folder](bool = false) {
        work->post([folder] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
    };
    if (!model) {
        removeFolder();
        co_return;
    }
    // The chat reads the file after this call returns, so the removal is handed over as the
    // completion and not run here. It ignores the outcome, so a refused file is cleared away too.
    model->addFiles({*folder / "Clipboard.png"}, removeFolder);
}

void ContextOffers::attachSelectionIfWanted(const std::shared_ptr<ChatContextModel>& model) {
    const auto value = options_.defaults->value("orvan.chat.attachSelection");
    // A missing value, or one that isn't a boolean, counts as off.
    const bool on = value && value->type() == DefaultsValue::Type::boolean && *value->boolValue();
    if (!on) return;
    // Looks at the list and not at selection_, because attach() takes the offer away but keeps the
    // field; a selection already attached isn't added a second time.
    const bool offered =
        std::any_of(offers_.begin(), offers_.end(), [](const Offer& o) { return o.kind == Kind::selection; });
    if (offered) attach(Kind::selection, model);
}

std::vector<ContextOffers::Offer> ContextOffers::nonClipboardOffers() const {
    std::vector<Offer> out;
    for (const Offer& offer : offers_) {
        if (offer.kind != Kind::clipboard) out.push_back(offer);
    }
    return out;
}

// Lists what canvas content may ask for, with `id` as the key that read() accepts. The id and the
// kind can differ: Finder files have the id "finder" and the kind "files".
nlohmann::json ContextOffers::canvasOffers() const {
    nlohmann::json list = nlohmann::json::array();
    for (const Offer& offer : offers_) {
        std::string kind;
        switch (offer.kind) {
            case Kind::selection: kind = "selection"; break;
            case Kind::finder: kind = "files"; break;
            case Kind::page: kind = "page"; break;
            case Kind::clipboard:
            // `continue` goes to the next offer of the loop, so clipboard and mail are left out
            // here, just as read() refuses them.
            case Kind::mail: continue;
        }
        std::string label = offer.title;
        if (offer.detail) label += std::string(kSeparator) + *offer.detail;
        list.push_back({{"id", std::string(toString(offer.kind))}, {"kind", kind}, {"label", label}});
    }
    return list;
}

// Holds each kind at most once, so picking the same source twice before a read still allows one
// read.
void ContextOffers::grantCanvasRead(Kind kind) {
    if (std::find(canvasGrants_.begin(), canvasGrants_.end(), kind) == canvasGrants_.end())
        canvasGrants_.push_back(kind);
}

Task<nlohmann::json> ContextOffers::read(std::string id) {
    const std::optional<Kind> kind = parseContextOfferKind(id);
    if (!kind || *kind == Kind::clipboard || *kind == Kind::mail) throw ContextOfferError("CONTEXT_UNAVAILABLE");
    // Web content reads context only after the user picked that source in the app itself; each pick
    // allows one read.
    const auto grant = std::find(canvasGrants_.begin(), canvasGrants_.end(), *kind);
    if (grant == canvasGrants_.end()) throw ContextOfferError("CONTEXT_UNAVAILABLE");
    // Used up before the content is looked at and before anything waits, so a read that then fails
    // has spent its grant, and a second request can't share it.
    canvasGrants_.erase(grant);

    switch (*kind) {
        case Kind::selection:
            if (!selection_) throw ContextOfferError("CONTEXT_UNAVAILABLE");
            co_return nlohmann::json{{"text", chatText(selection_->text)}};
        case Kind::page:
            if (!page_) throw ContextOfferError("CONTEXT_UNAVAILABLE");
            co_return nlohmann::json{{"text", pageDocument(*page_)}};
        // Clipboard and mail were refused above, so only Finder files get past the switch.
        default: break;
    }
    std::vector<std::filesystem::path> items(
        files_.begin(), files_.begin() + static_cast<std::ptrdiff_t>(std::min(files_.size(), fileLimit)));
    if (items.empty()) throw ContextOfferError("CONTEXT_UNAVAILABLE");
    // The worker gets its own copy of the paths, because a refresh may replace files_ while the
    // files are being read.
    nlohmann::json list = co_await offload(*options_.work, [items] { return readFiles(items); });
    co_return nlohmann::json{{"files", std::move(list)}};
}

// Runs on the work executor and so touches no members. One file that is too large or unreadable
// throws, and the whole read fails instead of giving a partial list.
nlohmann::json ContextOffers::readFiles(const std::vector<std::filesystem::path>& items) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& item : items) {
        const Bytes bytes = readRegularFile(item, canvasFileLimit);
        std::string extension = item.extension().string();
        // extension() includes the dot: ".PNG" becomes "PNG" here and "png" for the media type
        // lookup. A name without an extension passes an empty string.
        if (!extension.empty()) extension.erase(0, 1);
        list.push_back({{"name", text::sanitizeUTF8(item.filename().string())},
                        {"media_type", chatMediaType(text::asciiLowercased(extension))},
                        {"bytes", base64Encode(bytes)}});
    }
    return list;
}

// Gives the captured text only when the pickup came from a selection and the app matches. A
// process id of 0, or no app at all, skips the comparison; with app 42, a capture from 42 gives
// its text and one from 43 gives nothing.
std::optional<std::string> capturedSelection(const CaptureSnapshot& snapshot, const std::optional<OfferApp>& app) {
    if (!snapshot.selectedText || !snapshot.sourceApp) return std::nullopt;
    if (!snapshot.pickup || !snapshot.pickup->fromSelection) return std::nullopt;
    if (app && app->pid != 0 && app->pid != snapshot.sourceApp->processID) return std::nullopt;
    return snapshot.selectedText;
}

}  // namespace orvan
