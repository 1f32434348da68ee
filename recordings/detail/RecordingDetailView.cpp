#include "recordings/detail/RecordingDetailView.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "base/async/Spawn.h"
#include "chat/answers/OrvanWoven.h"
#include "core/jobs/CopyTable.h"
#include "recordings/controller/ControllerRequests.h"
#include "recordings/controller/LocalPlayer.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/detail/AudioElsewhereBox.h"
#include "recordings/detail/DeliveryCard.h"
#include "recordings/detail/DetailTexts.h"
#include "recordings/detail/DetailWidgets.h"
#include "recordings/detail/RecordingActionsModel.h"
#include "recordings/detail/RecordingActionsView.h"
#include "recordings/detail/StopCard.h"
#include "recordings/dialogs/OfflineRecordingCard.h"
#include "recordings/library/ServerLibrary.h"
#include "recordings/screens/RecordingsScreens.h"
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
using ui::q;

namespace {

// A box with side insets around one widget, `top` above it.
QWidget* inset(QWidget* inner, int sides, int top) {
    auto* box = new QWidget;
    auto* layout = vcol(0, box);
    layout->setContentsMargins(sides, top, sides, 0);
    layout->addWidget(inner);
    return box;
}

}  // namespace

RecordingDetailView::RecordingDetailView(const RecordingDetailDeps& deps, UUID id, MainNavigation::RecordingTab tab,
                                         MainNavigation& navigation, QWidget* parent)
    : QWidget(parent),
      deps_(deps),
      id_(id),
      tab_(tab),
      navigation_(navigation),
      actions_(RecordingActionsModel::create(*deps.main)),
      tasks_(*deps.main),
      loads_(*deps.main) {
    setObjectName("recordingPage");
    ui::adoptHooks(this, deps_.hooks);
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
    connect(titleMenu, &QMenu::aboutToShow, this, [this, titleMenu] {
        titleMenu->clear();
        fillTitleMenu(*titleMenu);
    });
    titleMenu_->setMenu(titleMenu);
    header->addWidget(titleMenu_);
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
    commands_ = new QWidget;
    auto* commands = hrow(6, commands_);
    chat_ = button(DetailTexts::chatAbout, OrvanButtonKind::secondary, 28, 13,
                   [this] { give(PageCommand::chatAbout, facts_); });
    chat_->setSymbol("bubble.left");
    chat_->setObjectName("chatAbout");
    commands->addWidget(chat_);
    OrvanKeyMap& pageKeys = OrvanKeyMap::shared();
    auto* chatCap =
        new ui::KeycapView(q(OrvanKeyMap::displayText(pageKeys.shortcut(OrvanKeyMap::Command::chatAboutThis))), false);
    chatCap->setObjectName("chatAboutKey");
    commands->addWidget(chatCap);
    translate_ = button(DetailTexts::translate, OrvanButtonKind::quiet, 28, 13,
                        [this] { give(PageCommand::translate, facts_); });
    translate_->setSymbol("translate");
    translate_->setObjectName("translate");
    commands->addWidget(translate_);
    share_ = button(DetailTexts::share, OrvanButtonKind::quiet, 28, 13, [this] { give(PageCommand::share, facts_); });
    share_->setSymbol("square.and.arrow.up");
    share_->setObjectName("share");
    commands->addWidget(share_);
    header->addWidget(commands_);
    auto* more = new ui::OrvanIconButton("ellipsis", DetailTexts::more, 28);
    more->setObjectName("more");
    auto* moreMenu = new QMenu(more);
    moreMenu->setObjectName("moreMenu");
    ui::followAppearance(moreMenu, this);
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
    stopActions.recoverUploads = [this] { navigation_.setOverlay(MainNavigation::Overlay::recoverUploads()); };
    stopActions.signIn = deps_.signIn.function();
    stopActions.openSoundSettings = deps_.openSoundSettings.function();
    stop_ = new StopCard(stopActions, deps_.copy);
    column_->addWidget(inset(stop_, 48, 16));
    stop_->parentWidget()->hide();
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
    retry_ = button(DetailTexts::retryTranscription, OrvanButtonKind::secondary, 28, 13, [this] {
        if (facts_.serverID && !retrying_) {
            retrying_ = true;
            render();
            spawn(*deps_.main, retryTask(*facts_.serverID));
        }
    });
    retry_->setObjectName("retryTranscription");
    a->addWidget(retry_);
    column_->addWidget(attention_);
    attention_->hide();
    chatNotice_ = chatNoticeLine();
    column_->addWidget(inset(chatNotice_, 48, 8));

    body_ = new QWidget;
    bodyLayout_ = vcol(0, body_);
    column_->addWidget(body_, 1);

    // The page's keys, wherever the focus is in the window (the section disables the page under a dialog).
    OrvanKeyMap& keys = OrvanKeyMap::shared();
    auto* chatKey = new QAction(this);
    chatKey->setShortcutContext(Qt::WindowShortcut);
    bindCommandShortcut(*chatKey, keys, OrvanKeyMap::Command::chatAboutThis);
    connect(chatKey, &QAction::triggered, this, [this] {
        if (pageCommandEnabled(PageCommand::chatAbout, facts_, onTranscript())) give(PageCommand::chatAbout, facts_);
    });
    addAction(chatKey);
    auto* shareKey = new QAction(this);
    shareKey->setShortcutContext(Qt::WindowShortcut);
    bindCommandShortcut(*shareKey, keys, OrvanKeyMap::Command::share);
    connect(shareKey, &QAction::triggered, this, [this] {
        if (pageCommandEnabled(PageCommand::share, facts_, onTranscript())) give(PageCommand::share, facts_);
    });
    addAction(shareKey);
    // Escape goes back to the recordings home from wherever the focus is in the page or the window around it.
    auto* backKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    backKey->setContext(Qt::WindowShortcut);
    connect(backKey, &QShortcut::activated, this, [this] { navigation_.setPage(MainNavigation::Page::home()); });

    const auto redraw = [this] { render(); };
    watch_ = watchRecordings(*deps_.model, redraw, ShowsTime::no);
    watch_.push_back(deps_.model->stops().observe(redraw));
    if (deps_.player) watch_.push_back(deps_.player->observe(redraw));
    if (deps_.onLibraryChange) watch_.push_back(deps_.onLibraryChange(redraw));
    watch_.push_back(actions_->results.observe(redraw));

    if (tab_ == MainNavigation::RecordingTab::actions) {
        actionsView_ = new RecordingActionsView(actions_, deps_, std::nullopt);
        bodyLayout_->addWidget(actionsView_);
    }
    render();
}

RecordingDetailView::~RecordingDetailView() {
    watch_.clear();
    actions_->close();
}

PageInputs RecordingDetailView::inputs() const {
    RecordingsModel& model = *deps_.model;
    PageInputs in;
    in.entryID = id_;
    in.recordings = model.recordings().get();
    in.entries = model.libraryEntries();
    if (deps_.deletedRecordings) in.deletedRecordings = deps_.deletedRecordings();
    if (const std::shared_ptr<ServerLibrary>& library = *model.library()) in.windows = &library->windows();
    in.deviceID = model.deviceID();
    in.server = server_;
    if (const MeetingLibraryEntry* e = pageEntry(in)) {
        in.entryState = model.entryState(*e);
        in.entryNeedsAttention = in.entryState == MeetingLibraryEntry::State::attention;
    }
    return in;
}

void RecordingDetailView::render() {
    facts_ = pageFacts(inputs());
    renderHeader();
    renderCards();
    if (tab_ == MainNavigation::RecordingTab::transcript) {
        renderTranscript();
    } else if (actionsView_) {
        actionsView_->setServerID(facts_.serverID);
    }
    if (pageLoadKey(facts_) != loadedFor_ && isVisible()) startLoad();
}

void RecordingDetailView::renderHeader() {
    titleMenu_->setText(q(facts_.title + DetailTexts::titleMenuMark));
    titleMenu_->setEnabled(pageCommandEnabled(PageCommand::rename, facts_, onTranscript()));
    // Only what changed is set: the header is drawn again at every change of the controller.
    subtitle_->setVisible(facts_.entry.has_value());
    if (facts_.entry) {
        showStateTag(*deps_.model, *facts_.entry, deps_.copy, tag_, *tagHolder_, 0);
        subtitle_->setText(q(pageSubtitle(*facts_.entry, deps_.locale, facts_.window)));
    } else if (tag_) {
        tagHolder_->removeWidget(tag_);
        ui::retire(tag_);
        tag_ = nullptr;
    }
    const std::size_t results = actions_->results.get().size();
    tabActions_->setText(q(DetailTexts::actionsTabWithResults(results)));
    for (auto [b, t] : {std::pair{tabTranscript_, MainNavigation::RecordingTab::transcript},
                        std::pair{tabActions_, MainNavigation::RecordingTab::actions}}) {
        const OrvanButtonKind kind = t == tab_ ? OrvanButtonKind::secondary : OrvanButtonKind::quiet;
        if (b->buttonStyle().kind != kind || b->buttonStyle().strongLabel != (t == tab_)) {
            OrvanButtonStyle style = b->buttonStyle();
            style.kind = kind;
            style.strongLabel = t == tab_;
            b->setButtonStyle(style);
        }
        b->setAccessibleDescription(t == tab_ ? QStringLiteral("selected") : QString());
    }
    for (auto [b, command] : {std::pair{chat_, PageCommand::chatAbout}, std::pair{translate_, PageCommand::translate},
                              std::pair{share_, PageCommand::share}})
        b->setEnabled(pageCommandEnabled(command, facts_, onTranscript()));
    share_->setVisible(onTranscript());
    fitHeader();
}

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
    int base = margins.left() + margins.right() + std::min(titleMenu_->sizeHint().width(), titleRoom) + 6 + 1 + 6;
    int items = 4;
    for (QWidget* w : std::initializer_list<QWidget*>{back_, tag_, tabTranscript_, tabActions_, more_}) {
        if (w == nullptr) continue;
        base += w->sizeHint().width();
        ++items;
    }
    base += spacing * items;
    const int commands = commands_->sizeHint().width() + spacing;
    compactHeader_ = width() < base + commands;
    const int left = width() - base - (compactHeader_ ? 0 : commands);
    commands_->setVisible(facts_.serverID.has_value() && !compactHeader_);
    subtitle_->setVisible(facts_.entry.has_value() && left >= subtitle_->sizeHint().width() + 4 + spacing);
}

void RecordingDetailView::renderCards() {
    RecordingsModel& model = *deps_.model;
    // Recently deleted banner.
    const std::optional<UUID> bannerFor = facts_.deleted ? facts_.serverID : std::nullopt;
    if (bannerFor != bannerFor_) {
        bannerFor_ = bannerFor;
        if (banner_) {
            ui::retire(banner_);
            banner_ = nullptr;
        }
        if (bannerFor && deps_.deletedBanner) {
            banner_ = deps_.deletedBanner(*bannerFor, kDeletedRule, navigation_, this);
            if (banner_) column_->insertWidget(2, banner_);
        }
    }
    // Stop card.
    std::optional<RecorderStop> stop;
    if (facts_.local)
        if (auto found = model.stops()->find(facts_.local->id); found != model.stops()->end()) stop = found->second;
    stop_->parentWidget()->setVisible(stop.has_value());
    if (stop) stop_->setStop(*stop);
    // Offline card.
    offlineBox_->setVisible(facts_.offlineOnly);
    if (facts_.offlineOnly) {
        if (!offline_) {
            OfflineRecordingCard::Actions actions;
            std::shared_ptr<RecordingsModel> shared = deps_.model;
            Executor* main = deps_.main;
            actions.queue = [shared, main](UUID id) { spawn(*main, shared->queueForTranscription(id)); };
            actions.unqueue = [shared, main](UUID id) { spawn(*main, shared->removeFromQueue(id)); };
            actions.deleteHere = [this](UUID id) {
                navigation_.setOverlay(MainNavigation::Overlay::deleteFromThisMac(id));
            };
            offline_ = new OfflineRecordingCard(actions, deps_.copy, deps_.locale);
            offlineBox_->layout()->addWidget(offline_);
        }
        offline_->render(*facts_.local, model.elapsedSeconds(*facts_.local));
    }
    // Audio elsewhere.
    elsewhereBox_->setVisible(facts_.audioElsewhereDevice.has_value());
    elsewhere_->setRecording(facts_.local);
    // Delivery card.
    const bool showDelivery = facts_.entry && !facts_.offlineOnly;
    deliveryBox_->setVisible(showDelivery);
    if (showDelivery) {
        if (!delivery_) {
            delivery_ = new DeliveryCard(model, *facts_.entry, false, deps_.copy, *deps_.main, deps_.deliveryFacts);
            deliveryBox_->layout()->addWidget(delivery_);
        } else {
            delivery_->setEntry(*facts_.entry);
        }
    }
    // Attention row.
    attention_->setVisible(facts_.transcriptNeedsAttention && facts_.serverID);
    attentionText_->setVisible(facts_.teamSignInCode.has_value());
    signIn_->setVisible(facts_.teamSignInCode.has_value() && deps_.signIn);
    if (facts_.teamSignInCode) {
        const std::string key = teamSignInKey(*facts_.teamSignInCode);
        attentionText_->setText(q(deps_.copy ? deps_.copy->words(key, {}) : key));
        signIn_->setText(q(teamSignInButton(*facts_.teamSignInCode)));
    }
    retry_->setEnabled(!retrying_);
}

void RecordingDetailView::renderTranscript() {
    RecordingsModel& model = *deps_.model;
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
        playback_ = button({}, OrvanButtonKind::quiet, 24, 12, [this] {
            if (!deps_.player || !facts_.local) return;
            if (deps_.player->playing() == facts_.local->id) {
                deps_.player->pause();
            } else {
                deps_.player->play(*facts_.local, deps_.player->position());
            }
        });
        playback_->setObjectName("playback");
        s->addWidget(playback_);
        translation_ = button({}, OrvanButtonKind::quiet, 24, 12, [this] {
            showTranslation_ = !showTranslation_;
            render();
        });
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
    const TranscriptWindow* window = facts_.window;
    const bool passages = window && !window->segments.empty();
    pane_->layout()->itemAt(0)->widget()->setVisible(passages);
    empty_->setVisible(!passages);
    if (passages) {
        summary_->setText(q(transcriptSummary(window->segments, showTranslation_)));
        const bool playable = offersPlayback(facts_) && deps_.player;
        playback_->setVisible(playable);
        if (playable) {
            const std::optional<std::string>& held = deps_.player->held();
            playback_->setEnabled(!held);
            playback_->setText(
                q(held ? *held : playbackLabel(deps_.player->playing() == facts_.local->id, deps_.player->position())));
        }
        const bool translations = hasTranslations(window->segments);
        translation_->setVisible(translations);
        translation_->setText(q(showTranslation_ ? DetailTexts::hideTranslation : DetailTexts::showTranslation));
        // The screens' list is made once and given the window at every drawing (it changes only what changed).
        if (deps_.screens) {
            if (!list_) {
                TranscriptList::Options options;
                options.showTranslation = showTranslation_;
                options.recordingID = facts_.serverID;
                auto* list = new TranscriptList(*deps_.screens, options, pane_);
                list->setMaximumWidth(808);
                static_cast<QVBoxLayout*>(pane_->layout())->addWidget(list, 1);
                list_ = list;
            }
            auto* list = static_cast<TranscriptList*>(list_);
            list->setShowTranslation(showTranslation_);
            list->setWindow(window);
        } else if (!list_ || listShown_ != window->segments.size()) {
            if (list_) {
                pane_->layout()->removeWidget(list_);
                ui::retire(list_);
            }
            listShown_ = window->segments.size();
            std::string plain;
            for (const ServerSegment& segment : window->segments) plain += segment.text + "\n\n";
            auto* t = text(plain, 14, OrvanColor::textPrimary);
            t->setContentsMargins(48, 16, 48, 16);
            QScrollArea* scroll = scrollArea(t);
            scroll->setMaximumWidth(808);
            static_cast<QVBoxLayout*>(pane_->layout())->addWidget(scroll, 1);
            list_ = scroll;
        }
    } else {
        if (list_) {
            pane_->layout()->removeWidget(list_);
            ui::retire(list_);
            list_ = nullptr;
        }
        std::optional<std::string> error;
        if (facts_.serverID)
            if (const std::shared_ptr<ServerLibrary>& library = *model.library())
                if (auto e = library->readerErrors().find(*facts_.serverID); e != library->readerErrors().end())
                    error = e->second;
        emptyText_->setText(q(emptyTranscriptText(facts_)));
        readerError_->setVisible(error.has_value());
        if (error) readerError_->setText(q(*error));
        DeliverySteps::Local local = DeliverySteps::Local::elsewhere();
        if (facts_.local) local = model.localStatus(listedLocal());
        const DeliverySteps steps = DeliverySteps::compute(model.deviceID().value_or(""), local, server_);
        DeliverySteps::State audio = steps.audio.state;
        if (facts_.local)
            if (const auto line = model.audioDeliveryLine(listedLocal())) audio = line->step.state;
        woven_->setVisible(transcriptInProgress(facts_, error.has_value(), audio, steps.transcript.state));
    }
}

const RecordingManifest& RecordingDetailView::listedLocal() const {
    // The controller keeps the range facts of its listed manifest, not of the page's copy of it.
    const RecordingManifest* listed = localOf(*deps_.model, facts_.local->id);
    return listed ? *listed : *facts_.local;
}

PageMenuInputs RecordingDetailView::menuInputs() const {
    RecordingsModel& model = *deps_.model;
    PageMenuInputs in;
    in.transcriptTab = onTranscript();
    in.compactHeader = compactHeader_;
    if (facts_.local) {
        in.waitsHere = model.audioWaitsHere(listedLocal());
        in.capturingThis = model.activeID().get() == facts_.local->id;
    }
    in.canDeleteOnAccount = static_cast<bool>(deps_.confirmDelete);
    // The key as a menu shows one (the page's own key stays the one).
    in.chatKeys = OrvanKeyMap::displayText(OrvanKeyMap::shared().shortcut(OrvanKeyMap::Command::chatAboutThis));
    return in;
}

void RecordingDetailView::fillMenu(QMenu& menu, const std::vector<PageMenuItem>& items) {
    for (const PageMenuItem& item : items) {
        if (!item.command) {
            menu.addSeparator();
            continue;
        }
        const PageCommand command = *item.command;
        // What the item acts on is what the menu was made for.
        QAction* action = menu.addAction(q(item.text), this, [this, command, facts = facts_] { give(command, facts); });
        action->setEnabled(item.enabled);
        switch (command) {
            case PageCommand::chatAbout: action->setObjectName("moreChatAbout"); break;
            case PageCommand::translate: action->setObjectName("moreTranslate"); break;
            case PageCommand::share: action->setObjectName("moreShare"); break;
            default: break;
        }
    }
}

void RecordingDetailView::fillTitleMenu(QMenu& menu) { fillMenu(menu, titleMenuItems(facts_, menuInputs())); }

void RecordingDetailView::fillMoreMenu(QMenu& menu) { fillMenu(menu, moreMenuItems(facts_, menuInputs())); }

void RecordingDetailView::give(PageCommand command, const PageFacts& facts) {
    switch (command) {
        case PageCommand::rename: rename(); break;
        case PageCommand::copyLink:
            if (facts.serverID && deps_.copyText) deps_.copyText(recordingLink(*facts.serverID));
            break;
        case PageCommand::chatAbout: chatAbout(); break;
        case PageCommand::translate: navigation_.setOverlay(MainNavigation::Overlay::translate(id_)); break;
        case PageCommand::share: navigation_.setOverlay(MainNavigation::Overlay::share(id_)); break;
        case PageCommand::retryUpload:
            if (facts.local) spawn(*deps_.main, deps_.model->sendAudio(facts.local->id));
            break;
        case PageCommand::deleteHere:
            if (facts.local) navigation_.setOverlay(MainNavigation::Overlay::deleteFromThisMac(facts.local->id));
            break;
        case PageCommand::deleteOnAccount:
            if (facts.serverID && deps_.confirmDelete) deps_.confirmDelete(*facts.serverID, facts.title, navigation_);
            break;
    }
}

void RecordingDetailView::rename() {
    auto* dialog =
        new RenamePrompt({.title = DetailTexts::renameTitle, .informative = {}, .name = q(facts_.title)}, window());
    dialog->setObjectName("renamePrompt");
    dialog->setWindowModality(Qt::ApplicationModal);
    QLineEdit* field = dialog->field();
    field->setObjectName("renameField");
    std::shared_ptr<RecordingsModel> model = deps_.model;
    Executor* main = deps_.main;
    const std::optional<RecordingManifest> local = facts_.local;
    const std::optional<UUID> serverID = facts_.serverID;
    chatNotice_->hide();
    QPointer<ui::TextView> line(chatNotice_);
    connect(dialog, &QDialog::accepted, dialog, [field, model, main, local, serverID, line] {
        std::string title = field->text().trimmed().toStdString();
        if (title.empty()) return;
        // A recording only on the account is renamed there: the controller renames listed recordings by
        // either id.
        const std::optional<UUID> id = local ? std::optional<UUID>(local->id) : serverID;
        if (!id) return;
        // The rename outlives the page; a refusal is told on the page while it is there, where it was asked for.
        spawn(*main, [](std::shared_ptr<RecordingsModel> model, Task<bool> renamed,
                        QPointer<ui::TextView> line) -> Task<void> {
            if (co_await std::move(renamed) || !line) co_return;
            line->setText(q(model->notice().get().value_or(ControllerRequests::kRenameFailed)));
            line->show();
            model->clearNotice();  // seen here
        }(model, model->rename(*id, std::move(title)), line));
    });
    dialog->open();
}

void RecordingDetailView::chatAbout() {
    if (facts_.serverID) startChatShowingNotice(deps_, navigation_, *facts_.serverID, chatNotice_);
}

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
                QWidget* focused = window()->focusWidget();
                const auto* field = qobject_cast<QLineEdit*>(focused);
                if (isVisible() && !(field && !field->text().isEmpty()) && !(focused && isAncestorOf(focused)))
                    titleMenu_->setFocus(Qt::ActiveWindowFocusReason);
            },
            Qt::QueuedConnection);
    facts_ = pageFacts(inputs());
    if (facts_.serverID && deps_.offerLink) {
        deps_.offerLink(navigation_, recordingLink(*facts_.serverID));
        linkOffered_ = true;
    }
    startLoad();
}

void RecordingDetailView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (deps_.offerLink) deps_.offerLink(navigation_, std::nullopt);
    linkOffered_ = false;
    if (deps_.player) deps_.player->stop();
    loads_.cancelAll();
    loadedFor_.reset();
}

void RecordingDetailView::startLoad() {
    const PageLoadKey key = pageLoadKey(facts_);
    if (loadedFor_ == key && key.serverID) return;
    loads_.cancelAll();
    loadedFor_ = key;
    if (key.serverID) loads_.spawn(loadTask(*key.serverID));
}

Task<void> RecordingDetailView::loadTask(UUID serverID) {
    std::shared_ptr<RecordingsModel> model = deps_.model;
    if (std::shared_ptr<ServerLibrary> library = *model->library())
        co_await library->loadTranscript(serverID, false, std::nullopt);
    server_ = co_await model->loadDeliverySteps(serverID);
    render();
    co_await actions_->load(serverID, model->service(), model->token());
}

Task<void> RecordingDetailView::retryTask(UUID serverID) {
    // Leaving the page does not stop a retry; what it finds is kept only while the page lives.
    std::shared_ptr<RecordingsModel> model = deps_.model;
    QPointer<RecordingDetailView> page(this);
    if (std::shared_ptr<ServerLibrary> library = *model->library()) co_await library->retryTranscription(serverID);
    std::optional<DeliverySteps::Server> facts = co_await model->loadDeliverySteps(serverID);
    if (page) page->server_ = std::move(facts);
    if (std::shared_ptr<ServerLibrary> library = *model->library()) co_await library->refresh(std::nullopt, false);
    if (page) {
        page->retrying_ = false;
        page->render();
    }
}

}  // namespace orvan
