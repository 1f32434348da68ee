#include "chat/answers/MadeFileKinds.h"

#include <QByteArray>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "base/Text.h"

namespace orvan::MadeFileKinds {

namespace {

struct Row {
    const char* symbol;
    const char* preview;
    std::size_t limit;  // 0: no text read
    const char* ending;
    bool copy;
};

const Row& row(ChatFileKind kind) {
    static const Row rows[] = {
        /* markdown */ {"doc.text", "View", 1'000'000, "", false},
        // No page view that keeps a page off the network exists on this desktop: a page is never shown, and its
        // card does not say it would be.
        /* html */ {"globe", "View", 2'500'000, "", false},
        /* csv */ {"tablecells", "View", 0, "", false},
        /* json */ {"curlybraces", "View", 1'000'000, "", true},
        /* svg */ {"photo", "View", 0, "", false},
        /* text */ {"doc.text", "View", 1'000'000, "", true},
        /* script */ {"chevron.left.forwardslash.chevron.right", "View", 1'000'000, " \u00b7 never run", true},
        /* image */ {"photo", "View", 0, "", false},
        /* pdf */ {"doc.richtext", "View", 0, "", false},
        /* word */ {"doc.text", "View", 0, "", false},
        /* excel */ {"tablecells", "View", 0, "", false},
        /* powerpoint */ {"rectangle.on.rectangle", "View", 0, "", false},
        /* other */ {"doc", nullptr, 0, "", false},
    };
    return rows[static_cast<std::size_t>(kind.value())];
}

}  // namespace

const char* symbol(ChatFileKind kind) { return row(kind).symbol; }

std::optional<std::string> previewLabel(ChatFileKind kind) {
    if (!row(kind).preview) return std::nullopt;
    return std::string(row(kind).preview);
}

std::optional<std::size_t> textLimit(ChatFileKind kind) {
    if (row(kind).limit == 0) return std::nullopt;
    return row(kind).limit;
}

const char* subtitleEnding(ChatFileKind kind) { return row(kind).ending; }
bool offersCopy(ChatFileKind kind) { return row(kind).copy; }

namespace {

// Reads the prefix into `bytes` (a std::string or a QByteArray) and mends it in place; none when the file can't
// be opened or read, else whether it was cut.
template <class Buffer>
std::optional<bool> readPrefixInto(const std::filesystem::path& path, std::size_t limit, Buffer& bytes) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return std::nullopt;
    // The buffer follows the file's size (a small file doesn't take a buffer of the limit) and grows if the file
    // turns out longer, up to one byte past the limit, which tells whether the file goes on.
    const std::size_t wanted = limit + 1;
    struct stat info {};
    std::size_t capacity = wanted;
    if (::fstat(::fileno(file.get()), &info) == 0 && info.st_size >= 0)
        capacity = std::min(wanted, std::max<std::size_t>(static_cast<std::size_t>(info.st_size) + 1, 64 * 1024));
    const auto size = [&] { return static_cast<std::size_t>(bytes.size()); };
    bytes.resize(capacity);
    std::size_t got = 0;
    for (;;) {
        const std::size_t n = std::fread(bytes.data() + got, 1, size() - got, file.get());
        got += n;
        if (got < size()) {
            if (n == 0) break;
            continue;
        }
        if (size() == wanted) break;
        bytes.resize(std::min(wanted, size() * 2));
    }
    if (std::ferror(file.get())) return std::nullopt;
    const bool cut = got > limit;
    bytes.resize(std::min(got, limit));
    // Valid text (most files) keeps the bytes as read: only what follows the start of the last character, where
    // the cut may have split one, goes through the sanitiser. Decoding runs in order, so a valid head decodes to
    // itself and the result is the same as sanitising the whole.
    const std::string_view read(bytes.data(), size());
    const std::size_t floor = read.size() >= 4 ? read.size() - 4 : 0;
    std::size_t head = read.size();
    for (std::size_t i = read.size(); i > floor; --i) {
        if ((static_cast<unsigned char>(read[i - 1]) & 0xC0) != 0x80) {
            head = i - 1;
            break;
        }
    }
    if (text::isValidUTF8(read.substr(0, head))) {
        const std::string tail = text::sanitizeUTF8(read.substr(head));
        bytes.resize(head);
        bytes.append(tail.data(), tail.size());
    } else {
        const std::string mended = text::sanitizeUTF8(read);
        bytes.resize(mended.size());
        std::memcpy(bytes.data(), mended.data(), mended.size());
    }
    const std::string_view replacement = "\xEF\xBF\xBD";
    if (cut && std::string_view(bytes.data(), size()).ends_with(replacement)) bytes.resize(size() - replacement.size());
    return cut;
}

}  // namespace

std::optional<TextPrefix> readTextPrefix(const std::filesystem::path& path, std::size_t limit) {
    TextPrefix out;
    const std::optional<bool> cut = readPrefixInto(path, limit, out.text);
    if (!cut) return std::nullopt;
    out.cut = *cut;
    return out;
}

std::optional<bool> readTextPrefix(const std::filesystem::path& path, std::size_t limit, QByteArray& text) {
    return readPrefixInto(path, limit, text);
}

}  // namespace orvan::MadeFileKinds
