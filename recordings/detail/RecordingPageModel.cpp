#include "recordings/detail/RecordingPageModel.h"

#include <utility>

#include "base/async/Spawn.h"
#include "core/jobs/CopyTable.h"
#include "recordings/controller/ControllerRequests.h"
#include "recordings/controller/LocalPlayer.h"
#include "recordings/controller/RecordingDelivery.h"
#include "recordings/controller/RecordingOperations.h"
#include "recordings/controller/RecordingsShown.h"
#include "recordings/detail/DetailTexts.h"
#include "recordings/detail/RecordingActionsModel.h"
#include "recordings/library/ServerLibrary.h"
#include "recordings/screens/RecordingsScreens.h"

namespace orvan {

RecordingPageModel::RecordingPageModel(Options options)
    : options_(std::move(options)),
      actions_(RecordingActionsModel::create(*options_.main)),
      loads_(*options_.main) {
    const auto follow = [this] { refresh(); };
    watch_ = options_.shown->follow(follow, ShowsTime::no);
    watch_.push_back(options_.facts->stops().observe(follow));
    if (options_.player) watch_.push_back(options_.player->observe(follow));
    if (options_.onLibraryChange) watch_.push_back(options_.onLibraryChange(follow));
    watch_.push_back(actions_->results().observe(follow));
    refresh();
}

RecordingPageModel::~RecordingPageModel() {
    watch_.clear();
    actions_->close();
}

PageInputs RecordingPageModel::inputs() const {
    const RecordingsShown& model = *options_.shown;
    PageInputs in;
    in.entryID = options_.id;
    in.recordings = model.recordings().get();
    in.entries = model.libraryEntries();
    if (options_.deletedRecordings) in.deletedRecordings = options_.deletedRecordings();
    if (const std::shared_ptr<ServerLibrary>& library = *model.library()) in.windows = &library->windows();
    in.deviceID = options_.facts->deviceID();
    in.server = server_;
    if (const MeetingLibraryEntry* e = pageEntry(in)) {
        in.entryState = model.entryState(*e);
        in.entryNeedsAttention = in.entryState == MeetingLibraryEntry::State::attention;
    }
    return in;
}

void RecordingPageModel::refresh() {
    facts_ = pageFacts(inputs());
    header_.set(headerNow());
    refreshCards();
    serverID_.set(facts_.serverID);
    if (onTranscript()) refreshTranscript();
    if ((pageLoadKey(facts_) != loadedFor_ || options_.facts->accessConfirmedAt() != loadedUnder_) && shown_)
        startLoad();
}

PageHeader RecordingPageModel::headerNow() const {
    PageHeader header;
    header.title = facts_.title + DetailTexts::titleMenuMark;
    header.titleEnabled = pageCommandEnabled(PageCommand::rename, facts_, onTranscript());
    if (facts_.entry) {
        header.tag = stateTagOf(*options_.shown, *facts_.entry, options_.copy);
        header.subtitle = pageSubtitle(*facts_.entry, options_.locale, facts_.window);
    }
    header.actionsTab = DetailTexts::actionsTabWithResults(actions_->results().get().size());
    header.chatEnabled = pageCommandEnabled(PageCommand::chatAbout, facts_, onTranscript());
    header.translateEnabled = pageCommandEnabled(PageCommand::translate, facts_, onTranscript());
    header.shareEnabled = pageCommandEnabled(PageCommand::share, facts_, onTranscript());
    header.onAccount = facts_.serverID.has_value();
    return header;
}

void RecordingPageModel::refreshCards() {
    const RecordingsShown& model = *options_.shown;
    const RecordingDelivery& known = *options_.facts;
    deletedBanner_.set(facts_.deleted ? facts_.serverID : std::nullopt);
    std::optional<PageStop> stop;
    if (facts_.local)
        if (auto found = known.stops()->find(facts_.local->id); found != known.stops()->end())
            stop = PageStop{found->second.key, found->second.params};
    stop_.set(std::move(stop));
    if (facts_.offlineOnly) {
        offline_.publish(PageOfflineCard{*facts_.local, model.elapsedSeconds(*facts_.local)});
    } else if (offline_.get()) {
        offline_.publish(std::nullopt);
    }
    elsewhere_.set(facts_.audioElsewhereDevice ? std::optional<std::string>(audioElsewhereTitle(facts_.local))
                                               : std::nullopt);
    const bool showDelivery = facts_.entry && !facts_.offlineOnly;
    if (showDelivery) {
        if (!delivery_) {
            delivery_ = std::make_unique<DeliveryCardModel>(options_.shown, options_.facts, options_.operations,
                                                            *facts_.entry, *options_.main, options_.deliveryFacts);
        } else {
            delivery_->setEntry(*facts_.entry);
        }
    }
    deliveryShown_.set(showDelivery);
    PageAttention attention;
    attention.shown = facts_.transcriptNeedsAttention && facts_.serverID;
    if (facts_.teamSignInCode) {
        const std::string key = teamSignInKey(*facts_.teamSignInCode);
        attention.signInText = options_.copy ? options_.copy->words(key, {}) : key;
        attention.signInButton = teamSignInButton(*facts_.teamSignInCode);
    }
    attention.retryEnabled = !retrying_;
    attention_.set(std::move(attention));
}

void RecordingPageModel::refreshTranscript() {
    const RecordingsShown& model = *options_.shown;
    const RecordingDelivery& known = *options_.facts;
    PageTranscript pane;
    pane.window = facts_.window;
    pane.serverID = facts_.serverID;
    pane.passages = facts_.window && !facts_.window->segments.empty();
    pane.showTranslation = showTranslation_;
    if (pane.passages) {
        const std::vector<ServerSegment>& segments = facts_.window->segments;
        pane.summary = transcriptSummary(segments, showTranslation_);
        pane.playback = offersPlayback(facts_) && options_.player;
        if (pane.playback) {
            const std::optional<std::string>& held = options_.player->held();
            pane.playbackEnabled = !held;
            pane.playbackText =
                held ? *held
                     : playbackLabel(options_.player->playing() == facts_.local->id, options_.player->position());
        }
        pane.translations = hasTranslations(segments);
        pane.translationText = showTranslation_ ? DetailTexts::hideTranslation : DetailTexts::showTranslation;
    } else {
        if (facts_.serverID)
            if (const std::shared_ptr<ServerLibrary>& library = *model.library())
                if (auto e = library->readerErrors().find(*facts_.serverID); e != library->readerErrors().end())
                    pane.readerError = e->second;
        pane.emptyText = emptyTranscriptText(facts_);
        DeliverySteps::Local local = DeliverySteps::Local::elsewhere();
        if (facts_.local) local = known.localStatus(listedLocal());
        const DeliverySteps steps = DeliverySteps::compute(known.deviceID().value_or(""), local, server_);
        DeliverySteps::State audio = steps.audio.state;
        if (facts_.local)
            if (const auto line = known.audioDeliveryLine(listedLocal())) audio = line->step.state;
        pane.inProgress = transcriptInProgress(facts_, pane.readerError.has_value(), audio, steps.transcript.state);
    }
    transcript_.publish(std::move(pane));
}

const RecordingManifest& RecordingPageModel::listedLocal() const {
    // The controller keeps the range facts of its listed manifest, not of the page's copy of it.
    const RecordingManifest* listed = localOf(*options_.shown, facts_.local->id);
    return listed ? *listed : *facts_.local;
}

PageMenuInputs RecordingPageModel::menuInputs(bool compactHeader) const {
    const RecordingsShown& model = *options_.shown;
    PageMenuInputs in;
    in.transcriptTab = onTranscript();
    in.compactHeader = compactHeader;
    if (facts_.local) {
        in.waitsHere = model.audioWaitsHere(listedLocal());
        in.capturingThis = model.activeID().get() == facts_.local->id;
    }
    return in;
}

void RecordingPageModel::setShown(bool shown) {
    shown_ = shown;
    if (shown) {
        facts_ = pageFacts(inputs());
        startLoad();
        return;
    }
    if (options_.player) options_.player->stop();
    loads_.cancelAll();
    loadedFor_.reset();
}

void RecordingPageModel::startLoad() {
    const PageLoadKey key = pageLoadKey(facts_);
    const std::optional<TimePoint> access = options_.facts->accessConfirmedAt();
    if (loadedFor_ == key && key.serverID && loadedUnder_ == access) return;
    loads_.cancelAll();
    loadedFor_ = key;
    loadedUnder_ = access;
    if (key.serverID) loads_.spawn(loadTask(*key.serverID));
}

Task<void> RecordingPageModel::loadTask(UUID serverID) {
    std::shared_ptr<RecordingsShown> shown = options_.shown;
    std::shared_ptr<RecordingDelivery> known = options_.facts;
    if (std::shared_ptr<ServerLibrary> library = *shown->library())
        co_await library->loadTranscript(serverID, false, std::nullopt);
    server_ = co_await known->loadDeliverySteps(serverID);
    refresh();
    co_await actions_->load(serverID, known->service(), known->token());
}

void RecordingPageModel::chatAbout(MainNavigation& navigation) {
    notice_.clear();
    if (!facts_.serverID || !options_.main) return;
    startChatAbout(options_.operations, options_.shown, *options_.main, navigation, *facts_.serverID, options_.openChat,
                   [tell = notice_.teller()](const std::string& notice) { tell(notice); });
}

std::function<void(std::string)> RecordingPageModel::renamer(const PageFacts& facts) {
    // A recording only on the account is renamed there: the controller renames listed recordings by either id.
    const std::optional<UUID> id = facts.local ? std::optional<UUID>(facts.local->id) : facts.serverID;
    return [shown = options_.shown, operations = options_.operations, main = options_.main, id,
            tell = notice_.teller()](std::string typed) {
        if (typed.empty() || !id) return;
        // A refusal is told on the page while it is there, where it was asked for.
        spawn(*main,
              [](std::shared_ptr<RecordingsShown> shown, Task<bool> renamed,
                 std::function<bool(const std::string&)> tell) -> Task<void> {
                  if (co_await std::move(renamed)) co_return;
                  if (!tell(shown->notice().get().value_or(ControllerRequests::kRenameFailed))) co_return;
                  shown->clearNotice();  // seen here
              }(shown, operations->rename(*id, std::move(typed)), tell));
    };
}

void RecordingPageModel::retryUpload(const PageFacts& facts) {
    if (facts.local) spawn(*options_.main, options_.operations->sendAudio(facts.local->id));
}

void RecordingPageModel::retryTranscription() {
    if (!facts_.serverID || retrying_) return;
    retrying_ = true;
    refresh();
    // Leaving the page does not stop a retry; what it finds is kept only while the page lives.
    spawn(*options_.main,
          [](RecordingPageModel* page, std::weak_ptr<int> alive, std::shared_ptr<RecordingsShown> shown,
             std::shared_ptr<RecordingDelivery> known, UUID serverID) -> Task<void> {
              if (std::shared_ptr<ServerLibrary> library = *shown->library())
                  co_await library->retryTranscription(serverID);
              std::optional<DeliverySteps::Server> facts = co_await known->loadDeliverySteps(serverID);
              if (alive.lock()) page->server_ = std::move(facts);
              if (std::shared_ptr<ServerLibrary> library = *shown->library())
                  co_await library->refresh(std::nullopt, false);
              if (alive.lock()) {
                  page->retrying_ = false;
                  page->refresh();
              }
          }(this, alive_, options_.shown, options_.facts, *facts_.serverID));
}

void RecordingPageModel::togglePlayback() {
    LocalPlayer* player = options_.player;
    if (!player || !facts_.local) return;
    if (player->playing() == facts_.local->id) {
        player->pause();
    } else {
        player->play(*facts_.local, player->position());
    }
}

void RecordingPageModel::toggleTranslation() {
    showTranslation_ = !showTranslation_;
    refresh();
}

void RecordingPageModel::queueForTranscription(UUID id) {
    spawn(*options_.main, options_.operations->queueForTranscription(id));
}

void RecordingPageModel::removeFromQueue(UUID id) { spawn(*options_.main, options_.operations->removeFromQueue(id)); }

}  // namespace orvan
