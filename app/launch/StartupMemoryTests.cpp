#include "app/launch/StartupMemory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace orvan {
namespace {

// Constants and relocated data (a vtable, a table of pointers) of this program, read again after the release.
constexpr std::array<unsigned, 8> kConstants{3, 1, 4, 1, 5, 9, 2, 6};
const char* const kNames[] = {"first", "second", "third"};

struct Shape {
    virtual ~Shape() = default;
    virtual int corners() const = 0;
};
struct Square final : Shape {
    int corners() const override { return 4; }
};

// Read through volatile pointers, so the values come from the program's pages and not from the compiler.
unsigned constantsSum() {
    const volatile unsigned* values = kConstants.data();
    unsigned sum = 0;
    for (std::size_t i = 0; i < kConstants.size(); ++i) sum = sum * 10 + values[i];
    return sum;
}
std::string nameAt(std::size_t i) {
    const char* const volatile* names = kNames;
    return names[i];
}

std::string selfMaps() {
    std::ifstream in("/proc/self/maps");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(StartupMemoryTest, TheProgramsReadOnlyPagesAreWholePagesOfItsNonWritableMappingsAndHoldItsCode) {
    const auto pages = programReadOnlyPages();
    ASSERT_FALSE(pages.empty());
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto code = reinterpret_cast<std::uintptr_t>(&programReadOnlyPages);
    const auto constants = reinterpret_cast<std::uintptr_t>(kConstants.data());
    bool holdsCode = false, holdsConstants = false;
    const std::string maps = selfMaps();
    for (const ProgramPages& range : pages) {
        EXPECT_EQ(range.begin % page, 0u);
        EXPECT_EQ(range.end % page, 0u);
        EXPECT_LT(range.begin, range.end);
        holdsCode = holdsCode || (range.begin <= code && code < range.end);
        holdsConstants = holdsConstants || (range.begin <= constants && constants < range.end);
        // Every mapping the range overlaps is one without write permission.
        std::istringstream lines(maps);
        std::string line;
        while (std::getline(lines, line)) {
            const std::uintptr_t begin = std::stoull(line.substr(0, line.find('-')), nullptr, 16);
            const std::uintptr_t end = std::stoull(line.substr(line.find('-') + 1), nullptr, 16);
            if (begin < range.end && range.begin < end) {
                EXPECT_EQ(line[line.find(' ') + 2], '-') << line;
            }
        }
    }
    EXPECT_TRUE(holdsCode);
    EXPECT_TRUE(holdsConstants);
}

TEST(StartupMemoryTest, OnlyMappingsWithoutWrittenPagesAreKeptAndEachRangeIsCutToThem) {
    const std::string smaps =
        "1000-5000 r--p 00000000 fe:00 12 /opt/orvan/bin/orvan\n"
        "Size:                 16 kB\n"
        "Anonymous:             0 kB\n"
        "VmFlags: rd mr mw me\n"
        "5000-9000 r-xp 00004000 fe:00 12 /opt/orvan/bin/orvan\n"
        "Anonymous:             4 kB\n"
        "9000-c000 r-xp 00008000 fe:00 12 /opt/orvan/bin/orvan\n"
        "Rss:                   8 kB\n"
        "Anonymous:             0 kB\n";
    const std::vector<ProgramPages> kept = untouchedByWrites({{0x2000, 0xb000}, {0xd000, 0xe000}}, smaps);
    ASSERT_EQ(kept.size(), 2u);
    // The first mapping's part, the second (a breakpoint's copy in it) left out, the third's part; the range
    // no mapping describes is left alone.
    EXPECT_EQ(kept[0].begin, 0x2000u);
    EXPECT_EQ(kept[0].end, 0x5000u);
    EXPECT_EQ(kept[1].begin, 0x9000u);
    EXPECT_EQ(kept[1].end, 0xb000u);
    EXPECT_TRUE(untouchedByWrites({{0x2000, 0x3000}}, "").empty());
}

TEST(StartupMemoryTest, AfterTheReleaseTheProgramsCodeConstantsAndRelocatedDataAreAsBefore) {
    const std::unique_ptr<Shape> shape = std::make_unique<Square>();
    const unsigned constantsBefore = constantsSum();
    EXPECT_GT(releaseStartupMemory(), 0u);
    EXPECT_EQ(constantsSum(), constantsBefore);
    EXPECT_EQ(constantsSum(), 31415926u);
    EXPECT_EQ(nameAt(2), "third");
    EXPECT_EQ(shape->corners(), 4);
    // A second release finds the same pages and loses nothing either.
    EXPECT_GT(releaseStartupMemory(), 0u);
    EXPECT_EQ(programReadOnlyPages().empty(), false);
}

}  // namespace
}  // namespace orvan
