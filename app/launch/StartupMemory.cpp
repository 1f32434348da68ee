#include "app/launch/StartupMemory.h"

#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

namespace orvan {

namespace {

std::uintptr_t pageSize() { return static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)); }

// A mapping's address range and whether it holds anonymous (written) pages, from /proc/self/smaps.
struct Mapping {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    bool written = false;
};

std::uintptr_t hexAt(std::string_view text) {
    std::uintptr_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return value;
}

std::vector<Mapping> mappingsOf(std::string_view smaps) {
    std::vector<Mapping> out;
    while (!smaps.empty()) {
        const std::size_t newline = smaps.find('\n');
        const std::string_view line = smaps.substr(0, newline);
        smaps.remove_prefix(newline == std::string_view::npos ? smaps.size() : newline + 1);
        const std::size_t dash = line.find('-');
        const std::size_t space = line.find(' ');
        if (dash != std::string_view::npos && space != std::string_view::npos && dash < space &&
            line.find_first_not_of("0123456789abcdef") == dash) {
            out.push_back({hexAt(line.substr(0, dash)), hexAt(line.substr(dash + 1, space - dash - 1)), false});
            continue;
        }
        if (out.empty() || line.rfind("Anonymous:", 0) != 0) continue;
        std::string_view value = line.substr(10);
        value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
        std::size_t kilobytes = 0;
        std::from_chars(value.data(), value.data() + value.size(), kilobytes);
        out.back().written = out.back().written || kilobytes > 0;
    }
    return out;
}

}  // namespace

std::vector<ProgramPages> programReadOnlyPages() {
    std::vector<ProgramPages> out;
    const std::uintptr_t page = pageSize();
    // The first object dl_iterate_phdr reports is the program itself.
    struct Walk {
        std::vector<ProgramPages>* out;
        std::uintptr_t page;
    } walk{&out, page};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) -> int {
            auto& w = *static_cast<Walk*>(data);
            std::vector<ProgramPages> writable;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD || segment.p_memsz == 0) continue;
                const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
                const std::uintptr_t end = begin + segment.p_memsz;
                if ((segment.p_flags & PF_W) != 0) {
                    writable.push_back({begin & ~(w.page - 1), (end + w.page - 1) & ~(w.page - 1)});
                    continue;
                }
                // Whole pages only: a page shared with a neighbour stays as it is.
                const std::uintptr_t first = (begin + w.page - 1) & ~(w.page - 1);
                const std::uintptr_t last = end & ~(w.page - 1);
                if (first < last) w.out->push_back({first, last});
            }
            // A writable segment's pages (relocated data, made read-only after relocation) are never dropped.
            for (ProgramPages& pages : *w.out) {
                for (const ProgramPages& data : writable) {
                    if (data.begin < pages.end && pages.begin < data.end) {
                        if (data.begin <= pages.begin) pages.begin = std::min(pages.end, data.end);
                        else pages.end = data.begin;
                    }
                }
            }
            std::erase_if(*w.out, [](const ProgramPages& p) { return p.begin >= p.end; });
            return 1;
        },
        &walk);
    return out;
}

std::vector<ProgramPages> untouchedByWrites(const std::vector<ProgramPages>& pages, std::string_view smaps) {
    const std::vector<Mapping> mappings = mappingsOf(smaps);
    std::vector<ProgramPages> out;
    for (const ProgramPages& range : pages) {
        // Each part of the range lies in one mapping; a part no mapping describes is left alone.
        for (const Mapping& mapping : mappings) {
            const std::uintptr_t begin = std::max(range.begin, mapping.begin);
            const std::uintptr_t end = std::min(range.end, mapping.end);
            if (begin < end && !mapping.written) out.push_back({begin, end});
        }
    }
    return out;
}

std::size_t releaseStartupMemory() {
    malloc_trim(0);
    std::ifstream in("/proc/self/smaps");
    const std::string smaps((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (smaps.empty()) return 0;
    std::size_t dropped = 0;
    for (const ProgramPages& range : untouchedByWrites(programReadOnlyPages(), smaps)) {
        // Read-only file pages with no private copy: dropping the mapping loses nothing, the next use maps the
        // page cache's page again.
        if (madvise(reinterpret_cast<void*>(range.begin), range.end - range.begin, MADV_DONTNEED) == 0)
            dropped += range.end - range.begin;
    }
    return dropped;
}

}  // namespace orvan
