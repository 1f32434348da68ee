#pragma once

// CopyTable: the status-text table. It turns a CopyRef (a dotted key with named parameters) into the
// sentence to show, from the app's status-text document (the resource "copy.json"):
//
//   { "keys":    { "<key>": { "en": "<English text with {placeholders}>", "token": "<token>",
//                            "bare": "<the text without the values of its first part>",
//                            "one": "<the text when the count is 1>", "count": "<the count's parameter>" }, ... },
//     "devices": { "<platform>": { "label": "<display label>", "overrides": { "<key>": "<text>" },
//                                  "<name>": "<device value>", ... }, ... } }
//
// A table is an immutable value: built once, then only read, from any thread.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/Bytes.h"
#include "base/Error.h"
#include "base/async/Task.h"
#include "core/jobs/CopyRef.h"

namespace orvan {

// The document is valid JSON but not a status-text document (top level not an object, "keys" missing or
// not an object, or a member of "keys" that is not an object).
class CopyTableError : public Error {
public:
    CopyTableError();
};

class CopyTable {
public:
    // Builds the table of `data` for `platform`. Throws JsonError when the bytes are not JSON (a bare
    // value at the top level counts as not JSON), CopyTableError when the document is not a status-text
    // document. Nothing else fails: malformed device entries, labels, overrides and non-string texts are
    // dropped piece by piece.
    CopyTable(const Bytes& data, std::string platform);
    CopyTable(std::string_view data, std::string platform);

    // The app-wide table, built on first use from the resource "copy.json" of the main bundle for the
    // platform "macos"; nullptr when the resource is missing, unreadable or rejected. The answer of the
    // first call is kept for the life of the process.
    static const CopyTable* shared();
    // The app-wide table when a call of shared() has finished, else nullptr: for the main thread, which must
    // not read the file (warmShared() reads it on a pool thread).
    static const CopyTable* sharedIfLoaded();
    // Builds the app-wide table on a pool thread.
    static Task<void> warmShared();
    // Reads and parses the table at `path`; nullopt when that fails in any way.
    static std::optional<CopyTable> load(const std::string& path, std::string platform);

    const std::string& platform() const noexcept { return platform_; }
    const std::map<std::string, std::string>& words() const noexcept { return words_; }
    const std::map<std::string, std::string>& tokens() const noexcept { return tokens_; }
    const std::map<std::string, std::string>& device() const noexcept { return device_; }
    const std::map<std::string, std::string>& overrides() const noexcept { return overrides_; }
    const std::map<std::string, std::string>& labels() const noexcept { return labels_; }

    // The keys that have an English text (keys known only from overrides are not among them).
    std::set<std::string> keys() const;
    // Whether the key has an English text; overrides are not consulted.
    bool contains(std::string_view key) const;
    std::optional<std::string> token(std::string_view key) const;
    // The display label of a platform; "extension" is answered with the label of "web".
    std::optional<std::string> label(std::string_view platform) const;

    // The text to show for `key` with `params`. A key the table lacks comes back unchanged. A placeholder
    // without a value (parameter first, then device value) takes its part of the text with it (from the " · "
    // before it up to the next one, or the end); when it stands in the text's first part, the key's "bare"
    // text (its form without values) is shown instead, and without one the placeholder stays as written.
    // A key with a "one" text takes it when its count (the number parameter named by "count", else "n") is 1.
    // Never fails.
    std::string words(std::string_view key, const std::map<std::string, CopyValue>& params) const;
    std::string words(const CopyRef& ref) const { return words(ref.key, ref.params); }

    // The placeholder names of a text, in order of appearance, repeats included. A name is one or more
    // letters, numeric characters or "_" between "{" and "}".
    static std::vector<std::string> placeholders(std::string_view text);

private:
    void build(std::string_view data);
    // `chosen` with its placeholders filled and the parts of unfilled ones dropped; `complete` tells whether
    // no placeholder is left.
    std::string fill(const std::string& chosen, const std::map<std::string, CopyValue>& params, bool& complete) const;

    std::string platform_;
    std::map<std::string, std::string> words_;
    std::map<std::string, std::string> tokens_;
    std::map<std::string, std::string> device_;
    std::map<std::string, std::string> overrides_;
    std::map<std::string, std::string> labels_;
    std::map<std::string, std::string> bare_;
    struct Singular {
        std::string text;
        std::string count;  // the parameter that holds the count
    };
    std::map<std::string, Singular> one_;
};

}  // namespace orvan
