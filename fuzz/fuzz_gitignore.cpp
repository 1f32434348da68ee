// The worker's .gitignore matching: any pattern file against any paths, and wildmatch on any pattern.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzInput.h"
#include "worker/gitignore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvan;
    // The text up to the first NUL is the file; each line after it is a path to match.
    const std::string_view input = fuzz::text(data, size);
    const std::size_t cut = input.find('\0');
    const std::string_view file = input.substr(0, cut);
    const worker::GitignoreMatcher matcher(file);
    std::string_view paths =
        cut == std::string_view::npos ? std::string_view("a/b.txt\nbuild/\n") : input.substr(cut + 1);
    while (!paths.empty()) {
        const std::size_t end = paths.find('\n');
        const std::string_view path = paths.substr(0, end);
        (void)matcher.verdict(path);
        (void)worker::wildmatch(file.substr(0, file.find('\n')), path);
        if (end == std::string_view::npos) break;
        paths.remove_prefix(end + 1);
    }
    return 0;
}
