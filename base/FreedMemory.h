#pragma once

namespace orvan {

// Gives the heap's free pages back to the system, in every arena of the C library (each thread that allocated
// has its own): for work that has just ended after holding many megabytes for a while (an import's decoder and
// store batches, a streamed answer's row), whose freed pages the C library would otherwise keep mapped while the
// process idles. Any thread; it walks the free lists, so call it once at such an end, not per allocation. Does
// nothing where the C library has no trim.
void returnFreedMemory();

}  // namespace orvan
