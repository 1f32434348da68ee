#pragma once

// What a made file's viewer shows, decided from the file's kind and from what was read of its local copy: the
// header (symbol, name, subtitle, Copy, "Open in canvas", "Save…"), how the copy is read, and then one of
// Markdown, a read-only monospaced view (code, text, tables), a picture, PDF pages or a message for what can't
// be shown here, with a note when only the first megabyte is shown. The viewer reads the copy as read() says,
// tells the model what it got, and draws what the model then shows. Plain values: no Qt.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/Bytes.h"
#include "chat/answers/MadeFileKinds.h"
#include "core/platform/ChatFiles.h"

namespace orvan {

// The words a person reads in a made file's viewer, in one place.
namespace MadeFileViewerTexts {
inline constexpr std::string_view copy = "Copy";
inline constexpr std::string_view copied = "Copied";
inline constexpr std::string_view openInCanvas = "Open in canvas";
inline constexpr std::string_view save = "Save\u2026";
inline constexpr std::string_view loading = "Loading";
inline constexpr std::string_view fileContents = "File contents";  // the text view's accessible name
inline constexpr std::string_view pageTooLarge =
    "This page is too large to show here. Save it to open it in a browser.";
inline constexpr std::string_view pageUnsafe =
    "This page can\u2019t be shown safely here. Save it to open it in a browser.";
inline constexpr std::string_view pictureFailed =
    "This picture can\u2019t be shown here. Save it to open it in another app.";
inline constexpr std::string_view noPreview = "No preview for this kind of file. Save it to open it in another app.";
inline constexpr std::string_view cannotShow = "This file can\u2019t be shown here. Save it to open it in another app.";
inline constexpr std::string_view markdownCut =
    "Showing the first megabyte. Save the file, or open it in a canvas, for all of it.";
inline constexpr std::string_view textCut = "Showing the first megabyte. Copy and Save take the whole file.";
}  // namespace MadeFileViewerTexts

class MadeFileViewerModel {
public:
    // How the viewer reads the local copy.
    enum class Read {
        nothing,  // nothing to read: the message shows as soon as the viewer loads
        svg,      // the SVG document whole (at most readLimit() bytes), decoded, checked, then parsed once
        picture,  // a raster picture, decoded within pictureAllocationLimitMB
        pdf,      // the PDF's pages (at most maxPages), rendered
        text,     // the first readLimit() bytes as text
    };
    // What the content area shows.
    enum class Showing { loading, markdown, code, picture, pages, page, message };

    static constexpr std::size_t svgReadLimit = 10'000'000;
    static constexpr int svgMaxSide = 16384;
    static constexpr int maxPages = 50;
    static constexpr int pictureAllocationLimitMB = 256;

    // `canvasOffered`: the window can open a canvas ("Open in canvas" is offered for Markdown only then).
    // `pageView`: a web page can be shown in a view that keeps it off the network.
    MadeFileViewerModel(ChatFile file, bool canvasOffered, bool pageView = false);

    // ---- the header ----
    const char* symbol() const { return MadeFileKinds::symbol(kind_); }
    std::string title() const { return file_.displayName(); }
    // "<kind> · <size>", with " · never run" for scripts and " · shown with its network off" for pages.
    std::string subtitle() const;
    // Copy is offered for text, JSON and scripts; it shows once the text is on screen.
    bool offersCopy() const { return MadeFileKinds::offersCopy(kind_); }
    bool offersCanvas() const { return canvasOffered_ && kind_ == ChatFileKind::markdown; }

    // ---- reading the copy ----
    Read read() const { return read_; }
    // The bytes read as text (Read::svg and Read::text).
    std::size_t readLimit() const;
    // Whether the text read goes to the monospaced view, whose lines are indexed as the copy is read.
    bool indexesLines() const { return read_ == Read::text && showsTextAsCode(); }

    // ---- what was read: each settles what is shown ----
    // Read::nothing: the kind has no preview here.
    void nothingToRead();
    // Read::svg: the document's text as UTF-8, whichever of XML's encodings it is written in: UTF-8, UTF-16 or
    // UTF-32, with or without a byte-order mark, told from its first bytes as an XML reader tells it (invalid
    // sequences become U+FFFD). None when the document could not be read whole. The text is checked and then
    // parsed as it is, its own encoding declaration ignored, so the parser reads what was checked.
    static std::optional<std::string> svgText(const std::optional<Bytes>& document);
    // Read::svg: whether the document's text is worth parsing (read whole, and staying inside itself).
    static bool svgWorthParsing(const std::optional<std::string>& text);
    // Whether a parsed SVG document can be drawn: valid, with a size that is not absurd.
    static bool svgDrawable(bool valid, int width, int height);
    // Read::svg and Read::picture: whether a picture came of it.
    void pictureRead(bool shown);
    // Read::pdf: why the PDF reader could not be loaded (shown as it is; empty: it was loaded), else whether
    // the document opened and how many pages were rendered.
    void pagesRead(std::string_view readerFailure, bool opened, std::size_t pages);
    // Read::text: the text read, or nullptr when the copy can't be read.
    void textRead(const MadeFileKinds::TextPrefix* text);

    // ---- what is shown ----
    Showing showing() const { return showing_; }
    // The message shown (Showing::message), else empty.
    const std::string& message() const { return message_; }
    // The note under the text when only its first megabyte is shown.
    std::optional<std::string_view> cutNote() const;
    // Copy is offered and the text it copies is on screen.
    bool showsCopy() const { return offersCopy() && (showing_ == Showing::markdown || showing_ == Showing::code); }

private:
    bool showsTextAsCode() const;
    void showMessage(std::string_view text);

    ChatFile file_;
    ChatFileKind kind_;
    bool canvasOffered_;
    bool pageView_ = false;
    Read read_;
    Showing showing_ = Showing::loading;
    std::string message_;
    bool cut_ = false;
};

std::string_view toString(MadeFileViewerModel::Showing showing);

}  // namespace orvan
