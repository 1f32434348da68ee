/*
 * Builds the colour sets that answers are drawn with and holds the one in use. system() is a
 * constant made from the label and accent colours, designSystem() is composed anew from
 * OrvanPalette entries, and a process-wide copy behind current() starts as the former until
 * setCurrent() replaces it.
 */
#include "markdown/model/MarkdownPalette.h"

#include "base/async/RunLoop.h"

namespace orvan {

MarkdownColor MarkdownColor::of(OrvanColor color) {
    const PaletteEntry& entry = OrvanPalette::entry(color);
    return {entry.dark, entry.light};
}

// Replaces the opacity instead of multiplying it: the label colour's 0.85 with 0.1 becomes 0.1,
// not 0.085.
MarkdownColor MarkdownColor::withAlpha(double alpha) const {
    MarkdownColor c = *this;
    c.dark.alpha = alpha;
    c.light.alpha = alpha;
    return c;
}

MarkdownPalette::MarkdownPalette(MarkdownColor text, MarkdownColor secondary, MarkdownColor link, MarkdownColor rule,
                                 MarkdownColor fill, std::optional<MarkdownColor> focusRing)
    : text(text),
      secondary(secondary),
      link(link),
      rule(rule),
      fill(fill),
      focusRing(focusRing.value_or(accentColor().withAlpha(0.45))) {}

// The desktop's label colours: near-white on dark, near-black on light; the accent is the desktop's blue.
MarkdownColor MarkdownPalette::labelColor() { return {{1, 1, 1, 0.85}, {0, 0, 0, 0.85}}; }
MarkdownColor MarkdownPalette::secondaryLabelColor() { return {{1, 1, 1, 0.55}, {0, 0, 0, 0.5}}; }
MarkdownColor MarkdownPalette::accentColor() { return {{0.039, 0.518, 1, 1}, {0, 0.478, 1, 1}}; }

const MarkdownPalette& MarkdownPalette::system() {
    static const MarkdownPalette palette(labelColor(), secondaryLabelColor(), accentColor(),
                                         labelColor().withAlpha(0.1), labelColor().withAlpha(0.06),
                                         accentColor().withAlpha(0.45));
    return palette;
}

namespace {
MarkdownPalette& currentPalette() {
    static MarkdownPalette palette = MarkdownPalette::system();
    return palette;
}
}  // namespace

const MarkdownPalette& MarkdownPalette::current() { return currentPalette(); }

// Assigns in place, so a reference from current() shows the new colours, while colours copied out
// earlier stay as they were. Nothing locks the palette, hence the main-thread rule.
void MarkdownPalette::setCurrent(const MarkdownPalette& palette) {
    RunLoop::assertOnMain();
    currentPalette() = palette;
}

// All parameters share one type, so swapped arguments would still compile; the order must follow
// the constructor.
MarkdownPalette MarkdownPalette::designSystem() {
    return MarkdownPalette(MarkdownColor::of(OrvanColor::textPrimary), MarkdownColor::of(OrvanColor::textSecondary),
                           MarkdownColor::of(OrvanColor::link), MarkdownColor::of(OrvanColor::rule),
                           MarkdownColor::of(OrvanColor::subtleFill), MarkdownColor::of(OrvanColor::focusRing));
}

MarkdownColor codeCardBackground() { return {{0, 0, 0, 0.35}, {0, 0, 0, 0.04}}; }

}  // namespace orvan
