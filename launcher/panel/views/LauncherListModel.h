#pragma once

// The rows of the launcher's actions screen: the account's actions the query matches and the installed
// applications (scanned in the background, at most every 30 s), and running a row. It serves the launcher
// state as its item list (the highlight's range, Return) and as the host that running an item needs. Main
// thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Time.h"
#include "base/async/TaskScope.h"
#include "launcher/panel/AppState.h"
#include "launcher/panel/items/LauncherItem.h"

namespace orvan {

class Executor;
class RunLoop;
class Workspace;
namespace text {
class Collator;
}

class LauncherListModel final : public LauncherItemList, private LauncherItemHost {
public:
    struct Options {
        std::shared_ptr<AppState> state;  // required
        Workspace* workspace = nullptr;   // required: starts applications
        // Scans the installed applications (runs off the main loop); default: the desktop entries.
        std::function<std::vector<InstalledApplication>()> scan;
        Executor* blocking = nullptr;  // where the scan runs; default: the blocking executor
        // The locale names are compared under; default: the person's messages locale.
        std::string locale;
    };

    explicit LauncherListModel(Options options);
    ~LauncherListModel() override;
    LauncherListModel(const LauncherListModel&) = delete;
    LauncherListModel& operator=(const LauncherListModel&) = delete;

    // The rows for the selected tab and query: on the Apps tab the matching applications; elsewhere the
    // visible actions, after the matching applications when something is typed.
    std::vector<LauncherItem> visibleItems() const;
    // The installed applications whose name contains the search text, those starting with it first, then in
    // the order a file browser uses.
    std::vector<InstalledApplication> matchingApplications() const;
    // Does at idle, once, what the first typed letter would otherwise do while the person waits: prepares a
    // query under the collator (ICU weighs its expansions once per collator) and has every application's icon
    // looked up in the theme and drawn at the rows' size off the main loop (PreparedIcons), so that rows paint
    // pictures already made. Before the applications are scanned it waits for them; once warm, applications a
    // later scan brings have their icons prepared as they come.
    void warmUp();
    void runItem(const LauncherItem& item);

    // Scans the applications again when no scan runs and the last one ended more than 30 s ago.
    void refreshApplications();
    const std::vector<InstalledApplication>& applications() const { return applications_; }
    void setApplications(std::vector<InstalledApplication> applications);
    bool refreshing() const { return refreshing_; }

    // Told when the applications changed.
    const Observable& changes() const { return changed_; }

    // LauncherItemList
    std::size_t visibleCount() const override { return visibleItems().size(); }
    void runVisible(std::size_t index) override;

    static constexpr double staleSeconds = 30;

private:
    // LauncherItemHost
    bool signedIn() const override;
    void showSignInNeeded() override;
    void run(const Action& action) override;
    void openFilesTab() override;
    void openClipboardHistory() override;
    std::uint64_t launcherGeneration() const override;
    void setLauncherError(std::string message) override;
    void hidePanel() override;

    Task<void> scanTask();
    // Prepares what the applications' rows draw, ahead of their first paint: their names' shaping and icons.
    void prepareRows();
    // Prepares the icons of the applications not yet prepared (one preparation at a time; a change meanwhile
    // prepares again after it).
    void prepareIcons();
    Task<void> prepareIconsTask(std::vector<std::string> icons);
    // -1, 0 or 1: the order of two applications' names, as a file browser orders them.
    int compareNames(std::size_t a, std::size_t b) const;

    std::shared_ptr<AppState> state_;
    Workspace& workspace_;
    std::function<std::vector<InstalledApplication>()> scan_;
    Executor* blocking_;
    std::string locale_;
    std::vector<InstalledApplication> applications_;
    std::vector<std::optional<std::string>> sortKeys_;  // one per application; none: compared one by one
    std::vector<std::string> loweredNames_;             // one per application: what a query's prefix test reads
    std::shared_ptr<const text::Collator> matcher_;     // primary strength: what "contains" means
    std::shared_ptr<const text::Collator> sorter_;      // numeric, tertiary: the order of names
    bool refreshing_ = false;
    enum class Warmth { cold, waiting, warm } warmth_ = Warmth::cold;
    bool preparingIcons_ = false;
    bool iconsChanged_ = false;  // applications came while icons were being prepared
    std::optional<double> lastRefresh_;  // monotonic seconds of the last finished scan
    Observable changed_;
    std::unique_ptr<LauncherItemRunner> runner_;
    TaskScope tasks_;  // last: its tasks end before the rest goes
};

}  // namespace orvan
