#include "os/share/ShareServices.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/support/TempTree.h"

namespace orvan {
namespace {

TEST(ShareServices, MailDraftCarriesTheTextAsTheBodyOnly) {
    // Nothing in the text can end the body and add a recipient or a header.
    EXPECT_EQ(mailDraftAddress("Hi & bye?to=x@y\r\nBcc: z\u00e9"),
              "mailto:?body=Hi%20%26%20bye%3Fto%3Dx%40y%0D%0ABcc%3A%20z%C3%A9");
    EXPECT_EQ(mailDraftAddress(""), "mailto:?body=");
}

TEST(ShareServices, OnlyMailExistsAndOnlyWithAMailProgram) {
    std::vector<std::string> opened;
    bool handler = false;
    auto services = makeSystemShareServices([&] { return handler; },
                                            [&](const std::string& address) {
                                                opened.push_back(address);
                                                return true;
                                            });
    EXPECT_FALSE(services->available(ShareDestination::mail));
    EXPECT_FALSE(services->perform(ShareDestination::mail, "text"));
    handler = true;
    for (auto destination : {ShareDestination::notes, ShareDestination::messages, ShareDestination::reminders}) {
        EXPECT_FALSE(services->available(destination));
        EXPECT_FALSE(services->perform(destination, "text"));
    }
    EXPECT_TRUE(services->available(ShareDestination::mail));
    EXPECT_TRUE(services->perform(ShareDestination::mail, "a b"));
    EXPECT_EQ(opened, std::vector<std::string>{"mailto:?body=a%20b"});
    EXPECT_FALSE(services->sheetAvailable());
    EXPECT_FALSE(services->presentSheet("text"));
}

// Folders as the desktop's lookup sees them: the user's and the system's configuration, then the user's and
// the system's applications. `files` holds each file's path below the tree and its text.
bool handlesMail(const std::map<std::string, std::string>& files, std::vector<std::string> desktops = {}) {
    testing::TempTree tree;
    tree.folder("config");
    for (const auto& [path, text] : files) tree.write(path, text);
    HandlerLookup lookup;
    lookup.folders = {{tree / "config", false}, {tree / "xdg", false}, {tree / "user", true}, {tree / "system", true}};
    lookup.desktops = std::move(desktops);
    lookup.searchPath = "/usr/bin:/bin";
    return desktopHandles("x-scheme-handler/mailto", lookup);
}

constexpr const char* kMail =
    "[Desktop Entry]\nType=Application\nName=Mail\nExec=true %u\nMimeType=x-scheme-handler/mailto;\n";
constexpr const char* kEditor = "[Desktop Entry]\nType=Application\nName=Editor\nExec=true %f\nMimeType=text/plain;\n";
// The applications folder's index of its entries' types, as update-desktop-database writes it.
constexpr const char* kIndex = "[MIME Cache]\ntext/plain=editor.desktop;\nx-scheme-handler/mailto=mail.desktop;\n";

TEST(DesktopHandlers, AnApplicationTheFoldersIndexListsHandlesTheType) {
    EXPECT_TRUE(handlesMail({{"system/mail.desktop", kMail}, {"system/mimeinfo.cache", kIndex}}));
    EXPECT_TRUE(handlesMail({{"user/mail.desktop", kMail}, {"user/mimeinfo.cache", kIndex}}));
    EXPECT_FALSE(handlesMail({}));
    EXPECT_FALSE(handlesMail({{"system/mail.desktop", kMail}}));     // the entry alone, not indexed
    EXPECT_FALSE(handlesMail({{"system/mimeinfo.cache", kIndex}}));  // indexed, not installed
    EXPECT_FALSE(handlesMail({{"system/editor.desktop", kEditor}, {"system/mimeinfo.cache", kIndex}}));
}

TEST(DesktopHandlers, OnlyEntriesThatCanStartCount) {
    struct Case {
        std::string keys;
        bool handles;
    };
    for (const Case& c : std::vector<Case>{
             {"Type=Application\nExec=/usr/bin/true\n", true},
             {"Type=Application\n", true},  // started over D-Bus, without a program
             {"Type=Application\nExec=true\nHidden=true\n", true},
             {"Type=Application\nExec=orvan-no-such-program %u\n", false},
             {"Type=Application\nExec=/no/such/folder/mail\n", false},
             {"Type=Application\nTryExec=orvan-no-such-program\nExec=true\n", false},
             {"Type=Application\nExec=\"true %u\n", false},  // an unterminated quote
             {"Type=Link\nURL=mailto:\n", false},
         }) {
        EXPECT_EQ(
            handlesMail({{"system/mail.desktop", "[Desktop Entry]\n" + c.keys}, {"system/mimeinfo.cache", kIndex}}),
            c.handles)
            << c.keys;
    }
}

TEST(DesktopHandlers, AssociationListsAddRemoveAndSetDefaults) {
    const std::string removed = "[Removed Associations]\nx-scheme-handler/mailto=mail.desktop;\n";
    const std::string added = "[Added Associations]\nx-scheme-handler/mailto=editor.desktop;\n";
    const std::string byDefault = "[Default Applications]\nx-scheme-handler/mailto=vendor-editor.desktop\n";
    const std::map<std::string, std::string> indexed = {{"system/mail.desktop", kMail},
                                                        {"system/mimeinfo.cache", kIndex}};
    auto with = [&](std::string path, std::string text) {
        auto files = indexed;
        files[path] = text;
        return handlesMail(files);
    };
    // A removal takes away what folders after its own add, not what its own folder or one before it adds.
    EXPECT_FALSE(with("config/mimeapps.list", removed));
    EXPECT_FALSE(with("xdg/mimeapps.list", removed));
    EXPECT_TRUE(with("system/mimeapps.list", removed));
    EXPECT_TRUE(with("config/mimeapps.list", removed + "[Added Associations]\nx-scheme-handler/mailto=mail.desktop\n"));
    EXPECT_TRUE(handlesMail({{"system/mail.desktop", kMail},
                             {"system/mimeinfo.cache", kIndex},
                             {"config/mimeapps.list", "[Added Associations]\nx-scheme-handler/mailto=mail.desktop\n"},
                             {"xdg/mimeapps.list", removed}}));
    // Adding and defaults name an entry of another type (one in a subfolder has its path as its id).
    EXPECT_TRUE(handlesMail({{"system/editor.desktop", kEditor}, {"config/mimeapps.list", added}}));
    EXPECT_TRUE(handlesMail({{"system/vendor/editor.desktop", kEditor}, {"system/mimeapps.list", byDefault}}));
    // A default stands where the association is removed; one naming no installed entry gives nothing.
    EXPECT_TRUE(
        handlesMail({{"system/vendor/editor.desktop", kEditor}, {"config/mimeapps.list", byDefault + removed}}));
    EXPECT_FALSE(handlesMail({{"config/mimeapps.list", byDefault}}));
}

TEST(DesktopHandlers, UsersEntriesHideTheSystemsAndDesktopListsOnlySetDefaults) {
    // The user's entry of the same id hides the system's from the system's index...
    EXPECT_FALSE(handlesMail(
        {{"system/mail.desktop", kMail}, {"system/mimeinfo.cache", kIndex}, {"user/mail.desktop", kEditor}}));
    // ...but where the user's cannot start, a default of that id is served by the system's.
    EXPECT_TRUE(
        handlesMail({{"system/mail.desktop", kMail},
                     {"user/mail.desktop", "[Desktop Entry]\nType=Application\nExec=orvan-no-such-program\n"},
                     {"config/mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=mail.desktop\n"}}));
    const std::string defaults = "[Default Applications]\nx-scheme-handler/mailto=mail.desktop\n";
    const std::string adds = "[Added Associations]\nx-scheme-handler/mailto=mail.desktop\n";
    EXPECT_TRUE(handlesMail({{"system/mail.desktop", kMail}, {"config/gnome-mimeapps.list", defaults}}, {"gnome"}));
    EXPECT_FALSE(handlesMail({{"system/mail.desktop", kMail}, {"config/gnome-mimeapps.list", defaults}}, {"kde"}));
    EXPECT_FALSE(handlesMail({{"system/mail.desktop", kMail}, {"config/gnome-mimeapps.list", adds}}, {"gnome"}));
}

}  // namespace
}  // namespace orvan
