#include "chat/answers/MadeFileViewerModel.h"

#include <regex>
#include <utility>

#include "base/ByteCountText.h"

namespace orvan {

namespace {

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
        case Showing::message: return "message";
    }
    return "loading";
}

MadeFileViewerModel::MadeFileViewerModel(ChatFile file, bool canvasOffered)
    : file_(std::move(file)), kind_(file_.kind()), canvasOffered_(canvasOffered), read_(readOf(kind_)) {}

std::string MadeFileViewerModel::subtitle() const {
    return kind_.label(file_.name) + " \u00b7 " + byteCountText(file_.size) + MadeFileKinds::subtitleEnding(kind_);
}

std::size_t MadeFileViewerModel::readLimit() const {
    if (read_ == Read::svg) return svgReadLimit;
    return MadeFileKinds::textLimit(kind_).value_or(1'000'000);
}

bool MadeFileViewerModel::showsTextAsCode() const {
    return kind_ != ChatFileKind::markdown && kind_.preview() != ChatFileKind::Preview::sandboxedPage;
}

void MadeFileViewerModel::showMessage(std::string_view text) {
    message_ = std::string(text);
    showing_ = Showing::message;
}

void MadeFileViewerModel::nothingToRead() {
    showMessage(kind_.preview() == ChatFileKind::Preview::none ? MadeFileViewerTexts::noPreview
                                                               : MadeFileViewerTexts::cannotShow);
}

bool MadeFileViewerModel::svgWorthParsing(const std::optional<MadeFileKinds::TextPrefix>& text) {
    return text && !text->cut && svgIsSelfContained(text->text);
}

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
    cut_ = text->cut;
    if (kind_.preview() == ChatFileKind::Preview::sandboxedPage) {
        // No page view that keeps a page off the network exists on this desktop yet.
        showMessage(cut_ ? MadeFileViewerTexts::pageTooLarge : MadeFileViewerTexts::pageUnsafe);
        return;
    }
    showing_ = showsTextAsCode() ? Showing::code : Showing::markdown;
}

std::optional<std::string_view> MadeFileViewerModel::cutNote() const {
    if (!cut_) return std::nullopt;
    if (showing_ == Showing::markdown) return MadeFileViewerTexts::markdownCut;
    if (showing_ == Showing::code) return MadeFileViewerTexts::textCut;
    return std::nullopt;
}

bool MadeFileViewerModel::svgIsSelfContained(const std::string& svg) {
    // Any href (or url()) that is not a reference inside the document, or an inline data address, reaches
    // outside it.
    static const std::regex reference(R"re((?:href\s*=\s*["']\s*([^"']*))|(?:url\(\s*["']?\s*([^)"'\s]*)))re",
                                      std::regex::icase);
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), reference); it != std::sregex_iterator(); ++it) {
        const std::string target = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
        if (target.empty() || target.front() == '#') continue;
        if (target.rfind("data:", 0) == 0) continue;
        return false;
    }
    return true;
}

}  // namespace orvan
