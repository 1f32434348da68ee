/*
 * Turns the motif JSON and the token JSON into a lookup table of woven pictures, in two passes.
 * The first copies the parsed JSON into plain Raw records and checks little beyond shape; the
 * second checks meaning (known colours, frame sizes, step indexes) and builds the Motif values. A
 * fault found in either pass surfaces as a MotifError, so a constructor given data yields a
 * complete book or throws. Colours have to be gathered before the motifs, because palettes and
 * colorways are checked against them. The process-wide book is made on first use and stays empty
 * when loading fails.
 */
#include "art/book/MotifBook.h"

#include <nlohmann/json.hpp>

#include <mutex>

#include "base/Files.h"
#include "base/Json.h"
#include "base/Text.h"
#include "os/bundle/Bundle.h"
#include "os/log/Log.h"

namespace orvan {
namespace {

using json = nlohmann::json;
constexpr std::string_view quote = "\"";

std::string inQuotes(std::string_view text) { return std::string(quote) + std::string(text) + std::string(quote); }

// ---- Decoding: the files' records, read strictly (a missing key or a wrong type fails the file) ----

struct DecodeFailure {
    // Where the bad value sits, such as motifs[2].palette.a, built up by the at() overloads.
    std::string path;
    // Completes a sentence that starts with the path, such as "is not a text"; decode() joins the
    // two with a space.
    std::string problem;
};

// Leaves the readers from whatever depth they are at. The thrown type is a plain struct, which a
// handler for std::exception would not catch, so readers have to run inside decode().
[[noreturn]] void fail(const std::string& path, std::string problem) { throw DecodeFailure{path, std::move(problem)}; }

// The root has an empty path, so a key there is reported bare ("motifs") without a leading dot.
std::string at(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}
std::string at(const std::string& path, std::size_t index) { return path + "[" + std::to_string(index) + "]"; }

// A member that is present and not null.
const json* member(const json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

// A null is reported as missing too, since member() filters it out. The reference points into the
// parsed tree, so readers copy what they keep.
const json& required(const json& object, std::string_view key, const std::string& path) {
    const json* value = member(object, key);
    if (!value) fail(at(path, key), "is missing");
    return *value;
}

// Hands the same value back after the check, so a loop can use the call in place; some callers
// drop the result and want the check alone.
const json& objectAt(const json& value, const std::string& path) {
    if (!value.is_object()) fail(path, "is not an object");
    return value;
}
const json& arrayAt(const json& value, const std::string& path) {
    if (!value.is_array()) fail(path, "is not an array");
    return value;
}

// Accepts a number by how it is written: 2 is an integer, while 2.0 is parsed as floating point
// and gives nullopt.
std::optional<std::int64_t> asInteger(const json& value) {
    if (value.is_number_integer()) {
        // Unsigned values count as integers in nlohmann, so one past INT64_MAX, such as
        // 9223372036854775808, has to be turned away before the signed conversion below would
        // change its value.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX)) return std::nullopt;
        return value.get<std::int64_t>();
    }
    return std::nullopt;
}

std::int64_t integerAt(const json& value, const std::string& path) {
    const auto number = asInteger(value);
    if (!number) fail(path, "is not an integer");
    return *number;
}
std::string textAt(const json& value, const std::string& path) {
    if (!value.is_string()) fail(path, "is not a text");
    return value.get<std::string>();
}

std::vector<std::int64_t> integers(const json& value, const std::string& path) {
    std::vector<std::int64_t> out;
    std::size_t i = 0;
    // The index goes into the path before the element is checked, so a fault in the third entry is
    // reported at path[2].
    for (const json& element : arrayAt(value, path)) out.push_back(integerAt(element, at(path, i++)));
    return out;
}
std::vector<std::vector<std::int64_t>> integerLists(const json& value, const std::string& path) {
    std::vector<std::vector<std::int64_t>> out;
    std::size_t i = 0;
    for (const json& element : arrayAt(value, path)) out.push_back(integers(element, at(path, i++)));
    return out;
}
std::map<std::string, std::string> texts(const json& value, const std::string& path) {
    std::map<std::string, std::string> out;
    for (const auto& [key, element] : objectAt(value, path).items()) out.emplace(key, textAt(element, at(path, key)));
    return out;
}
// Being optional covers absence and null; a value of the wrong type still fails the file.
std::optional<std::int64_t> optionalInteger(const json& object, std::string_view key, const std::string& path) {
    const json* value = member(object, key);
    if (!value) return std::nullopt;
    return integerAt(*value, at(path, key));
}

// The lenient readers of "themes": anything that is not the expected shape counts as absent.
std::optional<std::map<std::string, std::string>> lenientTexts(const json* value) {
    if (!value || !value->is_object()) return std::nullopt;
    std::map<std::string, std::string> out;
    for (const auto& [key, element] : value->items()) {
        // One value that is not a text discards the whole map, not just that entry.
        if (!element.is_string()) return std::nullopt;
        out.emplace(key, element.get<std::string>());
    }
    return out;
}

// One entry of a rug's mix: an integer when number is set, otherwise the text.
struct TextOrNumber {
    std::optional<std::int64_t> number;
    std::string text;
};

// Here the mix may have any length and the hex any text; MotifBook::build() enforces the recipe's
// shape.
struct RawRug {
    std::vector<TextOrNumber> mix;
    std::string hex;
};

// Optional fields stay unset so that the checker can tell an absent value from a given one: speed
// is refused for some kinds, while repeat and idleMs get their defaults there.
struct RawAnimation {
    std::string kind;
    std::vector<std::vector<std::int64_t>> steps;
    std::int64_t stepMs = 0;
    std::optional<std::int64_t> repeat;
    std::optional<std::int64_t> idleMs;
    std::optional<double> speed;
};

struct RawReaction {
    std::string name;
    std::vector<std::vector<std::int64_t>> steps;
    std::int64_t stepMs = 0;
    std::optional<std::int64_t> repeat;
    // A single step, not a list of steps: [frame, dx, dy], or [frame, dx, dy, colorway] where the
    // motif has colorways.
    std::optional<std::vector<std::int64_t>> still;
};

struct RawMotif {
    std::string name;
    // Unset means in use; an explicit false is what retires the motif.
    std::optional<bool> use;
    std::vector<std::int64_t> grid;
    std::map<std::string, std::string> palette;
    std::vector<std::map<std::string, std::string>> colorways;
    // Indexed by frame, then by row; a row is one text whose user-perceived characters are the
    // knots.
    std::vector<std::vector<std::string>> frames;
    std::vector<RawAnimation> animations;
    std::vector<RawReaction> hover;
    std::vector<RawReaction> click;
};

struct RawTheme {
    std::optional<std::map<std::string, std::string>> fill;
    std::optional<std::map<std::string, std::string>> edge;
};

struct File {
    std::string schema;
    std::optional<std::string> updated;
    std::map<std::string, RawRug> colors;
    std::vector<RawMotif> motifs;
    std::map<std::string, RawTheme> themes;
};

// The lengths of the steps are not looked at here, because judging them takes the motif's frame
// count and whether it has colorways, which MotifChecker knows.
RawReaction readReaction(const json& value, const std::string& path) {
    objectAt(value, path);
    RawReaction raw;
    raw.name = textAt(required(value, "name", path), at(path, "name"));
    raw.steps = integerLists(required(value, "steps", path), at(path, "steps"));
    raw.stepMs = integerAt(required(value, "stepMs", path), at(path, "stepMs"));
    raw.repeat = optionalInteger(value, "repeat", path);
    if (const json* still = member(value, "still")) raw.still = integers(*still, at(path, "still"));
    return raw;
}

// Takes the pointer from member() directly, so a missing list becomes an empty one.
std::vector<RawReaction> readReactions(const json* value, const std::string& path) {
    std::vector<RawReaction> out;
    if (!value) return out;
    std::size_t i = 0;
    for (const json& element : arrayAt(*value, path)) out.push_back(readReaction(element, at(path, i++)));
    return out;
}

RawMotif readMotif(const json& value, const std::string& path) {
    objectAt(value, path);
    RawMotif raw;
    raw.name = textAt(required(value, "name", path), at(path, "name"));
    if (const json* use = member(value, "use")) {
        if (!use->is_boolean()) fail(at(path, "use"), "is not a boolean");
        raw.use = use->get<bool>();
    }
    raw.grid = integers(required(value, "grid", path), at(path, "grid"));
    raw.palette = texts(required(value, "palette", path), at(path, "palette"));
    if (const json* colorways = member(value, "colorways")) {
        std::size_t i = 0;
        for (const json& element : arrayAt(*colorways, at(path, "colorways")))
            raw.colorways.push_back(texts(element, at(at(path, "colorways"), i++)));
    }
    const std::string framesPath = at(path, "frames");
    std::size_t f = 0;
    for (const json& frame : arrayAt(required(value, "frames", path), framesPath)) {
        const std::string framePath = at(framesPath, f++);
        std::vector<std::string> rows;
        std::size_t r = 0;
        // Rows are named by frame and then row: motifs[0].frames[1][4] is the fifth row of the
        // second frame.
        for (const json& row : arrayAt(frame, framePath)) rows.push_back(textAt(row, at(framePath, r++)));
        raw.frames.push_back(std::move(rows));
    }
    if (const json* animations = member(value, "animations")) {
        const std::string listPath = at(path, "animations");
        std::size_t i = 0;
        for (const json& element : arrayAt(*animations, listPath)) {
            const std::string p = at(listPath, i++);
            objectAt(element, p);
            RawAnimation animation;
            animation.kind = textAt(required(element, "kind", p), at(p, "kind"));
            animation.steps = integerLists(required(element, "steps", p), at(p, "steps"));
            animation.stepMs = integerAt(required(element, "stepMs", p), at(p, "stepMs"));
            animation.repeat = optionalInteger(element, "repeat", p);
            animation.idleMs = optionalInteger(element, "idleMs", p);
            if (const json* speed = member(element, "speed")) {
                if (!speed->is_number()) fail(at(p, "speed"), "is not a number");
                animation.speed = speed->get<double>();
            }
            raw.animations.push_back(std::move(animation));
        }
    }
    // When present this must be an object, though either of its two lists may be left out.
    if (const json* reactions = member(value, "reactions")) {
        const std::string p = at(path, "reactions");
        objectAt(*reactions, p);
        raw.hover = readReactions(member(*reactions, "hover"), at(p, "hover"));
        raw.click = readReactions(member(*reactions, "click"), at(p, "click"));
    }
    return raw;
}

// "$schema" and "motifs" are required and the other sections optional. A malformed "colors" fails
// the file, whereas a malformed "themes" is passed over and the rest still loads.
File readMotifFile(const json& value) {
    objectAt(value, "the file");
    File file;
    file.schema = textAt(required(value, "$schema", ""), "$schema");
    if (const json* updated = member(value, "updated")) file.updated = textAt(*updated, "updated");
    if (const json* colors = member(value, "colors")) {
        for (const auto& [name, rug] : objectAt(*colors, "colors").items()) {
            const std::string p = at("colors", name);
            objectAt(rug, p);
            RawRug raw;
            std::size_t i = 0;
            for (const json& element : arrayAt(required(rug, "mix", p), at(p, "mix"))) {
                // An integer first, a text when it is none.
                if (const auto number = asInteger(element)) {
                    raw.mix.push_back({number, {}});
                } else {
                    // A fraction or a boolean also ends up here and fails as "is not a text".
                    raw.mix.push_back({std::nullopt, textAt(element, at(at(p, "mix"), i))});
                }
                // Advances for integers as well, so the path of a bad entry gives its true
                // position in the mix.
                ++i;
            }
            raw.hex = textAt(required(rug, "hex", p), at(p, "hex"));
            file.colors.emplace(name, std::move(raw));
        }
    }
    std::size_t i = 0;
    for (const json& motif : arrayAt(required(value, "motifs", ""), "motifs"))
        file.motifs.push_back(readMotif(motif, at("motifs", i++)));
    if (const json* themes = member(value, "themes"); themes && themes->is_object()) {
        for (const auto& [name, theme] : themes->items()) {
            RawTheme raw;
            if (theme.is_object()) {
                raw.fill = lenientTexts(member(theme, "fill"));
                raw.edge = lenientTexts(member(theme, "edge"));
            }
            // A theme of the wrong shape is still entered, with both maps unset, which later reads
            // as having no replacements.
            file.themes.emplace(name, std::move(raw));
        }
    }
    return file;
}

using TokenFile = std::map<std::string, std::map<std::string, std::string>>;

// Gives group, then token name, then value. The values are kept as plain texts; those that are no
// colour are skipped in MotifBook::build().
TokenFile readTokens(const json& value) {
    objectAt(value, "the token file");
    TokenFile out;
    for (const auto& [group, tokens] : objectAt(required(value, "color", ""), "color").items())
        out.emplace(group, texts(tokens, at("color", group)));
    return out;
}

// Gives the callers one error type for bad JSON, a failed nlohmann access and a reader's own
// complaint. The parsed tree is a temporary that is gone once this returns, so T must own its
// data, as File and TokenFile do.
template <class T, class Read>
T decode(std::string_view bytes, Read read) {
    try {
        return read(parseJson(bytes));
    } catch (const JsonError& error) {
        throw MotifError::format("does not decode: " + std::string(error.what()));
    } catch (const json::exception& error) {
        throw MotifError::format("does not decode: " + std::string(error.what()));
    } catch (const DecodeFailure& failure) {
        throw MotifError::format("does not decode: " + failure.path + " " + failure.problem);
    }
}

// ---- Checking ----

// The user-perceived characters of a row; one per byte for plain ASCII without a CR LF pair.
std::vector<std::string> characters(const std::string& row) {
    // Segmentation joins CR and LF into one character, which is why a CR leaves the fast path
    // although it is ASCII. The size of the result is compared with the grid's width, so both
    // paths must count alike.
    bool ascii = true;
    for (unsigned char c : row) {
        if (c >= 0x80 || c == '\r') {
            ascii = false;
            break;
        }
    }
    if (!ascii) return text::graphemes(row);
    std::vector<std::string> out;
    out.reserve(row.size());
    for (char c : row) out.emplace_back(1, c);
    return out;
}

// Counts characters rather than bytes or scalars: an "e" followed by a combining accent is one
// character whose first scalar is a letter, so it passes, while "ab" and the empty key do not.
bool isOneLetter(const std::string& key) {
    if (key.empty() || text::graphemeCount(key) != 1) return false;
    const std::vector<char32_t> scalars = text::scalars(key);
    return !scalars.empty() && text::isLetter(scalars.front());
}

// Turns one raw motif into a Motif or throws at the first fault. It keeps references to the raw
// record and the colour table, so both must outlive it, and the table must be filled beforehand.
class MotifChecker {
public:
    MotifChecker(const RawMotif& raw, const std::map<std::string, MotifColor, std::less<>>& colors)
        : raw_(raw), colors_(colors) {}

    Motif build() {
        Motif motif;
        motif.name = raw_.name;
        // The size test comes first so that the two entries can be indexed. Zero or negative sides
        // are refused, so a motif has at least one knot.
        if (raw_.grid.size() != 2 || raw_.grid[0] < 1 || raw_.grid[1] < 1) fault(": grid is [width, height]");
        motif.width = raw_.grid[0];
        motif.height = raw_.grid[1];
        for (const auto& [key, value] : raw_.palette) {
            if (!isOneLetter(key)) fault(": palette key " + inQuotes(key) + " is not one letter");
            // The table holds the tokens that parsed as colours and the rug colours, so a token
            // with some other value is refused here like an unknown name.
            if (!colors_.contains(value))
                fault(": palette " + inQuotes(key) + " names " + inQuotes(value) +
                      ", which is neither an opaque token nor a rug colour");
            motif.palette.emplace(key, value);
        }
        for (const auto& colorway : raw_.colorways) {
            std::map<MotifLetter, std::string> built;
            for (const auto& [key, value] : colorway) {
                // The first character of the key picks the palette letter, so a longer key such as
                // "ab" recolours "a". An empty key gives an empty letter and is refused.
                const std::string letter = key.empty() ? std::string() : text::graphemePrefix(key, 1);
                if (letter.empty() || !motif.palette.contains(letter) || !colors_.contains(value))
                    fault(": a colorway recolours " + inQuotes(key) + " with " + inQuotes(value));
                // A key of one letter wins over a longer key that begins with it.
                if (letter == key) {
                    // Assignment replaces what a longer key put there, while emplace below leaves
                    // an existing entry alone. {"a": x, "ab": y} gives a = x; with "ab" and "ac"
                    // but no "a", the first in key order, "ab", sets it.
                    built[letter] = value;
                } else {
                    built.emplace(letter, value);
                }
            }
            motif.colorways.push_back(std::move(built));
        }
        if (raw_.frames.empty()) fault(": no frames");
        // frame() reads the width, height and palette from the motif being built, so they must be
        // set by now.
        for (std::size_t f = 0; f < raw_.frames.size(); ++f) motif.frames.push_back(frame(motif, f));
        const std::int64_t frames = static_cast<std::int64_t>(motif.frames.size());
        for (const RawAnimation& raw : raw_.animations) {
            const std::string label = " " + raw.kind;
            MotifAnimation animation;
            animation.kind = raw.kind;
            for (const auto& step : raw.steps) {
                // With 3 frames the valid indexes are 0 to 2; the offsets may be negative. The
                // size is tested before the entries are read.
                if (step.size() != 3 || step[0] < 0 || step[0] >= frames)
                    fault(label + ": a step is not [frame, dx, dy] with a frame below " + std::to_string(frames));
                // Animations have no colorway entry, so the fourth member is fixed at 0.
                animation.steps.push_back({step[0], step[1], step[2], 0});
            }
            // An empty step list passes the loop above untouched and is caught here. An absent
            // repeat or idleMs is accepted and gets its default below.
            if (raw.steps.empty() || raw.stepMs < 1 || (raw.repeat && *raw.repeat < 1) ||
                (raw.idleMs && *raw.idleMs < 0))
                fault(label + ": needs steps, a positive stepMs and repeat, and no negative idleMs");
            const bool walk = raw.kind == MotifAnimation::walkAcross;
            // The rule runs both ways: walk-across without a speed above 0 fails, and another kind
            // fails for having a speed at all, even a positive one.
            if (walk ? !(raw.speed && *raw.speed > 0) : raw.speed.has_value())
                fault(label + ": a positive speed belongs to walk-across, and walk-across needs it");
            animation.stepMs = raw.stepMs;
            animation.repeatCount = raw.repeat.value_or(1);
            animation.idleMs = raw.idleMs.value_or(0);
            animation.speed = raw.speed;
            motif.animations.push_back(std::move(animation));
        }
        // Runs after the frames and colorways are built, since the steps are checked against the
        // frame count and may name a colorway only when the motif has some.
        motif.reactions.hover = reactions(raw_.hover, "hover", frames, !motif.colorways.empty());
        motif.reactions.click = reactions(raw_.click, "click", frames, !motif.colorways.empty());
        return motif;
    }

private:
    // Puts the motif's name in front, so callers pass the rest of the message with its own leading
    // colon or space.
    [[noreturn]] void fault(const std::string& rest) const { throw MotifError::format(raw_.name + rest); }

    // Flattens the rows from top to bottom into one key list, so row r, column c sits at r * width
    // + c: in a grid 5 wide, row 2, column 3 is key 13.
    MotifFrame frame(const Motif& motif, std::size_t f) const {
        const auto& rows = raw_.frames[f];
        const std::string number = std::to_string(f);
        if (static_cast<std::int64_t>(rows.size()) != motif.height)
            fault(": frame " + number + " has " + std::to_string(rows.size()) + " rows, not " +
                  std::to_string(motif.height));
        MotifFrame built{motif.width, motif.height, {}};
        built.keys.reserve(static_cast<std::size_t>(motif.width * motif.height));
        for (std::size_t r = 0; r < rows.size(); ++r) {
            std::vector<std::string> knots = characters(rows[r]);
            const std::string where = ": frame " + number + " row " + std::to_string(r);
            // The width is compared in user-perceived characters, so an accented letter of several
            // bytes still takes one knot.
            if (static_cast<std::int64_t>(knots.size()) != motif.width)
                fault(where + " is " + std::to_string(knots.size()) + " knots wide, not " +
                      std::to_string(motif.width));
            for (std::string& knot : knots) {
                // A dot marks a knot without a colour and is stored as an empty key, which keeps
                // the list at width * height entries. It cannot clash with the palette, whose keys
                // are letters.
                if (knot == ".") {
                    built.keys.emplace_back();
                } else if (motif.palette.contains(knot)) {
                    built.keys.push_back(std::move(knot));
                } else {
                    fault(where + ": " + inQuotes(knot) + " is not in the palette");
                }
            }
        }
        return built;
    }

    // Builds the hover or the click list; kind serves the error messages alone.
    std::vector<MotifReaction> reactions(const std::vector<RawReaction>& list, std::string_view kind,
                                         std::int64_t frames, bool colorways) const {
        std::vector<MotifReaction> out;
        for (const RawReaction& raw : list) {
            const std::string label = " reactions." + std::string(kind) + " " + raw.name;
            // Shared by the steps and the still pose so that both obey the same size and frame
            // rules; where tells them apart in the message.
            const auto step = [&](const std::vector<std::int64_t>& s, const std::string& where) {
                // Three entries will do in any motif; a fourth is accepted only when the motif has
                // colorways.
                const bool sized = s.size() == 3 || (s.size() == 4 && colorways);
                if (!sized || s[0] < 0 || s[0] >= frames)
                    fault(where + ": a step is not [frame, dx, dy] (or [frame, dx, dy, colorway]) with a frame below " +
                          std::to_string(frames));
                // A step of three entries gets colorway 0, so [1, 2, 0] and [1, 2, 0, 0] come out
                // the same.
                return MotifStep{s[0], s[1], s[2], s.size() == 4 ? s[3] : 0};
            };
            MotifReaction reaction;
            reaction.name = raw.name;
            for (const auto& s : raw.steps) reaction.steps.push_back(step(s, label));
            if (raw.steps.empty() || raw.stepMs < 1 || (raw.repeat && *raw.repeat < 1))
                fault(label + ": needs steps, and a positive stepMs and repeat");
            if (raw.still) {
                MotifStep pose = step(*raw.still, label + " still");
                // A pose such as [2, 0, 0] passes, while [2, 1, 0] is refused for its offset.
                if (pose.dx != 0 || pose.dy != 0) fault(label + ": still is a pose in place, with no offset");
                reaction.still = pose;
            }
            reaction.stepMs = raw.stepMs;
            reaction.repeatCount = raw.repeat.value_or(1);
            out.push_back(std::move(reaction));
        }
        return out;
    }

    const RawMotif& raw_;
    const std::map<std::string, MotifColor, std::less<>>& colors_;
};

// Looks at the bytes without copying them, so the result must not outlive them; build() copies
// what it keeps.
std::string_view view(const Bytes& bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

}  // namespace

MotifError::MotifError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {
    // The description is made from text_, because the parameter has already been moved from.
    switch (kind_) {
        case Kind::format: setDescription("orvan-motifs.json: " + text_); break;
        case Kind::unknownMotif: setDescription("orvan motifs: no motif " + inQuotes(text_)); break;
        case Kind::notInUse:
            setDescription("orvan motifs: " + inQuotes(text_) + " is not used (" + inQuotes("use") +
                           ": false), so nothing draws it");
            break;
    }
}

MotifBook::MotifBook(const Bytes& motifs, const Bytes& tokens) { build(view(motifs), view(tokens)); }

MotifBook::MotifBook(std::string_view motifs, std::string_view tokens) { build(motifs, tokens); }

// Fills the members in place and is called from the constructors; when it throws, the half-filled
// book is discarded with the failed construction.
void MotifBook::build(std::string_view motifBytes, std::string_view tokenBytes) {
    // Both files are decoded before the schema is compared, so a file of another schema that also
    // has the wrong shape is reported as not decoding.
    const File file = decode<File>(motifBytes, readMotifFile);
    const TokenFile tokens = decode<TokenFile>(tokenBytes, readTokens);
    if (file.schema != schema)
        throw MotifError::format("$schema is " + inQuotes(file.schema) + ", not " + inQuotes(schema));
    for (const auto& [group, entries] : tokens) {
        for (const auto& [name, value] : entries) {
            // Tokens are keyed by group and name, so "blue" in the group "accent" becomes
            // "accent.blue". Values that do not parse as a colour are left out without an error.
            if (const auto color = MotifColor::fromHex(value)) colors[group + "." + name] = *color;
        }
    }
    for (const auto& [name, rug] : file.colors) {
        const auto color = MotifColor::fromHex(rug.hex);
        // The mix must be text, integer, text, as in ["a", 40, "b"]. The size is tested first
        // because the entries are then indexed, and the integer is dereferenced below on the
        // strength of this test.
        const bool recipe = rug.mix.size() == 3 && !rug.mix[0].number && rug.mix[1].number && !rug.mix[2].number;
        if (!recipe || !color) throw MotifError::format("colors." + name + " is not {mix: [a, p, b], hex}");
        rugColors[name] = RugColor{rug.mix[0].text, *rug.mix[1].number, rug.mix[2].text, *color};
        // Rug colours share the table with the tokens under their bare names, so palettes can name
        // either. Written after the tokens, a rug colour replaces a token of the same full name.
        colors[name] = *color;
    }
    for (const RawMotif& raw : file.motifs) {
        Motif motif = MotifChecker(raw, colors).build();
        // Retired motifs count as well, since they are stored like the others.
        if (motifs.contains(motif.name)) throw MotifError::format(motif.name + " is defined twice");
        allNames.push_back(motif.name);
        // The field is optional, and an unset one does not compare equal to false, so a motif
        // without "use" stays in use. A retired motif remains in the table, which lets motif()
        // tell it from an unknown name.
        if (raw.use == false) retired.insert(motif.name);
        // The key needs its own copy, because the motif, name included, is moved into the shared
        // pointer in the same call.
        std::string name = motif.name;
        motifs.emplace(std::move(name), std::make_shared<const Motif>(std::move(motif)));
    }
    // "light" is the one theme used; others are read and dropped.
    if (const auto light = file.themes.find("light"); light != file.themes.end()) {
        MotifTheme theme;
        const auto keep = [this](const std::optional<std::map<std::string, std::string>>& raw,
                                 std::map<std::string, std::string>& into) {
            if (!raw) return;
            for (const auto& [from, to] : *raw) {
                // A replacement is kept when both its names are known colours; otherwise that pair
                // is dropped and the rest stay.
                if (colors.contains(from) && colors.contains(to)) into.emplace(from, to);
            }
        };
        keep(light->second.fill, theme.fill);
        keep(light->second.edge, theme.edge);
        // Left unset when no pair survived, so a theme that is present always has something to
        // replace.
        if (!theme.fill.empty() || !theme.edge.empty()) lightTheme = std::move(theme);
    }
    updated = file.updated.value_or("");
}

// Reads both files from the given folder, or from the main bundle's resources when none is given.
// Either file missing throws, as there are no built-in motifs to fall back on.
MotifBook MotifBook::bundled(std::optional<std::filesystem::path> resources) {
    const std::filesystem::path folder = resources ? *resources : Bundle::main().resourcesPath();
    constexpr std::size_t limit = 64 * 1024 * 1024;
    const auto motifs = readFileIfExists(folder / motifFile, limit);
    if (!motifs) throw MotifError::format("the package's copy is missing");
    const auto tokens = readFileIfExists(folder / tokenFile, limit);
    if (!tokens) throw MotifError::format("the package's copy is missing");
    return MotifBook(*motifs, *tokens);
}

// call_once makes concurrent first callers wait for a single load. The book is not deleted, so
// references to it stay valid until the process ends.
const MotifBook& MotifBook::orvan() {
    static std::once_flag once;
    static const MotifBook* shared = nullptr;
    std::call_once(once, [] {
        try {
            shared = new MotifBook(bundled());
        } catch (const std::exception& error) {
            // Without its files the woven art draws nothing; say why once.
            log::app().error("woven art is off: %{public}s", std::string(error.what()));
            // An empty book takes the place of the failed one, so callers still get a reference
            // and the load is not tried again.
            shared = new MotifBook();
        }
    });
    return *shared;
}

// The strict lookup, which tells an unknown name from a retired one by the error it throws; find()
// and findShared() answer null for both. The reference lives as long as the book holds the motif.
const Motif& MotifBook::motif(std::string_view name) const {
    const auto found = motifs.find(name);
    if (found == motifs.end()) throw MotifError::unknownMotif(std::string(name));
    if (retired.contains(name)) throw MotifError::notInUse(std::string(name));
    return *found->second;
}

// The temporary shared pointer ends with this line, so the raw pointer relies on the book's own
// share and must not outlive it.
const Motif* MotifBook::find(std::string_view name) const { return findShared(name).get(); }

// Gives the caller a share of its own, so the motif stays alive even after the book is gone.
std::shared_ptr<const Motif> MotifBook::findShared(std::string_view name) const {
    const auto found = motifs.find(name);
    if (found == motifs.end() || retired.contains(name)) return nullptr;
    return found->second;
}

// Takes a token's full "group.name" or a rug colour's bare name.
std::optional<MotifColor> MotifBook::color(std::string_view name) const {
    const auto found = colors.find(name);
    if (found == colors.end()) return std::nullopt;
    return found->second;
}

// Keeps the order in which the file defines the motifs and leaves out the retired ones, so find()
// succeeds for the names returned.
std::vector<std::string> MotifBook::names() const {
    std::vector<std::string> out;
    for (const std::string& name : allNames) {
        if (!retired.contains(name)) out.push_back(name);
    }
    return out;
}

}  // namespace orvan
