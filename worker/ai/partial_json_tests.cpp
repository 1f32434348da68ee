/*
 * Checks the incremental readers against slow, literal rescans of the same text. Fixed cases pin
 * the rules for unfinished escapes, members still arriving and when an answer may be shown. Random
 * texts glued together from JSON fragments are then fed in small pieces, and after each piece the
 * kept state must equal a fresh pass over everything so far. The references still call
 * string_prefix or fields themselves, so decoding rests on the literal cases and not on the random
 * rounds. The generators have fixed seeds, which lets a failing round be run again.
 */
#include "worker/ai/partial_json.h"

#include <random>

#include <gtest/gtest.h>

namespace orvan::worker {
namespace {

// The rules read literally, rescanning the whole text: the incremental reader must agree with it.
std::vector<PartialField> reference_fields(std::string_view raw, const std::vector<std::string>& names) {
    // The white space characters are spelled out, so the result does not depend on the locale as
    // std::isspace would.
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    std::vector<PartialField> out;
    std::size_t q = 0;
    while (q < raw.size()) {
        bool found = false;
        if (raw[q] == '"') {
            for (const auto& name : names) {
                std::size_t i = q + 1;
                // q + 1 is at most raw.size(), where substr still returns an empty view instead of
                // throwing. A name cut off by the end of the text compares unequal.
                if (raw.substr(i, name.size()) != name) continue;
                i += name.size();
                if (i >= raw.size() || raw[i] != '"') continue;
                ++i;
                while (i < raw.size() && space(raw[i])) ++i;
                if (i >= raw.size() || raw[i] != ':') continue;
                ++i;
                while (i < raw.size() && space(raw[i])) ++i;
                if (i >= raw.size() || raw[i] != '"') continue;
                const std::size_t start = ++i;
                while (i < raw.size() && raw[i] != '"') {
                    if (raw[i] == '\\') {
                        // The run stops on the backslash itself, without consuming it, so the
                        // check after the loop can tell this stop from a closing quote or the end
                        // of the text.
                        if (i + 1 >= raw.size() || raw[i + 1] == '\n') break;
                        i += 2;
                    } else {
                        ++i;
                    }
                }
                // Reaching the end of the text is accepted, since the value may still be arriving.
                // Stopping on a backslash is not: the member is dropped and the scan goes on one
                // character after its first quote, so a member inside the dropped value can still
                // be found.
                if (i < raw.size() && raw[i] != '"') continue;
                out.push_back({name, string_prefix(raw.substr(start, i - start))});
                // Continues after the closing quote, which keeps matches from overlapping. For a
                // value that is still open this is one past the end and ends the loop.
                q = i + 1;
                found = true;
                break;
            }
        }
        if (!found) ++q;
    }
    return out;
}

TEST(PartialJson, StringPrefixLeavesOutUnfinishedEscapes) {
    struct Case {
        std::string raw;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {"a\\n", "a\n"},
        {"a\\", "a"},
        {"a\\u00e", "a"},
        {"a\\u00e9", "a\xc3\xa9"},
        {"x\\ud83d", "x"},  // first half of a surrogate pair
        {"x\\ud83d\\ude0", "x"},
        {"x\\ud83d\\ude00", "x\xf0\x9f\x98\x80"},
        {"x\\ud83dabcdefghijk", ""},  // unpaired, more than 12 characters ago: nothing reads
        {"ok\x01", "ok"},             // a raw control character cannot be decoded
        {"\\q", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(string_prefix(c.raw), c.expected) << c.raw;
}

TEST(PartialJson, FieldsWaitForCompleteEscapes) {
    const std::vector<std::string> text = {"text"};
    // In a raw string literal the backslash stands for itself. The value ends in half an escape,
    // so no member is reported at all, not even "line".
    EXPECT_TRUE(fields(R"({"text": "line\)", text).empty());
    EXPECT_EQ(fields(R"({"text": "line\n)", text), (std::vector<PartialField>{{"text", "line\n"}}));
    EXPECT_EQ(fields(R"({"action":"answer)", {"action"}), (std::vector<PartialField>{{"action", "answer"}}));
    // Both "text" members are kept in order, and "other" is passed over because it is not among
    // the names.
    EXPECT_EQ(fields(R"({"text" : "a", "other": "b", "text":"c\"d"})", text),
              (std::vector<PartialField>{{"text", "a"}, {"text", "c\"d"}}));
    EXPECT_TRUE(fields(R"({"tex)", text).empty());
}

TEST(PartialJson, OutlinePreviewJoinsValues) {
    // "knowledge" is not an outline member and leaves no gap in the preview, while the last title
    // shows although its closing quote has not arrived.
    const std::string raw = R"({"knowledge":"k","sections":[{"title":"One","objective":"Learn"},{"title":"Tw)";
    EXPECT_EQ(outline_preview(raw), "One\n\nLearn\n\nTw");
}

// Random replies made of members, escapes (complete, cut, broken) and filler, fed in random pieces: after
// every piece the incremental reader and the outline preview agree with a full rescan.
TEST(PartialJson, IncrementalReadingAgreesWithRescan) {
    std::mt19937 random(20261217);
    const std::vector<std::string> names = {"title", "objective", "summary", "description"};
    const std::vector<std::string> atoms = {"a",
                                            "\xc3\xa9",
                                            "\xf0\x9f\x98\x80",
                                            " ",
                                            "\\n",
                                            "\\\"",
                                            "\\\\",
                                            "\\u00e9",
                                            "\\ud83d\\ude00",
                                            "\\ud83d",
                                            "\\ude00",
                                            "\\x",
                                            "\n",
                                            "\\\n",
                                            "\t",
                                            "\",",
                                            "\"title\": \"",
                                            "\"summary\":\"",
                                            "\"other\":\"",
                                            "{",
                                            "}",
                                            "\"objective\"  :  \"",
                                            "\"descr",
                                            "\\u12",
                                            ":"};
    for (int round = 0; round < 300; ++round) {
        std::string raw;
        const int length = std::uniform_int_distribution<int>(1, 60)(random);
        for (int i = 0; i < length; ++i)
            raw += atoms[std::uniform_int_distribution<std::size_t>(0, atoms.size() - 1)(random)];
        PartialFields reader(names);
        OutlinePreview preview;
        std::size_t at = 0;
        while (at < raw.size()) {
            // The drawn 1 to 9 bytes are first clipped to what is left and then stretched over
            // continuation bytes. A cut after the first byte of the four-byte character therefore
            // takes three more, and a piece can exceed 9 bytes.
            std::size_t piece = std::uniform_int_distribution<std::size_t>(1, 9)(random);
            piece = std::min(piece, raw.size() - at);
            // Pieces end on character boundaries, as decoded answer text does.
            while (at + piece < raw.size() && (static_cast<unsigned char>(raw[at + piece]) & 0xC0) == 0x80) ++piece;
            reader.append(std::string_view(raw).substr(at, piece));
            preview.append(std::string_view(raw).substr(at, piece));
            at += piece;
            const std::string_view sofar = std::string_view(raw).substr(0, at);
            const auto expected = reference_fields(sofar, names);
            ASSERT_EQ(reader.fields(), expected) << "round " << round << " text " << sofar;
            std::string joined;
            // The separator depends on position, not on content, so an empty value still takes its
            // place: "One" followed by an empty value gives "One" and a blank line.
            for (std::size_t i = 0; i < expected.size(); ++i) joined += (i ? "\n\n" : "") + expected[i].value;
            ASSERT_EQ(preview.text(), joined) << "round " << round << " text " << sofar;
        }
    }
}

// Inputs the fuzzer found where reading in pieces and reading the whole text disagreed.
TEST(PartialJson, PiecesAgreeWithTheWholeOnIllFormedText) {
    const std::vector<std::string> found = {
        // An escaped byte that begins no character, after a unit that never decodes.
        "\"answer\": \"He\xfflo \\ud800\\\\\\\xff\xff\xff\xff",
    };
    const std::vector<std::string> names{"answer", "text", "a"};
    for (const std::string& raw : found) {
        PartialFields whole(names);
        whole.append(raw);
        // Tries each split into two non-empty pieces, so the cut falls once inside every escape
        // and next to every ill-formed byte.
        for (std::size_t cut = 1; cut < raw.size(); ++cut) {
            PartialFields pieces(names);
            pieces.append(std::string_view(raw).substr(0, cut));
            pieces.append(std::string_view(raw).substr(cut));
            EXPECT_EQ(pieces.fields(), whole.fields()) << "cut at " << cut;
        }
        PartialFields bytes(names);
        // The view points at the loop variable and is valid during this call only, so the reader
        // has to keep its own copy of the byte.
        for (char c : raw) bytes.append(std::string_view(&c, 1));
        EXPECT_EQ(bytes.fields(), whole.fields());
    }
}

// The answer as the investigation shows it, read literally: after every piece, rescan the reply.
struct RescanAnswer {
    std::string raw;
    std::string shown;
    std::string append(std::string_view piece) {
        raw += piece;
        const auto found = fields(raw, {"action", "text"});
        std::size_t actions = 0;
        std::string action;
        // Optional, so that a first "text" member with an empty value still counts as the first
        // and a later one cannot take its place.
        std::optional<std::string> text;
        for (const auto& f : found) {
            if (f.name == "action") {
                ++actions;
                // A later action overwrites an earlier one, which does no harm because any count
                // other than one is turned away below.
                action = f.value;
            } else if (!text) {
                text = f.value;
            }
        }
        if (actions != 1 || action != "answer") return {};
        const std::string value = text.value_or("");
        // When the value has shrunk or changed, nothing is added and shown keeps what it had. With
        // "Hel" shown, "Hello" adds "lo", while an empty value adds nothing.
        if (!value.starts_with(shown)) return {};
        std::string added = value.substr(shown.size());
        shown += added;
        return added;
    }
};

TEST(PartialJson, AnswerTextShowsOnlyAnAnswer) {
    AnswerText answer;
    // Text that arrives before the action is held back: "ans" is not yet "answer", and the whole
    // "Hello" comes out at once when the action completes.
    EXPECT_EQ(answer.append(R"({"text":"Hel)"), "");
    EXPECT_EQ(answer.append(R"(lo", "action": "ans)"), "");
    EXPECT_EQ(answer.append(R"(wer)"), "Hello");
    EXPECT_EQ(answer.append(R"(", "action":"tool)"), "");  // two actions: nothing more is shown
    EXPECT_EQ(answer.shown(), "Hello");

    // A value that stops decoding is read as empty once the fault lies 13 characters back: nothing more shows.
    AnswerText broken;
    EXPECT_EQ(broken.append(R"({"action":"answer","text":"ab)"), "ab");
    // The two characters of the bad escape can still be cut off, so the value stays "ab" and
    // nothing is added. The next 14 letters push the escape out of reach of the 12 cuts, and the
    // value then reads as empty.
    EXPECT_EQ(broken.append(R"(\q)"), "");
    EXPECT_EQ(broken.append("cdefghijklmnop"), "");
    EXPECT_EQ(broken.append("q"), "");

    std::mt19937 random(7);
    const std::vector<std::string> atoms = {
        "{",       "\"action\": \"", "\"text\":\"", "answer", "tool", "\",", "ab", "\\n", "\\u00e9",
        "\\ud83d", "\\ude00",        "\\",          "\n",     "x",    "\"",  " ",  "\\q", "abcdefghijklmn"};
    for (int round = 0; round < 600; ++round) {
        std::string raw;
        const int length = std::uniform_int_distribution<int>(1, 80)(random);
        for (int i = 0; i < length; ++i)
            raw += atoms[std::uniform_int_distribution<std::size_t>(0, atoms.size() - 1)(random)];
        AnswerText incremental;
        RescanAnswer reference;
        for (std::size_t at = 0; at < raw.size();) {
            const std::size_t piece =
                std::min<std::size_t>(std::uniform_int_distribution<std::size_t>(1, 6)(random), raw.size() - at);
            // The atoms are all ASCII, so a cut at any byte is a character boundary and needs no
            // stretching here.
            const std::string_view part = std::string_view(raw).substr(at, piece);
            // Both calls change their reader. The macro evaluates each argument once, so the two
            // stay in step.
            ASSERT_EQ(incremental.append(part), reference.append(part))
                << "round " << round << " text " << raw.substr(0, at + piece);
            at += piece;
        }
    }
}

}  // namespace
}  // namespace orvan::worker
