// snap_account_usagesnapshots <folder> [name...]: renders the time-saved pane, its reset confirmation and the
// estimates editor in their main states, dark and light, into <folder>/<name>-<appearance>.png for a person to
// look at.

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "account/usage/UsageModel.h"
#include "account/views/EstimatesEditorModel.h"
#include "account/views/EstimatesEditorView.h"
#include "account/views/UsagePaneModel.h"
#include "account/views/UsagePaneView.h"
#include "base/Time.h"
#include "base/async/RunLoop.h"
#include "core/service/HTTPTransport.h"
#include "core/service/OrvanBackend.h"
#include "os/defaults/UserDefaults.h"
#include "os/http/HTTPRecords.h"
#include "ui/qt/HostWindow.h"
#include "ui/qt/SnapshotRunner.h"

namespace orvan {
namespace {

// A backend that cannot be reached.
class Offline final : public HTTPTransport {
public:
    // Not a coroutine, so the error is thrown by the call itself and not when the task is awaited.
    Task<std::pair<Bytes, HTTPResponse>> send(HTTPRequest) override {
        throw HTTPError(HTTPError::Kind::network, "offline");
    }
};

// A signed-in account with a token whose backend goes through Offline, so a request that reaches
// the transport fails and no snapshot depends on a network.
class SampleAccount final : public UsageAccount {
public:
    OrvanBackend backendValue{"https://api.example.com", std::make_shared<Offline>()};
    // Builds the session anew with the same values at each call, so a storage key made from one
    // call matches a key made from another.
    std::optional<CachedSession> session() const override {
        return CachedSession{"https://id.example", "person", {}, {}, *URL::parse("https://platform.example"), "mac"};
    }
    Task<std::optional<std::string>> deviceToken() override { co_return "token"; }
    const OrvanBackend& backend() const override { return backendValue; }
};

// Estimates are whatever held contains. Setting held tells nobody: code that changes it after the
// models exist has to call changed.notify() itself.
class SampleSettings final : public UsageSettings {
public:
    TimeSaved::Counts held;
    Observable changed;
    TimeSaved::Counts estimates() const override { return held; }
    Observable& changes() override { return changed; }
    // Completes at once and leaves held as it was.
    Task<void> saveEstimates(TimeSaved::Counts) override { co_return; }
    Task<void> refreshAccess() override { co_return; }
};

class SampleSources final : public UsagePaneSources {
public:
    std::vector<ChatSessionInfo> sessions;
    Observable changed;
    std::vector<ChatSessionInfo> chatSessions() const override { return sessions; }
    // Only "standup" has a name. Any other id, such as "gone" in the sample counts, gives nullopt,
    // which lets a snapshot show an action that can no longer be named.
    std::optional<std::string> actionName(std::string_view id) const override {
        if (id == "standup") return "Standup notes";
        return std::nullopt;
    }
    const Observable& changes() const override { return changed; }
};

// A pane over a ledger of this month's counts.
struct Sample {
    // Time stands still at noon UTC on 15 December 2026, the day the ledger below is filed under,
    // so the pictures don't change with the real date. The clock is declared before the loop
    // because the loop is built on it.
    ManualClock clock{parseRFC3339("2026-12-15T12:00:00Z")};
    RunLoop loop{clock};
    SampleAccount account;
    SampleSettings settings;
    SampleSources sources;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    TimeSaved::Calendar calendar{"UTC", "en_US"};
    std::unique_ptr<UsageModel> usage;
    std::unique_ptr<UsagePaneModel> pane;

    // Writes the ledger into the in-memory defaults as JSON before the usage model is made, so the
    // counts are already stored under the account's key when the model first looks. The pane model
    // comes last because it refers to the usage model.
    explicit Sample(const TimeSaved::Counts& today) {
        TimeSaved::Ledger ledger;
        ledger.adopt(today, "2026-12-15");
        const std::string text = nlohmann::json(ledger).dump();
        defaults->set(UsageModel::storageKey(*account.session()), Bytes(text.begin(), text.end()));
        usage = std::make_unique<UsageModel>(account, settings, *defaults, clock, loop, calendar);
        pane = std::make_unique<UsagePaneModel>(*usage, settings, sources, clock, loop, calendar);
        // Seven chats, all updated on 10 December and so within the month of the fixed clock.
        for (int i = 0; i < 7; ++i) {
            ChatSessionInfo chat;
            chat.updatedAt = parseRFC3339("2026-12-10T09:00:00Z");
            sources.sessions.push_back(chat);
        }
    }
    // The pane goes before the usage model it refers to. The loop is then drained while the
    // account, settings and sources are still alive, since work left on it may refer to them.
    // Member destruction alone would give the same order but would not run the loop in between.
    ~Sample() {
        pane.reset();
        usage.reset();
        loop.runUntilIdle();
    }
};

// Takes a picture at a fixed width with a height that fits the content. The height of 100 is
// provisional: it lets the first event pass lay the view out at the right width, after which the
// real height can be asked for.
QImage shoot(QWidget& view, int width) {
    view.ensurePolished();
    view.resize(width, 100);
    view.show();
    QApplication::processEvents();
    // Wrapped text gets taller as it gets narrower, so a layout that trades height for width is
    // asked for its height at this very width. The size hint serves views without such a layout.
    if (view.layout() != nullptr && view.layout()->hasHeightForWidth()) {
        view.resize(width, view.layout()->totalHeightForWidth(width));
    } else {
        view.resize(width, view.sizeHint().height());
    }
    QApplication::processEvents();
    QImage image = view.grab().toImage();
    view.hide();
    return image;
}

// The pane in a plain window, 20 points in from its edges.
QImage inWindow(UsagePaneModel& model) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    // A page 680 wide leaves the pane 640 after both side margins.
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(new UsagePaneView(model, page));
    ui::HostWindow window(page, "Time saved");
    return shoot(window, 680);
}

QImage paneWithCounts(Appearance) {
    // The two "action:" entries cover both outcomes of actionName: "standup" has a name and "gone"
    // has none.
    Sample sample({{"summarize", 14},
                   {"answer_used", 9},
                   {"translate", 4},
                   {"clipboard_paste", 31},
                   {"action:standup", 3},
                   {"action:gone", 1},
                   {"fix_grammar", 6}});
    // The models were built while held was still empty, so this change has to be announced before
    // the picture is taken.
    sample.settings.held = {{"summarize", 90}};
    sample.settings.changed.notify();  // as the account's settings tell of estimates that changed
    return inWindow(*sample.pane);
}

// The plain window that hosts the pane for now, at its smallest size.
QImage paneWindow(Appearance) {
    Sample sample({{"summarize", 14}, {"answer_used", 9}, {"translate", 4}});
    std::unique_ptr<ui::HostWindow> window = makeUsagePaneWindow(*sample.pane);
    window->show();
    QApplication::processEvents();
    // The minimum size is read only after the window has been shown and its events have run, and a
    // second pass lays the content out at that size before the grab.
    window->resize(window->minimumSizeHint());
    QApplication::processEvents();
    QImage image = window->grab().toImage();
    window->hide();
    return image;
}

QImage paneEmpty(Appearance) {
    Sample sample({});
    // Drops the seven chats the constructor added, so that the pane has neither counts nor chats.
    sample.sources.sessions.clear();
    return inWindow(*sample.pane);
}

QImage paneResetFailed(Appearance) {
    Sample sample({{"reply", 2}, {"code", 5}});
    // The reset is confirmed against the offline backend. Running the loop until idle lets the
    // failure arrive before the view is made, so the pane is drawn in its failed state.
    sample.pane->confirmReset();
    sample.loop.runUntilIdle();
    return inWindow(*sample.pane);
}

QImage resetConfirmation(Appearance) {
    Sample sample({});
    // The view exists before the reset is asked for, and the dialog is fetched from it afterwards.
    // It is declared after the sample, so it is destroyed before the models it refers to.
    UsagePaneView view(*sample.pane);
    sample.pane->askReset();
    QWidget* dialog = view.resetConfirmation();
    QApplication::processEvents();
    return dialog->grab().toImage();
}

QImage estimatesEditor(Appearance) {
    Sample sample({});
    // No notify is needed here, because the editor model is made afterwards and is handed these
    // estimates directly.
    sample.settings.held = {{"summarize", 90}, {"lookup", 50}};
    EstimatesEditorModel model(
        sample.settings.held, sample.settings, [] {}, sample.loop, "en_US");
    EstimatesEditorView view(model);
    view.show();
    QApplication::processEvents();
    // Fits the window to its content once the first pass has laid it out; the next pass applies
    // the new size before the grab.
    view.adjustSize();
    QApplication::processEvents();
    QImage image = view.grab().toImage();
    view.hide();
    return image;
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    // Each function makes its own Sample, so the snapshots share no state and can be run singly or
    // in any order.
    return ui::runSnapshots(argc, argv, "snap_account_usagesnapshots", [] {
        return std::vector<ui::SnapshotView>{{"usage-pane", paneWithCounts},
                                             {"usage-pane-empty", paneEmpty},
                                             {"usage-window", paneWindow},
                                             {"usage-pane-reset-failed", paneResetFailed},
                                             {"usage-reset-confirmation", resetConfirmation},
                                             {"estimates-editor", estimatesEditor}};
    });
}
