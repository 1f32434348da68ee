/*
 * Prepares what a file preview shows: the first lines of a file as clean UTF-8, and the kind of
 * presentation for a MIME type. The head is read up to a byte limit, repaired, then cut to a line
 * limit, and either cut sets the same truncated flag. The display text turns that flag into a
 * closing ellipsis.
 */
#include "launcher/panel/items/FilePreview.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/Text.h"

namespace orvan::FilePreview {

Head readHead(const std::filesystem::path& file, std::size_t lines, std::size_t maxBytes) {
    // O_NOCTTY keeps a terminal device from becoming the controlling terminal, and O_CLOEXEC keeps
    // the descriptor out of programs started meanwhile.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {};
    // The extra byte tells a full file from a cut one: with a limit of 4, a 4 byte file gives got
    // = 4 and is whole, while a longer one gives 5 and is truncated.
    std::string bytes(maxBytes + 1, '\0');
    std::size_t got = 0;
    bool failed = false;
    // A read may return less than asked, so it repeats until the buffer is full or the file ends;
    // an interrupted call is simply retried.
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);  // a failure to close changes nothing read
    if (failed || got == 0) return {};

    Head head;
    head.truncated = got > maxBytes;
    bytes.resize(std::min(got, maxBytes));
    std::string text = text::sanitizeUTF8(bytes);
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    // The byte limit can fall inside a multi-byte character, and the repair turns the stump into a
    // replacement character that the file does not contain.
    if (head.truncated && text.ends_with(replacement)) text.resize(text.size() - replacement.size());

    // At most `lines` splits; the last piece holds the rest.
    std::vector<std::string_view> pieces;
    // The pieces are views into the text, which must stay unchanged until they are joined.
    std::string_view rest = text;
    while (pieces.size() < lines) {
        const std::size_t newline = rest.find('\n');
        if (newline == std::string_view::npos) break;
        pieces.push_back(rest.substr(0, newline));
        rest = rest.substr(newline + 1);
    }
    pieces.push_back(rest);
    // A final newline does not count as another line. With a limit of 2, "a\nb\n" splits into "a",
    // "b" and "" and stays whole, while "a\nb\nc" loses "c" and is marked truncated.
    if (!head.truncated && pieces.size() == lines + 1 && pieces.back().empty()) pieces.pop_back();
    if (pieces.size() > lines) {
        pieces.resize(lines);
        head.truncated = true;
    }
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += pieces[i];
    }
    head.text = std::move(joined);
    return head;
}

std::string displayText(const Head& head) {
    if (!head.text) return {};
    if (!head.truncated) return *head.text;
    return *head.text + "\n\u2026";
}

Presentation presentationFor(std::string_view mimeType, bool isText, bool isImage) {
    if (mimeType == "application/pdf") return Presentation::pdf;
    if (isImage) return Presentation::image;
    // Tested before isText, so markup that also counts as text is left blank instead of showing
    // its source.
    if (mimeType == "text/rtf" || mimeType == "application/rtf" || mimeType == "text/html" ||
        mimeType == "application/xhtml+xml")
        return Presentation::blank;
    if (isText) return Presentation::headText;
    return Presentation::blank;
}

}  // namespace orvan::FilePreview
