/*
 * Supplies a ChatView with the factories and callbacks it is assembled from, among them two
 * adapters: one keeps a thread header in step with the chat model, the other a composer bar. State
 * flows from the model into the widgets, while presses and keys go back as calls on the model,
 * whose next change redraws the widgets. The factories hold the model and the key map by
 * reference, so both must outlive the returned parts and the widgets made from them. The last app
 * is asked for at the moment of use, so an insert goes to the app that is last then.
 */
#include "chat/window/ChatWindowParts.h"

#include <QShortcut>
#include <QVBoxLayout>

#include <memory>
#include <utility>
#include <vector>

#include "chat/answers/ModelPickerPill.h"
#include "chat/answers/ThreadComposerBar.h"
#include "chat/answers/ThreadHeader.h"
#include "chat/window/ChatModel.h"
#include "chat/window/ChatText.h"
#include "chat/window/SharePopover.h"
#include "ui/keys/OrvanKeyMap.h"

namespace orvan {

namespace {

// A command without a keyboard shortcut gives an empty sequence. A QShortcut set to it answers no
// key and its text form is empty, so callers need no case of their own.
QKeySequence keysOf(const OrvanKeyMap& keys, OrvanKeyMap::Command command) {
    if (const auto shortcut = keys.keyboardShortcut(command))
        return QKeySequence(QString::fromStdString(shortcut->portableText()));
    return {};
}

// The header of the chat: a ThreadHeader made afresh whenever what it shows changes (title, context line,
// whether there is something to share); the share flag lives here so that a rebuilt header keeps it. Behind it
// sit the window's chat commands, reached by their keys from anywhere in the window while the chat shows:
// share the chat, insert the last answer, stop, and the model picker and effort of the composer.
class ChatHeaderView : public QWidget {
public:
    // The header's menu: whether the chat has one now, what it holds, and what tells that the first may change.
    struct Menu {
        // Asked again at each render, so the menu can come and go while the header view lives.
        std::function<bool()> listed;
        std::function<void(QMenu&)> fill;
        // Not owned. Null means that the menu's presence is looked at again only when the chat
        // itself changes.
        const Observable* changes = nullptr;
    };

    ChatHeaderView(ChatModel& chat, std::function<QWidget*(ChatModel&, std::function<void()>)> sharePopover,
                   OrvanKeyMap& keys, std::function<std::optional<ChatTargetApp>()> lastApp, Menu menu,
                   QWidget* parent)
        : QWidget(parent),
          chat_(chat),
          sharePopover_(std::move(sharePopover)),
          keys_(keys),
          lastApp_(lastApp),
          menu_(std::move(menu)) {
        setObjectName(QStringLiteral("chatHeader"));
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(0);
        // Makes the first header, so that header() is not null once the constructor is done.
        render();
        watch_ = chat_.changes().observe([this] { render(); });
        if (menu_.changes != nullptr) watchListed_ = menu_.changes->observe([this] { render(); });
        // Goes by what the last render saw: a header gets its popover factory only with canShare,
        // so opening without it would have nothing to show.
        command(OrvanKeyMap::Command::share, [this] {
            if (header_ != nullptr && shown_.canShare) header_->setSharing(true);
        });
        // Needs both an answer and an app, else the key does nothing. The thread's own insert hook
        // differs: it passes a missing app on to the chat.
        command(OrvanKeyMap::Command::insert, [this] {
            const auto answer = chat_.lastAnswer();
            const auto app = lastApp_();
            if (answer && app) chat_.insert(*answer, app);
        });
        command(OrvanKeyMap::Command::stop, [this] {
            if (chat_.isRunning()) chat_.stop();
        });
        // Flips the flag in the model, not the pill; the pill follows when ChatComposerBar::update
        // compares the two.
        command(OrvanKeyMap::Command::modelPicker, [this] { chat_.setPickerOpen(!chat_.pickerOpen()); });
        command(OrvanKeyMap::Command::cycleEffort, [this] { chat_.cycleEffort(); });
        // bindKeys goes over commands_, so it has to come after the commands are registered. A
        // later change of the key map gives the same QShortcut objects new keys.
        watchKeys_ = keys_.changes().observe([this] { bindKeys(); });
        bindKeys();
    }

    // Ask again after each change of the chat: a rebuild puts another header in place and the old
    // pointer dies soon after.
    ThreadHeader* header() const { return header_; }

private:
    // What a header is built from, compared as a whole to decide on a rebuild. Anything new that
    // the header shows must become a field here, or render would return early and leave the old
    // value on screen.
    struct Shown {
        std::string title;
        std::optional<std::string> context;
        bool canShare = false;
        bool hasMenu = false;
        bool operator==(const Shown&) const = default;
    };

    // Takes a snapshot and builds a new header only if it differs from the last one. The first
    // message of a chat, for example, turns canShare from false to true and so brings a new
    // header, while a change that leaves the snapshot alike ends at the comparison.
    void render() {
        // The order of the menu tests matters: calling an empty std::function throws, so listed is
        // tested before it is called.
        Shown now{chat_.thread().title, headerContext(chat_.thread(), chat_.turn()),
                  sharePopover_ && !chat_.thread().messages.empty(), menu_.listed && menu_.fill && menu_.listed()};
        // The null test forces the first build even if the snapshot equals a default Shown, as
        // with an empty title, no context and nothing to share.
        if (header_ != nullptr && shown_ == now) return;
        shown_ = now;
        // Forgets an open popover once there is nothing to share; otherwise a later header that
        // can share would open it unasked.
        if (!now.canShare) sharing_ = false;
        ThreadHeader::Options options;
        options.title = QString::fromStdString(now.title);
        if (now.context) options.context = QString::fromStdString(*now.context);
        options.canShare = now.canShare;
        if (now.canShare) {
            options.sharePopover = [this] {
                // The closer reads header_ when it is called, not when the popover opens, because
                // the header may have been replaced in between.
                return sharePopover_(chat_, [this] {
                    if (header_ != nullptr) header_->setSharing(false);
                });
            };
        }
        // Keeps what the header reports, so that the next rebuild can open the popover again.
        options.sharingChanged = [this](bool sharing) { sharing_ = sharing; };
        options.hasMenu = now.hasMenu;
        if (now.hasMenu) options.menu = [fill = menu_.fill](QMenu* menu) { fill(*menu); };
        auto* fresh = new ThreadHeader(std::move(options), this);
        fresh->setObjectName(QStringLiteral("threadHeader"));
        if (header_ != nullptr) {
            // QLayout::replaceWidget hands the old item to the caller and leaves the widget alive,
            // so the two are disposed of separately.
            delete layout_->replaceWidget(header_, fresh);  // the old header's layout item
            // The old header lives on until the event loop deletes it. Without its name, a search
            // for "threadHeader" finds only the new one.
            header_->setObjectName(QString());
            header_->hide();
            // Deferred because render may be reached from a callback of this very header, which
            // must not be destroyed while its code runs.
            header_->deleteLater();
        } else {
            layout_->addWidget(fresh);
        }
        header_ = fresh;
        // Comes after header_ is set, since the popover's closer goes through it. At this point
        // sharing_ implies canShare, as it was cleared above otherwise.
        if (sharing_) header_->setSharing(true);
    }

    // A command of the window: its key works wherever the focus is in the window, while the header shows.
    void command(OrvanKeyMap::Command which, std::function<void()> action) {
        // Owned by this widget as its Qt parent; commands_ only points to it. It has no key until
        // bindKeys runs.
        auto* key = new QShortcut(this);
        key->setContext(Qt::WindowShortcut);
        QObject::connect(key, &QShortcut::activated, this, std::move(action));
        commands_.emplace_back(which, key);
    }
    void bindKeys() {
        for (auto& [which, key] : commands_) key->setKey(keysOf(keys_, which));
    }

    ChatModel& chat_;
    std::function<QWidget*(ChatModel&, std::function<void()>)> sharePopover_;
    OrvanKeyMap& keys_;
    std::function<std::optional<ChatTargetApp>()> lastApp_;
    Menu menu_;
    QVBoxLayout* layout_ = nullptr;
    ThreadHeader* header_ = nullptr;
    Shown shown_;
    bool sharing_ = false;
    // The subscriptions below are declared after the fields their callbacks read, and are
    // therefore destroyed before them.
    std::vector<std::pair<OrvanKeyMap::Command, QShortcut*>> commands_;
    Observable::Subscription watch_;
    Observable::Subscription watchListed_;
    Observable::Subscription watchKeys_;
};

// The composer bar of the chat window: the thread's bar with the model picker pill as its model control. The
// area hands in fresh inputs (and their actions) on every change; the bar's own callbacks read the latest.
class ChatComposerBar final : public ComposerBarView {
public:
    // Makes the pill first, because the bar takes it as its model control. The callbacks capture
    // this object, so it must live as long as the widgets can be pressed.
    ChatComposerBar(ChatModel& chat, OrvanKeyMap& keys,
                    std::function<QWidget*(ChatModel&, std::function<void()>)> contextPopover, QWidget* parent)
        : chat_(chat), contextPopover_(std::move(contextPopover)) {
        ModelPickerActions actions;
        // No choice reaches the model as an empty string, here and for the effort.
        actions.choose = [this](std::optional<std::string> model) { chat_.setModelID(model.value_or("")); };
        actions.chooseEffort = [this](std::optional<std::string> effort) { chat_.setEffort(effort.value_or("")); };
        actions.add = [this](const ModelPicker::Entry& entry) { chat_.addAndChoose(entry.id); };
        actions.manage = [this] { chat_.manageModels(); };
        const QKeySequence pickerKeys = keysOf(keys, OrvanKeyMap::Command::modelPicker);
        pill_ = new ModelPickerPill(chat_.pickerChoice(), false, std::move(actions),
                                    pickerKeys.toString(QKeySequence::NativeText));
        pill_->setObjectName(QStringLiteral("modelPicker"));
        pill_->setOpenChanged([this](bool open) { chat_.setPickerOpen(open); });

        ThreadComposerBar::Options options;
        options.addFiles = [this] { call(inputs_.addFiles); };
        // "Context" looks again at the offers and opens the popover over them (a second press closes it).
        options.showContext = [this] {
            // Refreshes before the popover opens, so that it is built over the new offers. The
            // press that closes it refreshes as well.
            call(inputs_.showContext);
            if (contextPopover_) setContextShown(!bar_->state().contextShown);
        };
        if (contextPopover_) {
            options.contextPopover = [this] { return contextPopover_(chat_, [this] { setContextShown(false); }); };
        }
        options.searchChanged = [this](bool on) {
            // The area may leave a callback empty, and calling an empty std::function would throw.
            if (inputs_.setSearch) inputs_.setSearch(on);
        };
        options.researchChanged = [this](bool on) {
            if (inputs_.setResearch) inputs_.setResearch(on);
        };
        options.send = [this] { call(inputs_.send); };
        options.stop = [this] { call(inputs_.stop); };
        options.modelControl = pill_;
        options.attachKeys = keysOf(keys, OrvanKeyMap::Command::attach);
        bar_ = new ThreadComposerBar(std::move(options), {}, parent);
        bar_->setObjectName(QStringLiteral("composerBar"));
    }

    QWidget* widget() override { return bar_; }

    void update(const ComposerBarInputs& inputs) override {
        // Stored first, as the bar's callbacks act through inputs_ and not through what they were
        // built with.
        inputs_ = inputs;
        ThreadComposerBar::State state;
        state.enabled = inputs.enabled;
        state.search = inputs.search;
        state.research = inputs.research;
        state.canSend = inputs.canSend;
        state.running = inputs.running;
        if (inputs.sendTitle) state.sendTitle = QString::fromStdString(*inputs.sendTitle);
        // The inputs know nothing of the popover, so its state is carried over from the bar.
        // Without this, typing a letter would close it.
        state.contextShown = bar_->state().contextShown;
        bar_->setState(state);
        pill_->setChoice(chat_.pickerChoice());
        // Acts only on a difference, so an update that follows the pill's own report of opening
        // does not open it a second time.
        if (pill_->isOpen() != chat_.pickerOpen()) pill_->setOpen(chat_.pickerOpen());
    }

private:
    static void call(const std::function<void()>& action) {
        if (action) action();
    }

    // Starts from a copy of the bar's present state, so that only the popover's flag changes.
    void setContextShown(bool shown) {
        ThreadComposerBar::State state = bar_->state();
        state.contextShown = shown;
        bar_->setState(std::move(state));
    }

    ChatModel& chat_;
    std::function<QWidget*(ChatModel&, std::function<void()>)> contextPopover_;
    ComposerBarInputs inputs_;
    ModelPickerPill* pill_ = nullptr;
    ThreadComposerBar* bar_ = nullptr;
};

}  // namespace

ChatView::Parts chatWindowParts(ChatModel& chat, ChatWindowEnvironment environment) {
    ChatView::Parts parts;
    // A missing lastApp is replaced by one that answers none, so the lambdas below can call it
    // without a test.
    auto lastApp = environment.lastApp ? environment.lastApp
                                       : std::function<std::optional<ChatTargetApp>()>([] { return std::nullopt; });
    const std::string shareKeys =
        keysOf(environment.keys, OrvanKeyMap::Command::share).toString(QKeySequence::NativeText).toStdString();
    // Has to run before parts.header copies sharePopover. After it the header is given a popover
    // factory in either case.
    if (!environment.sharePopover) {
        environment.sharePopover = [share = environment.share, shareKeys, lastApp](ChatModel& model,
                                                                                   std::function<void()> close) {
            const auto app = lastApp();
            const std::optional<std::string> frontApp = app ? app->name : std::nullopt;
            // The app's name is fixed when the popover opens, but the target is asked for again
            // when the insert happens.
            ShareContext context = SharePopover::contextOf(
                model, frontApp, [&model, lastApp](std::string text) { model.insert(std::move(text), lastApp()); });
            return static_cast<QWidget*>(new SharePopover(
                std::nullopt, std::move(context), SharePopover::servicesOf(model, share, shareKeys), std::move(close)));
        };
    }
    // The key map capture binds to the map itself, not to the environment, which ends with this
    // call. The other things needed later are copied.
    parts.header = [&chat, share = environment.sharePopover, &keys = environment.keys, lastApp,
                    menu = ChatHeaderView::Menu{environment.listed, environment.menu, environment.deletedChanges}](
                       QWidget* parent) -> QWidget* {
        return new ChatHeaderView(chat, share, keys, lastApp, menu, parent);
    };
    parts.character = environment.character;
    parts.composer.offers = environment.offers;
    parts.composer.copy = environment.copy;
    // Left empty without offers, which the bar's call helper takes as nothing to do.
    if (environment.offers) parts.composer.showContext = [offers = environment.offers] { offers->refresh(); };
    parts.composer.bar = [&chat, &keys = environment.keys,
                          context = environment.contextPopover](QWidget* parent) -> std::unique_ptr<ComposerBarView> {
        return std::make_unique<ChatComposerBar>(chat, keys, context, parent);
    };
    parts.thread.share = environment.share;
    parts.thread.shareKeys = shareKeys;
    parts.thread.insertKeys =
        keysOf(environment.keys, OrvanKeyMap::Command::insert).toString(QKeySequence::NativeText).toStdString();
    // Keeps "no app" apart from "an app without a name": an app named Editor gives "Editor", a
    // nameless one gives "", and no app gives nullopt.
    parts.thread.frontApp = [lastApp]() -> std::optional<std::string> {
        const auto app = lastApp();
        if (!app) return std::nullopt;
        return app->name.value_or("");
    };
    parts.thread.deleted = environment.deleted;
    parts.deletedBanner = std::move(environment.deletedBanner);
    parts.deletedChanges = environment.deletedChanges;
    parts.thread.madeFiles = environment.madeFiles;
    parts.thread.appearance = environment.appearance;
    parts.thread.copy = environment.copy;
    // Passes a missing app on as well, so that the chat can record the failure.
    parts.thread.insert = [&chat, lastApp](std::string text) { chat.insert(std::move(text), lastApp()); };
    return parts;
}

}  // namespace orvan
