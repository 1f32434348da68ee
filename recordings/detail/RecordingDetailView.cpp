/*
 * Builds the page of one recording and redraws its parts as the page model publishes them: a
 * header bar, a stack of cards shown when they apply, and a body with either the transcript or the
 * actions tab. The constructor lays everything out, then calls each part's render method once and
 * again at every change of its value. Page commands from buttons, menus and keys meet in give,
 * which passes them to the model, the window's navigation or a hook. Showing and hiding the page
 * tells the model and offers or withdraws the window's link.
 */
#include "recordings/detail/RecordingDetailView.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "chat/answers/OrvanWoven.h"
#include "recordings/detail/AudioElsewhereBox.h"
#include "recordings/detail/DeliveryCard.h"
#include "recordings/detail/DetailTexts.h"
#include "recordings/detail/DetailWidgets.h"
#include "ui/design/ViewKit.h"
#include "recordings/detail/RecordingActionsView.h"
#include "recordings/detail/RecordingPageModel.h"
#include "recordings/detail/StopCard.h"
#include "recordings/dialogs/OfflineRecordingCard.h"
#include "recordings/screens/RenamePrompt.h"
#include "recordings/screens/TranscriptList.h"
#include "ui/design/Indicators.h"
#include "ui/design/KeycapView.h"
#include "ui/design/MenuLook.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanIconButton.h"
#include "ui/design/Rule.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/keys/CommandShortcut.h"
#include "ui/keys/OrvanKeyMap.h"
#include "ui/qt/Retire.h"

namespace orvan {

using namespace detailwidgets;
using namespace ui::kit;
using ui::q;

namespace {

// A box with side insets around one widget, `top` above it.
QWidget* inset(QWidget* inner, int sides, int top) {
    // The layout makes the inner widget a child of the box, so its parentWidget() is the box from
    // then on. Hiding the box takes the margins away together with the widget.
    auto* box = new QWidget;
    auto* layout = vcol(0, box);
    layout->setContentsMargins(sides, top, sides, 0);
    layout->addWidget(inner);
    return box;
}

}  // namespace

// navigation_ is kept as a reference and must outlive the page, while the deps are copied. The tab
// decides which body is built and is not switched later.
RecordingDetailView::RecordingDetailView(const RecordingDetailDeps& deps, UUID id, MainNavigation::RecordingTab tab,
                                         MainNavigation& navigation, QWidget* parent)
    : QWidget(parent),
      deps_(deps),
      id_(id),
      tab_(tab),
      navigation_(navigation) {
    setObjectName("recordingPage");
    ui::adoptHooks(this, deps_.hooks);
    // The model comes before the widgets, because the button callbacks, facts() and the first
    // drawings all go through model_.
    RecordingPageModel::Options options;
    options.shown = deps_.shown;
    options.operations = deps_.operations;
    options.facts = deps_.facts;
    options.main = deps_.main;
    options.id = id;
    options.tab = tab;
    options.locale = deps_.locale;
    options.copy = deps_.copy;
    options.player = deps_.player;
    options.deliveryFacts = deps_.deliveryFacts;
    options.deletedRecordings = deps_.deletedRecordings.function();
    options.onLibraryChange = deps_.onLibraryChange.function();
    options.openChat = deps_.openChat.function();
    model_ = std::make_unique<RecordingPageModel>(std::move(options));
    column_ = vcol(0, this);

    // Header bar.
    auto* bar = new QWidget;
    bar->setFixedHeight(52);
    auto* header = hrow(6, bar);
    header->setContentsMargins(14, 0, 12, 0);
    headerRow_ = header;
    auto* back = new ui::OrvanIconButton("chevron.left", DetailTexts::backToRecordings, 28, std::nullopt,
                                         [this] { navigation_.setPage(MainNavigation::Page::home()); });
    back->setObjectName("back");
    header->addWidget(back);
    back_ = back;
    titleMenu_ = button({}, OrvanButtonKind::quiet, 28, 13, {}, true);
    titleMenu_->setObjectName("pageTitle");
    titleMenu_->setAccessibleName(DetailTexts::titleMenu);
    // The first to give up width when the row is short.
    titleMenu_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    titleMenu_->setMinimumWidth(60);
    auto* titleMenu = new QMenu(titleMenu_);
    ui::followAppearance(titleMenu, this);
    // Emptied and filled at each opening, so the items and their enabled states come from the
    // facts of that moment.
    connect(titleMenu, &QMenu::aboutToShow, this, [this, titleMenu] {
        titleMenu->clear();
        fillTitleMenu(*titleMenu);
    });
    titleMenu_->setMenu(titleMenu);
    header->addWidget(titleMenu_);
    // The tag comes and goes with the recording's state. A layout of its own keeps its place
    // between the title and the subtitle while there is none.
    tagHolder_ = hrow(0);
    header->addLayout(tagHolder_);
    subtitle_ = text({}, 12, OrvanColor::textFaint, 1);
    subtitle_->setObjectName("pageSubtitle");
    // Whole or hidden (fitHeader): the title elides instead.
    subtitle_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    header->addSpacing(4);
    header->addWidget(subtitle_);
    header->addStretch(1);
    tabTranscript_ = button(DetailTexts::transcriptTab, OrvanButtonKind::quiet, 32, 13,
                            [this] { setTab(MainNavigation::RecordingTab::transcript); });
    tabTranscript_->setObjectName("tabTranscript");
    tabActions_ = button(DetailTexts::actionsTab, OrvanButtonKind::quiet, 32, 13,
                         [this] { setTab(MainNavigation::RecordingTab::actions); });
    tabActions_->setObjectName("tabActions");
    header->addWidget(tabTranscript_);
    header->addWidget(tabActions_);
    header->addSpacing(6);
    auto* rule = new ui::Rule(OrvanColor::rule, nullptr, Qt::Vertical);
    rule->setFixedHeight(18);
    header->addWidget(rule);
    header->addSpacing(6);
    // The commands and the key cap sit in one widget, so fitHeader can measure them and hide them
    // in one go.
    commands_ = new QWidget;
    auto* commands = hrow(6, commands_);
    chat_ = button(DetailTexts::chatAbout, OrvanButtonKind::secondary, 28, 13,
                   [this] { give(PageCommand::chatAbout, facts()); });
    chat_->setSymbol("bubble.left");
    chat_->setObjectName("chatAbout");
    commands->addWidget(chat_);
    OrvanKeyMap& pageKeys = OrvanKeyMap::shared();
    auto* chatCap =
        new ui::KeycapView(q(OrvanKeyMap::displayText(pageKeys.shortcut(OrvanKeyMap::Command::chatAboutThis))), false);
    chatCap->setObjectName("chatAboutKey");
    commands->addWidget(chatCap);
    translate_ = button(DetailTexts::translate, OrvanButtonKind::quiet, 28, 13,
                        [this] { give(PageCommand::translate, facts()); });
    translate_->setSymbol("translate");
    translate_->setObjectName("translate");
    commands->addWidget(translate_);
    share_ = button(DetailTexts::share, OrvanButtonKind::quiet, 28, 13, [this] { give(PageCommand::share, facts()); });
    share_->setSymbol("square.and.arrow.up");
    share_->setObjectName("share");
    commands->addWidget(share_);
    header->addWidget(commands_);
    auto* more = new ui::OrvanIconButton("ellipsis", DetailTexts::more, 28);
    more->setObjectName("more");
    auto* moreMenu = new QMenu(more);
    moreMenu->setObjectName("moreMenu");
    ui::followAppearance(moreMenu, this);
    // Filled anew at each opening too: what goes in also depends on compactHeader_, which changes
    // with the width of the page.
    connect(moreMenu, &QMenu::aboutToShow, this, [this, moreMenu] {
        moreMenu->clear();
        fillMoreMenu(*moreMenu);
    });
    connect(more, &QPushButton::clicked, this,
            [more, moreMenu] { moreMenu->popup(more->mapToGlobal(QPoint(0, more->height()))); });
    header->addWidget(more);
    more_ = more;
    column_->addWidget(bar);
    column_->addWidget(new ui::Rule(OrvanColor::hairline));

    // Cards.
    StopCard::Actions stopActions;
    stopActions.newRecording = [this] { navigation_.setOverlay(MainNavigation::Overlay::newRecording(false)); };
    stopActions.retryUpload = [this] { model_->retryUpload(facts()); };
    stopActions.signIn = deps_.signIn.function();
    stopActions.openSoundSettings = deps_.openSoundSettings.function();
    stop_ = new StopCard(stopActions, deps_.copy);
    column_->addWidget(inset(stop_, 48, 16));
    // The box made by inset is hidden, not the card, so the 16 pixels above it go as well.
    stop_->parentWidget()->hide();
    // This box and the delivery box start empty. Their cards are made by renderOffline and
    // renderDelivery the first time there is something to show.
    offlineBox_ = new QWidget;
    vcol(0, offlineBox_)->setContentsMargins(48, 20, 48, 0);
    column_->addWidget(offlineBox_);
    offlineBox_->hide();
    elsewhere_ = new AudioElsewhereBox([this] { navigation_.setOverlay(MainNavigation::Overlay::recoverUploads()); },
                                       deps_.copy);
    elsewhereBox_ = inset(elsewhere_, 48, 16);
    column_->addWidget(elsewhereBox_);
    elsewhereBox_->hide();
    deliveryBox_ = new QWidget;
    vcol(0, deliveryBox_)->setContentsMargins(48, 16, 48, 0);
    column_->addWidget(deliveryBox_);
    deliveryBox_->hide();
    attention_ = new QWidget;
    attention_->setObjectName("attentionRow");
    auto* a = hrow(10, attention_);
    a->setContentsMargins(48, 8, 48, 0);
    attentionText_ = text({}, 13, OrvanColor::saffronText, 0);
    a->addWidget(attentionText_, 1);
    signIn_ = button(DetailTexts::signInAgain, OrvanButtonKind::secondary, 28, 13, [this] {
        if (deps_.signIn) deps_.signIn();
    });
    a->addWidget(signIn_);
    a->addStretch(0);
    retry_ = button(DetailTexts::retryTranscription, OrvanButtonKind::secondary, 28, 13,
                    [this] { model_->retryTranscription(); });
    retry_->setObjectName("retryTranscription");
    a->addWidget(retry_);
    column_->addWidget(attention_);
    attention_->hide();
    chatNotice_ = chatNoticeLine();
    column_->addWidget(inset(chatNotice_, 48, 8));

    // The body alone has a stretch, so the cards above keep their natural height and the body
    // takes the rest.
    body_ = new QWidget;
    bodyLayout_ = vcol(0, body_);
    column_->addWidget(body_, 1);

    // The page's keys, wherever the focus is in the window (the section disables the page under a dialog).
    OrvanKeyMap& keys = OrvanKeyMap::shared();
    auto* chatKey = new QAction(this);
    chatKey->setShortcutContext(Qt::WindowShortcut);
    bindCommandShortcut(*chatKey, keys, OrvanKeyMap::Command::chatAboutThis);
    // The action stays enabled whatever the page's state, so each press asks pageCommandEnabled.
    // Without that test the key would give a command whose button is disabled.
    connect(chatKey, &QAction::triggered, this, [this] {
        if (pageCommandEnabled(PageCommand::chatAbout, facts(), onTranscript())) give(PageCommand::chatAbout, facts());
    });
    addAction(chatKey);
    auto* shareKey = new QAction(this);
    shareKey->setShortcutContext(Qt::WindowShortcut);
    bindCommandShortcut(*shareKey, keys, OrvanKeyMap::Command::share);
    connect(shareKey, &QAction::triggered, this, [this] {
        if (pageCommandEnabled(PageCommand::share, facts(), onTranscript())) give(PageCommand::share, facts());
    });
    addAction(shareKey);
    // Escape goes back to the recordings home from wherever the focus is in the page or the window around it.
    auto* backKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    backKey->setContext(Qt::WindowShortcut);
    connect(backKey, &QShortcut::activated, this, [this] { navigation_.setPage(MainNavigation::Page::home()); });

    // Each part is drawn as it stands, then again whenever it changes.
    const auto follow = [this](const auto& value, void (RecordingDetailView::*draw)()) {
        (this->*draw)();
        // The lambda keeps copies of this and of the method pointer, so it does not depend on the
        // arguments of follow, which are gone when the value changes.
        watch_.push_back(value.observe([this, draw] { (this->*draw)(); }));
    };
    // Following starts only here because the first drawing happens at once: renderHeader ends in
    // fitHeader, which measures the widgets of the whole bar, and the others write into the cards
    // made above.
    follow(model_->header(), &RecordingDetailView::renderHeader);
    follow(model_->deletedBanner(), &RecordingDetailView::renderBanner);
    follow(model_->stop(), &RecordingDetailView::renderStop);
    follow(model_->offline(), &RecordingDetailView::renderOffline);
    follow(model_->elsewhere(), &RecordingDetailView::renderElsewhere);
    follow(model_->deliveryShown(), &RecordingDetailView::renderDelivery);
    follow(model_->attention(), &RecordingDetailView::renderAttention);
    watch_.push_back(followNotice(chatNotice_, model_->notice()));
    // One body is made, for the tab the page was opened with. On the actions tab the transcript is
    // not followed, so the widgets of renderTranscript are not made there.
    if (tab_ == MainNavigation::RecordingTab::actions) {
        // Made without a service id and given the present one just below, through the same call
        // that later changes use.
        actionsView_ = new RecordingActionsView(model_->sharedActions(), deps_, std::nullopt);
        bodyLayout_->addWidget(actionsView_);
        actionsView_->setServerID(model_->serverID().get());
        watch_.push_back(model_->serverID().observe([this] { actionsView_->setServerID(model_->serverID().get()); }));
    } else {
        follow(model_->transcript(), &RecordingDetailView::renderTranscript);
    }
}

// The callbacks draw through this and model_, so they are ended before either goes.
RecordingDetailView::~RecordingDetailView() { watch_.clear(); }

// The reference shows the model's current facts. Code that acts later on the facts of now takes a
// copy, as the menu items do.
const PageFacts& RecordingDetailView::facts() const { return model_->facts(); }

RecordingActionsModel& RecordingDetailView::actions() { return model_->actions(); }

// fitHeader has to come last: it measures the texts and the tag set here, and share_ counts
// towards the width of the commands only while it is visible.
void RecordingDetailView::renderHeader() {
    const PageHeader& header = model_->header().get();
    titleMenu_->setText(q(header.title));
    titleMenu_->setEnabled(header.titleEnabled);
    subtitle_->setVisible(header.subtitle.has_value());
    if (header.tag) {
        showStateTag(*header.tag, tag_, *tagHolder_, 0);
    } else if (tag_) {
        // The tag leaves the layout before it is retired, and tag_ is cleared so that fitHeader
        // does not measure a widget on its way out.
        tagHolder_->removeWidget(tag_);
        ui::retire(tag_);
        tag_ = nullptr;
    }
    if (header.subtitle) subtitle_->setText(q(*header.subtitle));
    tabActions_->setText(q(header.actionsTab));
    for (auto [b, t] : {std::pair{tabTranscript_, MainNavigation::RecordingTab::transcript},
                        std::pair{tabActions_, MainNavigation::RecordingTab::actions}}) {
        const OrvanButtonKind kind = t == tab_ ? OrvanButtonKind::secondary : OrvanButtonKind::quiet;
        // On the transcript tab, tabTranscript_ becomes secondary with a strong label and
        // tabActions_ quiet. Later drawings find both as they should be and set no style again.
        if (b->buttonStyle().kind != kind || b->buttonStyle().strongLabel != (t == tab_)) {
            OrvanButtonStyle style = b->buttonStyle();
            style.kind = kind;
            style.strongLabel = t == tab_;
            b->setButtonStyle(style);
        }
        // The look alone says nothing to a screen reader, so the current tab is also described in
        // words.
        b->setAccessibleDescription(t == tab_ ? QStringLiteral("selected") : QString());
    }
    chat_->setEnabled(header.chatEnabled);
    translate_->setEnabled(header.translateEnabled);
    share_->setEnabled(header.shareEnabled);
    share_->setVisible(onTranscript());
    fitHeader();
}

// What fits depends on the page's width, so the header is fitted again at each resize.
void RecordingDetailView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitHeader();
}

void RecordingDetailView::fitHeader() {
    // What the header takes beside a title of readable width (it elides the rest): the subtitle gives way first,
    // then the commands move into More.
    constexpr int titleRoom = 120;
    const int spacing = headerRow_->spacing();
    const QMargins margins = headerRow_->contentsMargins();
    // The title counts with at most titleRoom: one 200 wide adds 120, one 80 wide adds 80. The 6 +
    // 1 + 6 is the vertical rule with the fixed gap on each side. With margins of 14 and 12, base
    // starts at 26 + 120 + 13 = 159 for the long title.
    int base = margins.left() + margins.right() + std::min(titleMenu_->sizeHint().width(), titleRoom) + 6 + 1 + 6;
    // Counts the gaps between the entries, starting with those not in the loop below. A missing
    // tag adds neither width nor a gap: the four other widgets bring the count to 8, which is 48
    // pixels at a spacing of 6.
    int items = 4;
    for (QWidget* w : std::initializer_list<QWidget*>{back_, tag_, tabTranscript_, tabActions_, more_}) {
        if (w == nullptr) continue;
        base += w->sizeHint().width();
        ++items;
    }
    base += spacing * items;
    const int commands = commands_->sizeHint().width() + spacing;
    // With base 500 and commands 256, a page 756 wide keeps the commands and one 755 wide folds
    // them away. At 800 there are 44 left, enough for a subtitle of up to 34 with its gap of 4 and
    // a spacing of 6. At 755 the commands no longer count, so 255 are left and a longer subtitle
    // fits again.
    compactHeader_ = width() < base + commands;
    const int left = width() - base - (compactHeader_ ? 0 : commands);
    const PageHeader& header = model_->header().get();
    // The commands need a recording on the account as well as room; without the first they stay
    // hidden at any width.
    commands_->setVisible(header.onAccount && !compactHeader_);
    subtitle_->setVisible(header.subtitle.has_value() && left >= subtitle_->sizeHint().width() + 4 + spacing);
}

// A banner is not changed in place: the old one is retired and another made for the id now
// published. With no id, no hook or a null answer from the hook, none is shown.
void RecordingDetailView::renderBanner() {
    // Recently deleted banner.
    if (banner_) {
        ui::retire(banner_);
        banner_ = nullptr;
    }
    if (const std::optional<UUID>& bannerFor = model_->deletedBanner().get(); bannerFor && deps_.deletedBanner) {
        banner_ = deps_.deletedBanner(*bannerFor, kDeletedRule, navigation_, this);
        // Index 2 is just below the bar (0) and its hairline (1), so the banner stands above all
        // the cards.
        if (banner_) column_->insertWidget(2, banner_);
    }
}

// Shows or hides the box around the card, margins included. With no stop the card keeps its last
// words unseen, and the next stop replaces them.
void RecordingDetailView::renderStop() {
    const std::optional<PageStop>& stop = model_->stop().get();
    stop_->parentWidget()->setVisible(stop.has_value());
    if (stop) stop_->setStop(stop->key, stop->params);
}

void RecordingDetailView::renderOffline() {
    const std::optional<PageOfflineCard>& card = model_->offline().get();
    offlineBox_->setVisible(card.has_value());
    if (!card) return;
    // The card is made for the first offline recording and then kept. Its callbacks act on the id
    // it passes them, so one card serves whatever recording is rendered into it.
    if (!offline_) {
        OfflineRecordingCard::Actions actions;
        actions.queue = [this](UUID id) { model_->queueForTranscription(id); };
        actions.unqueue = [this](UUID id) { model_->removeFromQueue(id); };
        actions.deleteHere = [this](UUID id) { navigation_.setOverlay(MainNavigation::Overlay::deleteFromThisMac(id)); };
        offline_ = new OfflineRecordingCard(actions, deps_.copy, deps_.locale);
        offlineBox_->layout()->addWidget(offline_);
    }
    offline_->render(card->recording, card->elapsedSeconds);
}

void RecordingDetailView::renderElsewhere() {
    const std::optional<std::string>& title = model_->elsewhere().get();
    elsewhereBox_->setVisible(title.has_value());
    if (title) elsewhere_->setTitle(*title);
}

void RecordingDetailView::renderDelivery() {
    const bool shown = model_->deliveryShown().get();
    deliveryBox_->setVisible(shown);
    // Made once, when the delivery is first shown, and only hidden after that. model_->delivery()
    // is dereferenced, so deliveryShown may be true only when the model has a delivery.
    if (shown && !delivery_) {
        delivery_ = new DeliveryCard(*model_->delivery(), false, deps_.copy);
        deliveryBox_->layout()->addWidget(delivery_);
    }
}

void RecordingDetailView::renderAttention() {
    const PageAttention& attention = model_->attention().get();
    attention_->setVisible(attention.shown);
    attentionText_->setVisible(attention.signInText.has_value());
    // The button needs both a reason to sign in and a hook to do it with. Without the hook the
    // text stands alone.
    signIn_->setVisible(attention.signInText.has_value() && deps_.signIn);
    if (attention.signInText) attentionText_->setText(q(*attention.signInText));
    if (attention.signInButton) signIn_->setText(q(*attention.signInButton));
    retry_->setEnabled(attention.retryEnabled);
}

// Draws the transcript tab's body. The first call builds the pane and later ones set its parts.
// With passages it shows the summary row and the list; without them the list is removed and the
// empty state takes its place.
void RecordingDetailView::renderTranscript() {
    if (!pane_) {
        pane_ = new QWidget;
        auto* p = vcol(0, pane_);
        auto* summaryRow = new QWidget;
        summaryRow->setMaximumWidth(760);
        auto* s = hrow(8, summaryRow);
        s->setContentsMargins(48, 20, 48, 0);
        summary_ = text({}, 12, OrvanColor::textTertiary, 1);
        summary_->setObjectName("transcriptSummary");
        s->addWidget(summary_);
        s->addStretch(1);
        playback_ = button({}, OrvanButtonKind::quiet, 24, 12, [this] { model_->togglePlayback(); });
        playback_->setObjectName("playback");
        s->addWidget(playback_);
        translation_ = button({}, OrvanButtonKind::quiet, 24, 12, [this] { model_->toggleTranslation(); });
        translation_->setObjectName("translationSwitch");
        s->addWidget(translation_);
        p->addWidget(summaryRow);
        empty_ = new QWidget;
        empty_->setObjectName("emptyTranscript");
        auto* e = vcol(8, empty_);
        e->setAlignment(Qt::AlignCenter);
        auto* woven = new OrvanWoven(OrvanWoven::Scene::caravan, 2, {});
        woven->setMaximumWidth(360);
        woven_ = inset(woven, 0, 0);
        // The margins given to inset belong to the layout inside the box; the 8 pixels towards the
        // text below are set on the box itself.
        woven_->setContentsMargins(0, 0, 0, 8);
        e->addWidget(woven_, 0, Qt::AlignHCenter);
        emptyText_ = text({}, 13, OrvanColor::textTertiary, 1);
        e->addWidget(emptyText_, 0, Qt::AlignHCenter);
        readerError_ = text({}, 12, OrvanColor::madderText, 1);
        readerError_->setObjectName("readerError");
        e->addWidget(readerError_, 0, Qt::AlignHCenter);
        p->addWidget(empty_, 1);
        bodyLayout_->addWidget(pane_);
    }
    const PageTranscript& shown = model_->transcript().get();
    // Must point to a window whenever shown.passages is true, since the plain-text branch reads
    // its segments directly.
    const TranscriptWindow* window = shown.window;
    // Item 0 of the pane's layout is the summary row, the first widget added above. A widget added
    // before it would be shown and hidden in its stead.
    pane_->layout()->itemAt(0)->widget()->setVisible(shown.passages);
    empty_->setVisible(!shown.passages);
    if (shown.passages) {
        summary_->setText(q(shown.summary));
        playback_->setVisible(shown.playback);
        // The button's words and enabled state matter only while it is visible, so they are left
        // alone when there is no playback.
        if (shown.playback) {
            playback_->setEnabled(shown.playbackEnabled);
            playback_->setText(q(shown.playbackText));
        }
        translation_->setVisible(shown.translations);
        translation_->setText(q(shown.translationText));
        // The screens' list is made once and given the window at every drawing (it changes only what changed).
        if (deps_.screens) {
            if (!list_) {
                TranscriptList::Options options;
                options.showTranslation = shown.showTranslation;
                options.recordingID = shown.serverID;
                auto* list = new TranscriptList(*deps_.screens, options, pane_);
                list->setMaximumWidth(808);
                static_cast<QVBoxLayout*>(pane_->layout())->addWidget(list, 1);
                list_ = list;
            }
            // list_ holds either kind of list. The cast is right because deps_.screens stays the
            // same for the life of the page, so this branch meets only the list it made.
            auto* list = static_cast<TranscriptList*>(list_);
            list->setShowTranslation(shown.showTranslation);
            list->setWindow(window);
        } else if (!list_ || listShown_ != window->segments.size()) {
            // Without the screens the passages are a single text, made anew when the number of
            // segments changes. Going from 12 to 13 replaces it; a drawing that only changes the
            // playback button leaves it, and its scroll position, alone.
            if (list_) {
                pane_->layout()->removeWidget(list_);
                ui::retire(list_);
            }
            listShown_ = window->segments.size();
            std::string plain;
            // A blank line follows each segment, so the segments read as paragraphs of one text.
            for (const ServerSegment& segment : window->segments) plain += segment.text + "\n\n";
            auto* t = text(plain, 14, OrvanColor::textPrimary);
            t->setContentsMargins(48, 16, 48, 16);
            QScrollArea* scroll = scrollArea(t);
            scroll->setMaximumWidth(808);
            static_cast<QVBoxLayout*>(pane_->layout())->addWidget(scroll, 1);
            list_ = scroll;
        }
    } else {
        // list_ has to be cleared along with the widget: the next drawing with passages makes a
        // list when it finds none, and would otherwise use the retired one.
        if (list_) {
            pane_->layout()->removeWidget(list_);
            ui::retire(list_);
            list_ = nullptr;
        }
        emptyText_->setText(q(shown.emptyText));
        readerError_->setVisible(shown.readerError.has_value());
        if (shown.readerError) readerError_->setText(q(*shown.readerError));
        // The picture is for a transcript still in progress; otherwise the empty state is text
        // alone.
        woven_->setVisible(shown.inProgress);
    }
}

// Gathers what the menus need besides the facts. The model supplies most of it, given whether the
// header is compact at present.
PageMenuInputs RecordingDetailView::menuInputs() const {
    PageMenuInputs in = model_->menuInputs(compactHeader_);
    // confirmDelete is not among the options the model was given, so whether the account's copy
    // can be deleted from here is filled in by the page.
    in.canDeleteOnAccount = static_cast<bool>(deps_.confirmDelete);
    // The key as a menu shows one (the page's own key stays the one).
    in.chatKeys = OrvanKeyMap::displayText(OrvanKeyMap::shared().shortcut(OrvanKeyMap::Command::chatAboutThis));
    return in;
}

void RecordingDetailView::fillMenu(QMenu& menu, const std::vector<PageMenuItem>& items) {
    for (const PageMenuItem& item : items) {
        // An item without a command stands for a separator.
        if (!item.command) {
            menu.addSeparator();
            continue;
        }
        // Copied out of the item, because the list it belongs to is a temporary of the caller and
        // is gone by the time the item is clicked.
        const PageCommand command = *item.command;
        // What the item acts on is what the menu was made for.
        QAction* action = menu.addAction(q(item.text), this, [this, command, facts = facts()] { give(command, facts); });
        action->setEnabled(item.enabled);
        // Object names go to the commands that also have a button in the header; the other items
        // get none.
        switch (command) {
            case PageCommand::chatAbout: action->setObjectName("moreChatAbout"); break;
            case PageCommand::translate: action->setObjectName("moreTranslate"); break;
            case PageCommand::share: action->setObjectName("moreShare"); break;
            default: break;
        }
    }
}

void RecordingDetailView::fillTitleMenu(QMenu& menu) { fillMenu(menu, titleMenuItems(facts(), menuInputs())); }

void RecordingDetailView::fillMoreMenu(QMenu& menu) { fillMenu(menu, moreMenuItems(facts(), menuInputs())); }

// Carries out a page command from a button, a menu or a key. Copying the link, retrying the upload
// and the two deletes use the facts handed in, which for a menu are those of its opening. Rename,
// chat, translate and share go by the page's own id or the model. Copying the link and the deletes
// do nothing when the id or hook they need is missing.
void RecordingDetailView::give(PageCommand command, const PageFacts& facts) {
    switch (command) {
        case PageCommand::rename: rename(); break;
        case PageCommand::copyLink:
            if (facts.serverID && deps_.copyText) deps_.copyText(recordingLink(*facts.serverID));
            break;
        case PageCommand::chatAbout: model_->chatAbout(navigation_); break;
        case PageCommand::translate: navigation_.setOverlay(MainNavigation::Overlay::translate(id_)); break;
        case PageCommand::share: navigation_.setOverlay(MainNavigation::Overlay::share(id_)); break;
        case PageCommand::retryUpload: model_->retryUpload(facts); break;
        case PageCommand::deleteHere:
            if (facts.local) navigation_.setOverlay(MainNavigation::Overlay::deleteFromThisMac(facts.local->id));
            break;
        case PageCommand::deleteOnAccount:
            if (facts.serverID && deps_.confirmDelete) deps_.confirmDelete(*facts.serverID, facts.title, navigation_);
            break;
    }
}

// Opens the prompt with the present title filled in. The dialog is a child of the window and not
// of the page, so it stays open if the page is replaced meanwhile.
void RecordingDetailView::rename() {
    auto* dialog =
        new RenamePrompt({.title = DetailTexts::renameTitle, .informative = {}, .name = q(facts().title)}, window());
    dialog->setObjectName("renamePrompt");
    dialog->setWindowModality(Qt::ApplicationModal);
    QLineEdit* field = dialog->field();
    field->setObjectName("renameField");
    model_->clearNotice();
    // The rename is of the recording the prompt was opened for, and outlives the page.
    connect(dialog, &QDialog::accepted, dialog, [field, rename = model_->renamer(facts())] {
        // Uses only the field and the renamer taken when the prompt opened, and the connection's
        // context is the dialog. Reaching for this or model_ here could touch a page already
        // deleted. Spaces at both ends are cut, so "  Standup " is passed on as "Standup".
        rename(field->text().trimmed().toStdString());
    });
    // Returns at once; the answer arrives later through accepted.
    dialog->open();
}

// Nothing is switched in place, since this page has the body of one tab only: the navigation is
// asked for the same recording with the other tab.
void RecordingDetailView::setTab(MainNavigation::RecordingTab tab) {
    navigation_.setPage(MainNavigation::Page::recordingPage(id_, tab));
}

void RecordingDetailView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The page takes the focus as it opens, so that Tab goes through its own controls first (not through every
    // row of the sidebar); a field being typed in (one holding text) keeps it.
    // It is done once the page is on screen (the section shows it after it is made, and the control that opened
    // it may go with the page before).
    if (!event->spontaneous())
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Read when the queued call runs and not when the page is shown, so it is the
                // focus left after the change of page. With this as the context object, Qt drops
                // the call if the page is deleted first.
                QWidget* focused = window()->focusWidget();
                const auto* field = qobject_cast<QLineEdit*>(focused);
                // The focus is left alone when the page is hidden again, when a line edit holds
                // text, or when a control of the page already has it. An empty line edit gives it
                // up.
                if (isVisible() && !(field && !field->text().isEmpty()) && !(focused && isAncestorOf(focused)))
                    titleMenu_->setFocus(Qt::ActiveWindowFocusReason);
            },
            Qt::QueuedConnection);
    model_->setShown(true);
    // The link needs the service's id, so a recording that has none at this point offers nothing.
    if (facts().serverID && deps_.offerLink) {
        deps_.offerLink(navigation_, recordingLink(*facts().serverID));
        linkOffered_ = true;
    }
}

void RecordingDetailView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Withdrawn at each hide, whether or not showing the page had offered one, so the window does
    // not keep the link of a page out of view.
    if (deps_.offerLink) deps_.offerLink(navigation_, std::nullopt);
    linkOffered_ = false;
    model_->setShown(false);
}

}  // namespace orvan
