#pragma once

// Handing a text to another application: a few named destinations (a notes app, a mail draft, a message, a
// reminder) and the desktop's general share sheet.
//
// This desktop has no share sheet and no sharing services of notes, messages or reminders apps. A mail draft
// is the one destination there is: a "mailto:" address carrying the text, opened by the person's mail program
// when one is registered for such addresses.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvan {

enum class ShareDestination { notes, mail, messages, reminders };

class ShareServices {
public:
    virtual ~ShareServices();

    // Whether the destination's service exists here. Main thread; never blocks for long.
    virtual bool available(ShareDestination destination) const = 0;
    // Hands the text to the destination; false when it could not be handed over.
    virtual bool perform(ShareDestination destination, std::string text) = 0;
    // Whether a general share sheet exists (the "More…" row needs it).
    virtual bool sheetAvailable() const = 0;
    // Shows the share sheet with the text as its one item; false when there is none.
    virtual bool presentSheet(std::string text) = 0;
};

// The "mailto:" address of a new mail whose body is the text (every byte but the unreserved ones
// percent-encoded, so that no part of the text can add a header or a recipient).
std::string mailDraftAddress(std::string_view body);

// This desktop's services. `mailHandlerExists` tells whether a program handles "mailto:" addresses;
// `openMail` opens such an address and tells whether it was handed to one.
std::unique_ptr<ShareServices> makeSystemShareServices(std::function<bool()> mailHandlerExists,
                                                       std::function<bool(const std::string& address)> openMail);

// Where the desktop's handlers of a content type are looked up, as the desktop's own lookup does it.
struct HandlerLookup {
    struct Folder {
        std::filesystem::path path;
        // An applications folder holds desktop entries beside its association lists; a configuration folder
        // holds only the lists.
        bool applications = false;
    };
    // Highest precedence first: $XDG_CONFIG_HOME, each of $XDG_CONFIG_DIRS, $XDG_DATA_HOME/applications, each
    // of $XDG_DATA_DIRS with "/applications".
    std::vector<Folder> folders;
    // The desktops of $XDG_CURRENT_DESKTOP in lower case, whose "<desktop>-mimeapps.list" give defaults
    // before "mimeapps.list" in each folder.
    std::vector<std::string> desktops;
    // Where programs named without a "/" are looked for ($PATH).
    std::string searchPath;

    static HandlerLookup fromEnvironment();
};

// Whether an installed application handles the content type ("x-scheme-handler/mailto"): one that an
// association list names as its default, or that a list or an applications folder's index ("mimeinfo.cache")
// adds for it and no list of higher precedence removes. The application's entry (the first folder's of its
// id that can start) must be Type=Application with its TryExec and Exec programs found. Blocking (reads the
// folders); never fails: unreadable files are skipped.
bool desktopHandles(std::string_view type, const HandlerLookup& lookup);

// Whether the desktop has a program for "mailto:" addresses (desktopHandles with the environment's folders).
bool desktopHandlesMail();

// The services tests drive: what is available is set; what is performed is recorded.
class SimulatedShareServices final : public ShareServices {
public:
    std::vector<ShareDestination> services;
    bool sheet = false;
    std::vector<std::pair<ShareDestination, std::string>> performed;
    std::vector<std::string> sheets;

    bool available(ShareDestination destination) const override;
    bool perform(ShareDestination destination, std::string text) override;
    bool sheetAvailable() const override { return sheet; }
    bool presentSheet(std::string text) override;
};

}  // namespace orvan
