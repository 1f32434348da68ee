#pragma once

// Answer rendering as the launch sequence prepares it: the Markdown parser's extensions registered once and
// the answer palette made from the app's design system, before any answer is shown.

#include "app/launch/LaunchServices.h"

namespace orvan {

class AnswerRendering final : public MarkdownTheme {
public:
    void installPalette() override;
};

}  // namespace orvan
