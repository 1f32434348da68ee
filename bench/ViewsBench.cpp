// Views that update in place, on Qt's offscreen platform.
//
// BM_OneRowOfFiveHundredChanges: the sidebar's library list over 500 items; one item's title changes and the
// list brings itself up to date (diff, the one row's update, laying out and painting what changed). Goal:
// under 1 ms, and no widget made. Counterpart: building the list's 500 rows anew, as a view that rebuilds on
// every change would. Counters: ms (per change), max_ms, widgets_made (per change), ratio_to_rebuild.
//
// BM_OneRowOfFiveHundredComesAndGoes: the same list; one item leaves the library and comes back in turn, so each
// change removes or makes one row, and a made row takes its place in the Tab order. Counters: ms (per change),
// max_ms.
//
// BM_StreamTenThousandPieces: an answer streamed into a StreamingTextView in a scrolling window, 10,000 pieces
// of a few words with a paragraph break now and then; each frame appends one piece, scrolls to the end, lays
// out and paints. Goal: every frame under 16 ms. Counterpart: laying out and painting the whole final text
// once in a plain wrapped TextView, as a view that sets the whole text on every piece would each frame.
// Counters: frames, mean_ms, p50_ms, p99_ms, max_ms, ratio_max_frame_to_full_text.

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "QtBenchmarkMain.h"
#include "tests/support/windows/SidebarTesting.h"
#include "ui/design/StreamingTextView.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "windows/views/SidebarLibraryList.h"

namespace {

using namespace orvan;
using SteadyClock = std::chrono::steady_clock;

double msSince(SteadyClock::time_point start) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

struct ListWorld : testing::SidebarFixture {
    ListWorld() {
        LibrarySection section{"Today", {}};
        for (int i = 0; i < 500; ++i)
            section.items.push_back(testing::item(LibraryItem::Kind::chat, "chat-" + std::to_string(i),
                                                  "Conversation about item " + std::to_string(i)));
        library.shown.sections.push_back(std::move(section));
    }
    // The list of the library as shown, laid out and painted.
    std::unique_ptr<SidebarLibraryList> shownList() {
        auto list = std::make_unique<SidebarLibraryList>(*scene, sidebarServices());
        list->resize(260, 700);
        list->show();
        QApplication::processEvents();
        return list;
    }
    // Milliseconds from the library's report of a change until the list has laid out and painted it.
    double timedChange() {
        const auto start = SteadyClock::now();
        library.changed.notify();
        QApplication::processEvents();
        return msSince(start);
    }
};

void BM_OneRowOfFiveHundredChanges(benchmark::State& state) {
    state.SetLabel("SidebarLibraryList on a library change (the main window's Sidebar)");
    ListWorld world;
    auto list = world.shownList();

    double total = 0, worst = 0;
    std::size_t made = 0, changes = 0;
    for (auto _ : state) {
        LibraryItem& item = world.library.shown.sections[0].items[250];
        item.title = changes % 2 == 0 ? "Renamed conversation" : "Conversation about item 250";
        const qsizetype widgetsBefore = QApplication::allWidgets().size();
        const double ms = world.timedChange();
        total += ms;
        worst = std::max(worst, ms);
        // Nothing is deleted on such a change either, so a widget made shows in the count.
        made += static_cast<std::size_t>(std::max<qsizetype>(0, QApplication::allWidgets().size() - widgetsBefore));
        ++changes;
    }

    // The counterpart: the 500 rows built anew.
    double rebuild = 0;
    constexpr int kRebuilds = 5;
    for (int i = 0; i < kRebuilds; ++i) {
        const auto start = SteadyClock::now();
        auto fresh = world.shownList();
        rebuild += msSince(start);
        fresh.reset();
        QApplication::processEvents();
    }
    rebuild /= kRebuilds;
    const double mean = total / static_cast<double>(changes);
    state.counters["ms"] = mean;
    state.counters["max_ms"] = worst;
    state.counters["widgets_made"] = static_cast<double>(made) / static_cast<double>(changes);
    state.counters["rebuild_ms"] = rebuild;
    state.counters["ratio_to_rebuild"] = mean / rebuild;
}
BENCHMARK(BM_OneRowOfFiveHundredChanges)->Unit(benchmark::kMillisecond);

void BM_OneRowOfFiveHundredComesAndGoes(benchmark::State& state) {
    state.SetLabel("SidebarLibraryList on an item removed or added (the main window's Sidebar)");
    ListWorld world;
    auto list = world.shownList();

    std::vector<LibraryItem>& items = world.library.shown.sections[0].items;
    const LibraryItem middle = items[250];
    double total = 0, worst = 0;
    std::size_t changes = 0;
    for (auto _ : state) {
        if (changes % 2 == 0) {
            items.erase(items.begin() + 250);
        } else {
            items.insert(items.begin() + 250, middle);
        }
        const double ms = world.timedChange();
        total += ms;
        worst = std::max(worst, ms);
        ++changes;
    }

    const double mean = total / static_cast<double>(changes);
    state.counters["ms"] = mean;
    state.counters["max_ms"] = worst;
}
BENCHMARK(BM_OneRowOfFiveHundredComesAndGoes)->Unit(benchmark::kMillisecond);

// A few words, and now and then the end of a paragraph.
std::vector<QString> pieces(int count) {
    static const char* words[] = {"The ",      "answer ", "streams ", "in ",    "as ",  "it ",  "is ",
                                  "written, ", "a ",      "few ",     "words ", "at ",  "a ",   "time; ",
                                  "each ",     "piece ",  "lands ",   "at ",    "the ", "end. "};
    std::vector<QString> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        QString piece = QString::fromUtf8(words[i % 20]);
        if (i % 90 == 89) piece += QStringLiteral("\n\n");
        out.push_back(piece);
    }
    return out;
}

void BM_StreamTenThousandPieces(benchmark::State& state) {
    state.SetLabel("not yet run by the app: ui::StreamingTextView::append");
    const std::vector<QString> stream = pieces(10000);
    std::vector<double> frames;
    double fullText = 0;
    for (auto _ : state) {
        frames.clear();
        QScrollArea window;
        window.setWidgetResizable(true);
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        auto* view = new ui::StreamingTextView(ui::font(14), OrvanColor::textPrimary);
        layout->addWidget(view);
        layout->addStretch(1);
        window.setWidget(page);
        window.resize(640, 480);
        window.show();
        QApplication::processEvents();
        for (const QString& piece : stream) {
            const auto start = SteadyClock::now();
            view->append(piece);
            QApplication::processEvents();  // the layout follows the new height
            window.verticalScrollBar()->setValue(window.verticalScrollBar()->maximum());
            QApplication::processEvents();  // paint
            frames.push_back(msSince(start));
        }

        // The counterpart: the final text laid out and painted whole, once.
        QString whole;
        for (const QString& piece : stream) whole += piece;
        QScrollArea plain;
        plain.setWidgetResizable(true);
        auto* text = new ui::TextView(whole, ui::font(14), OrvanColor::textPrimary, 0);
        const auto start = SteadyClock::now();
        plain.setWidget(text);
        plain.resize(640, 480);
        plain.show();
        QApplication::processEvents();
        plain.verticalScrollBar()->setValue(plain.verticalScrollBar()->maximum());
        QApplication::processEvents();
        fullText = msSince(start);
    }
    std::vector<double> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    auto at = [&](double q) { return sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1))]; };
    double sum = 0;
    for (double f : frames) sum += f;
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["mean_ms"] = sum / static_cast<double>(frames.size());
    state.counters["p50_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = sorted.back();
    state.counters["full_text_ms"] = fullText;
    state.counters["ratio_max_frame_to_full_text"] = sorted.back() / fullText;
}
BENCHMARK(BM_StreamTenThousandPieces)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return orvan::bench::runWithQt(argc, argv); }
