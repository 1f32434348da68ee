#pragma once

// What the start alone used, given back once it has settled.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace orvan {

// A range of the program's own read-only pages: its code, constants and unwinding tables.
struct ProgramPages {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};

// The program's read-only loaded segments, each narrowed to the whole pages it alone covers (a page it shares
// with a writable segment is left out).
std::vector<ProgramPages> programReadOnlyPages();

// Of `pages`, the parts that the mappings described by `smaps` (the text of /proc/self/smaps) hold as file pages
// only: a mapping with anonymous pages in it (a debugger's breakpoint written into the code) is left out.
std::vector<ProgramPages> untouchedByWrites(const std::vector<ProgramPages>& pages, std::string_view smaps);

// Gives back what the start alone used, once its deferred steps have run: the heap's free pages (glibc keeps
// them mapped otherwise) and the mappings of the program's own code and read-only data. Most of the code the
// start ran (every module's construction, the first window's making) never runs again, yet the kernel maps the
// program's pages in 64 KiB runs around each one touched, so the start leaves nearly the whole program mapped.
// The pages stay in the page cache: code that runs later maps its pages again from there, without reading the
// disk, and the kernel may reclaim the rest first when memory runs short. Returns the bytes of mappings dropped.
std::size_t releaseStartupMemory();

}  // namespace orvan
