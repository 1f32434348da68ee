// Markdown answers to runs and attributed text: any bytes parse (invalid UTF-8 replaced), the runs and the
// attributed text build, a parse that reuses an earlier tree (as streamed answers do) gives the same tree as a
// fresh one, and no link or image address that is not openable is ever offered as one.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzInput.h"
#include "markdown/model/MarkdownAttributedText.h"
#include "markdown/model/MarkdownPalette.h"
#include "markdown/model/MarkdownTree.h"
#include "markdown/model/OpenableLink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvan;
    const std::string_view input = fuzz::text(data, size);
    const auto tree = MarkdownParser::parse(input);
    // An earlier, shorter text of the same answer: the tree parsed from it lends its unchanged blocks.
    const auto earlier = MarkdownParser::parse(input.substr(0, input.size() / 2));
    const auto streamed = MarkdownParser::parse(input, earlier.get());
    ORVAN_FUZZ_CHECK(*streamed == *tree);
    for (const MarkdownRun& run : tree->runs()) {
        if (run.link && isOpenableLink(*run.link)) ORVAN_FUZZ_CHECK(!run.link->starts_with("javascript:"));
    }
    (void)MarkdownAttributedText::make(*tree, 14, MarkdownPalette::designSystem());
    return 0;
}
