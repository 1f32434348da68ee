/*
 * Exercises the defaults store through its public interface, mostly by writing with one
 * UserDefaults and reading the same file with a second. A fixture gives each test its own
 * temporary folder, while suites in memory serve the tests of typed reads and observers. Damaged
 * files, failing writes, concurrent setters and the shared suite table are covered as well. The
 * last test redirects the process-wide paths and has to restore them before it ends.
 */
#include "os/defaults/UserDefaults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/Files.h"
#include "os/log/LogCapture.h"
#include "os/paths/AppPaths.h"

namespace orvan {
namespace {

using Date = DefaultsValue::Date;

// The sub-second part is non-zero down to the last nanosecond digit, so a date format that rounds
// would fail the comparison. It compiles only where the system clock's duration is no coarser than
// a nanosecond.
Date sampleDate() { return Date(std::chrono::nanoseconds(1714564800123456789LL)); }

class UserDefaultsTest : public ::testing::Test {
protected:
    // Declared before file, whose initialiser calls temp.path(). The "config" folder is not
    // created here: the store makes it on its first write, and tests that plant a file make it
    // themselves.
    TemporaryDirectory temp;
    std::filesystem::path file = temp.path() / "config" / "suite.json";
};

TEST_F(UserDefaultsTest, EveryTypeRoundTripsThroughTheFile) {
    const DefaultsValue::Dictionary nested = {
        {"flag", false},
        {"blob", Bytes{0, 255, 7}},
        {"when", sampleDate()},
        {"list", DefaultsValue::Array{1, "two", 3.5}},
    };
    {
        // The inner scope destroys the writing object before the second one is made, so the values
        // checked below come from the file.
        UserDefaults defaults("suite", file);
        defaults.set("bool", true);
        // One above the smallest 64-bit integer; a detour through a double would round it.
        defaults.set("int", std::int64_t{-9223372036854775807LL});
        defaults.set("double", 3.0);  // whole doubles stay doubles
        defaults.set("string", "héllo \"quoted\"");
        defaults.set("empty", "");
        defaults.set("data", Bytes{1, 2, 3, 0});
        defaults.set("date", sampleDate());
        defaults.set("array", DefaultsValue::Array{true, 1, "x", Bytes{9}, DefaultsValue::Array{}});
        defaults.set("dictionary", nested);
        // Dictionaries whose only key looks like a type tag still read back as dictionaries.
        defaults.set("looksTagged", DefaultsValue::Dictionary{{"$data", "AAAA"}});
        // Covers the wrap of a wrap: the file holds "$dict" inside "$dict", and reading must undo
        // just the outer one.
        defaults.set("looksTaggedToo", DefaultsValue::Dictionary{{"$dict", DefaultsValue::Dictionary{}}});
        EXPECT_TRUE(defaults.synchronize());
    }
    EXPECT_EQ(permissions(file), 0600u);
    EXPECT_EQ(permissions(file.parent_path()), 0700u);

    UserDefaults reread("suite", file);
    EXPECT_EQ(reread.boolValue("bool"), true);
    EXPECT_EQ(reread.integer("int"), -9223372036854775807LL);
    // The type is checked separately because doubleValue() also accepts an integer, so the next
    // line alone would pass if 3.0 came back as 3.
    EXPECT_EQ(reread.value("double")->type(), DefaultsValue::Type::real);
    EXPECT_EQ(reread.doubleValue("double"), 3.0);
    EXPECT_EQ(reread.string("string"), "héllo \"quoted\"");
    EXPECT_EQ(reread.string("empty"), "");
    EXPECT_EQ(reread.data("data"), (Bytes{1, 2, 3, 0}));
    EXPECT_EQ(reread.date("date"), sampleDate());
    EXPECT_EQ(reread.array("array"), (DefaultsValue::Array{true, 1, "x", Bytes{9}, DefaultsValue::Array{}}));
    EXPECT_EQ(reread.dictionary("dictionary"), nested);
    EXPECT_EQ(reread.dictionary("looksTagged"), (DefaultsValue::Dictionary{{"$data", "AAAA"}}));
    EXPECT_EQ(reread.dictionary("looksTaggedToo"), (DefaultsValue::Dictionary{{"$dict", DefaultsValue::Dictionary{}}}));
    EXPECT_EQ(reread.keys(), (std::vector<std::string>{"array", "bool", "data", "date", "dictionary", "double", "empty",
                                                       "int", "looksTagged", "looksTaggedToo", "string"}));
}

// Nothing calls synchronize() here, so the changes must be on disk by the time the destructor
// returns, whether the background writer or the destructor wrote them.
TEST_F(UserDefaultsTest, PendingChangesAreWrittenOnDestructionAndRemovalsPersist) {
    {
        UserDefaults defaults("suite", file);
        defaults.set("keep", 1);
        defaults.set("drop", 2);
        defaults.remove("drop");
    }
    UserDefaults reread("suite", file);
    EXPECT_EQ(reread.integer("keep"), 1);
    EXPECT_FALSE(reread.contains("drop"));
}

TEST_F(UserDefaultsTest, TypedGettersRefuseOtherTypes) {
    auto defaults = UserDefaults::inMemory();
    defaults->set("bool", true);
    defaults->set("int", 42);
    defaults->set("whole", 7.0);
    defaults->set("fraction", 2.5);
    // A whole number, but far beyond the 64-bit range, so integer() has to refuse it rather than
    // convert it.
    defaults->set("huge", 1e300);
    defaults->set("text", "42");
    defaults->set("data", Bytes{1});
    // One integer among the texts is enough to make stringArray() return nullopt for the whole
    // array.
    defaults->set("mixed", DefaultsValue::Array{"a", 1});
    defaults->set("strings", DefaultsValue::Array{"a", "b"});

    EXPECT_EQ(defaults->boolValue("bool"), true);
    EXPECT_EQ(defaults->boolValue("int"), std::nullopt);
    EXPECT_EQ(defaults->integer("bool"), std::nullopt);
    EXPECT_EQ(defaults->integer("int"), 42);
    EXPECT_EQ(defaults->doubleValue("int"), 42.0);  // an integer reads as a double
    EXPECT_EQ(defaults->integer("whole"), 7);       // a whole double reads as an integer
    EXPECT_EQ(defaults->integer("fraction"), std::nullopt);
    EXPECT_EQ(defaults->integer("huge"), std::nullopt);
    EXPECT_EQ(defaults->integer("text"), std::nullopt);
    EXPECT_EQ(defaults->string("int"), std::nullopt);
    EXPECT_EQ(defaults->string("data"), std::nullopt);
    EXPECT_EQ(defaults->data("text"), std::nullopt);
    EXPECT_EQ(defaults->date("int"), std::nullopt);
    EXPECT_EQ(defaults->array("text"), std::nullopt);
    EXPECT_EQ(defaults->dictionary("mixed"), std::nullopt);
    EXPECT_EQ(defaults->stringArray("mixed"), std::nullopt);
    EXPECT_EQ(defaults->stringArray("strings"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(defaults->string("absent"), std::nullopt);
    EXPECT_TRUE(defaults->synchronize());
    EXPECT_FALSE(defaults->file().has_value());
}

TEST_F(UserDefaultsTest, ObserversFireOnRealChangesOnly) {
    auto defaults = UserDefaults::inMemory();
    int calls = 0;
    std::optional<std::int64_t> seen;
    // The callback reads the suite it observes. If set() still held the store's mutex while
    // calling it, this would deadlock.
    auto token = defaults->observe("key", [&] {
        ++calls;
        seen = defaults->integer("key");  // no lock is held during the callback
    });
    defaults->set("key", 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, 1);
    defaults->set("key", 1);  // same value: no change
    EXPECT_EQ(calls, 1);
    // Replaces the integer 1 with the double 1.0, which must count as a change although the
    // numbers are equal.
    defaults->set("key", 1.0);  // another type is another value
    EXPECT_EQ(calls, 2);
    defaults->set("other", 5);
    EXPECT_EQ(calls, 2);
    defaults->remove("key");
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(seen, std::nullopt);
    defaults->remove("key");  // nothing to remove
    EXPECT_EQ(calls, 3);

    // A moved token keeps observing; cancelling or destroying it stops the calls.
    UserDefaults::ObserverToken moved = std::move(token);
    defaults->set("key", 2);
    EXPECT_EQ(calls, 4);
    EXPECT_TRUE(moved.isActive());
    moved.cancel();
    EXPECT_FALSE(moved.isActive());
    defaults->set("key", 3);
    EXPECT_EQ(calls, 4);
    {
        // The token's destructor at the end of the scope removes the observer, so the set after it
        // leaves the count at 5.
        auto scoped = defaults->observe("key", [&] { ++calls; });
        defaults->set("key", 4);
        EXPECT_EQ(calls, 5);
    }
    defaults->set("key", 5);
    EXPECT_EQ(calls, 5);

    // A token may outlive its defaults.
    auto orphan = defaults->observe("key", [] {});
    // Destroys the store and its registry while the token lives; cancel() then finds its weak
    // pointer expired and has no registry to touch.
    defaults.reset();
    orphan.cancel();
}

TEST_F(UserDefaultsTest, CorruptFilesAreMovedAsideAndTheSuiteStartsEmpty) {
    // Broken syntax, two valid documents whose top level is not an object, and two bytes that are
    // not UTF-8. The explicit length fixes the last case at those two bytes.
    const std::string cases[] = {"{not json", "[1, 2]", "\"text\"", std::string("\xff\xfe", 2)};
    for (const auto& contents : cases) {
        createPrivateDirectory(file.parent_path());
        writeFileAtomic(file, contents);
        // Clears the copy left by the previous case, so the check below can succeed only with a
        // file moved in this round.
        std::filesystem::remove(temp.path() / "config" / "suite.json.corrupt");
        ScopedLogCapture capture;
        UserDefaults defaults("suite", file);
        EXPECT_TRUE(defaults.keys().empty()) << contents;
        EXPECT_FALSE(std::filesystem::exists(file)) << contents;
        EXPECT_EQ(readTextFile(temp.path() / "config" / "suite.json.corrupt", 1000), contents);
        EXPECT_TRUE(capture->containsText("moved to")) << contents;
        // The suite must stay usable after the move: this write creates the file anew, and a
        // separate object reads it back.
        defaults.set("fresh", true);
        EXPECT_TRUE(defaults.synchronize());
        EXPECT_EQ(UserDefaults("suite", file).boolValue("fresh"), true);
        // The suite is still alive here, but nothing is pending after synchronize(), so its
        // destructor does not bring the file back.
        std::filesystem::remove(file);
    }
}

TEST_F(UserDefaultsTest, UnreadableEntriesAreDroppedAndTheRestKept) {
    createPrivateDirectory(file.parent_path());
    // Null, malformed base64 and an unparsable date each fail in decode(), which gives the three
    // log records expected below.
    writeFileAtomic(file, R"({"good": 1, "nothing": null, "badData": {"$data": "%%%"}, "badDate": {"$date": "soon"}})");
    ScopedLogCapture capture;
    UserDefaults defaults("suite", file);
    EXPECT_EQ(defaults.keys(), std::vector<std::string>{"good"});
    // The document itself was a valid object, so it must not be moved aside.
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(capture->records().size(), 3u);
}

TEST_F(UserDefaultsTest, AFailedWriteIsReportedNotThrown) {
    // A regular file stands where the parent folder belongs, so creating that folder fails.
    writeFileAtomic(temp.path() / "blocker", "a file where a folder should be");
    ScopedLogCapture capture;
    UserDefaults defaults("suite", temp.path() / "blocker" / "suite.json");
    defaults.set("key", 1);
    // Holds whether or not the background writer has tried already: a failed write leaves the
    // change pending, so this call tries again and fails too.
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_EQ(defaults.integer("key"), 1);
    EXPECT_TRUE(capture->containsText("write failed"));
}

TEST_F(UserDefaultsTest, ConcurrentChangesAllReachTheFile) {
    {
        UserDefaults defaults("suite", file);
        // Atomic because observers run on the threads that make the changes.
        std::atomic<int> notified{0};
        // The tokens must be kept, since a discarded one would cancel its observer at once. Each
        // of the four observed keys is set once, hence four notifications.
        std::vector<UserDefaults::ObserverToken> tokens;
        for (int t = 0; t < 4; ++t)
            tokens.push_back(defaults.observe("t" + std::to_string(t) + ".k99", [&] { ++notified; }));
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&defaults, t] {
                for (int i = 0; i < 100; ++i) defaults.set("t" + std::to_string(t) + ".k" + std::to_string(i), i);
            });
        }
        // Callbacks finish inside set(), so the count is final once the threads have joined.
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(notified.load(), 4);
        EXPECT_TRUE(defaults.synchronize());
    }
    UserDefaults reread("suite", file);
    // Four threads with 100 distinct keys each make 400, so a lost update would show as a smaller
    // count.
    EXPECT_EQ(reread.keys().size(), 400u);
    EXPECT_EQ(reread.integer("t3.k99"), 99);
}

TEST_F(UserDefaultsTest, SharedSuitesLiveInTheConfigFolder) {
    // The root is switched before the reset, so that the suites made afterwards resolve their
    // files in the temporary folder.
    AppPaths::overrideRootForTesting(temp.path());
    UserDefaults::resetSuitesForTesting();
    auto suite = UserDefaults::suite("com.bexil.app");
    EXPECT_EQ(UserDefaults::suite("com.bexil.app"), suite);
    EXPECT_EQ(suite->file(), temp.path() / "config" / "com.bexil.app.json");
    EXPECT_THROW(UserDefaults::suite("../escape"), UserDefaultsError);
    EXPECT_THROW(UserDefaults::suite(""), UserDefaultsError);

    UserDefaults& standard = UserDefaults::standard();
    EXPECT_EQ(&standard, UserDefaults::suite("orvan").get());
    EXPECT_EQ(standard.suiteName(), "orvan");
    standard.set("orvan.menuBarMark", false);
    // The reference in standard stays usable after this, because the reset retires the object
    // instead of destroying it.
    UserDefaults::resetSuitesForTesting();  // writes what is pending
    EXPECT_EQ(UserDefaults(standard.suiteName(), temp.path() / "config" / "orvan.json").boolValue("orvan.menuBarMark"),
              false);
    // The old object is still alive, so its address cannot have been reused and the comparison is
    // reliable.
    EXPECT_NE(&UserDefaults::standard(), &standard);
    EXPECT_EQ(UserDefaults::standard().boolValue("orvan.menuBarMark"), false);

    // Drops the suites tied to the temporary folder, which goes away with the fixture, before the
    // normal paths return.
    UserDefaults::resetSuitesForTesting();
    AppPaths::resetForTesting();
}

}  // namespace
}  // namespace orvan
