// The launcher's item work a person waits on, each against the least the same result must do:
// - searching the home folder by name (the Files tab without a metadata index): the bounded walk against a
//   plain recursive readdir + statx + the same folding and order;
// - the application scan over 500 desktop entries against reading the same files whole;
// - the item list taking a keystroke's new list of 700 rows (200 actions, 500 applications): rows kept, only
//   changed ones touched, against building the list's widgets from scratch.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QtBenchmarkMain.h"
#include "base/Files.h"
#include "base/Text.h"
#include "launcher/panel/items/FileIndex.h"
#include "launcher/panel/items/InstalledApplications.h"
#include "launcher/panel/items/LauncherItemListView.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// 20,000 files in 200 folders two levels deep, one name in twenty holding "report".
const orvan::TemporaryDirectory& home() {
    // Built on the first call and kept until the process ends, so repeated runs of the benchmark
    // search the same tree and pay for writing it once.
    static const orvan::TemporaryDirectory dir = [] {
        orvan::TemporaryDirectory d;
        for (int f = 0; f < 200; ++f) {
            // Twenty projects share an area: f = 45 gives "area 2/project-45". Neither folder name
            // holds "report", so folders add nothing to the match count.
            const fs::path folder = d.path() / ("area " + std::to_string(f / 20)) / ("project-" + std::to_string(f));
            fs::create_directories(folder);
            for (int i = 0; i < 100; ++i) {
                // i = 0, 20, 40, 60 and 80 get the report name: 5 per folder, 1,000 over the 200
                // folders. The benchmark checks for exactly that number, so change the two
                // together.
                const std::string name = (i % 20 == 0 ? "Quarterly Report " : "note ") + std::to_string(i) + ".txt";
                std::ofstream(folder / name) << "x";
            }
        }
        return d;
    }();
    return dir;
}

// The counterpart: readdir recursion, one statx per entry, the same folded-name test and the same order.
std::size_t plainSearch(const fs::path& root, const std::string& words) {
    struct Match {
        std::int64_t modified;
        std::string path;
    };
    // The query is folded once, with the same flags as each name below; different flags would
    // compare unlike forms.
    const std::string folded = orvan::text::fold(words, true, true);
    std::vector<Match> matches;
    // A stack of folders still to read takes the place of recursion. Only one directory handle is
    // open at a time, however deep the tree.
    std::vector<fs::path> folders{root};
    while (!folders.empty()) {
        // Copied, not referenced: pop_back destroys the element, and later pushes may move the
        // vector's storage.
        const fs::path folder = folders.back();
        folders.pop_back();
        DIR* dir = ::opendir(folder.c_str());
        // A folder that can't be opened is passed over and the search goes on.
        if (!dir) continue;
        while (dirent* entry = ::readdir(dir)) {
            // Drops hidden entries and also "." and "..", which would otherwise send the walk
            // round in circles.
            if (entry->d_name[0] == '.') continue;
            const fs::path path = folder / entry->d_name;
            struct statx facts {};
            // Links are not followed, so a link to a folder reports as a link and is never
            // entered; a link pointing upwards can't cause a loop. An entry whose facts can't be
            // read is skipped.
            if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW,
                        STATX_TYPE | STATX_MTIME | STATX_BTIME | STATX_SIZE, &facts) != 0)
                continue;
            // Comes before the name test: a folder is searched even if its own name doesn't match,
            // and one that does match counts as a result too.
            if (S_ISDIR(facts.stx_mode)) folders.push_back(path);
            if (orvan::text::fold(entry->d_name, true, true).find(folded) == std::string::npos) continue;
            matches.push_back({facts.stx_mtime.tv_sec, path.string()});
        }
        ::closedir(dir);
    }
    std::sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
        // Newest first. Times are whole seconds, so files written within the same second tie and
        // their paths decide, which keeps the order the same from run to run.
        return a.modified != b.modified ? a.modified > b.modified : a.path < b.path;
    });
    return matches.size();
}

void BM_HomeFolderSearch(benchmark::State& state) {
    state.SetLabel("HomeFolderIndex::walk (HomeFolderIndex::search's walk)");
    // The first call writes the 20,000 files, so it has to stay outside the timed loop.
    const fs::path root = home().path();
    const std::atomic<bool> running = false;
    // The tree has 20,210 entries (20,000 files, 200 projects, 10 areas) and 1,000 matches, well
    // below both numbers.
    const orvan::HomeFolderIndex::Limits limits{.maxVisited = 200'000, .maxResults = 100'000};
    double walkSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const auto found =
            orvan::HomeFolderIndex::walk(root, orvan::SpotlightFileSearch::predicate("report"), limits, running);
        const auto t1 = Clock::now();
        const std::size_t plain = plainSearch(root, "report");
        const auto t2 = Clock::now();
        // Both searches must find the same 1,000 entries, or their times would not describe the
        // same work.
        if (found.size() != 1000 || plain != 1000) state.SkipWithError("wrong match count");
        walkSeconds += secondsOf(t1 - t0);
        plainSeconds += secondsOf(t2 - t1);
        // Only the walk is reported as the benchmark's time; the plain search shows up in the
        // counters alone.
        state.SetIterationTime(secondsOf(t1 - t0));
    }
    state.counters["plain_ms"] = benchmark::Counter(plainSeconds * 1e3 / static_cast<double>(state.iterations()));
    // Both totals cover the same iterations, so this equals the ratio of the means: 30 ms against
    // 20 ms gives 1.5.
    state.counters["ratio_to_plain_walk"] = benchmark::Counter(walkSeconds / plainSeconds);
}
// Without manual time the library would report the whole loop body, plain search included.
BENCHMARK(BM_HomeFolderSearch)->UseManualTime()->Unit(benchmark::kMillisecond);

const orvan::TemporaryDirectory& applications() {
    static const orvan::TemporaryDirectory dir = [] {
        orvan::TemporaryDirectory d;
        for (int i = 0; i < 500; ++i) {
            // Each entry carries a translated name and an action group with a Name and Exec of its
            // own, so the scan meets more than one flat list of keys.
            std::ofstream(d.path() / ("app" + std::to_string(i) + ".desktop"))
                << "[Desktop Entry]\nType=Application\nName=Application " << i << "\nName[de]=Anwendung " << i
                << "\nComment=Does things\nExec=app" << i << " %U\nIcon=app" << i
                << "\nCategories=Utility;\n\n[Desktop Action new]\nName=New\nExec=app" << i << " --new\n";
        }
        return d;
    }();
    return dir;
}

void BM_ApplicationScan(benchmark::State& state) {
    state.SetLabel("InstalledApplications::scan (LauncherListModel's scan)");
    const fs::path folder = applications().path();
    double scanSeconds = 0;
    double readSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const auto apps = orvan::InstalledApplications::scan({folder}, "en_US.UTF-8");
        const auto t1 = Clock::now();
        std::size_t bytes = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            // Reads the file to its end without parsing; the summed size shows that the pass did
            // read something.
            bytes += std::string(std::istreambuf_iterator<char>(in), {}).size();
        }
        const auto t2 = Clock::now();
        // One application per file is expected: the "Desktop Action" group must not count as
        // another.
        if (apps.size() != 500 || bytes == 0) state.SkipWithError("wrong application count");
        scanSeconds += secondsOf(t1 - t0);
        readSeconds += secondsOf(t2 - t1);
        state.SetIterationTime(secondsOf(t1 - t0));
    }
    state.counters["read_ms"] = benchmark::Counter(readSeconds * 1e3 / static_cast<double>(state.iterations()));
    state.counters["ratio_to_reading_the_files"] = benchmark::Counter(scanSeconds / readSeconds);
}
BENCHMARK(BM_ApplicationScan)->UseManualTime()->Unit(benchmark::kMillisecond);

std::vector<orvan::LauncherItem> launcherItems() {
    std::vector<orvan::LauncherItem> items;
    for (int i = 0; i < 200; ++i) {
        orvan::Action action;
        action.id = "action-" + std::to_string(i);
        action.title = "Action " + std::to_string(i);
        action.subtitle = "Does something useful";
        action.alias = i % 10 == 0 ? std::optional<std::string>("a" + std::to_string(i % 10)) : std::nullopt;
        items.push_back({action});
    }
    for (int i = 0; i < 500; ++i)
        items.push_back({orvan::InstalledApplication{"/usr/share/applications/app" + std::to_string(i) + ".desktop",
                                                     "Application " + std::to_string(i),
                                                     {"app"},
                                                     "",
                                                     std::nullopt}});
    return items;
}

// Each keystroke narrows the list (every other row stays) and moves the highlight; the next widens it again.
void BM_ItemListKeystroke(benchmark::State& state) {
    state.SetLabel("LauncherItemRows::set under a LauncherItemListView (PanelRootView's list)");
    const std::vector<orvan::LauncherItem> all = launcherItems();
    std::vector<orvan::LauncherItem> narrowed;
    // Keeps rows 0, 2, 4 and so on: 350 of 700, made up of 100 actions and 250 applications. Every
    // kept row but the first changes place, as row 10 becomes row 5.
    for (std::size_t i = 0; i < all.size(); i += 2) narrowed.push_back(all[i]);
    // Declared before the window, so it is destroyed after it: the window owns the list view,
    // which is built on these rows.
    orvan::LauncherItemRows rows;
    QWidget window;
    window.resize(640, 480);
    auto* list = new orvan::LauncherItemListView(rows, [](const orvan::LauncherItem&) {}, [](int) {}, &window);
    list->setGeometry(0, 0, 640, 480);
    window.show();
    // The first fill and its events run untimed, so the loop measures changes to a list that
    // already has its rows.
    rows.set({all, 0, "quick", std::nullopt});
    QApplication::processEvents();
    double updateSeconds = 0;
    double freshSeconds = 0;
    // The list starts out full, so the first step has to narrow it to change anything.
    bool narrow = true;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        rows.set({narrow ? narrowed : all, narrow ? 1 : 0, "quick", std::nullopt});
        // Inside the timing, so that work Qt has queued for the event loop, such as layout and
        // painting, counts towards this step and doesn't spill into the next measurement.
        QApplication::processEvents();
        const auto t1 = Clock::now();
        // The counterpart: a list built afresh for the same rows.
        {
            orvan::LauncherItemRows freshRows;
            QWidget fresh;
            fresh.resize(640, 480);
            auto* rebuilt =
                new orvan::LauncherItemListView(freshRows, [](const orvan::LauncherItem&) {}, [](int) {}, &fresh);
            rebuilt->setGeometry(0, 0, 640, 480);
            fresh.show();
            freshRows.set({narrow ? narrowed : all, narrow ? 1 : 0, "quick", std::nullopt});
            QApplication::processEvents();
        }
        // Taken after the block closes, so the fresh time also includes destroying that window and
        // its list.
        const auto t2 = Clock::now();
        // Flipped only once both lists have used it, so they always show the same rows and
        // highlight.
        narrow = !narrow;
        updateSeconds += secondsOf(t1 - t0);
        freshSeconds += secondsOf(t2 - t1);
        state.SetIterationTime(secondsOf(t1 - t0));
    }
    state.counters["fresh_ms"] = benchmark::Counter(freshSeconds * 1e3 / static_cast<double>(state.iterations()));
    // Below 1 means that updating is cheaper than rebuilding: 2 ms against 20 ms gives 0.1.
    state.counters["ratio_to_building_afresh"] = benchmark::Counter(updateSeconds / freshSeconds);
}
BENCHMARK(BM_ItemListKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return orvan::bench::runWithQt(argc, argv); }
