// The SVG check against hostile documents: each reference is judged as Qt's XML reader parses the document,
// so entities, character references and encodings hide nothing.
#include "chat/answers/SvgSelfContained.h"

#include <gtest/gtest.h>

#include "base/Encoding.h"
#include "chat/answers/MadeFileViewerModel.h"

namespace orvan {
namespace {

constexpr const char* kOpen =
    R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="4" height="4">)";

std::string svg(const std::string& body) { return kOpen + body + "</svg>"; }

// A picture inline: the bytes of a PNG's signature, or of an SVG that reaches out, in a data address.
const std::string kPNG = "data:image/png;base64," + base64Encode(std::string_view("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
const std::string kNestedSVG = base64Encode(svg(R"(<image xlink:href="/home/me/secret.png" width="4" height="4"/>)"));

TEST(SvgSelfContainedTest, OnlyReferencesInsideTheDocumentPass) {
    struct Case {
        const char* name;
        std::string text;
        bool inside;
    };
    const Case cases[] =
    { {"fragments and paint servers", svg(R"(<use href="#a"/><rect fill="url(#g)" style = "stroke: URL( '#h' )" / >) "),
       true},
      {"an inline PNG", svg(R"(<image href=")" + kPNG + R"("/>)"), true},
      {"a style sheet within", svg("<style><![CDATA[ rect { fill: url(#g) } ]]></style>"), true},
      {"no references at all", svg(R"(<rect width="4" height="4"/>)"), true},
      // The reproduction: an internal entity whose text is an image of a local file.
      {"an internal entity",
       R"(<!DOCTYPE svg [<!ENTITY pic "<image width='4' height='4' xlink:href=&#39;/home/me/secret.png&#39;/>">]>)" +
           svg("&pic;"),
       false},
      {"an entity in an attribute",
       R"(<!DOCTYPE svg [<!ENTITY u "file:///etc/passwd">]>)" + svg(R"(<image href="&u;"/>)"), false},
      {"an external entity", R"(<!DOCTYPE svg [<!ENTITY x SYSTEM "file:///etc/passwd">]>)" + svg("&x;"), false},
      {"a public document type",
       R"(<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">)" +
           svg(""),
       false},
      {"an undeclared entity", svg("&pic;"), false},
      {"xlink:href to a file", svg(R"(<image xlink:href="file:///etc/passwd"/>)"), false},
      {"a bare path", svg(R"(<image href="/tmp/fifo"/>)"), false},
      {"a path after spaces", svg(R"(<image href="  &#10;/home/me/secret.png"/>)"), false},
      {"a path in character references", svg(R"(<image href="&#x2F;home&#47;me/secret.png"/>)"), false},
      {"another namespace's href", svg(R"(<image xmlns:a="urn:x" a:HREF="/home/me/secret.png"/>)"), false},
      {"a fragment that is not one", svg(R"(<use href="other.svg#a"/>)"), false},
      {"url() spelt in character references", svg(R"(<rect style="fill: u&#114;l(file:///x)" / >) "), false},
       {"url() in a presentation attribute",
        svg(R"(<rect fill="url( 'https://x.org/p' )" / >) "), false},
        {"an unterminated url()", svg(R"(<rect fill="url(#g"/>)"), false},
        {"url() in a style sheet", svg("<style>rect { fill: url(file:///x) }</style>"), false},
        {"url() in a CDATA style sheet", svg(R"(<style><![CDATA[ rect { fill: url( "file:///x" ) } ]]></style>)"),
         false},
        {"an imported sheet", svg("<style>@import 'file:///x.css';</style>"), false},
        {
            "a CSS escape",
            svg(R"(<rect style="fill: \75 rl(file:///x)" / >) "), false},
            {"a style sheet instruction", R"(<?xml-stylesheet href="file:///x.css"?>)" + svg(""), false},
            {"an inline SVG", svg(R"(<image href="data:image/svg+xml;base64,)" + kNestedSVG + R"("/>)"), false},
            {"an SVG under a PNG's name", svg(R"(<image href="data:image/png;base64,)" + kNestedSVG + R"("/>)"), false},
            {"inline text, not Base64", svg(R"(<image href="data:image/png,%89PNG"/>)"), false},
            {"not well-formed", svg(R"(<image href="#a">)"), false},
        };
    for (const Case& c : cases) EXPECT_EQ(svgIsSelfContained(c.text), c.inside) << c.name;
}

TEST(SvgSelfContainedTest, TheDocumentsEncodingHidesNothing) {
    const auto utf16 = [](const std::string& text, bool bigEndian) {
        Bytes out = bigEndian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
        for (const char c : text) {
            const std::uint8_t unit[2] = {static_cast<std::uint8_t>(c), 0};
            out.push_back(unit[bigEndian ? 1 : 0]);
            out.push_back(unit[bigEndian ? 0 : 1]);
        }
        return out;
    };
    const std::string hostile =
        R"(<!DOCTYPE svg [<!ENTITY pic "<image width='4' height='4' xlink:href=&#39;/home/me/secret.png&#39;/>">]>)" +
        svg("&pic;");
    for (const bool bigEndian : {false, true}) {
        EXPECT_FALSE(MadeFileViewerModel::svgWorthParsing(MadeFileViewerModel::svgText(utf16(hostile, bigEndian))));
        EXPECT_TRUE(MadeFileViewerModel::svgWorthParsing(MadeFileViewerModel::svgText(utf16(svg(""), bigEndian))));
    }
    // A declaration that names another encoding changes nothing: the text was decoded by its bytes.
    EXPECT_FALSE(svgIsSelfContained(R"(<?xml version="1.0" encoding="UTF-16"?>)" + hostile));
}

}  // namespace
}  // namespace orvan
