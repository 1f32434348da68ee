#include "os/log/Log.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>
#include <vector>

#include "os/log/LogCapture.h"

namespace orvan {
namespace {

template <class... A>
std::string message(std::string_view format, const A&... args) {
    const std::array<LogArgument, sizeof...(A)> arguments{LogArgument(args)...};
    return formatLogMessage(format, arguments);
}

TEST(LogFormatTest, PublicValuesPrintAndOthersArePrivate) {
    const std::string text = "hello";
    struct Case {
        std::string got;
        std::string expected;
    };
    const Case cases[] = {
        {message("source %{public}s started: %{public}s", text, "ok"), "source hello started: ok"},
        {message("%{public}d items", 42), "42 items"},
        {message("%{public}lld", -9223372036854775807LL - 1), "-9223372036854775808"},
        {message("%{public}ld of %{public}lu", -3L, 18446744073709551615UL), "-3 of 18446744073709551615"},
        {message("%{public}f", 1.5), "1.500000"},
        {message("%{public}.2f s", 2.0 / 3.0), "0.67 s"},
        {message("%{public}@", std::string_view("view")), "view"},
        {message("%{public}s", true), "true"},
        {message("%{public}d", false), "0"},
        {message("%{public}x", 255u), "ff"},
        {message("%{public}5d|%{public}-5s|", 7, "ab"), "    7|ab   |"},
        {message("%{public}.*s", 3, "abcdef"), "abc"},
        {message("%{public}c", 'x'), "x"},
        // Modifier lists: public anywhere in the list, private wins.
        {message("%{ public , name=x}s", text), "hello"},
        {message("%{private, public}s", text), "<private>"},
        // Not public: private, whatever the type.
        {message("%s", text), "<private>"},
        {message("%{private}s", text), "<private>"},
        {message("%d %lld %f %@", 1, 2LL, 3.0, "four"), "<private> <private> <private> <private>"},
        {message("%{public}s and %s", "shown", "hidden"), "shown and <private>"},
        // Mismatched types print the value as it is, never garbage.
        {message("%{public}d", "text"), "text"},
        {message("%{public}s", 12), "12"},
        {message("%{public}d", 2.5), "2"},
        {message("%{public}d", 1e300), "1e+300"},
        {message("%{public}f", 3), "3.000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(LogFormatTest, PercentSignsMissingAndExtraArguments) {
    EXPECT_EQ(message("100%% done"), "100% done");
    EXPECT_EQ(message("%%{public}s", "x"), "%{public}s");
    EXPECT_EQ(message("%{public}s and %{public}d", "one"), "one and <missing>");
    EXPECT_EQ(message("%s %s"), "<missing> <missing>");
    EXPECT_EQ(message("no conversions", 1, "two"), "no conversions");
    // Text that is no conversion stays as written.
    EXPECT_EQ(message("50%! off", 1), "50%! off");
    EXPECT_EQ(message("trailing %"), "trailing %");
    EXPECT_EQ(message("%{public", "x"), "%{public");
    EXPECT_EQ(message("%{public}k", "x"), "%{public}k");
    // Absurd widths are bounded.
    EXPECT_LE(message("%{public}999999999d", 1).size(), 4096u);
    EXPECT_EQ(message("%{public}s", static_cast<const char*>(nullptr)), "(null)");
}

TEST(LogSinkTest, LoggersWriteRecordsToTheInstalledSink) {
    ScopedLogCapture capture;
    log::keychain().error("keychain %{public}s failed: %d", "read", 7);
    log::app().debug("debug %{public}d", 1);
    Logger("com.example", "custom").log(LogLevel::fault, "plain");

    const auto records = capture->records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].subsystem, "ai.tallwick.orvan");
    EXPECT_EQ(records[0].category, "keychain");
    EXPECT_EQ(records[0].level, LogLevel::error);
    EXPECT_EQ(records[0].message, "keychain read failed: <private>");
    EXPECT_EQ(records[1].category, "app");
    EXPECT_EQ(records[1].level, LogLevel::debug);
    EXPECT_EQ(records[2].subsystem, "com.example");
    EXPECT_EQ(records[2].level, LogLevel::fault);
    EXPECT_TRUE(capture->contains("debug 1"));
    EXPECT_TRUE(capture->containsText("read failed"));

    const std::vector<std::string> categories = {
        log::app().category(),      log::launcher().category(), log::insert().category(),
        log::identity().category(), log::keychain().category(), log::folders().category(),
        log::capture().category(),  log::updates().category(),  log::transcript().category()};
    EXPECT_EQ(categories, (std::vector<std::string>{"app", "launcher", "insert", "identity", "keychain", "folders",
                                                    "capture", "updates", "transcript"}));
}

TEST(LogSinkTest, ScopedCaptureRestoresThePreviousSink) {
    ScopedLogCapture outer;
    {
        ScopedLogCapture inner;
        log::app().info("inner");
        EXPECT_TRUE(inner->contains("inner"));
    }
    log::app().info("outer");
    EXPECT_EQ(outer->messages(), std::vector<std::string>{"outer"});
}

TEST(LogSinkTest, ConcurrentLoggingAndSinkChangesLoseNothing) {
    ScopedLogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) log::folders().info("thread %{public}d line %{public}d", t, i);
        });
    }
    // Swapping sinks while others log: every record lands in exactly one sink.
    std::vector<std::shared_ptr<CapturingLogSink>> others;
    for (int i = 0; i < 50; ++i) {
        others.push_back(std::make_shared<CapturingLogSink>());
        auto previous = setLogSink(others.back());
        setLogSink(previous);
    }
    for (auto& thread : threads) thread.join();
    std::size_t total = capture->records().size();
    for (const auto& other : others) total += other->records().size();
    EXPECT_EQ(total, 800u);
}

TEST(LogLineTest, LineHasTimeLevelSubsystemCategoryAndMessage) {
    LogRecord record;
    record.time = std::chrono::system_clock::time_point(std::chrono::milliseconds(1714564800250));
    record.level = LogLevel::notice;
    record.subsystem = "ai.tallwick.orvan";
    record.category = "updates";
    record.message = "two\nlines";
    EXPECT_EQ(formatLogLine(record), "2024-05-01T12:00:00.250Z notice [ai.tallwick.orvan:updates] two\\nlines");
}

}  // namespace
}  // namespace orvan
