#pragma once

// Collects the text of one XML part of an Office package while a streaming parser reads it. Made for one part
// (a mode, and the workbook's shared strings for a sheet) and dropped after it.
//
// Element names arrive as written, prefix included ("w:t"); an element is known by its local name, the part
// after the last ":". Attributes are looked up by their full names ("r:id").

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chat/documents/OfficeError.h"

namespace orvan {

class XMLText {
public:
    enum class Mode { document, strings, sheet, workbook, presentation, relationships };

    // The most UTF-8 bytes of collected text held at once (text, the element being collected and the shared
    // string being assembled together).
    static constexpr std::size_t maximumTextBytes = 65'536;

    using Attributes = std::vector<std::pair<std::string_view, std::string_view>>;

    explicit XMLText(Mode mode, std::vector<std::string> shared = {});
    XMLText(const XMLText&) = delete;
    XMLText& operator=(const XMLText&) = delete;

    // The parser's callbacks. Each returns false when the parse must stop (`failure` is then set).
    bool startElement(std::string_view name, const Attributes& attributes);
    bool characters(std::string_view data);
    bool endElement(std::string_view name);
    // Records a refusal found outside the callbacks above (a document type or entity declaration).
    void fail(OfficeError error);

    const Mode mode;
    std::string text;                                         // the collected text
    std::vector<std::string> strings;                         // shared strings (strings mode)
    std::vector<std::pair<std::string, std::string>> sheets;  // name and relationship id (workbook mode)
    std::vector<std::string> slideIDs;                        // relationship ids in order (presentation mode)
    std::map<std::string, std::string> relationships;         // id to target (relationships mode)
    const std::vector<std::string> shared;                    // the workbook's shared strings (sheet mode)
    std::optional<OfficeError> failure;                       // the refusal that stopped the parse

private:
    std::string buffer_;       // characters of the element being collected
    bool collecting_ = false;  // inside a text or value element
    std::string cell_;         // reference of the current cell
    std::string cellType_;     // type attribute of the current cell
    std::string item_;         // the shared string being assembled
};

}  // namespace orvan
