#pragma once

// The counterpart of the answer renderers' benchmarks: cmark-gfm's own parse of a text with the extensions the
// app's parser attaches, timed alone.

#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <chrono>
#include <string>

namespace orvan::bench {

inline double rawParseSeconds(const std::string& text) {
    cmark_gfm_core_extensions_ensure_registered();
    const auto start = std::chrono::steady_clock::now();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_VALIDATE_UTF8);
    for (const char* name : {"table", "strikethrough", "autolink", "tasklist", "tagfilter"}) {
        cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    }
    cmark_parser_feed(parser, text.data(), text.size());
    cmark_node* document = cmark_parser_finish(parser);
    benchmark::DoNotOptimize(document);
    cmark_node_free(document);
    cmark_parser_free(parser);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace orvan::bench
