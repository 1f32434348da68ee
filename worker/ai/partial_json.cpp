/*
 * Reads chosen string members out of JSON text that is still arriving, without waiting for the
 * document to close. PartialFields keeps the raw text and a list of entries; each append() scans
 * on from where the last one stopped and records the first entry that may have changed and how
 * many bytes of it stayed. OutlinePreview and AnswerText use that record to update their own text,
 * so they must look at it after each append(), before the next one overwrites it.
 */
#include "worker/ai/partial_json.h"

#include <algorithm>
#include <optional>

#include "base/Json.h"
#include "base/JsonString.h"
#include "base/Text.h"

namespace orvan::worker {

namespace {

// Bytes of the UTF-8 sequence that starts with `lead` (1 for anything that is not a lead byte).
std::size_t sequence_length(char lead) {
    const auto c = static_cast<unsigned char>(lead);
    if (c >= 0xF0) return 4;
    if (c >= 0xE0) return 3;
    if (c >= 0xC0) return 2;
    return 1;
}

// Characters in `bytes` as string_prefix steps back over them: the bytes that are not UTF-8 continuation
// bytes. Counted byte by byte, so counts of pieces cut anywhere add up to the count of the whole.
std::size_t character_starts(std::string_view bytes) {
    return static_cast<std::size_t>(std::count_if(
        bytes.begin(), bytes.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

std::string string_prefix(std::string_view raw) {
    const std::size_t total = text::scalarCount(raw);
    std::size_t end = raw.size();
    for (std::size_t cut = 0; cut <= std::min<std::size_t>(12, total); ++cut) {
        if (cut > 0) {
            // Step back over one character (with ill-formed bytes counted apart, there may be none left).
            if (end == 0) break;
            do {
                --end;
            } while (end > 0 && (static_cast<unsigned char>(raw[end]) & 0xC0) == 0x80);
        }
        std::string literal;
        literal.reserve(end + 2);
        literal.push_back('"');
        literal.append(raw.substr(0, end));
        literal.push_back('"');
        // The JSON reader refuses unpaired surrogate escapes, which is what "encodable as UTF-8" asks.
        if (auto value = tryParseJson(literal); value && value->is_string()) return value->get<std::string>();
    }
    return {};
}

PartialFields::PartialFields(std::vector<std::string> names) : names_(std::move(names)) {}

// The record is set before scan() runs, because scan() may lower kept_bytes_. Only the open entry
// can still change, so entries before changed_from_ are as they were.
void PartialFields::append(std::string_view piece) {
    changed_from_ = open_ ? entries_.size() - 1 : entries_.size();
    kept_bytes_ = open_ ? entries_.back().value.size() : 0;
    raw_.append(piece);
    scan();
}

// Leaves out an entry whose raw text ends, for now, inside an escape; it comes back once the rest
// has arrived.
std::vector<PartialField> PartialFields::fields() const {
    std::vector<PartialField> out;
    for (const Entry& entry : entries_)
        if (!entry.hidden) out.push_back({entry.name, entry.value});
    return out;
}

// Tests whether the quote opens one of the names followed by a string value. Incomplete means the
// text ended before some name could be ruled out: "ti may still become "title": ". Names are
// compared as raw bytes, and value_start and name are set only on a match.
PartialFields::Header PartialFields::match_header(std::size_t quote, std::size_t& value_start,
                                                  std::string& name) const {
    const std::string_view text(raw_);
    bool incomplete = false;
    for (const std::string& candidate : names_) {
        std::size_t i = quote + 1;
        const std::size_t available = std::min(candidate.size(), text.size() - i);
        if (text.compare(i, available, candidate, 0, available) != 0) continue;
        if (available < candidate.size()) {
            incomplete = true;
            continue;
        }
        i += candidate.size();
        // The closing quote of the name, a colon and the opening quote of the value, blanks allowed between.
        Header verdict = Header::matched;
        // Blanks may stand before the colon and before the value's quote, but not between the name
        // and its closing quote.
        for (const auto& [wanted, blanks_before] :
             {std::pair{'"', false}, std::pair{':', true}, std::pair{'"', true}}) {
            if (blanks_before)
                while (i < text.size() && text::isASCIISpace(text[i])) ++i;
            if (i >= text.size()) {
                verdict = Header::incomplete;
                break;
            }
            if (text[i] != wanted) {
                verdict = Header::failed;
                break;
            }
            ++i;
        }
        if (verdict == Header::incomplete) incomplete = true;
        if (verdict != Header::matched) continue;
        value_start = i;
        name = candidate;
        return Header::matched;
    }
    return incomplete ? Header::incomplete : Header::failed;
}

// Alternates between looking for a header and reading the value behind it, until the text runs
// out. Nesting is not tracked, so a member is found at any depth.
void PartialFields::scan() {
    while (true) {
        if (open_) {
            continue_run();
            if (open_) return;
            continue;
        }
        const std::size_t quote = raw_.find('"', search_from_);
        if (quote == std::string::npos) {
            search_from_ = raw_.size();
            return;
        }
        std::size_t value_start = 0;
        std::string name;
        switch (match_header(quote, value_start, name)) {
            case Header::failed: search_from_ = quote + 1; break;
            // Stays on this quote, so that the next append() tests the same header again with more
            // text.
            case Header::incomplete: search_from_ = quote; return;
            case Header::matched:
                entries_.push_back({std::move(name), {}, false});
                open_ = true;
                header_start_ = quote;
                // Both positions start at the value: run_end_ marks how far the raw text has been
                // taken, decode_at_ how far it has been decoded. The second may lag behind when an
                // escape is cut short.
                run_end_ = decode_at_ = value_start;
                broken_ = false;
                after_broken_ = 0;
                break;
        }
    }
}

// Takes raw text up to the closing quote or the end of what has arrived, resuming at run_end_. The
// entry stays open unless the quote is found or the member is dropped.
void PartialFields::continue_run() {
    bool hidden = false;
    while (run_end_ < raw_.size()) {
        const char c = raw_[run_end_];
        if (c == '"') {
            // Decoding must come before the entry is closed, so that the last stretch is part of
            // its value.
            decode();
            entries_.back().hidden = false;
            open_ = false;
            search_from_ = run_end_ + 1;
            return;
        }
        if (c != '\\') {
            // A stretch of plain characters up to the next quote or backslash, without a cut-off character.
            std::size_t stop = raw_.find_first_of("\"\\", run_end_);
            if (stop == std::string::npos) {
                stop = raw_.size();
                std::size_t lead = stop;
                while (lead > run_end_ && (static_cast<unsigned char>(raw_[lead - 1]) & 0xC0) == 0x80) --lead;
                // If the last character needs more bytes than have arrived, the stretch ends
                // before it. With E2 82 at the end, two of three bytes are there, so both are left
                // for the next append().
                if (lead > run_end_ && lead + sequence_length(raw_[lead - 1]) - 1 > stop) stop = lead - 1;
            }
            // Only the start of a cut-off character is left, so there is nothing to take yet.
            if (stop == run_end_) break;
            if (broken_) after_broken_ += character_starts(std::string_view(raw_).substr(run_end_, stop - run_end_));
            run_end_ = stop;
            continue;
        }
        // A backslash with the character after it.
        if (run_end_ + 1 >= raw_.size()) {
            hidden = true;
            break;
        }
        if (raw_[run_end_ + 1] == '\n') {
            // The run stops before a backslash that is not followed by a quote: no member here.
            drop_open();
            search_from_ = header_start_ + 1;
            return;
        }
        const std::size_t length = 1 + sequence_length(raw_[run_end_ + 1]);
        if (run_end_ + length > raw_.size()) {
            hidden = true;
            break;
        }
        if (broken_) after_broken_ += character_starts(std::string_view(raw_).substr(run_end_, length));
        run_end_ += length;
    }
    decode();
    entries_.back().hidden = hidden;
}

void PartialFields::decode() {
    // The run so far holds no bare quote: its decoding stops at its end, at an escape cut short by it, or at a
    // unit that never decodes.
    std::size_t i = decode_at_;
    std::string added;
    if (!broken_ && decodeJsonString(std::string_view(raw_).substr(0, run_end_), i, added) == JsonStringStop::invalid) {
        // From here on nothing more is decoded. The characters from the bad unit to the end of the
        // run are counted once here, and continue_run() adds the later ones.
        broken_ = true;
        broken_at_ = i;
        after_broken_ = character_starts(std::string_view(raw_).substr(i, run_end_ - i));
    }
    decode_at_ = i;
    Entry& entry = entries_.back();
    entry.value += added;
    // Matches the 12 cuts of string_prefix(): ab\q plus 10 more characters still gives ab, but
    // with an eleventh the bad unit is out of reach and the value becomes empty.
    if (broken_ && after_broken_ > 12) truncate_open(0);
}

void PartialFields::truncate_open(std::size_t size) {
    Entry& entry = entries_.back();
    if (entry.value.size() <= size) return;
    entry.value.resize(size);
    // Bytes that were reported as kept are gone, so the record shrinks too. An entry after
    // changed_from_ needs no correction, as it is new to the reader of the record.
    if (entries_.size() - 1 == changed_from_) kept_bytes_ = std::min(kept_bytes_, size);
}

void PartialFields::drop_open() {
    // After the removal changed_from_ may equal the number of entries, which tells the reader that
    // the entry is gone.
    if (entries_.size() - 1 == changed_from_) kept_bytes_ = 0;
    entries_.pop_back();
    open_ = false;
}

std::vector<PartialField> fields(std::string_view raw, const std::vector<std::string>& names) {
    PartialFields scanner(names);
    scanner.append(raw);
    return scanner.fields();
}

namespace {
// Only selects the members; the preview shows them in the order in which they appear in the raw
// text.
const std::vector<std::string> kOutlineNames = {"title", "objective", "summary", "description"};
}

std::string outline_preview(std::string_view raw) {
    OutlinePreview preview;
    preview.append(raw);
    return std::string(preview.text());
}

OutlinePreview::OutlinePreview() : fields_(kOutlineNames) {}

// Rewrites only the tail of the buffer. After each call starts_ has one offset per entry: for the
// values Plan and Go the buffer is Plan, two line feeds, Go, with the offsets 0 and 6.
void OutlinePreview::append(std::string_view piece) {
    fields_.append(piece);
    const auto& entries = fields_.entries();
    const std::size_t from = fields_.changed_from();
    auto separator_start = [&](std::size_t i) { return i == 0 ? std::size_t{0} : starts_[i] - 2; };
    if (from < starts_.size()) {
        if (from < entries.size()) {
            const std::size_t kept = fields_.kept_bytes();
            // Keeps the unchanged start of the first changed entry and appends the rest; later
            // offsets are dropped and built again below.
            buffer_.resize(starts_[from] + kept);
            buffer_.append(entries[from].value, kept);
            starts_.resize(from + 1);
        } else {
            // The entry was dropped, so its separator goes with it.
            buffer_.resize(separator_start(from));
            starts_.resize(from);
        }
    }
    for (std::size_t i = starts_.size(); i < entries.size(); ++i) {
        if (i > 0) buffer_ += "\n\n";
        starts_.push_back(buffer_.size());
        buffer_ += entries[i].value;
    }
    // Only the last entry can be hidden. It stays in the buffer, but the visible length ends
    // before its separator: 4 in the example of Plan and Go.
    visible_ = !entries.empty() && entries.back().hidden ? separator_start(entries.size() - 1) : buffer_.size();
}

AnswerText::AnswerText() : fields_({"action", "text"}) {}

// Returns just the text not yet returned: after Hel, a value of Hello gives lo. The result stays
// empty until there is exactly one visible action and it equals answer, so text that came before
// the action is then returned in one go.
std::string AnswerText::append(std::string_view piece) {
    fields_.append(piece);
    const auto& entries = fields_.entries();
    const std::size_t from = fields_.changed_from();
    // The text shown so far is no longer known to be the start of its entry, because that entry
    // was dropped, may have been replaced or lost bytes.
    if (source_ >= entries.size() || source_ > from || (source_ == from && fields_.kept_bytes() < shown_.size()))
        intact_ = false;

    std::size_t actions = 0;
    bool answering = false;
    std::optional<std::size_t> text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].hidden) continue;
        if (entries[i].name == "action") {
            ++actions;
            answering = entries[i].value == "answer";
        } else if (!text) {
            text = i;
        }
    }
    if (actions != 1 || !answering) return {};
    static const std::string none;
    const std::string& value = text ? entries[*text].value : none;
    // The comparison is skipped while the same entry has only grown. Otherwise the new value must
    // begin with everything already shown, since returned text cannot be taken back; if it does
    // not, nothing is added.
    if (!(text && *text == source_ && intact_)) {
        if (value.compare(0, shown_.size(), shown_) != 0) return {};
        if (text) {
            source_ = *text;
            intact_ = true;
        }
    }
    std::string added = value.substr(shown_.size());
    shown_ += added;
    return added;
}

}  // namespace orvan::worker
