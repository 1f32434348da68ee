/*
 * Registers the Markdown parser's extensions, then makes the design system's palette the current
 * one.
 */
#include "app/markdown/MarkdownModule.h"

#include "markdown/model/MarkdownPalette.h"
#include "markdown/model/MarkdownTree.h"

namespace orvan {

void MarkdownModule::installPalette() {
    MarkdownParser::registerExtensions();
    MarkdownPalette::setCurrent(MarkdownPalette::designSystem());
}

}  // namespace orvan
