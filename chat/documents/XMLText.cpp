/*
 * Turns the events of a streaming XML parser into plain text, shared strings, or lists of names
 * and ids, depending on the mode. A text or value element opens a buffer, character data fills it
 * piece by piece, and the closing tag sends it to the place the mode calls for. The first failure
 * is kept, and from then on each callback returns false.
 */
#include "chat/documents/XMLText.h"

#include <cstdint>

#include "base/Encoding.h"

namespace orvan {
namespace {

// "w:t" gives "t"; a name without a colon comes back whole. The result is a view into the
// argument.
std::string_view localName(std::string_view name) {
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::optional<std::string_view> attribute(const XMLText::Attributes& attributes, std::string_view name) {
    for (const auto& [key, value] : attributes) {
        if (key == name) return value;
    }
    return std::nullopt;
}

}  // namespace

XMLText::XMLText(Mode m, std::vector<std::string> sharedStrings) : mode(m), shared(std::move(sharedStrings)) {}

void XMLText::fail(OfficeError error) {
    if (!failure) failure = std::move(error);
}

bool XMLText::startElement(std::string_view name, const Attributes& attributes) {
    const std::string_view local = localName(name);
    if (local == "t" || local == "v") {
        collecting_ = true;
        buffer_.clear();
    } else if (local == "si") {
        item_.clear();
    } else if (local == "c") {
        // Copied out of the views because endElement needs both after this callback has returned.
        // A cell without a reference is written as "?".
        cell_ = std::string(attribute(attributes, "r").value_or("?"));
        cellType_ = std::string(attribute(attributes, "t").value_or(""));
    }
    if (mode == Mode::relationships && local == "Relationship") {
        // A missing TargetMode compares unequal to "External", so relationships that leave it out
        // are kept.
        if (attribute(attributes, "TargetMode") != std::optional<std::string_view>("External")) {
            const auto id = attribute(attributes, "Id");
            const auto target = attribute(attributes, "Target");
            if (id && target) relationships[std::string(*id)] = std::string(*target);
        }
    } else if (mode == Mode::presentation && local == "sldId") {
        if (const auto id = attribute(attributes, "r:id")) slideIDs.emplace_back(*id);
    } else if (mode == Mode::workbook && local == "sheet") {
        if (const auto id = attribute(attributes, "r:id"))
            sheets.emplace_back(std::string(attribute(attributes, "name").value_or("Sheet")), std::string(*id));
    }
    return !failure;
}

bool XMLText::characters(std::string_view data) {
    if (collecting_) buffer_.append(data);
    // With 65,000 bytes in text and none in item_, a buffer of 536 bytes still passes and 537
    // stops the parse.
    if (buffer_.size() + text.size() + item_.size() > maximumTextBytes) {
        fail(OfficeError::limit());
        return false;
    }
    return !failure;
}

bool XMLText::endElement(std::string_view name) {
    const std::string_view local = localName(name);
    if (local == "t" || local == "v") {
        collecting_ = false;
        switch (mode) {
            case Mode::sheet: {
                std::string value = buffer_;
                if (cellType_ == "s") {
                    // A cell of type "s" holds an index, not its text: "3" stands for shared[3],
                    // and with three shared strings it is refused as damaged.
                    const std::optional<std::int64_t> index = parseDecimalInteger(buffer_);
                    if (!index || *index < 0 || static_cast<unsigned long long>(*index) >= shared.size()) {
                        fail(OfficeError::damaged());
                        return false;
                    }
                    value = shared[static_cast<std::size_t>(*index)];
                }
                text += cell_ + ": " + value + "\n";
                break;
            }
            // One shared string may be split over several text elements; they are joined here and
            // stored when its "si" closes.
            case Mode::strings: item_ += buffer_; break;
            default: text += buffer_; break;
        }
    }
    if (mode == Mode::document) {
        // Paragraphs close inside their table cell, so a row with cells A and B becomes
        // "A\n\tB\n\t\n".
        if (local == "p" || local == "tr") text += '\n';
        if (local == "tc") text += '\t';
    }
    if (mode == Mode::strings && local == "si") strings.push_back(item_);
    return !failure;
}

}  // namespace orvan
