#pragma once

// Answer rendering as the launch sequence prepares it: the Markdown parser's extensions registered once and
// the answer palette made from the app's design system, before any answer is shown.

#include "app/launch/LaunchServices.h"

namespace orvan {

class MarkdownModule final : public MarkdownTheme {
public:
    struct Options {};

    explicit MarkdownModule(Options) {}

    void installPalette() override;
    // Nothing runs: the palette stays for the answers still shown.
    void windDown() {}
};

}  // namespace orvan
