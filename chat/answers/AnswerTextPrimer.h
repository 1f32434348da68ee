#pragma once

// Readies what a streamed answer's first words need before they come. The first frame of a running answer
// would otherwise pay for every first use at once: the text and code block widgets' first construction and
// polish, the code card's style sheet, the fonts of the answer's styles (body, strong, emphasis, inline code,
// headings, code) and the raster glyphs of the common characters in each. A turn's running row asks for this
// when it is made; the work runs once per process and body size, on the next pass of the event loop (after the
// frame that shows the sent question), never in a frame the answer waits on.

namespace orvan {

class AnswerTextPrimer {
public:
    // Primes on the next pass of the main loop unless this size was primed or is being primed.
    static void primeSoon(double size);
    // Primes now (unless done for this size). Returns whether it did any work.
    static bool prime(double size);
};

}  // namespace orvan
