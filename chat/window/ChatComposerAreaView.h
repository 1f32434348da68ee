#pragma once

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "chat/window/ComposerArea.h"

class QLabel;
class QVBoxLayout;

namespace orvan {

class ChatComposer;
class ChatModel;
class CopyTable;
class UserDefaults;

// One offer of context from the desktop (the selection, files, a page, a message), as the launcher's context
// offers hold it.
struct ContextOffer {
    enum class Kind { selection, finder, page, clipboard, mail };
    Kind kind = Kind::selection;
    std::string title;
    std::optional<std::string> detail;
    bool operator==(const ContextOffer&) const = default;
};

// The launcher's context offers (another part builds them).
class ChatContextOffers {
public:
    virtual ~ChatContextOffers() = default;
    // Every current offer but the clipboard's.
    virtual std::vector<ContextOffer> nonClipboardOffers() const = 0;
    // Every current offer, the clipboard's included (the context popover lists them all).
    virtual std::vector<ContextOffer> allOffers() const { return nonClipboardOffers(); }
    // Looks again at the last other application for offers.
    virtual void refresh() {}
    virtual void attach(const ContextOffer& offer, ChatModel& chat) = 0;
    virtual const Observable& changed() const = 0;
};

// What the composer bar is given.
struct ComposerBarInputs {
    bool enabled = true;
    bool search = true;
    bool research = false;
    bool canSend = false;
    bool running = false;
    std::optional<std::string> sendTitle;
    std::function<void()> addFiles;
    std::function<void()> showContext;
    std::function<void(bool)> setSearch;
    std::function<void(bool)> setResearch;
    std::function<void()> send;
    std::function<void()> stop;
};

// The composer bar (attach, context, web search, deep research, model picker, send and stop) is another part's
// view; the area places it through this.
class ComposerBarView {
public:
    virtual ~ComposerBarView() = default;
    virtual QWidget* widget() = 0;
    virtual void update(const ComposerBarInputs& inputs) = 0;
};

// The chat window's composer area: the offers row, the attachment chips, the text field with its placeholder,
// the composer bar and, while research is chosen, its note. Rebuilt in place from the chat model on each change;
// keeps nothing of its own. objectNames "offers", "offer:<n>", "chips", "chip:<id>", "remove:<id>",
// "placeholder", "researchNote", "researchCut".
class ChatComposerAreaView : public QWidget {
public:
    struct Parts {
        ChatContextOffers* offers = nullptr;  // none: no offers row
        std::function<std::unique_ptr<ComposerBarView>(QWidget* parent)> bar;
        std::function<void()> showContext;  // the chat view's context refresh and popover
        const CopyTable* copy = nullptr;
    };

    ChatComposerAreaView(ChatModel& chat, UserDefaults& defaults, Parts parts, QWidget* parent = nullptr);
    ~ChatComposerAreaView() override;

    ChatComposer* composer() const { return composer_; }
    // The drop target's handler: the files go to the chat; the drop is accepted.
    bool dropFiles(const std::vector<std::filesystem::path>& files);

private:
    void render();
    void renderOffers();
    void renderChips();

    ChatModel& chat_;
    UserDefaults& defaults_;
    Parts parts_;
    QWidget* offersRow_ = nullptr;
    QWidget* chipsRow_ = nullptr;
    ChatComposer* composer_ = nullptr;
    QLabel* placeholder_ = nullptr;
    QWidget* note_ = nullptr;
    QLabel* noteText_ = nullptr;
    QLabel* cutText_ = nullptr;
    QWidget* cutRow_ = nullptr;
    std::unique_ptr<ComposerBarView> bar_;
    std::vector<ContextOffer> shownOffers_;
    std::vector<ComposerArea::Chip> shownChips_;
    bool shownRunning_ = false;
    Observable::Subscription watch_;
    Observable::Subscription watchOffers_;
};

}  // namespace orvan
