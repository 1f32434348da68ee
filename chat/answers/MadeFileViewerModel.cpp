/*
 * Decides what a made file's viewer shows, as plain state that needs no widgets. The kind fixes
 * the way of reading at construction; the viewer then reports what it read through the one call
 * that matches, and that call moves the state from loading to a view or a message. SVG takes extra
 * steps first: its bytes are decoded to UTF-8, the text is checked, and the parsed size is tested
 * before the picture is reported. cutNote() and showsCopy() depend on the state these calls leave,
 * so they mean something only afterwards.
 */
#include "chat/answers/MadeFileViewerModel.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "base/ByteCountText.h"
#include "base/Text.h"
#include "ui/qt/SvgSelfContained.h"

namespace orvan {

namespace {

// Every listed kind returns inside the switch, so a new kind needs a case here; without one it
// falls to the last return and is shown as a message.
MadeFileViewerModel::Read readOf(ChatFileKind kind) {
    using Read = MadeFileViewerModel::Read;
    switch (kind.value()) {
        case ChatFileKind::svg: return Read::svg;
        case ChatFileKind::image: return Read::picture;
        case ChatFileKind::pdf: return Read::pdf;
        case ChatFileKind::markdown:
        case ChatFileKind::html:
        case ChatFileKind::csv:
        case ChatFileKind::json:
        case ChatFileKind::text:
        case ChatFileKind::script: return Read::text;
        case ChatFileKind::word:
        case ChatFileKind::excel:
        case ChatFileKind::powerpoint:  // Office documents: no viewer on this desktop
        case ChatFileKind::other: return Read::nothing;
    }
    return Read::nothing;
}

}  // namespace

std::string_view toString(MadeFileViewerModel::Showing showing) {
    using Showing = MadeFileViewerModel::Showing;
    switch (showing) {
        case Showing::loading: return "loading";
        case Showing::markdown: return "markdown";
        case Showing::code: return "code";
        case Showing::picture: return "picture";
        case Showing::pages: return "pages";
        case Showing::page: return "page";
        case Showing::message: return "message";
    }
    return "loading";
}

// The kind is taken from file_, since the parameter has been moved from, and read_ from kind_.
// This holds only while the members stay declared in that order.
MadeFileViewerModel::MadeFileViewerModel(ChatFile file, bool canvasOffered, bool pageView)
    : file_(std::move(file)),
      kind_(file_.kind()),
      canvasOffered_(canvasOffered),
      pageView_(pageView),
      read_(readOf(kind_)) {}

std::string MadeFileViewerModel::subtitle() const {
    return kind_.label(file_.name) + " \u00b7 " + byteCountText(file_.size) + MadeFileKinds::subtitleEnding(kind_);
}

// The fallback serves kinds for which MadeFileKinds gives no text limit.
std::size_t MadeFileViewerModel::readLimit() const {
    if (read_ == Read::svg) return svgReadLimit;
    return MadeFileKinds::textLimit(kind_).value_or(1'000'000);
}

// Asked twice: before the read, to decide whether lines are indexed, and after it, to choose the
// view. Sharing the one test keeps the code view from being chosen without an index.
bool MadeFileViewerModel::showsTextAsCode() const {
    return kind_ != ChatFileKind::markdown && kind_.preview() != ChatFileKind::Preview::sandboxedPage;
}

// Text and state are set together, so message_ is filled only while a message is what shows.
void MadeFileViewerModel::showMessage(std::string_view text) {
    message_ = std::string(text);
    showing_ = Showing::message;
}

void MadeFileViewerModel::nothingToRead() {
    showMessage(kind_.preview() == ChatFileKind::Preview::none ? MadeFileViewerTexts::noPreview
                                                               : MadeFileViewerTexts::cannotShow);
}

namespace {

enum class Encoding { utf8, utf16be, utf16le, utf32be, utf32le };

// The encoding an XML document's first bytes show, and the length of its byte-order mark.
std::pair<Encoding, std::size_t> encodingOf(const Bytes& b) {
    // The length is compared first, so a document shorter than the pattern, even an empty one,
    // simply doesn't match.
    const auto starts = [&b](std::initializer_list<std::uint8_t> head) {
        return b.size() >= head.size() && std::equal(head.begin(), head.end(), b.begin());
    };
    // Four-byte patterns must be tried before two-byte ones. FF FE 00 00 also begins with the
    // UTF-16 mark FF FE, and 3C 00 00 00 with 3C 00, so in the other order UTF-32 would be taken
    // for UTF-16.
    if (starts({0x00, 0x00, 0xFE, 0xFF})) return {Encoding::utf32be, 4};
    if (starts({0xFF, 0xFE, 0x00, 0x00})) return {Encoding::utf32le, 4};
    if (starts({0xFE, 0xFF})) return {Encoding::utf16be, 2};
    if (starts({0xFF, 0xFE})) return {Encoding::utf16le, 2};
    if (starts({0xEF, 0xBB, 0xBF})) return {Encoding::utf8, 3};
    // Without a mark, the first character, "<", tells the width and the order of its bytes.
    if (starts({0x00, 0x00, 0x00, 0x3C})) return {Encoding::utf32be, 0};
    if (starts({0x3C, 0x00, 0x00, 0x00})) return {Encoding::utf32le, 0};
    if (starts({0x00, 0x3C})) return {Encoding::utf16be, 0};
    if (starts({0x3C, 0x00})) return {Encoding::utf16le, 0};
    return {Encoding::utf8, 0};
}

constexpr char32_t kReplacement = 0xFFFD;

// Turns units of two or four bytes into UTF-8, starting after the mark. Whatever isn't a valid
// character becomes U+FFFD, so bad input changes the text but doesn't stop the decoding.
std::string decodeWide(const Bytes& b, std::size_t from, std::size_t width, bool bigEndian) {
    const auto unit = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            // The most significant byte is taken first in either order. For the little-endian pair
            // 3C 00 that is the second byte, then the first, which gives 0x003C.
            const std::uint32_t byte = b[at + (bigEndian ? i : width - 1 - i)];
            value = (value << 8) | byte;
        }
        return value;
    };
    std::vector<char32_t> scalars;
    std::size_t at = from;
    for (; at + width <= b.size(); at += width) {
        std::uint32_t value = unit(at);
        // Only UTF-16 has surrogate pairs. D83D followed by DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600, and the second unit is skipped. A high half without its partner is kept as it
        // is and replaced below, and the unit after it is decoded by itself.
        if (width == 2 && value >= 0xD800 && value <= 0xDBFF && at + 2 * width <= b.size()) {
            const std::uint32_t low = unit(at + width);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
                at += width;
            }
        }
        const bool scalar = value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
        scalars.push_back(scalar ? static_cast<char32_t>(value) : kReplacement);
    }
    if (at < b.size()) scalars.push_back(kReplacement);  // a unit cut short
    return text::fromScalars(scalars);
}

}  // namespace

// None means that the document wasn't read; an empty document gives an empty string instead.
std::optional<std::string> MadeFileViewerModel::svgText(const std::optional<Bytes>& document) {
    if (!document) return std::nullopt;
    const auto [encoding, mark] = encodingOf(*document);
    switch (encoding) {
        case Encoding::utf8:
            return text::sanitizeUTF8(
                std::string_view(reinterpret_cast<const char*>(document->data()) + mark, document->size() - mark));
        case Encoding::utf16be: return decodeWide(*document, mark, 2, true);
        case Encoding::utf16le: return decodeWide(*document, mark, 2, false);
        case Encoding::utf32be: return decodeWide(*document, mark, 4, true);
        case Encoding::utf32le: return decodeWide(*document, mark, 4, false);
    }
    return std::nullopt;
}

bool MadeFileViewerModel::svgWorthParsing(const std::optional<std::string>& text) {
    return text && svgIsSelfContained(*text);
}

// A side of 16384 is still accepted, 16385 is not. Zero is refused too, as Picture would have
// nothing to scale.
bool MadeFileViewerModel::svgDrawable(bool valid, int width, int height) {
    return valid && width > 0 && height > 0 && width <= svgMaxSide && height <= svgMaxSide;
}

void MadeFileViewerModel::pictureRead(bool shown) {
    if (shown) {
        showing_ = Showing::picture;
    } else {
        showMessage(MadeFileViewerTexts::pictureFailed);
    }
}

// The reader's failure is looked at first, because opened is false then as well and would hide the
// reason. A document that opened but gave no rendered page counts as one that can't be shown.
void MadeFileViewerModel::pagesRead(std::string_view readerFailure, bool opened, std::size_t pages) {
    if (!readerFailure.empty()) {
        showMessage(readerFailure);
    } else if (!opened || pages == 0) {
        showMessage(MadeFileViewerTexts::cannotShow);
    } else {
        showing_ = Showing::pages;
    }
}

void MadeFileViewerModel::textRead(const MadeFileKinds::TextPrefix* text) {
    if (text == nullptr) {
        showMessage(MadeFileViewerTexts::cannotShow);  // the copy can't be read: say so rather than spin
        return;
    }
    // Stored before the branches because cutNote() reads it later, for Markdown and code alike.
    cut_ = text->cut;
    if (kind_.preview() == ChatFileKind::Preview::sandboxedPage) {
        // Only a whole page, and only in a view that keeps it off the network.
        if (cut_ || !pageView_) {
            // When a page is both cut and without a view to show it in, the message about its size
            // wins.
            showMessage(cut_ ? MadeFileViewerTexts::pageTooLarge : MadeFileViewerTexts::pageUnsafe);
        } else {
            showing_ = Showing::page;
        }
        return;
    }
    showing_ = showsTextAsCode() ? Showing::code : Showing::markdown;
}

// Empty for a cut web page too: that one shows a message, which already says it is too large.
std::optional<std::string_view> MadeFileViewerModel::cutNote() const {
    if (!cut_) return std::nullopt;
    if (showing_ == Showing::markdown) return MadeFileViewerTexts::markdownCut;
    if (showing_ == Showing::code) return MadeFileViewerTexts::textCut;
    return std::nullopt;
}

}  // namespace orvan
