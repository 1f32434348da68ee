/*
 * Builds the app from its options and its ordered modules, and stands between them and the network
 * with a gate that opens once the local backend's check has passed. The options pass through two
 * helpers on their way in: one carries settings over, the other wraps the four transports, so the
 * modules are handed gated transports from the start. The check's result lives in refused_ and the
 * gate's open flag, and launch(), receive() and the recheck all steer by them. A refusal found on
 * a transport is posted to the app's loop, where the app closes the gate, stops the kept streams
 * and shows an alert. Hand-overs that come too early or during a refusal wait in waiting_ until a
 * passed recheck replays them.
 */
#include "app/shell/OrvanApp.h"

#include <unistd.h>

#include <QApplication>
#include <QObject>
#include <QWidget>

#include <string_view>
#include <utility>

#include "account/session/OrvanAccount.h"
#include "app/identity/OlderCopiesPlatform.h"
#include "app/launch/AppActivation.h"
#include "app/links/AppLinks.h"
#include "app/tray/TrayItem.h"
#include "app/windows/AppWindows.h"
#include "base/async/BlockingGuard.h"
#include "base/async/Offload.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "base/net/LoopbackListeners.h"
#include "chat/window/ChatSessions.h"
#include "core/actions/AccountAction.h"
#include "core/service/HTTPTransport.h"
#include "core/service/StreamTransport.h"
#include "core/service/TimeSaved.h"
#include "launcher/foundation/OrvanEnvironment.h"
#include "os/log/Log.h"
#include "os/pasteboard/SimulatedPasteboard.h"
#include "os/paths/AppPaths.h"
#include "os/share/ShareServices.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Woven.h"
#include "windows/scene/WindowRegistry.h"
#include "windows/settings/SettingsNavigation.h"
#include "windows/settings/SettingsWindowController.h"

namespace orvan {

namespace {

// The former identity's settings come over once per process, before anything reads the defaults.
OrvanApp::Options carriedOver(OrvanApp::Options options) {
    // Reads placement and defaults out of the options before they are returned, and runs inside
    // the initialiser of options_, so it is done before the first module is made.
    IdentityMoveModule::carryOver(options.placement, options.defaults);
    return options;
}

// What the backend's check refused, to every request made while it holds.
class BackendRefusedError final : public Error {
public:
    BackendRefusedError() : Error("nothing is sent: the local backend's port is held by another user's program") {}
};

// A request through the gate: it goes out only while the gate is open. Each connection any transport makes to the
// loopback is used only once this user's program is found to have taken it (the HTTP engine's rule,
// LoopbackPeerCheck); a connection refused so is told to the app on its loop, which closes the gate.
// A request refused because its proxy is another user's program fails as it did, and the app is told.
template <class T>
Task<T> throughGate(Task<T> sending, std::shared_ptr<OrvanApp::BackendGate> gate, RunLoop* loop) {
    // Two levels of optional: the outer one says that a refusal was caught, the inner one whether
    // its owner is known. A connection taken by user 1001 gives an outer value holding 1001; one
    // whose owner could not be told gives an outer value holding nothing, which still counts as a
    // refusal.
    std::optional<std::optional<uid_t>> refused;
    try {
        co_return co_await std::move(sending);
    } catch (const LoopbackPeerError& error) {
        if (error.proxy) {
            // The port and owner are copied because the error ends with this handler, while the
            // closure runs later on the loop. It holds the gate weakly, so a refusal still queued
            // does not keep the gate alive and does nothing once the gate is gone.
            loop->post([gate = std::weak_ptr(gate), port = error.port, owner = error.owner] {
                if (auto held = gate.lock()) held->refusals->proxyRefused(port, owner);
            });
            // The caller sees the engine's own error, and the gate stays as it was: a refused
            // proxy says nothing about the backend's listener.
            throw;
        }
        // With the backend elsewhere there is no listener of ours to distrust, so the error goes
        // on unchanged and the app is not told.
        if (!gate->loopbackBackend) throw;
        refused = error.owner;
    }
    // The gate does not close here but when the loop runs peerRefused(). Requests begun in between
    // still pass the open flag and depend on the check made of their own connection.
    loop->post([gate = std::weak_ptr(gate), owner = *refused] {
        if (auto held = gate.lock()) held->refusals->peerRefused(owner);
    });
    // The same error a closed gate gives, so callers meet one kind of failure whether the refusal
    // came before sending or while connecting.
    throw BackendRefusedError();
}

// Wraps one HTTP transport, the caller's or the shared one. It shares ownership of the inner
// transport and the gate, since requests may outlast the app object, but holds the loop by plain
// pointer: the loop has to live as long as any request that may still post to it.
class GatedTransport final : public HTTPTransport {
public:
    GatedTransport(std::shared_ptr<HTTPTransport> inner, std::shared_ptr<OrvanApp::BackendGate> gate, RunLoop& loop)
        : inner_(std::move(inner)), gate_(std::move(gate)), loop_(&loop) {}
    Task<std::pair<Bytes, HTTPResponse>> send(HTTPRequest request) override {
        // send() is not a coroutine, so the flag is read at the moment of the call and a closed
        // gate throws out of the call itself, before the inner transport has seen the request.
        if (!gate_->open.load()) throw BackendRefusedError();
        return throughGate(inner_->send(std::move(request)), gate_, loop_);
    }

private:
    std::shared_ptr<HTTPTransport> inner_;
    std::shared_ptr<OrvanApp::BackendGate> gate_;
    RunLoop* loop_;
};

// A stream opened through the gate is kept by it until it ends: when the gate closes, every one still running stops.
Task<StreamedResponse> keptByGate(Task<StreamedResponse> opening, std::shared_ptr<OrvanApp::BackendGate> gate) {
    StreamedResponse opened = co_await std::move(opening);
    // Registered before the caller gets the stream, so there is no moment when it is in use and
    // unknown to the gate. If the gate closed while the stream was opening, keep() stops it here
    // and the caller receives a stream that has already been told to end. With a backend elsewhere
    // nothing closes the gate, so nothing is kept.
    if (gate->loopbackBackend) gate->keep(opened.stop);
    co_return opened;
}

// The streaming counterpart of GatedTransport. A stream lives on after open() has finished, so
// checking the flag at the start is not enough: it also has to be stoppable later.
class GatedStreams final : public StreamTransport {
public:
    GatedStreams(std::shared_ptr<StreamTransport> inner, std::shared_ptr<OrvanApp::BackendGate> gate, RunLoop& loop)
        : inner_(std::move(inner)), gate_(std::move(gate)), loop_(&loop) {}
    Task<StreamedResponse> open(HTTPRequest request) override {
        if (!gate_->open.load()) throw BackendRefusedError();
        // The order of the wrappers matters: throughGate() deals with a refusal while connecting,
        // and keptByGate() around it registers only a stream that did open.
        return keptByGate(throughGate(inner_->open(std::move(request)), gate_, loop_), gate_);
    }

private:
    std::shared_ptr<StreamTransport> inner_;
    std::shared_ptr<OrvanApp::BackendGate> gate_;
    RunLoop* loop_;
};

}  // namespace

// The listener a gate has while no app is plugged in. It is a function-local static with no state,
// so one object serves all gates and outlives whichever of them reaches it after the app is gone.
BackendRefusals& OrvanApp::BackendGate::unheard() {
    struct Unheard final : BackendRefusals {
        void peerRefused(std::optional<uid_t>) override {}
        void proxyRefused(int, std::optional<uid_t>) override {}
    };
    static Unheard unheard;
    return unheard;
}

// May be called from any thread. The open flag is tested and the stream added under the mutex that
// close() takes after clearing the flag. So either the stream is in the list before close() swaps
// it out, and close() stops it, or this call sees the flag cleared and stops the stream itself;
// none slips between the two.
void OrvanApp::BackendGate::keep(StreamStop stop) {
    {
        std::lock_guard lock(mutex);
        // Ended streams are dropped whenever a new one comes, which keeps the list near the number
        // still running without any notice from streams that end.
        std::erase_if(streams, [](const StreamStop& kept) { return !kept.runs(); });
        // Opened as the gate closed: it stops at once, as the others did.
        if (open.load()) {
            streams.push_back(std::move(stop));
            return;
        }
    }
    // Called after the lock is released: the mutex is not recursive, and stopping a stream may run
    // code that comes back to the gate.
    stop(std::make_exception_ptr(BackendRefusedError()));
}

void OrvanApp::BackendGate::close() {
    // Cleared before the list is taken. The other way round, a stream could be added after the
    // swap while the flag still read open, and it would run on.
    open.store(false);
    std::vector<StreamStop> running;
    {
        std::lock_guard lock(mutex);
        // The list is moved out under the lock and stopped outside it, so keep() on another thread
        // is not held up by the stops. A second close() finds an empty list and stops nothing.
        running.swap(streams);
    }
    // The streams end with the same error a new request now gets, so their readers can tell a
    // refusal from an ordinary end.
    for (const StreamStop& stop : running) stop(std::make_exception_ptr(BackendRefusedError()));
}

namespace {

// Every transport of the account, its streams and the platform (the local backend serves both) goes through the
// gate. For a backend on the loopback it holds them while the backend's check has not passed; elsewhere it stays
// open and only tells of a refused proxy.
OrvanApp::Options gated(OrvanApp::Options options, const std::shared_ptr<OrvanApp::BackendGate>& gate) {
    const std::optional<URL> backend = AccountModule::backendOf(options.network);
    // An address that does not parse counts as not on the loopback, so the gate opens for it and
    // the backend's client is left to refuse it.
    gate->loopbackBackend = backend && LoopbackBackendCheck::placeOf(*backend);
    // The flag starts out false, so for a loopback backend nothing is set here: checkedAtStart()
    // opens the gate next, or backendChecked() does after a later start.
    if (!gate->loopbackBackend) gate->open.store(true);
    AccountModule::Network& n = options.network;
    RunLoop& loop = options.loop;
    // The fallback to the shared transport is chosen before wrapping, so an absent option is gated
    // like a given one. After these four assignments no transport in the options is null, and
    // modules that take network.platform or network.platformStreams directly get the gated ones.
    n.backend = std::make_shared<GatedTransport>(n.backend ? n.backend : sharedTransport(), gate, loop);
    n.platform = std::make_shared<GatedTransport>(n.platform ? n.platform : sharedTransport(), gate, loop);
    n.streams = std::make_shared<GatedStreams>(n.streams ? n.streams : sharedStreamTransport(), gate, loop);
    n.platformStreams =
        std::make_shared<GatedStreams>(n.platformStreams ? n.platformStreams : sharedStreamTransport(), gate, loop);
    return options;
}

// The desktop clipboard, one for the whole app; a simulated one where the desktop gives none.
std::unique_ptr<Pasteboard> desktopClipboard(const OrvanApp::Options& options) {
    if (options.desktop.pasteboard) return options.desktop.pasteboard(options.loop);
    return std::make_unique<SimulatedPasteboard>();
}

}  // namespace

// Members are initialised in the order the header declares them, whatever the order written here,
// so a new module needs its place in both lists. gate_ exists before gated() fills it in, and
// refused_ is worked out from options_ and the gate before any module is made. After a refusal the
// modules are still made, but their requests fail at the closed gate. The plug comes last, so a
// refusal reaches the app only once all it may touch exists.
OrvanApp::OrvanApp(Options options)
    : options_(gated(carriedOver(std::move(options)), gate_)),
      refused_(checkedAtStart()),
      context_(std::make_unique<QObject>()),
      networkPath_(options_.desktop.networkPath),
      sleepWake_(options_.desktop.sleepWake),
      activation_(modules_,
                  ActivationModule::Options{.loop = options_.loop, .activation = options_.desktop.activation}),
      markdown_(modules_, MarkdownModule::Options{}),
      shortcuts_(modules_, ShortcutsModule::Options{.hotkeys = options_.desktop.hotkeys,
                                                    .loop = options_.loop,
                                                    .defaults = options_.defaults,
                                                    .desktopShortcuts = options_.desktop.desktopShortcuts,
                                                    .desktopName = options_.desktop.desktopName,
                                                    .startProgram = options_.desktop.startProgram}),
      account_(modules_, activation_,
               AccountModule::Options{.gaps = gaps_,
                                      .clock = options_.clock,
                                      .loop = options_.loop,
                                      .defaults = options_.defaults,
                                      .vault = options_.vault,
                                      .network = options_.network,
                                      .actionsFolder = options_.paths.applicationSupport() / "Orvan" / "Actions",
                                      .openURL = options_.openURL,
                                      .openSignInPage = options_.openSignInPage,
                                      .localBackendKey = options_.localBackendKey}),
      recordings_(
          modules_, account_,
          RecordingsModule::Options{.clock = options_.clock,
                                    .loop = options_.loop,
                                    .defaults = options_.defaults,
                                    .paths = options_.paths,
                                    .audio = options_.desktop.audio,
                                    .networkPath = networkPath_,
                                    .sleepWake = sleepWake_,
                                    .freeSpace = options_.desktop.freeSpace,
                                    .keychain = options_.recordingsKeychain,
                                    .appIsActive = appIsActive,
                                    .openURL = options_.openURL,
                                    .openSoundSettings = shortcuts_->settingsLinks().opener(SettingsLink::microphone),
                                    .gaps = gaps_,
                                    .sections = sections_,
                                    .locale = TimeSaved::Calendar::currentLocale()}),
      folderWork_(
          modules_, account_,
          FolderWorkModule::Options{
              .clock = options_.clock, .loop = options_.loop, .defaults = options_.defaults, .paths = options_.paths}),
      discover_(modules_, account_, shortcuts_,
                DiscoverModule::Options{.gaps = gaps_,
                                        .sections = sections_,
                                        .defaults = options_.defaults,
                                        .clock = options_.clock,
                                        .loop = options_.loop,
                                        .production = options_.production}),
      clipboard_(modules_, account_, recordings_->pasteboard(),
                 ClipboardModule::Options{.clock = options_.clock,
                                          .loop = options_.loop,
                                          .defaults = options_.defaults,
                                          .pasteboard = desktopClipboard(options_),
                                          .dataFolder = options_.paths.applicationSupport(),
                                          .platform = options_.network.platform,
                                          .frontAppName = options_.desktop.frontAppName}),
      launcher_(modules_, account_, shortcuts_, discover_, clipboard_, recordings_->frontAppInsert(),
                recordings_->signIn(),
                LauncherModule::Options{.clock = options_.clock,
                                        .loop = options_.loop,
                                        .defaults = options_.defaults,
                                        .openURL = options_.openURL,
                                        .permissions = options_.desktop.permissions,
                                        .loginItems = options_.desktop.loginItem,
                                        .desktop = options_.desktop.launcher}),
      switcher_(modules_, shortcuts_, launcher_,
                WindowSwitcherModule::Options{
                    .loop = options_.loop, .defaults = options_.defaults, .connect = options_.desktop.windowSwitcher}),
      tools_(modules_, account_, shortcuts_, clipboard_, launcher_, switcher_,
             LauncherToolsModule::Options{.loop = options_.loop,
                                          .defaults = options_.defaults,
                                          .clock = options_.clock,
                                          .readers = options_.desktop.frontAppReaders,
                                          .desktop = options_.desktop.launcherTools,
                                          .screenArea = options_.desktop.screenArea,
                                          .showAlert = options_.desktop.showAlert}),
      updates_(modules_, recordings_, folderWork_,
               UpdatesModule::Options{.loop = options_.loop,
                                      .production = options_.production,
                                      .installed = options_.placement.installed(),
                                      .showAlert = options_.desktop.showAlert}),
      settings_(modules_, account_, shortcuts_, recordings_, recordings_->settingsLinks(), folderWork_, clipboard_,
                launcher_, switcher_, tools_, updates_,
                SettingsModule::Options{.clock = options_.clock,
                                        .loop = options_.loop,
                                        .defaults = options_.defaults,
                                        .openURL = options_.openURL,
                                        .production = options_.production}),
      identityMove_(modules_, shortcuts_,
                    IdentityMoveModule::Options{
                        .placement = options_.placement,
                        .defaults = options_.defaults,
                        .loginItem = options_.desktop.loginItem,
                        .probe = options_.desktop.permissions,
                        .clock = options_.clock,
                        .loop = options_.loop,
                        .appIsActive = appIsActive,
                        // The switcher's pictures come from the compositing manager: no screen permission is
                        // asked for them.
                        .switcherWantsPreviews = [] { return false; },
                        .askRunningToQuit = [](const auto& copies) { older_copies::askProgramsRunningFrom(copies); },
                        .moveToTrash = older_copies::moveToTrash}),
      windows_(modules_, account_, launcher_, discover_, settings_, updates_, recordings_, recordings_->windows(),
               WindowsModule::Options{.gaps = gaps_,
                                      .loop = options_.loop,
                                      .defaults = options_.defaults,
                                      .openURL = options_.openURL,
                                      .watchFrontApp = options_.desktop.watchFrontApp,
                                      .pasteboard = clipboard_->pasteboard(),
                                      .sections = sections_}),
      links_(modules_, account_, activation_, discover_, launcher_, settings_, recordings_, windows_,
             LinksModule::Options{.gaps = gaps_,
                                  .clock = options_.clock,
                                  .loop = options_.loop,
                                  .paths = options_.paths,
                                  .appGroup = options_.appGroup}),
      chatTurns_(modules_, account_,
                 ChatTurnsModule::Options{.loop = options_.loop,
                                          .clock = options_.clock,
                                          .checkpoints = options_.paths.applicationSupport() / "Orvan" / "Turns",
                                          .platform = options_.network.platform,
                                          .streams = options_.network.platformStreams}),
      chats_(modules_, account_, chatTurns_, shortcuts_, discover_, settings_, launcher_, windows_, links_,
             recordings_->shareServices(), recordings_->chats(),
             ChatsModule::Options{.gaps = gaps_,
                                  .sections = sections_,
                                  .loop = options_.loop,
                                  .clock = options_.clock,
                                  .defaults = options_.defaults,
                                  .temporaryRoot = options_.paths.temporary(),
                                  .madeFilesFolder = options_.paths.caches() / "Chat files",
                                  .share = options_.desktop.share}),
      chatTab_(modules_, account_, chats_, chatTurns_, clipboard_, settings_, launcher_, tools_, windows_, links_,
               LauncherChatTabModule::Options{
                   .loop = options_.loop, .clock = options_.clock, .defaults = options_.defaults}),
      library_(modules_, account_, windows_, chatTurns_, chats_, chatTab_, recordings_->library(),
               LibraryModule::Options{.sections = sections_,
                                      .loop = options_.loop,
                                      .clock = options_.clock,
                                      .locale = TimeSaved::Calendar::currentLocale(),
                                      .recordings = recordings_->libraryRecordings()}),
      activity_(modules_, account_, recordings_->activity(), folderWork_, clipboard_, launcher_, windows_, chatTurns_,
                chats_, library_,
                ActivityModule::Options{.sections = sections_, .loop = options_.loop, .clock = options_.clock}),
      canvas_(modules_, account_, recordings_->indicator(), folderWork_, settings_, windows_, chats_, chatTab_,
              library_,
              CanvasModule::Options{.sections = sections_,
                                    .loop = options_.loop,
                                    .defaults = options_.defaults,
                                    .openURL = options_.openURL}),
      quit_(modules_, recordings_, folderWork_, account_, windows_, chatTurns_,
            QuitModule::Options{.loop = options_.loop, .quit = options_.desktop.quit}),
      monitors_(modules_, account_, folderWork_, clipboard_, launcher_, switcher_,
                MonitorsModule::Options{.loop = options_.loop,
                                        .networkPath = networkPath_,
                                        .freeSpace = options_.desktop.freeSpace,
                                        .home = options_.home}),
      tray_(modules_, recordings_, shortcuts_, settings_, launcher_, updates_, windows_, quit_, activity_,
            TrayModule::Options{.gaps = gaps_, .loop = options_.loop, .defaults = options_.defaults}),
      scripts_(modules_, account_, activation_, clipboard_, launcher_, chatTab_, links_, recordings_->scripts(),
               ScriptsModule::Options{.serve = options_.desktop.serveScripts}),
      delegate_(options_.loop, LaunchServices{.markdown = *markdown_,
                                              .canvas = *canvas_,
                                              .frontApp = *windows_,
                                              .monitors = monitors_->monitors(),
                                              .launcherState = *launcher_,
                                              .shortcuts = shortcuts_->keys(),
                                              .tools = *tools_,
                                              .launcherKey = shortcuts_->keys(),
                                              .clipboardHistory = *clipboard_,
                                              .sleepWake = sleepWake_,
                                              .sleepWakeResponse = *monitors_,
                                              .panel = *launcher_,
                                              .updater = updates_->controller(),
                                              .windows = windows_->windows(),
                                              .identityMove = *identityMove_,
                                              .startInTray = options_.startInTray}),
      refusalsPlug_(gate_->refusals.plug(*this)) {}

OrvanApp::~OrvanApp() { windDown(); }

// The plug goes first: a refusal already posted to the loop then finds the silent listener, and
// cannot show an alert or close the gate in the middle of the shutdown.
void OrvanApp::windDown() {
    refusalsPlug_.reset();  // the transports, which hold the gate, may outlive the app
    modules_.windDown();
}

AppWindows& OrvanApp::windows() { return windows_->windows(); }
SettingsWindowController& OrvanApp::settingsWindow() { return settings_->settingsWindow(); }
AppLinks& OrvanApp::links() { return links_->links(); }
QuitDecision& OrvanApp::quitDecision() { return quit_->decision(); }
TrayItem& OrvanApp::tray() { return tray_->item(); }
std::size_t OrvanApp::keyGrabs() const { return shortcuts_->keyGrabs(); }

// The function returned holds copies of the address and the reader and does not capture the app,
// so it can run on another thread and even finish after the app is destroyed. The listeners are
// read when it runs, not when it is made, so each call gives a fresh answer.
std::function<std::optional<LoopbackBackendCheck::Refusal>()> OrvanApp::backendCheck() const {
    std::optional<URL> backend = AccountModule::backendOf(options_.network);
    LoopbackBackendCheck::Listeners listeners = options_.loopbackListeners
                                                    ? options_.loopbackListeners
                                                    : LoopbackBackendCheck::Listeners(&LoopbackListeners::read);
    return [backend = std::move(backend), listeners = std::move(listeners)] {
        // An address that does not parse is refused by the backend's client itself.
        return backend ? LoopbackBackendCheck::refusal(*backend, ::getuid(), listeners) : std::nullopt;
    };
}

// Runs as the initialiser of refused_, so it may use gate_ and options_, which are declared
// earlier, and no member declared later.
std::optional<LoopbackBackendCheck::Refusal> OrvanApp::checkedAtStart() {
    if (gate_->open.load()) return std::nullopt;  // no backend on the loopback
    // Start-up, before any module can ask anything: two short kernel tables.
    const AllowBlocking startUp;
    // The first call builds the check and the second runs it here, on the calling thread.
    std::optional<LoopbackBackendCheck::Refusal> refusal = backendCheck()();
    if (!refusal) gate_->open.store(true);
    return refusal;
}

void OrvanApp::launch() {
    // started_ can be true before the first launch(): a hand-over received during a refusal may
    // have led to a passed recheck, which started the app. launched_ covers the refused case,
    // where a second launch() would otherwise repeat the alert.
    if (started_ || launched_) return;
    launched_ = true;
    if (refused_) {
        refuse();
        return;
    }
    start();
}

// Shared by the refused launch, a failed recheck and a connection refused later. refused_ must be
// set, since its texts are read here. The gate is not touched: it is still closed in the first two
// cases, and peerRefused() closes it beforehand in the third.
void OrvanApp::refuse() {
    log::app().error("sent nothing: %{public}s", refused_->text);
    waiting_.clear();  // what they asked for would have gone to that listener; they start Orvan again
    if (options_.desktop.showAlert) options_.desktop.showAlert(refused_->title, refused_->text);
}

// Takes the result of a recheck, on the loop. There are two ways to pass: an app that never
// started goes through its whole start now, while one that was already running when the gate
// closed just has the gate opened again.
void OrvanApp::backendChecked(std::optional<LoopbackBackendCheck::Refusal> refusal) {
    // Cleared on a pass before the waiting hand-overs are replayed; with it still set, receive()
    // would put them back in the queue and ask for yet another check.
    refused_ = std::move(refusal);
    if (refused_) {
        refuse();
        return;
    }
    // Opened before start() and the account's restore, whose requests would otherwise fail at the
    // gate as they did the first time.
    gate_->open.store(true);
    if (!started_) {
        start();
        // The saved session was read as the app was made, and its request refused: it is restored now.
        account_->start();
    }
    // The queue is swapped for an empty one before the loop, because receive() may add to
    // waiting_, and growing the vector being walked would invalidate the iteration.
    for (ui::Handover& handover : std::exchange(waiting_, {})) receive(std::move(handover));
}

void OrvanApp::peerRefused(std::optional<uid_t> owner) {
    // Several connections can be refused at about the same time, each posting its own notice. The
    // first sets refused_, and the rest stop here, so there is one alert.
    if (refused_) return;  // said already: nothing goes out until a later start has checked again
    const std::optional<URL> backend = AccountModule::backendOf(options_.network);
    if (!backend) return;
    // The usual check is run with a reader that repeats what the transport found instead of
    // reading the kernel's tables again, so the title and text are made in the same place as those
    // at start-up. For owner 1001 the reader answers a list holding 1001 whatever port it is asked
    // about; for an unknown owner it answers none.
    refused_ = LoopbackBackendCheck::refusal(
        *backend, ::getuid(), [owner](int, LoopbackListeners::Addresses) -> std::optional<std::vector<uid_t>> {
            if (!owner) return std::nullopt;
            return std::vector<uid_t>{*owner};
        });
    // Where the check finds nothing to refuse in that answer, the gate stays open and no alert is
    // shown.
    if (!refused_) return;
    gate_->close();
    refuse();
}

void OrvanApp::proxyRefused(int port, std::optional<uid_t> owner) {
    // The exchange sets the flag and returns its old value: the first call gets false and goes on,
    // later ones get true and leave. The flag is never reset, so the alert comes at most once in
    // the life of the app object. The gate stays open.
    if (std::exchange(proxyRefusalSaid_, true)) return;  // the HTTP engine logged it, once
    if (!options_.desktop.showAlert) return;
    const std::string who =
        owner ? "another user (user id " + std::to_string(*owner) + ")" : "a user who could not be told";
    // For port 8080 and owner 1001 the text reads "port 8080 of this computer, is run by another
    // user (user id 1001), who would read what Orvan sends".
    options_.desktop.showAlert(
        "Orvan sent nothing",
        "The proxy this computer's settings name, port " + std::to_string(port) + " of this computer, is run by " +
            who +
            ", who would read what Orvan sends. Orvan refused it: have the proxy setting changed or that proxy "
            "stopped, then try again.");
}

void OrvanApp::recheckBackend() {
    // One check at a time. Hand-overs that come while it runs are already in waiting_ and share
    // its result.
    if (rechecking_) return;
    rechecking_ = true;
    // The coroutine gets what it needs as parameters, not captures: parameters are copied into its
    // frame, whereas captures would live in the lambda object, a temporary that is gone by the
    // time the coroutine resumes.
    spawn(options_.loop,
          [](OrvanApp* app, std::weak_ptr<int> alive,
             std::function<std::optional<LoopbackBackendCheck::Refusal>()> check) -> Task<void> {
              std::optional<LoopbackBackendCheck::Refusal> refusal = co_await offload(std::move(check));
              // The app may have been destroyed while the check ran on another thread. alive_ dies
              // with it, so this test has to come before the first use of the app pointer.
              if (alive.expired()) co_return;
              // Lowered before the result is handled, so that after another refusal the next
              // hand-over can ask for a new check.
              app->rechecking_ = false;
              app->backendChecked(std::move(refusal));
          }(this, alive_, backendCheck()));
}

// Reached from launch() and backendChecked(), both of which make sure it runs once.
void OrvanApp::start() {
    // From here on openLinks() acts at once, and receive() does too unless a refusal holds.
    started_ = true;
    // The device token is read from the keychain (a Secret Service round trip) while the launch goes on; the
    // saved session's restore, which the launch spawns, takes it up when the loop first runs.
    account_->account()->readDeviceTokenAhead();
    // The app's mark is the icon of its windows: the desktop's title bars and task lists, the window switcher's
    // cards and the About box show it.
    QApplication::setWindowIcon(ui::threadMarkIcon(OrvanPalette::resolve(ui::systemAppearanceMatch())));
    delegate_.launch();  // its first step writes the build line; the launcher state restores the saved session
    tray_->show();
    // The two references are taken once, so the launch delegate and the updater's controller must
    // remain the same objects for as long as the connection lives.
    onAppActivated(context_.get(), [&delegate = delegate_, &updater = updates_->controller()] {
        delegate.didBecomeActive();
        updater.didBecomeActive();
    });
}

void OrvanApp::openLinks(const std::vector<std::string>& links) {
    // No links means nothing to do here, whereas in receive() an empty list is a request to show
    // the app.
    if (links.empty()) return;
    if (!started_) {
        // Stored in the form of a hand-over with no proof of the person's action, so that one
        // queue and one replay through receive() serve both kinds.
        waiting_.push_back(ui::Handover{.links = links, .activation = {}});
        return;
    }
    links_->open(links);
}

void OrvanApp::receive(ui::Handover handover) {
    // Refused, at the start or since: a later start asks to check again.
    if (!started_ || refused_) {
        waiting_.push_back(std::move(handover));
        // Merely being early asks for no check, since launch() is still to come; only a refusal
        // needs a fresh look at the port.
        if (refused_) recheckBackend();
        return;
    }
    // Passed on before the links or the reopen below, either of which may bring a window forward.
    activation_->handedOver(std::move(handover.activation));
    if (!handover.links.empty()) {
        links_->open(handover.links);
        return;
    }
    // A plain second start is a reopen: a main window comes forward unless one is visible; either way the
    // app comes to the front.
    bool visible = false;
    // Qt lists hidden top-level widgets as well, so being in the list is not enough and each one's
    // visibility is asked. One visible widget settles the answer; if the tray's own widget is the
    // only one showing, the result stays false.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // The tray icon's own embedded widget (an X11 tray without StatusNotifierItem) is no window of the app.
        if (std::string_view(top->metaObject()->className()) == "QSystemTrayIconSys") continue;
        visible = visible || top->isVisible();
    }
    // visible is captured by value, so the reopen acts on what was on screen when the hand-over
    // came in, before any activation changed it.
    activation_->activateWhat([this, visible] { delegate_.reopen(visible); });
}

void OrvanApp::quitFromMenu() { quit_->quitFromMenu(); }

void OrvanApp::terminate() { quit_->terminate(); }

}  // namespace orvan
