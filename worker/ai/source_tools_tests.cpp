#include "worker/ai/source_tools.h"

#include <gtest/gtest.h>

#include "base/Text.h"
#include "worker/ai/measured_json.h"
#include "worker/ai/memory_snapshot.h"
#include "worker/ai/source_error.h"

namespace orvan::worker {
namespace {

using Json = nlohmann::json;

std::string numbered_lines(int count, std::size_t width = 0) {
    std::string out;
    for (int i = 1; i <= count; ++i) {
        std::string line = "line " + std::to_string(i);
        if (width > line.size()) line += std::string(width - line.size(), 'x');
        out += line + "\n";
    }
    return out;
}

class SourceToolsTest : public ::testing::Test {
protected:
    SourceToolsTest() {
        std::map<std::string, std::string> files = {
            {"ten.txt", numbered_lines(10)},
            {"long.txt", numbered_lines(300)},
            {"wide.txt", numbered_lines(200, 200)},
            {"notes/fr.txt",
             "Une \xc3\xa9"
             "cole\r\nStra\xc3\x9f"
             "e\nrien"},
        };
        for (int i = 0; i < 120; ++i)
            files["many/" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i)] = "x";
        tools = std::make_unique<SourceTools>(std::vector<std::shared_ptr<const SnapshotReader>>{
            std::make_shared<MemorySnapshot>("src", "d1", files),
            std::make_shared<MemorySnapshot>("other", "d2", std::map<std::string, std::string>{{"a", "b"}})});
    }

    nlohmann::ordered_json call(std::string_view name, Json arguments) {
        arguments["source_id"] = "src";
        arguments["snapshot_id"] = "d1";
        return tools->call(name, arguments);
    }

    std::string failure(std::string_view name, Json arguments, bool scoped = true) {
        if (scoped) {
            arguments["source_id"] = "src";
            arguments["snapshot_id"] = "d1";
        }
        try {
            tools->call(name, arguments);
        } catch (const SourceError& e) {
            return e.code();
        }
        return "";
    }

    std::unique_ptr<SourceTools> tools;
};

TEST(SplitLines, EveryUnicodeBoundary) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(split_lines(""), V{});
    EXPECT_EQ(split_lines("a\n"), V{"a"});
    EXPECT_EQ(split_lines("a\r\nb\r\n"), (V{"a", "b"}));
    EXPECT_EQ(split_lines("a\n\nb"), (V{"a", "", "b"}));
    EXPECT_EQ(split_lines("a\rb\x0b"
                          "c\x0c"
                          "d\x1c"
                          "e\x1d"
                          "f\x1eg"),
              (V{"a", "b", "c", "d", "e", "f", "g"}));
    EXPECT_EQ(split_lines("a\xc2\x85"
                          "b\xe2\x80\xa8"
                          "c\xe2\x80\xa9"
                          "d\xe2\x80\xaa"),
              (V{"a", "b", "c", "d\xe2\x80\xaa"}));
}

// The search's own folding gives the bytes of ICU's full default folding for every character, in every position
// of the eight-byte ASCII steps, however much the text grows, and for text that is not UTF-8.
TEST(FoldCase, SameBytesAsFullDefaultFolding) {
    std::string every;
    int wrong = 0;
    for (char32_t c = 1; c <= 0x10FFFF && wrong < 5; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const std::string one = text::fromScalar(c);
        const std::string folded = text::foldCase(one);
        const bool ascii_lowered = folded == text::asciiLowercased(one);
        if (fold_case(one) != folded || folds_as_ascii(one + "Ab") != ascii_lowered) {
            ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c);
            ++wrong;
        }
        every += one;
        if (c % 5 == 0) every += "AbZ@[`{\x7f";  // ASCII around the letters' edges between the characters
    }
    EXPECT_TRUE(fold_case(every) == text::foldCase(every));
    std::string grows;
    for (int i = 0; i < 200; ++i) grows += "\xc3\x9f\xef\xac\x83\xce\x90";  // each folds into more bytes
    EXPECT_EQ(fold_case(grows), text::foldCase(grows));
    for (std::string ascii = "ABCDEFGHIJKLMNOPQRSTUVWXYZ@[`{ az"; !ascii.empty(); ascii.pop_back())
        EXPECT_EQ(fold_case(ascii), text::foldCase(ascii)) << ascii;
    for (const char* broken : {"ABC\xff", "\xed\xa0\x80 X", "\xc3", "\xc0\xaf STRASSE \xe2\x82"})
        EXPECT_EQ(fold_case(broken), text::foldCase(broken)) << broken;
}

TEST(FoldCase, TextThatFoldsAsAsciiIsSearchedWithoutCaseWhereItIs) {
    EXPECT_TRUE(
        folds_as_ascii("Une \xc3\xa9"
                       "cole, ONE \xe4\xb8\x96 \xf0\x9f\x98\x80"));
    EXPECT_FALSE(
        folds_as_ascii("\xc3\x89"
                       "cole"));  // É
    EXPECT_FALSE(
        folds_as_ascii("Stra\xc3\x9f"
                       "e"));  // ß folds to "ss"
    EXPECT_FALSE(folds_as_ascii("ok \xff"));
    // Every position around the sixteen-byte steps, letters and other bytes at either end of the query, and the
    // bytes that differ from a letter by its case bit alone ('@' and '`' against 'a' and 'A').
    const std::string filler = "@`[{ xyz 0123456789 @`";
    for (const std::string query : {"abc", "a", "x-y", "-z", "caf\xc3\xa9 k", "q@"}) {
        for (std::size_t at = 0; at < 40; ++at) {
            const std::string upper = text::asciiUppercased(query);
            const std::string text = (filler + filler).substr(0, at) + upper + filler.substr(0, at % 7);
            EXPECT_EQ(find_ascii_insensitive(text, query), at) << query << " at " << at;
            EXPECT_EQ(find_ascii_insensitive(text, query, at + 1), std::string_view::npos) << query << " " << at;
            EXPECT_EQ(find_ascii_insensitive(text.substr(0, at + query.size() - 1), query), std::string_view::npos);
        }
    }
    EXPECT_EQ(find_ascii_insensitive("ab", "abc"), std::string_view::npos);
    EXPECT_EQ(find_ascii_insensitive("abc", "bc", 9), std::string_view::npos);
}

TEST(MeasuredJson, OrderSeparatorsAndEscapes) {
    nlohmann::ordered_json value = nlohmann::ordered_json::object();
    value["z"] = "\xc3\xa9\xf0\x9f\x98\x80\"\\\n\x01\x7f/";
    value["a"] = {1, true, nullptr};
    EXPECT_EQ(measured_json(value), R"({"z": "\u00e9\ud83d\ude00\"\\\n\u0001)"
                                    "\x7f"
                                    R"(/", "a": [1, true, null]})");
}

TEST_F(SourceToolsTest, ReadsLineRanges) {
    auto result = call("read_file", {{"path", "long.txt"}});
    EXPECT_EQ(result["start_line"], 1);
    EXPECT_EQ(result["end_line"], 100);
    EXPECT_EQ(result["truncated"], false);
    EXPECT_EQ(result["eof"], false);
    EXPECT_EQ(result["total_lines"], 300);
    EXPECT_TRUE(result["text"].get<std::string>().ends_with("line 100"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : result.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"source_id", "digest", "file_count", "path", "sha256", "start_line",
                                              "end_line", "text", "truncated", "total_lines", "eof"}));
    EXPECT_EQ(call("read_file", {{"path", "long.txt"}, {"start_line", 5}, {"end_line", 204}})["end_line"], 204);

    result = call("read_file", {{"path", "ten.txt"}, {"start_line", 50}, {"end_line", 60}});
    EXPECT_EQ(result["text"], "");
    EXPECT_EQ(result["end_line"], 49);
    EXPECT_EQ(result["truncated"], false);
    EXPECT_EQ(result["eof"], true);
    EXPECT_EQ(tools->evidence().size(), 2u);

    result = call("read_file", {{"path", "wide.txt"}, {"start_line", 1}, {"end_line", 200}});
    EXPECT_EQ(result["end_line"], 119);
    EXPECT_EQ(result["truncated"], true);
    EXPECT_EQ(tools->evidence().back()["end_line"], 119);
    EXPECT_EQ(tools->evidence().back()["truncated"], true);

    result = call("read_file", {{"path", "notes/fr.txt"}});
    EXPECT_EQ(result["text"],
              "Une \xc3\xa9"
              "cole\nStra\xc3\x9f"
              "e\nrien");
    EXPECT_EQ(result["eof"], true);
}

TEST_F(SourceToolsTest, RefusesBadCalls) {
    struct Case {
        std::string tool;
        Json arguments;
        std::string code;
    };
    const std::vector<Case> cases = {
        {"read_file", {{"path", "long.txt"}, {"start_line", 5}, {"end_line", 205}}, "LINE_RANGE_INVALID"},
        {"read_file", {{"path", "long.txt"}, {"start_line", 0}}, "LINE_RANGE_INVALID"},
        {"read_file", {{"path", "long.txt"}, {"start_line", true}}, "LINE_RANGE_INVALID"},
        {"read_file", {{"path", "long.txt"}, {"end_line", 2.0}}, "LINE_RANGE_INVALID"},
        {"read_file", {{"path", "long.txt"}, {"start_line", 9}, {"end_line", 8}}, "LINE_RANGE_INVALID"},
        {"read_file", {{"path", "missing.txt"}}, "FILE_UNAVAILABLE"},
        {"read_file", {{"path", "long.txt"}, {"cursor", 0}}, "TOOL_UNSUPPORTED"},
        {"write_file", Json::object(), "TOOL_UNSUPPORTED"},
        {"list_files", {{"cursor", -1}}, "CURSOR_INVALID"},
        {"list_files", {{"cursor", 1000001}}, "CURSOR_INVALID"},
        {"list_files", {{"cursor", "1"}}, "CURSOR_INVALID"},
        {"search_text", {{"query", ""}}, "QUERY_INVALID"},
        {"search_text", {{"query", std::string(501, 'q')}}, "QUERY_INVALID"},
        {"search_text", {{"query", 5}}, "QUERY_INVALID"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(c.tool, c.arguments), c.code) << c.tool << " " << c.arguments;
    EXPECT_EQ(failure("list_files", {{"source_id", "src"}, {"snapshot_id", "d2"}}, false), "SOURCE_SCOPE_DENIED");
    EXPECT_EQ(failure("list_files", {{"source_id", "nope"}, {"snapshot_id", "d1"}}, false), "SOURCE_SCOPE_DENIED");
    EXPECT_EQ(failure("list_files", Json::array(), false), "INVALID_TOOL_ARGUMENTS");
    EXPECT_EQ(failure("search_text", {{"query", std::string(500, 'q')}}), "");
}

TEST_F(SourceToolsTest, ListsInPages) {
    std::vector<std::pair<std::size_t, Json>> pages;
    Json cursor = 0;
    // The other files sort around many/: 120 + 4 paths in all.
    while (!cursor.is_null()) {
        const auto page = call("list_files", {{"cursor", cursor}});
        pages.emplace_back(page["items"].size(), page["next_cursor"]);
        cursor = page["next_cursor"];
    }
    EXPECT_EQ(pages, (std::vector<std::pair<std::size_t, Json>>{{50, 50}, {50, 100}, {24, nullptr}}));
    EXPECT_EQ(call("list_files", Json::object())["items"][0]["path"], "long.txt");
}

TEST_F(SourceToolsTest, SearchFoldsCaseBeyondAscii) {
    auto result = call("search_text", {{"query",
                                        "\xc3\x89"
                                        "COLE"}});
    ASSERT_EQ(result["items"].size(), 1u);
    EXPECT_EQ(result["items"][0]["path"], "notes/fr.txt");
    EXPECT_EQ(result["items"][0]["line"], 1);
    EXPECT_EQ(result["items"][0]["text"],
              "Une \xc3\xa9"
              "cole");
    result = call("search_text", {{"query", "STRASSE"}});
    ASSERT_EQ(result["items"].size(), 1u);
    EXPECT_EQ(result["items"][0]["line"], 2);
    EXPECT_TRUE(call("search_text", {{"query", "cole\nstr"}})["items"].empty());
    // "line 1" is in lines 1 and 10..19 of ten/long/wide: paged by 50 with a cursor.
    result = call("search_text", {{"query", "LINE 1"}});
    EXPECT_EQ(result["items"].size(), 50u);
    EXPECT_EQ(result["next_cursor"], 50);
    EXPECT_EQ(result["items"][0]["path"], "long.txt");
}

using Hits = std::vector<std::pair<std::string, std::int64_t>>;

// Every hit of `query`, page after page.
Hits all_hits(SourceTools& tools, const std::string& query) {
    Hits hits;
    Json cursor = 0;
    while (!cursor.is_null()) {
        const auto page =
            tools.call("search_text", {{"query", query}, {"cursor", cursor}, {"source_id", "s"}, {"snapshot_id", "d"}});
        for (const auto& item : page["items"])
            hits.emplace_back(item["path"].get<std::string>(), item["line"].get<std::int64_t>());
        cursor = page["next_cursor"];
    }
    return hits;
}

// The search's hits are the lines whose full folding (ICU's) holds the folded query, for each query.
void expect_hits(const std::map<std::string, std::string>& files, const std::vector<std::string>& queries) {
    const auto snapshot = std::make_shared<MemorySnapshot>("s", "d", files);
    for (const std::string& query : queries) {
        Hits expected;
        for (const auto& [path, text] : files) {
            const auto lines = split_lines(text);
            for (std::size_t n = 0; n < lines.size(); ++n)
                if (text::foldCase(lines[n]).find(text::foldCase(query)) != std::string::npos)
                    expected.emplace_back(path, static_cast<std::int64_t>(n + 1));
        }
        SourceTools tools({snapshot});
        EXPECT_EQ(all_hits(tools, query), expected) << query;
        if (query != "nowhere") EXPECT_FALSE(expected.empty()) << query;
    }
}

// The search's hits over texts that fold beyond ASCII are the lines whose full folding holds the folded query: ASCII
// runs of every length before and between the other characters (so each of the eight-byte steps meets them),
// mixed scripts, characters whose folding is longer than themselves, three- and four-byte characters that fold,
// and hits that start, end or cross where ASCII meets other characters.
TEST(SearchText, HitsAreTheLinesWhoseFoldingHoldsTheQuery) {
    const std::vector<std::string> texts = {
        "The Index READS every entry\nplain ascii line, nothing else\n",
        "\xce\x97 \xce\x9f\xce\x94\xce\x9f\xce\xa3 and Stra\xc3\x9f"
        "e\n\xce\xa0\xce\xa1\xce\x9f\xce\xa3 \xce\x95\xce\x9b\xce\x9b\xce\x91\xce\x94\xce\x91 "
        "\xce\xba\xce\xb1\xce\xb9 \xc3\x89"
        "cole\r\n",
        "\xef\xac\x83x \xce\x90 \xc4\xb0stanbul STRA\xe1\xba\x9e"
        "E \xc5\x89\n\xe4\xb8\x96 \xe2\x85\xab \xf0\x90\x90\x80X \xf0\x9f\x98\x80 \xc3\x89\xc3\x89\xc3\x89tude\n",
        "r\xc3\xa9sum\xc3\xa9 caf\xc3\x89 na\xc3\x8fve CAF\xc3\xa9s\n\xc3\x9c"
        "ber Gr\xc3\xb6\xc3\x9f"
        "e GR\xc3\x96SSE und Fu\xc3\x9f\n"};
    std::map<std::string, std::string> files;
    for (std::size_t t = 0; t < texts.size(); ++t)
        for (std::size_t pad = 0; pad < 10; ++pad)
            files["t" + std::to_string(t) + "/" + std::to_string(pad)] = std::string(pad, 'Q') + texts[t];
    expect_hits(files, {"index reads", "STRASSE", "\xce\xbf\xce\xb4\xce\xbf\xcf\x82 AND",
              "\xce\xb1 \xce\xba\xce\xb1\xce\xb9 \xc3\xa9", "FFIX", "\xce\x90", "i\xcc\x87stanbul", "strasse \xca\xbcn",
              "\xe2\x85\xbb \xf0\x90\x90\xa8x", "\xc3\xa9\xc3\xa9tude", "caf\xc3\xa9 na\xc3\xafve caf\xc3\xa9s",
              "ssE UND FUSS", "qthe", "QQr\xc3\x89sum", "ber gr\xc3\xb6ss", "nowhere", "\xf0\x9f\x98\x80 \xc3\xa9"});
}

// Accented capitals at either end of a line and next to ASCII, characters that fold into ASCII letters (Kelvin
// sign, long s, ligatures, capital sharp s, dotted capital I), decomposed letters (a combining mark is searched as
// itself: folding does not compose), line boundaries of every kind against accented letters, and text that is not
// UTF-8 (each such byte folds into U+FFFD, and nothing near it is lost). Each text comes after ASCII and after
// accented capitals of many lengths, so each step of the byte scans meets its characters.
TEST(SearchText, AccentedCapitalsMarksBoundariesAndBrokenText) {
    const std::vector<std::string> texts = {
        "\xc3\x89"
        "cole \xc3\x84rger \xc3\x91"
        "and\xc3\xba\nxx\xc3\x89"
        "COLEyy \xc3\xa9\xc3\x89"
        "E\n\xc3\x91\n",
        "E\xcc\x81"
        "cole e\xcc\x81"
        "COLE \xe2\x84\xaa"
        "elvin \xc5\xbftra\xc3\x9f"
        "e \xef\xac\x81le STRA\xe1\xba\x9e"
        "E \xc4\xb0nci\n",
        "\xce\xa3\xce\x9f\xce\xa6\xce\x8a\xce\x91\xcf\x82 \xce\x91\xce\x98\xce\x97\xce\x9d\xce\x91 \xce\x90\n",
        "\xc3\x89"
        "cole\xe2\x80\xa9\xc3\x84rger\xe2\x80\xa8\xc3\xa9\xc2\x85\xc3\x89\r\n\xc3\x91"
        "and\xc3\xba\x0b\xc3\xa9\x0c\xc3\xa9\x1c\xc3\x89\x1d\xc3\x89\x1e\xc3\x89\rcaf\xc3\xa9\n",
        "abc\xe2\x80\xa9\xc3\xa9\xef\xac\x83\n",  // U+2029 ends in the byte that é does
        "caf\xc3\n\xff\xfe\xc3\x89"
        "COLE\xc3\x28 caf\xa9 caf\xe2\x80 \xc3\x89"
        "cole\xed\xa0\x80\n\xc3\xa9\xc3\n",
    };
    std::map<std::string, std::string> files;
    for (std::size_t t = 0; t < texts.size(); ++t) {
        for (std::size_t pad = 0; pad < 20; ++pad) {
            files["a" + std::to_string(t) + "/" + std::to_string(pad)] = std::string(pad, 'Q') + texts[t];
            std::string accented;
            for (std::size_t k = 0; k < pad; ++k) accented += "\xc3\x89";
            files["e" + std::to_string(t) + "/" + std::to_string(pad)] = accented + texts[t] + accented;
        }
    }
    files["long"] = std::string(300, 'w') + "\xc3\x89" + std::string(100, 'x') + "Caf\xc3\x89 " + std::string(40, 'y');
    expect_hits(files,
                {"\xc3\xa9"
                 "cole",
                 "\xc3\x84RGER", "\xc3\xb1"
                 "and\xc3\xba",
                 "\xc3\x91", "\xc3\xa9", "x\xc3\xa9", "LEYY", "\xc3\xa9\xc3\xa9", "e\xcc\x81"
                 "COLE",
                 "KELVIN", "STRASSE", "FILE", "i\xcc\x87", "\xcf\x83\xce\xbf\xcf\x86", "\xce\xb9\xcc\x88\xcc\x81",
                 "caf\xef\xbf\xbd", "CAF\xc3", "\xef\xbf\xbd\xc3\xa9", "caf\xc3\xa9", "\xc3\xa9\xc3\x89\xc3\x89\xc3\x89",
                 "\xc3\xa9"
                 "e",
                 "\xc3\xa9"
                 "ffi",
                 "nowhere"});
}

// Queries whose every letter comes more than once (so each letter of a match may stand at any of its places), over
// lines with accented capitals: matches right after or before an accented capital, letters coming from characters
// that fold into them (long s, Kelvin sign, the st and ff ligatures, capital sharp s, final sigma) at the first, a
// middle or the last place of the query, a mark after the match, and near misses (a letter short, one too many, an
// accented letter in the query's place). The padding before each text moves every match across the scans' steps.
TEST(SearchText, QueriesOfRepeatedLettersAtEveryPlace) {
    const std::vector<std::string> texts = {
        "\xc3\x89lan: tenant estate here\n\xc3\x89TENANT ESTATE\ntenant e\xc5\xbftate \xc3\x96\n",
        "TENANT E\xef\xac\x86" "ATE \xc3\x84\ntenant estat\xc3\x89\ntenant estate\xcc\x81 \xc3\x9c\n",
        "tenant  estate \xc3\x84\ntenantestate \xc3\x89\nteNAnt esTAte\xc3\x89 x\n",
        "neat tenant\xc5\xbf\n\xc3\x9cneat tenants\xc3\x9c\nNEAT TENANT \xc3\x85\n",
        "\xc5\xbf" "ane \xc5\xbf" "enate \xc3\x98\nSANE SENATE \xc3\x85\nsane senat \xc3\x91\n",
        "NEAT TENANTS \xc3\x89TENANT ESTATE\n\xc3\x89sane senatesane senate sane\n",
        "\xe2\x84\xaa" "nack tan\xe2\x84\xaa \xc3\x89\nknack tank\xc3\x89\nKNACK TAN \xc3\x89\n",
        "STA\xef\xac\x80 A\xef\xac\x80" "AIRS \xc3\x89\nstaff affair \xc3\x89\n",
        "\xc3\x89T\xc3\x89 \xc3\x89T\xc3\x89\n\xc3\xa9t\xc3\xa9 \xc3\x89t\xc3\x89\n\xc3\xa9te \xc3\xa9t\xc3\xa9\n",
        "\xce\xa3\xce\x91\xce\xa3 \xce\xa3\xce\x91\xcf\x82\n\xcf\x83\xce\xb1\xcf\x83 \xcf\x83\xce\xb1\n",
        "STRA\xe1\xba\x9e" "E SASS \xc3\x89\nstra\xc3\x9f" "e \xc5\xbf" "a\xc3\x9f \xc3\x89\nstrase sass \xc3\x89\n",
    };
    std::map<std::string, std::string> files;
    for (std::size_t t = 0; t < texts.size(); ++t) {
        for (std::size_t pad = 0; pad < 18; ++pad) {
            files["a" + std::to_string(t) + "/" + std::to_string(pad)] = std::string(pad, 'e') + texts[t];
            std::string accented;
            for (std::size_t k = 0; k < pad; ++k) accented += k % 2 == 0 ? "\xc3\x89" : "n";
            files["e" + std::to_string(t) + "/" + std::to_string(pad)] = accented + texts[t] + accented;
        }
    }
    expect_hits(files, {"tenant estate", "TENANT ESTATE", "neat tenants", "sane senate", "senate sane",
                        "knack tank", "staff affairs", "\xc3\xa9t\xc3\xa9 \xc3\xa9t\xc3\xa9",
                        "\xcf\x83\xce\xb1\xcf\x83 \xcf\x83\xce\xb1\xcf\x83", "strasse sass", "ss", "enant e", "nowhere"});
}

// A file's lines whose folding holds the query, found as the search found them before it folded only pieces of
// text: the whole file folded (or its ASCII letters compared without case where that is all folding does),
// searched, each hit taken to its line.
Hits whole_file_hits(const std::map<std::string, std::string>& files, const std::string& raw) {
    const std::string query = fold_case(raw);
    const auto query_lines = split_lines(query);
    if (query_lines.size() != 1 || query_lines[0].size() != query.size()) return {};  // it holds a line boundary
    Hits hits;
    for (const auto& [path, text] : files) {
        const bool ascii = folds_as_ascii(text);
        const std::string folded = ascii ? text : fold_case(text);
        std::vector<std::size_t> starts;
        for (const auto line : split_lines(folded)) starts.push_back(static_cast<std::size_t>(line.data() - folded.data()));
        for (std::size_t from = 0;;) {
            const std::size_t at = ascii ? find_ascii_insensitive(folded, query, from) : folded.find(query, from);
            if (at == std::string::npos) break;
            const auto line =
                static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
            hits.emplace_back(path, static_cast<std::int64_t>(line + 1));
            from = line + 1 < starts.size() ? starts[line + 1] : folded.size();
        }
    }
    return hits;
}

// Random texts of ASCII, accented and other cased letters, characters that fold into several, marks, line
// boundaries and bytes that are not UTF-8; queries cut from them and recased, or made of the same pieces.
TEST(SearchText, SameHitsAsFoldingWholeFilesOnRandomText) {
    static const char* const pieces[] = {
        "a", "B", "c", "e", "E", "f", "F", "k", "s", "S", "t", "x", " ", ".", "\xc3\xa9", "\xc3\x89", "\xc3\xa4",
        "\xc3\x84", "\xc3\xb1", "\xc3\x91", "\xc3\x9f", "\xe1\xba\x9e", "\xc5\xbf", "\xef\xac\x81", "\xef\xac\x80",
        "\xe2\x84\xaa", "\xc4\xb0", "\xc4\xb1", "\xcf\x82", "\xce\xa3", "\xcf\x83", "\xce\x90", "\xe2\x84\xa6",
        "\xcf\x89", "\xcc\x81", "\xf0\x90\x90\x80", "\xf0\x90\x90\xa8", "\xe4\xb8\xad", "\xff", "\xc3", "\x80",
        "\xa9", "\xe2\x80", "\n", "\r\n", "\r", "\xc2\x85", "\xe2\x80\xa8", "\x0c"};
    constexpr std::size_t count = sizeof pieces / sizeof pieces[0];
    std::uint32_t seed = 20261228;
    const auto next = [&](std::uint32_t below) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % below;
    };
    std::map<std::string, std::string> files;
    std::vector<std::vector<std::size_t>> made;
    for (int f = 0; f < 80; ++f) {
        std::vector<std::size_t> chosen;
        std::string text;
        const std::uint32_t length = next(160);
        // Mostly ASCII letters with the others now and then, as most texts are; some files only the others.
        const std::uint32_t ascii_share = f % 4 == 0 ? 0 : 8;
        for (std::uint32_t k = 0; k < length; ++k) {
            const std::size_t piece = next(10) < ascii_share ? next(14) : next(count);
            chosen.push_back(piece);
            text += pieces[piece];
        }
        files["f" + std::to_string(f)] = text;
        made.push_back(std::move(chosen));
    }
    const auto snapshot = std::make_shared<MemorySnapshot>("s", "d", files);
    int searched = 0;
    int found = 0;
    for (int q = 0; q < 250; ++q) {
        std::string query;
        const auto& source = made[next(static_cast<std::uint32_t>(made.size()))];
        if (q % 5 == 0 || source.empty()) {
            for (std::uint32_t k = 0, n = 1 + next(3); k < n; ++k) query += pieces[next(count)];
        } else {
            const std::size_t from = next(static_cast<std::uint32_t>(source.size()));
            const std::size_t n = std::min<std::size_t>(1 + next(5), source.size() - from);
            for (std::size_t k = from; k < from + n; ++k) query += pieces[source[k]];
            if (q % 3 == 0) query = text::uppercased(query, "");
        }
        if (text::scalarCount(query) < 1) continue;
        SourceTools tools({snapshot});
        const Hits expected = whole_file_hits(files, query);
        EXPECT_EQ(all_hits(tools, query), expected) << ::testing::PrintToString(query);
        ++searched;
        found += expected.empty() ? 0 : 1;
    }
    EXPECT_GT(found, searched / 3);  // the queries cut from the texts find them
}

TEST_F(SourceToolsTest, BudgetsOfCallsAndOutput) {
    // A search whose 50 lines of escaped text exceed one result's limit: refused, and its bytes stay counted.
    std::string text;
    for (int i = 0; i < 60; ++i) {
        text += "cole";
        for (int k = 0; k < 300; ++k) text += "\xc3\xa9";
        text += "\n";
    }
    SourceTools big({std::make_shared<MemorySnapshot>("s", "d", std::map<std::string, std::string>{{"f", text}})});
    try {
        big.call("search_text", {{"query", "cole"}, {"source_id", "s"}, {"snapshot_id", "d"}});
        ADD_FAILURE() << "no failure";
    } catch (const SourceError& e) {
        EXPECT_EQ(e.code(), "TOOL_OUTPUT_LIMIT");
    }
    EXPECT_GT(big.output(), 32768u);

    for (int i = 0; i < 40; ++i) call("list_files", {{"cursor", 1000000}});
    EXPECT_EQ(failure("read_file", {{"path", "ten.txt"}}), "TOOL_BUDGET");
}

}  // namespace
}  // namespace orvan::worker
