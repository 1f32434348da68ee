#include "chat/answers/MadeFileKinds.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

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
        /* html */ {"globe", "Open", 2'500'000, " \u00b7 shown with its network off", false},
        /* csv */ {"tablecells", "Quick Look", 0, "", false},
        /* json */ {"curlybraces", "View", 1'000'000, "", true},
        /* svg */ {"photo", "View", 0, "", false},
        /* text */ {"doc.text", "View", 1'000'000, "", true},
        /* script */ {"chevron.left.forwardslash.chevron.right", "View", 1'000'000, " \u00b7 never run", true},
        /* image */ {"photo", "Quick Look", 0, "", false},
        /* pdf */ {"doc.richtext", "Quick Look", 0, "", false},
        /* word */ {"doc.text", "Quick Look", 0, "", false},
        /* excel */ {"tablecells", "Quick Look", 0, "", false},
        /* powerpoint */ {"rectangle.on.rectangle", "Quick Look", 0, "", false},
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

std::optional<TextPrefix> readTextPrefix(const std::filesystem::path& path, std::size_t limit) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return std::nullopt;
    std::string bytes(limit + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const std::size_t n = std::fread(bytes.data() + got, 1, bytes.size() - got, file.get());
        if (n == 0) break;
        got += n;
    }
    if (std::ferror(file.get())) return TextPrefix{};
    TextPrefix out;
    out.cut = got > limit;
    bytes.resize(std::min(got, limit));
    out.text = text::sanitizeUTF8(bytes);
    static const std::string replacement = "\xEF\xBF\xBD";
    if (out.cut && out.text.ends_with(replacement)) out.text.resize(out.text.size() - replacement.size());
    return out;
}

}  // namespace orvan::MadeFileKinds
