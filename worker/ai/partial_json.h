#pragma once

// Reads string members out of a JSON text that is still arriving, so that an answer can be shown while the
// model is still writing the object that carries it.
//
// A member is found where a double quote, one of the names, a double quote, optional white space, a colon,
// optional white space and a double quote follow each other (left to right, without overlap). Its value is
// the longest following run of characters that are neither a double quote nor a backslash, or a backslash
// with the next character (not a line feed), and the run must be followed by a double quote or the end of
// the text. The value is then read as the longest decodable beginning of a JSON string body.
//
// PartialFields does this incrementally: each appended piece is looked at once, so following a reply of n
// bytes costs O(n) in all, not a rescan of everything after every piece.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::worker {

// The longest readable beginning of the body of a JSON string literal: the text without 0 to 12 characters
// at its end, put between double quotes and decoded, for the first cut that decodes to text without an
// unpaired surrogate; empty when none does.
std::string string_prefix(std::string_view raw);

struct PartialField {
    std::string name;
    std::string value;
    bool operator==(const PartialField&) const = default;
};

class PartialFields {
public:
    explicit PartialFields(std::vector<std::string> names);

    void append(std::string_view piece);

    // The members found in everything appended so far, in order of appearance.
    std::vector<PartialField> fields() const;

    // Without copying: every member found, including a last one that is hidden for now because its arrived
    // value ends in an unfinished backslash escape.
    struct Entry {
        std::string name;
        std::string value;
        bool hidden = false;
    };
    const std::vector<Entry>& entries() const { return entries_; }

    // What the last append changed: entries before changed_from() are as they were; entry changed_from(), when
    // it still exists, keeps its first kept_bytes() bytes of value; later entries are new.
    std::size_t changed_from() const { return changed_from_; }
    std::size_t kept_bytes() const { return kept_bytes_; }

    const std::string& raw() const { return raw_; }

private:
    enum class Header { matched, failed, incomplete };
    Header match_header(std::size_t quote, std::size_t& value_start, std::string& name) const;
    void scan();
    void continue_run();
    void decode();
    void truncate_open(std::size_t size);
    void drop_open();

    std::vector<std::string> names_;
    std::string raw_;
    std::vector<Entry> entries_;
    std::size_t search_from_ = 0;
    std::size_t changed_from_ = 0;
    std::size_t kept_bytes_ = 0;

    // The last entry while its value is still open.
    bool open_ = false;
    std::size_t header_start_ = 0;
    std::size_t run_end_ = 0;       // raw index after the run so far
    std::size_t decode_at_ = 0;     // raw index of the next unit to decode
    bool broken_ = false;           // the run holds a unit that never decodes
    std::size_t broken_at_ = 0;     // its raw index
    std::size_t after_broken_ = 0;  // characters of the run from broken_at_ on
    std::size_t broken_value_size_ = 0;
};

// fields(raw, names) over a whole text.
std::vector<PartialField> fields(std::string_view raw, const std::vector<std::string>& names);

// The values of all "title", "objective", "summary" and "description" members, joined by a blank line.
std::string outline_preview(std::string_view raw);

// outline_preview kept up to date piece by piece: text() is a view of the preview so far, in O(1).
class OutlinePreview {
public:
    OutlinePreview();
    void append(std::string_view piece);
    std::string_view text() const { return std::string_view(buffer_).substr(0, visible_); }

private:
    PartialFields fields_;
    std::string buffer_;
    std::vector<std::size_t> starts_;  // where each entry's value starts in buffer_
    std::size_t visible_ = 0;
};

// The answer text of a structured reply {"action": ..., "text": ...} as it streams: once the reply holds exactly
// one "action" member whose value so far is "answer", the first "text" member's value so far is the answer;
// each append returns what it adds to the text already shown (empty when nothing new may be shown, or when
// the value no longer starts with what was shown). Linear in the reply.
class AnswerText {
public:
    AnswerText();
    std::string append(std::string_view piece);
    const std::string& shown() const { return shown_; }

private:
    PartialFields fields_;
    std::string shown_;
    std::size_t source_ = 0;  // the entry the shown text was taken from
    bool intact_ = false;     // whether that entry still begins with the shown text
};

}  // namespace orvan::worker
