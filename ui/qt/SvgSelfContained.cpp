#include "ui/qt/SvgSelfContained.h"

#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>
#include <string>

#include "base/Encoding.h"
#include "base/Text.h"
#include "ui/qt/ImageCodec.h"

namespace orvan {

namespace {

// The white space of CSS and of SVG attribute values.
constexpr std::string_view cssWhitespace = " \t\n\r\f";

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// An inline picture: a Base64 data address whose bytes are a raster format.
bool inlineRaster(const std::string& target) {
    if (lower(target.substr(0, 5)) != "data:") return false;
    const std::size_t comma = target.find(',');
    if (comma == std::string::npos) return false;
    const std::string header = lower(target.substr(5, comma - 5));
    if (!header.ends_with(";base64") || header.find("svg") != std::string::npos) return false;
    std::string payload;
    for (const char c : std::string_view(target).substr(comma + 1))
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') payload += c;
    const std::optional<Bytes> bytes = base64Decode(payload);
    return bytes && ImageCodec::rasterFormat(*bytes).has_value();
}

// A target that stays inside the document.
bool inside(const std::string& raw) {
    const std::string target = std::string(text::trimAscii(raw, cssWhitespace));
    return target.empty() || target.front() == '#' || inlineRaster(target);
}

// The elements whose href names another element of the document ("#id"): Qt's renderer looks such a target
// up among the document's elements. On any other element a "#id" is no reference (an <image> reads it as the
// name of a file in the working folder).
bool referencesElements(const std::string& element) {
    static constexpr std::string_view names[] = {"use",      "lineargradient", "radialgradient", "pattern",
                                                 "clippath", "marker",         "filter"};
    return std::ranges::find(names, element) != std::end(names);
}

// An href that stays inside the document on `element` (its local name, lowercased): on an <image> only inline
// raster bytes, spelt exactly "data:" from the first character (any other spelling may be read as a file name);
// "#id" only where an element is referenced; an empty target anywhere.
bool hrefInside(const std::string& element, const std::string& raw) {
    if (element == "image") return raw.starts_with("data:") && inlineRaster(raw);
    const std::string target = std::string(text::trimAscii(raw, cssWhitespace));
    return target.empty() || (target.front() == '#' && referencesElements(element));
}

// Every url() in `text` (a presentation attribute, a style attribute or a style sheet) stays inside.
bool urlsInside(const std::string& text) {
    const std::string folded = lower(text);
    for (std::size_t at = folded.find("url("); at != std::string::npos; at = folded.find("url(", at + 4)) {
        std::size_t from = at + 4;
        while (from < text.size() && std::isspace(static_cast<unsigned char>(text[from]))) ++from;
        std::size_t to;
        if (from < text.size() && (text[from] == '"' || text[from] == '\'')) {
            to = text.find(text[from], from + 1);
            ++from;
        } else {
            to = text.find(')', from);
        }
        if (to == std::string::npos) return false;  // unterminated: nobody can say where it points
        if (!inside(text.substr(from, to - from))) return false;
    }
    return true;
}

// Style text: no other sheet pulled in, no escapes that spell a function or an address the check cannot read.
bool styleInside(const std::string& text) {
    if (text.find('\\') != std::string::npos) return false;
    if (lower(text).find("@import") != std::string::npos) return false;
    return urlsInside(text);
}

}  // namespace

bool svgIsSelfContained(std::string_view text) {
    QXmlStreamReader xml(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    int inStyle = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference: return false;
            case QXmlStreamReader::ProcessingInstruction:
                if (xml.processingInstructionTarget().compare(u"xml-stylesheet", Qt::CaseInsensitive) == 0)
                    return false;
                break;
            case QXmlStreamReader::StartElement: {
                if (xml.name() == u"style") ++inStyle;
                const std::string element = lower(xml.name().toString().toStdString());
                for (const QXmlStreamAttribute& attribute : xml.attributes()) {
                    const std::string value = attribute.value().toString().toStdString();
                    if (attribute.name().compare(u"href", Qt::CaseInsensitive) == 0 && !hrefInside(element, value))
                        return false;
                    if (attribute.name() == u"style" ? !styleInside(value) : !urlsInside(value)) return false;
                }
                break;
            }
            case QXmlStreamReader::EndElement:
                if (xml.name() == u"style" && inStyle > 0) --inStyle;
                break;
            case QXmlStreamReader::Characters:
                if (inStyle > 0 && !styleInside(xml.text().toString().toStdString())) return false;
                break;
            default: break;
        }
    }
    return !xml.hasError();
}

}  // namespace orvan
