/*
 * Runs the autostart login item against real files in a temporary folder, and checks Exec parsing,
 * the choice of the autostart folder and the in-memory login item. The fixture supplies an
 * executable program and the path where its entry belongs. Tests either let registerItem() write
 * the entry or plant a text there with writeEntry(), then ask status() how the entry is judged.
 * The folder test changes the environment of the whole process and restores it at its end.
 */
#include "os/loginitem/AutostartLoginItem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/Files.h"
#include "os/loginitem/SimulatedLoginItemService.h"

namespace orvan {
namespace {

// googletest builds a new fixture for each test, so no test sees an entry that another one left.
class AutostartLoginItemTest : public ::testing::Test {
protected:
    // The folder name holds what Exec quoting has to treat: a space, '$', double quotes, '%' and a
    // backslash, plus a non-ASCII letter that must come through unchanged.
    void SetUp() override {
        program_ = temp_.path() / "apps" / "Orvan $1 \"x\" 100% \\ é" / "orvan";
        createDirectory(program_.parent_path());
        writeFileAtomic(program_, std::string("#!/bin/sh\n"), FileMode::privateFile);
        // The execute bit matters: without it the program does not count as an executable file and
        // status() would answer notFound.
        setPermissions(program_, 0700);
    }

    // The name and folder given here must agree with entry(), which spells the path out by hand so
    // that entryPath() is compared with something it did not compute.
    AutostartLoginItem item(std::filesystem::path program) {
        return AutostartLoginItem({"ai.tallwick.orvan", "Orvan", std::move(program), folder(), "--at-login"});
    }
    std::filesystem::path folder() const { return temp_.path() / "config" / "autostart"; }
    std::filesystem::path entry() const { return folder() / "ai.tallwick.orvan.desktop"; }
    void writeEntry(const std::string& text) {
        // A test may plant an entry before anything was registered, so the folder may not exist
        // yet.
        createDirectory(folder());
        writeFileAtomic(entry(), text);
    }

    TemporaryDirectory temp_;
    std::filesystem::path program_;
};

TEST_F(AutostartLoginItemTest, RegisterWritesAnEntryThatStartsTheProgram) {
    auto login = item(program_);
    // The program exists but no entry does, which is notRegistered and not notFound.
    EXPECT_EQ(login.status(), LoginItemStatus::notRegistered);

    login.registerItem();  // creates the autostart folder
    EXPECT_EQ(login.status(), LoginItemStatus::enabled);
    EXPECT_EQ(login.entryPath(), entry());
    EXPECT_EQ(permissions(entry()), 0644u);  // as the desktop's autostart entries are
    const std::string text = readTextFile(entry(), 1 << 16);
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    EXPECT_NE(text.find("\nName=Orvan\n"), std::string::npos);
    EXPECT_NE(text.find("\nX-GNOME-Autostart-enabled=true\n"), std::string::npos);
    // Quoted, with '$', '"', '\' escaped inside the quotes, '%' doubled, and backslashes doubled again as a value.
    EXPECT_NE(text.find(R"(Exec="/)"), std::string::npos);
    // Traced for two characters: the single backslash of the folder name becomes two inside the
    // quotes and four in the file, and '$' becomes \$ and then \\$. The match runs on to the line
    // break, so nothing may follow the argument.
    EXPECT_NE(text.find(R"(Orvan \\$1 \\"x\\" 100%% \\\\ é/orvan" "--at-login")"
                        "\n"),
              std::string::npos);

    login.registerItem();  // again: the same entry
    EXPECT_EQ(login.status(), LoginItemStatus::enabled);

    login.unregisterItem();
    EXPECT_FALSE(std::filesystem::exists(entry()));
    EXPECT_EQ(login.status(), LoginItemStatus::notRegistered);
    // A second removal finds no file, and that counts as success.
    EXPECT_NO_THROW(login.unregisterItem());
}

TEST_F(AutostartLoginItemTest, StatusReadsWhatTheDesktopSees) {
    auto login = item(program_);
    // Built without the "--at-login" that item() passes, yet expected to be enabled below: a
    // different argument does not make the entry someone else's.
    const std::string ours = AutostartLoginItem::entryText(program_, "Orvan");
    const std::size_t execAt = ours.find("Exec=");
    // Cuts the whole Exec line out of real output, so the cases get correct escaping with keys of
    // their own. The + 1 takes the line break along: with "Exec=" at 40 and the break at 60, the
    // length is 60 + 1 - 40 = 21.
    const std::string execLine = ours.substr(execAt, ours.find('\n', execAt) + 1 - execAt);
    auto entryWith = [&](const std::string& extra) { return "[Desktop Entry]\nType=Application\n" + execLine + extra; };
    struct Case {
        const char* name;
        std::string text;
        LoginItemStatus expected;
    };
    // The garbage text is given with its length, 6, because it begins with a zero byte that would
    // otherwise end it at once.
    const std::vector<Case> cases = {
        {"ours", ours, LoginItemStatus::enabled},
        {"turned off in the session", entryWith("X-GNOME-Autostart-enabled=false\n"),
         LoginItemStatus::requiresApproval},
        {"hidden", entryWith("Hidden=true\n"), LoginItemStatus::requiresApproval},
        {"explicitly on", entryWith("Hidden=false\nX-GNOME-Autostart-enabled=true\n"), LoginItemStatus::enabled},
        {"comments and CR LF", "# made by hand\r\n" + entryWith("Terminal=false\r\n"), LoginItemStatus::enabled},
        {"another copy's program", AutostartLoginItem::entryText("/opt/Old Orvan/orvan", "Orvan"),
         LoginItemStatus::notRegistered},
        {"not an application", "[Desktop Entry]\nType=Link\nExec=" + program_.string() + "\n",
         LoginItemStatus::notRegistered},
        {"unquoted program", "[Desktop Entry]\nType=Application\nExec=/bin/true --flag\n",
         LoginItemStatus::notRegistered},
        {"other group only", "[Other]\nType=Application\n", LoginItemStatus::notRegistered},
        {"unterminated quote", "[Desktop Entry]\nType=Application\nExec=\"/bin/true\n", LoginItemStatus::notRegistered},
        {"garbage", std::string("\0\xFF\n=\n[", 6), LoginItemStatus::notRegistered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeEntry(c.text);
        // The same item answers for every case, so an answer remembered from the case before would
        // fail here.
        EXPECT_EQ(login.status(), c.expected);
    }

    // A folder where the entry belongs is not an entry.
    removeFileIfExists(entry());
    // Something now exists at exactly the entry's path, so finding the path is not enough for
    // status(); it has to be readable as an entry.
    std::filesystem::create_directory(entry());
    EXPECT_EQ(login.status(), LoginItemStatus::notRegistered);
}

TEST_F(AutostartLoginItemTest, MissingProgramAndUnsafeNamesAreRefused) {
    auto missing = item(temp_.path() / "nowhere" / "orvan");
    // Building an item for a missing program succeeds; the problem shows in status() and
    // registerItem().
    EXPECT_EQ(missing.status(), LoginItemStatus::notFound);
    EXPECT_THROW(missing.registerItem(), LoginItemError);
    // A refused registration must leave no entry, or the desktop would try to start a missing
    // program at login.
    EXPECT_FALSE(std::filesystem::exists(entry()));

    auto relative = item("orvan");
    EXPECT_EQ(relative.status(), LoginItemStatus::notFound);

    // A line break in the path would add keys of its own to the entry.
    const auto injected = temp_.path() / "bad\nHidden=true" / "orvan";
    // The program is really made, and made executable, so that the refusal comes from the line
    // break in its path and not from a missing file.
    createDirectory(injected.parent_path());
    writeFileAtomic(injected, std::string("#!/bin/sh\n"));
    setPermissions(injected, 0700);
    EXPECT_THROW(item(injected).registerItem(), LoginItemError);
    EXPECT_FALSE(std::filesystem::exists(entry()));

    for (const char* name : {"", ".hidden", "a/b", "../x", "with space"}) {
        SCOPED_TRACE(name);
        // The name becomes part of a file name, so one that is empty, hidden or leads to another
        // folder is stopped in the constructor, before there is an item that could write.
        EXPECT_THROW(AutostartLoginItem({name, "Orvan", program_, folder()}), LoginItemError);
    }

    // A folder that cannot be made gives the error, not a crash.
    writeFileAtomic(temp_.path() / "file", std::string("x"));
    // The parent of this autostart folder is a regular file, so creating the folder must fail, and
    // the failure has to arrive as a LoginItemError.
    AutostartLoginItem blocked({"ai.tallwick.orvan", "Orvan", program_, temp_.path() / "file" / "autostart"});
    EXPECT_THROW(blocked.registerItem(), LoginItemError);
}

TEST(AutostartExecTest, ProgramOfExecReadsQuotedAndPlainArguments) {
    EXPECT_EQ(AutostartLoginItem::programOfExec("/usr/bin/orvan --hidden %U"), "/usr/bin/orvan");
    // The value carries one level of escaping, \" for a quote, and not the doubled backslashes of
    // the file: that outer level must be undone before programOfExec() is called.
    EXPECT_EQ(AutostartLoginItem::programOfExec(R"("/a b/c\"d\\e\$f\`g" -x)"), "/a b/c\"d\\e$f`g");
    EXPECT_EQ(AutostartLoginItem::programOfExec(R"("/x/100%%")"), "/x/100%");
    // A blank value and a quote that is never closed name no program, so both give nullopt rather
    // than an empty or partial path.
    EXPECT_EQ(AutostartLoginItem::programOfExec("  "), std::nullopt);
    EXPECT_EQ(AutostartLoginItem::programOfExec("\"/open"), std::nullopt);
}

TEST(AutostartFolderTest, FollowsXdgConfigHome) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied, because setenv() may invalidate the pointer from getenv(). The optional keeps "not
    // set" apart from "set but empty", so the end of the test can restore either.
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", "/tmp/xdg-config", 1);
    EXPECT_EQ(AutostartLoginItem::defaultAutostartFolder(), "/tmp/xdg-config/autostart");
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);  // not absolute: ignored, as the XDG rules say
    // The home folder differs between machines, so just the last two parts of the path are
    // compared.
    EXPECT_EQ(AutostartLoginItem::defaultAutostartFolder().filename(), "autostart");
    EXPECT_EQ(AutostartLoginItem::defaultAutostartFolder().parent_path().filename(), ".config");
    if (previous) {
        ::setenv("XDG_CONFIG_HOME", previous->c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

TEST(SimulatedLoginItemServiceTest, RegistersFailsAndCounts) {
    SimulatedLoginItemService service;
    EXPECT_EQ(service.status(), LoginItemStatus::notRegistered);
    service.registerItem();
    EXPECT_EQ(service.status(), LoginItemStatus::enabled);
    service.unregisterItem();
    EXPECT_EQ(service.status(), LoginItemStatus::notRegistered);

    service.setStatusAfterRegistering(LoginItemStatus::requiresApproval);
    service.registerItem();
    EXPECT_EQ(service.status(), LoginItemStatus::requiresApproval);

    service.failWith(LoginItemError("refused"));
    EXPECT_THROW(service.registerItem(), LoginItemError);
    // A failed registration leaves the status as it was before.
    EXPECT_EQ(service.status(), LoginItemStatus::requiresApproval);
    service.failWith(std::nullopt);

    service.setStatus(LoginItemStatus::notFound);
    EXPECT_THROW(service.registerItem(), LoginItemError);
    // Failed calls count too: two registrations succeeded, one threw the set error and one found
    // no program, which makes 4.
    EXPECT_EQ(service.registerCount(), 4);
    EXPECT_EQ(service.unregisterCount(), 1);

    // These numbers do not follow the order in which the enum declares its values, so they are
    // pinned one by one.
    EXPECT_EQ(rawValue(LoginItemStatus::notRegistered), 0);
    EXPECT_EQ(rawValue(LoginItemStatus::enabled), 1);
    EXPECT_EQ(rawValue(LoginItemStatus::requiresApproval), 2);
    EXPECT_EQ(rawValue(LoginItemStatus::notFound), 3);
}

}  // namespace
}  // namespace orvan
