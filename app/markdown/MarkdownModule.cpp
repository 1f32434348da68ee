#include "app/shell/AnswerRendering.h"

#include "markdown/model/MarkdownPalette.h"
#include "markdown/model/MarkdownTree.h"

namespace orvan {

void AnswerRendering::installPalette() {
    MarkdownParser::registerExtensions();
    MarkdownPalette::setCurrent(MarkdownPalette::designSystem());
}

}  // namespace orvan
