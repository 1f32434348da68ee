#pragma once

// The colours of rendered answers. Each colour carries its value for the dark and for the light appearance;
// renderers resolve it for the appearance they draw in.

#include <optional>

#include "ui/design/OrvanPalette.h"

namespace orvan {

struct MarkdownColor {
    Rgba dark;
    Rgba light;

    static MarkdownColor fixed(Rgba both) { return {both, both}; }
    // A colour of the app's design system.
    static MarkdownColor of(OrvanColor color);
    // The same colour with its opacity replaced.
    MarkdownColor withAlpha(double alpha) const;
    Rgba resolve(Appearance appearance) const { return appearance == Appearance::dark ? dark : light; }

    bool operator==(const MarkdownColor&) const = default;
};

struct MarkdownPalette {
    MarkdownColor text;       // body text
    MarkdownColor secondary;  // quotes, the code card's label and button, image placeholders, list markers
    MarkdownColor link;       // link text
    MarkdownColor rule;       // hairlines: rules, table borders, the quote bar, the code card's borders
    MarkdownColor fill;       // quiet backgrounds: inline code, alternate table rows
    MarkdownColor focusRing;  // the focus ring of buttons inside answers

    // focusRing left out: the accent colour at 45 % opacity.
    MarkdownPalette(MarkdownColor text, MarkdownColor secondary, MarkdownColor link, MarkdownColor rule,
                    MarkdownColor fill, std::optional<MarkdownColor> focusRing = std::nullopt);

    // The built-in palette of the desktop's label and accent colours.
    static const MarkdownPalette& system();
    // The palette every renderer reads when it builds its styles. Starts as system(); the app installs its
    // own once at launch (setCurrent(designSystem())). Main thread only.
    static const MarkdownPalette& current();
    static void setCurrent(const MarkdownPalette& palette);
    // The palette made of the app's design-system colours.
    static MarkdownPalette designSystem();

    // The desktop's primary and secondary label colours and accent colour, as the system palette uses them.
    static MarkdownColor labelColor();
    static MarkdownColor secondaryLabelColor();
    static MarkdownColor accentColor();

    bool operator==(const MarkdownPalette&) const = default;
};

// The background of code cards and of code blocks in answer text: black at 35 % opacity in the dark
// appearance and at 4 % otherwise.
MarkdownColor codeCardBackground();

}  // namespace orvan
