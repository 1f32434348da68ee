#pragma once

// The woven art's book: every motif of the motif file by name, the colours of the token file and the rug
// colours, the retired motifs and the light theme, validated as a whole. The first fault rejects the whole
// book with one MotifError that names the file, the motif and the place. One shared book per process.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "art/book/MotifValues.h"
#include "base/Bytes.h"
#include "base/Error.h"

namespace orvan {

class MotifError : public Error {
public:
    enum class Kind { format, unknownMotif, notInUse };

    static MotifError format(std::string message) { return MotifError(Kind::format, std::move(message)); }
    static MotifError unknownMotif(std::string name) { return MotifError(Kind::unknownMotif, std::move(name)); }
    static MotifError notInUse(std::string name) { return MotifError(Kind::notInUse, std::move(name)); }

    Kind kind() const noexcept { return kind_; }
    // The message of a format error, the motif's name otherwise.
    const std::string& text() const noexcept { return text_; }
    bool operator==(const MotifError& other) const { return kind_ == other.kind_ && text_ == other.text_; }

private:
    MotifError(Kind kind, std::string text);
    Kind kind_;
    std::string text_;
};

class MotifBook {
public:
    static constexpr std::string_view schema = "orvan-motifs/1";
    // Where the two files lie under the resources folder.
    static constexpr std::string_view motifFile = "art/motifs/orvan-motifs.json";
    static constexpr std::string_view tokenFile = "art/tokens/orvan-tokens.json";

    // The empty book: nothing in it.
    MotifBook() = default;
    // Decodes and checks both files; throws MotifError::format at the first fault.
    MotifBook(const Bytes& motifs, const Bytes& tokens);
    MotifBook(std::string_view motifs, std::string_view tokens);

    // Reads both files from `resources` (the app's resources folder when not given). A missing file is the
    // format error "the package's copy is missing"; a file that cannot be read throws FileError.
    static MotifBook bundled(std::optional<std::filesystem::path> resources = std::nullopt);
    // The shared book, built on the first call (once, also when threads race); the empty book when the files
    // fail, which is logged once.
    static const MotifBook& orvan();

    // The motif; throws unknownMotif or notInUse.
    const Motif& motif(std::string_view name) const;
    // The motif when the book has it in use.
    const Motif* find(std::string_view name) const;
    // The same, shared: what keeps a motif (plans, figures) holds the book's one copy.
    std::shared_ptr<const Motif> findShared(std::string_view name) const;
    std::optional<MotifColor> color(std::string_view name) const;
    // The names in use, in file order.
    std::vector<std::string> names() const;

    std::string updated;
    std::map<std::string, MotifColor, std::less<>> colors;
    std::map<std::string, RugColor, std::less<>> rugColors;
    std::vector<std::string> allNames;
    std::set<std::string, std::less<>> retired;
    std::optional<MotifTheme> lightTheme;
    // Each motif is held once and shared with whatever keeps it (a book copied shares them too).
    std::map<std::string, std::shared_ptr<const Motif>, std::less<>> motifs;

private:
    void build(std::string_view motifs, std::string_view tokens);
};

}  // namespace orvan
