#pragma once

// The text of an Office package read straight from its ZIP archive: the body of a word-processing document,
// each slide of a presentation in slide order, the stored cell values of each sheet of a workbook in sheet
// order. Only the parts needed are read, in memory, under fixed limits on entries, sizes, part paths and XML
// constructs.

#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/Bytes.h"
#include "chat/documents/OfficeError.h"

namespace orvan {

struct OfficeExtractor {
    OfficeExtractor() = delete;

    static constexpr std::size_t maximumEntries = 2'000;
    static constexpr std::uint64_t maximumPackageBytes = 52'428'800;  // declared in total, and read in total
    static constexpr std::uint64_t maximumPartBytes = 8'388'608;
    static constexpr std::size_t maximumTextBytes = 65'536;  // the output, header included
    static constexpr std::size_t readBufferBytes = 16'384;

    static constexpr std::string_view header =
        "Text extraction only. Images, charts, layout, macros and external links are not included.\n";

    // The text of the package; `extension` is "docx", "xlsx" or "pptx" in lower case. Throws OfficeError,
    // CancellationError once `stop` is requested (checked before each part and at every chunk read),
    // ZipArchiveError when the archive reader itself fails, or OfficeReaderMissingError when the module that
    // reads archives and XML (loaded with the first package) cannot be loaded.
    static std::string extract(const Bytes& package, std::string_view extension, std::stop_token stop = {});
};

}  // namespace orvan
