// The SVG check against hostile documents: each reference is judged as Qt's XML reader parses the document,
// so entities, character references and encodings hide nothing.
#include "ui/qt/SvgSelfContained.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <filesystem>

#include "base/Encoding.h"
#include "tests/support/TempTree.h"

namespace orvan {
namespace {

// Declares the xlink prefix: without it a body using xlink:href would be refused as malformed XML
// and its target never judged. The closing tag comes from svg().
constexpr const char* kOpen =
    R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="4" height="4">)";

// The body goes in unescaped, so a case can hold entity references, CDATA or broken markup. What
// must stand before the root element, such as a DOCTYPE, is put in front of the result by the case
// itself.
std::string svg(const std::string& body) { return kOpen + body + "</svg>"; }

// A picture inline: the bytes of a PNG's signature, or of an SVG that reaches out, in a data address.
const std::string kPNG = "data:image/png;base64," + base64Encode(std::string_view("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
// Only the Base64 payload, without a data address header, so that cases can put the same bytes
// under an SVG's media type and under a PNG's.
const std::string kNestedSVG =
    base64Encode(svg(R"svg(<image xlink:href="/home/me/secret.png" width="4" height="4"/>)svg"));

// The rows expected to pass matter as much as the refusals: a check that refused everything would
// fail on them.
TEST(SvgSelfContainedTest, OnlyReferencesInsideTheDocumentPass) {
    struct Case {
        const char* name;
        std::string text;
        bool inside;
    };
    // The raw strings carry the delimiter `svg` because a plain one would end at the first
    // parenthesis followed by a quote, as in fill="url(#g)". Neighbouring rows often fail for
    // different reasons: PNG bytes under an SVG's name are refused on the header alone, an SVG
    // under a PNG's name gets past the header and is refused on its decoded bytes, and the address
    // without ";base64" is refused before anything is decoded. The CSS escape is refused for its
    // backslash, since a search for "url(" would not find it.
    const Case cases[] = {
        {"fragments and paint servers",
         svg(R"svg(<use href="#a"/><rect fill="url(#g)" style="stroke: URL( '#h' )"/>)svg"), true},
        {"an inline PNG", svg(R"svg(<image href=")svg" + kPNG + R"svg("/>)svg"), true},
        {"a style sheet within", svg("<style><![CDATA[ rect { fill: url(#g) } ]]></style>"), true},
        {"no references at all", svg(R"svg(<rect width="4" height="4"/>)svg"), true},
        // The reproduction: an internal entity whose text is an image of a local file.
        {"an internal entity",
         R"svg(<!DOCTYPE svg [<!ENTITY pic "<image width='4' height='4' xlink:href=&#39;/home/me/secret.png&#39;/>">]>)svg" +
             svg("&pic;"),
         false},
        {"an entity in an attribute",
         R"svg(<!DOCTYPE svg [<!ENTITY u "file:///etc/passwd">]>)svg" + svg(R"svg(<image href="&u;"/>)svg"), false},
        {"an external entity", R"svg(<!DOCTYPE svg [<!ENTITY x SYSTEM "file:///etc/passwd">]>)svg" + svg("&x;"), false},
        {"a public document type",
         R"svg(<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">)svg" +
             svg(""),
         false},
        {"an undeclared entity", svg("&pic;"), false},
        {"xlink:href to a file", svg(R"svg(<image xlink:href="file:///etc/passwd"/>)svg"), false},
        {"a bare path", svg(R"svg(<image href="/tmp/fifo"/>)svg"), false},
        {"a path after spaces", svg(R"svg(<image href="  &#10;/home/me/secret.png"/>)svg"), false},
        {"a path in character references", svg(R"svg(<image href="&#x2F;home&#47;me/secret.png"/>)svg"), false},
        {"another namespace's href", svg(R"svg(<image xmlns:a="urn:x" a:HREF="/home/me/secret.png"/>)svg"), false},
        {"a fragment that is not one", svg(R"svg(<use href="other.svg#a"/>)svg"), false},
        {"url() spelt in character references", svg(R"svg(<rect style="fill: u&#114;l(file:///x)"/>)svg"), false},
        {"url() in a presentation attribute", svg(R"svg(<rect fill="url( 'https://x.org/p' )"/>)svg"), false},
        {"URL() in capitals", svg(R"svg(<rect fill="URL(file:///x)"/>)svg"), false},
        {"Url() in a style sheet", svg("<style>rect { fill: Url(file:///x) }</style>"), false},
        {"an unterminated url()", svg(R"svg(<rect fill="url(#g"/>)svg"), false},
        {"url() in a style sheet", svg("<style>rect { fill: url(file:///x) }</style>"), false},
        {"url() in a CDATA style sheet", svg(R"svg(<style><![CDATA[ rect { fill: url( "file:///x" ) } ]]></style>)svg"),
         false},
        {"an imported sheet", svg("<style>@import 'file:///x.css';</style>"), false},
        {"a CSS escape", svg(R"svg(<rect style="fill: \75 rl(file:///x)"/>)svg"), false},
        {"a style sheet instruction", R"svg(<?xml-stylesheet href="file:///x.css"?>)svg" + svg(""), false},
        {"an inline SVG", svg(R"svg(<image href="data:image/svg+xml;base64,)svg" + kNestedSVG + R"svg("/>)svg"), false},
        {"PNG bytes under an SVG's name",
         svg(R"svg(<image href="data:image/svg+xml;base64,)svg" + kPNG.substr(kPNG.find(',') + 1) + R"svg("/>)svg"),
         false},
        {"an SVG under a PNG's name", svg(R"svg(<image href="data:image/png;base64,)svg" + kNestedSVG + R"svg("/>)svg"),
         false},
        {"inline text, not Base64", svg(R"svg(<image href="data:image/png,%89PNG"/>)svg"), false},
        {"not well-formed", svg(R"svg(<image href="#a">)svg"), false},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the name tells which row failed.
    for (const Case& c : cases) EXPECT_EQ(svgIsSelfContained(c.text), c.inside) << c.name;
}

// A "#id" names an element only where an element is referenced; an <image> takes nothing but inline raster bytes.
TEST(SvgSelfContainedTest, FragmentsOnlyWhereElementsAreReferencedAndImagesOnlyInlineRaster) {
    // Holds just the body, which the loop wraps with svg() and also prints as the row's label.
    struct Case {
        std::string body;
        bool inside;
    };
    // Element and attribute names are compared without regard to case, so USE with HREF passes
    // like use with href, and IMAGE is held to the rule for image. White space is trimmed from the
    // target on other elements but not on an image: "  #a" passes on use, while a space before
    // "data:" is refused on image. An empty target passes on a and fails on image. In the "DATA:"
    // row, substr(5) drops the five characters "data:", so only the spelling of the scheme differs
    // from the accepted picture. feImage and tref are not among the elements whose "#id" counts as
    // a reference.
    const Case cases[] = {
        {R"svg(<use href="#a"/>)svg", true},
        {R"svg(<use xlink:href="  #a"/>)svg", true},
        {R"svg(<USE xlink:HREF="#a"/>)svg", true},
        {R"svg(<linearGradient id="g" xlink:href="#h"/><radialGradient href="#g"/>)svg", true},
        {R"svg(<pattern href="#p"/><clipPath href="#c"/><marker href="#m"/><filter xlink:href="#f"/>)svg", true},
        {R"svg(<a href=""><image href=")svg" + kPNG + R"svg("/></a>)svg", true},
        {R"svg(<image href="#x"/>)svg", false},
        {R"svg(<image xlink:href=" #x"/>)svg", false},
        {R"svg(<image xlink:href="&#9;&#10;#x"/>)svg", false},
        {R"svg(<IMAGE HREF="#x"/>)svg", false},
        {R"svg(<Image xlink:Href="#X"/>)svg", false},
        {R"svg(<image href=""/>)svg", false},
        {R"svg(<image href=" )svg" + kPNG + R"svg("/>)svg", false},
        {R"svg(<image href="DATA:)svg" + kPNG.substr(5) + R"svg("/>)svg", false},
        {R"svg(<a href="#x"/>)svg", false},
        {R"svg(<feImage href="#x"/>)svg", false},
        {R"svg(<text><tref href="#x"/></text>)svg", false},
        {R"svg(<use href=")svg" + kPNG + R"svg("/>)svg", false},
    };
    for (const Case& c : cases) EXPECT_EQ(svgIsSelfContained(svg(c.body)), c.inside) << c.body;
}

// What passes the check draws no file of the working folder, whatever the file's name looks like.
TEST(SvgSelfContainedTest, APictureInTheWorkingFolderIsNeverDrawn) {
    testing::TempTree folder;
    // Opaque red, so that if one of these files were drawn over the canvas, its alpha would no
    // longer be 0.
    QImage red(4, 4, QImage::Format_ARGB32);
    red.fill(Qt::red);
    // The name with a leading space catches a reader that does not trim the target, and the plain
    // one a reader that does. The format is given outright because these names have no extension
    // to tell it. A failed save leaves the test here, before the working folder is changed.
    for (const char* name : {"#x", " #x", "#X"})
        ASSERT_TRUE(red.save(QString::fromUtf8((folder / name).c_str()), "PNG"));
    // The working folder belongs to the whole process, so it is kept to be put back for the tests
    // that run after this one. The loop below uses EXPECT, which does not return early and skip
    // that step.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.root());
    // The last spelling becomes " #x" only once the XML is parsed, so it tests the resolved value
    // rather than the source text.
    for (const char* href : {"#x", " #x", "#X", "&#32;#x"}) {
        for (const char* element : {"image", "IMAGE", "use", "a"}) {
            const std::string document =
                svg(std::string("<") + element + " width=\"4\" height=\"4\" xlink:href=\"" + href + "\"/>");
            // Of the 16 documents only the four on `use` get past this line; those on image, IMAGE
            // and a are refused. The refused kinds stay in the list so that, if the check ever let
            // one through, it would be drawn and its pixel tested.
            if (!svgIsSelfContained(document)) continue;
            QSvgRenderer renderer(QByteArray::fromStdString(document));
            QImage drawn(4, 4, QImage::Format_ARGB32);
            // A new QImage has uninitialised pixels, so without this fill the alpha read below
            // would mean nothing.
            drawn.fill(Qt::transparent);
            QPainter painter(&drawn);
            renderer.render(&painter);
            // Painting is finished before the image is read.
            painter.end();
            // The point lies well inside the 4 by 4 canvas, which a picture drawn at the element's
            // width and height would cover.
            EXPECT_EQ(drawn.pixelColor(2, 2).alpha(), 0) << document;
        }
    }
    // Put back before `folder` goes out of scope, so the process is not left standing in a
    // temporary folder.
    std::filesystem::current_path(before);
}

}  // namespace
}  // namespace orvan
