// snap_chat_threadsnapshots <folder> [name...]: renders the chat thread's views (the model picker, the thread
// header, chips and bubbles, the answer header, actions, sources and steps cards, and the thread's rows as both
// threads show them), dark and light, into <folder>/<name>-<appearance>.png for a person to look at.

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <string>
#include <vector>

#include <QPainter>
#include <QPdfWriter>

#include <filesystem>
#include <fstream>

#include "base/async/RunLoop.h"
#include "chat/answers/InsertFailedBanner.h"
#include "chat/answers/MadeFileViewer.h"
#include "chat/answers/ModelPickerPanel.h"
#include "chat/answers/ModelPickerPill.h"
#include "chat/answers/ThreadAnswerActions.h"
#include "chat/answers/ThreadAnswerHeader.h"
#include "chat/answers/ThreadChip.h"
#include "chat/answers/ThreadComposerBar.h"
#include "chat/answers/ThreadHeader.h"
#include "chat/answers/ThreadMark.h"
#include "chat/answers/ThreadReportCard.h"
#include "chat/answers/ThreadResearchCard.h"
#include "chat/answers/ThreadRowViews.h"
#include "chat/answers/ThreadSourcesCard.h"
#include "chat/answers/ThreadStepsCard.h"
#include "chat/answers/ThreadUserBubble.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/SnapshotRunner.h"

namespace orvan {
namespace {

using ModelPicker::Entry;

// Renders the widget that `make` puts into a window of that background, at its size hint (or `width`), once
// `settle` has run after the window showed.
QImage render(Appearance appearance, OrvanColor background, int width,
              const std::function<QWidget*(QWidget* window)>& make, const std::function<void()>& settle = {}) {
    // The window is on the stack and owns what `make` returns once the layout has taken it in, so
    // `make` must return a widget made with new. `make` runs exactly once, which is why callers
    // may move their values into the widget.
    QWidget window;
    ui::setAppearance(&window, appearance);
    window.setAutoFillBackground(true);
    // The palette is read after the appearance is set and only its Window colour is replaced, so
    // the other roles stay as they were.
    QPalette p = window.palette();
    p.setColor(QPalette::Window, ui::color(background, appearance));
    window.setPalette(p);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(16, 16, 16, 16);
    QWidget* view = make(&window);
    layout->addWidget(view);
    // The 32 are the left and right margins of 16 each: a width of 480 gives a window of 512 and
    // leaves 480 for the view. A width of 0 leaves the size to the view's own hint.
    if (width > 0) window.setFixedWidth(width + 32);
    window.adjustSize();
    // adjustSize() works from the size hint, which for wrapped text may assume another width than
    // the window has. Asking the layout for the height at the real width keeps the last lines from
    // being cut off or empty space from being left over.
    if (window.layout()->hasHeightForWidth())
        window.resize(window.width(), window.layout()->totalHeightForWidth(window.width()));
    window.show();
    QApplication::processEvents();
    // `settle` can change the content, for example when parsed text arrives, so the window is
    // measured a second time. The events are then handled once more, because the new geometry has
    // to reach the children before the grab.
    if (settle) {
        settle();
        window.adjustSize();
        if (window.layout()->hasHeightForWidth())
            window.resize(window.width(), window.layout()->totalHeightForWidth(window.width()));
        QApplication::processEvents();
    }
    QImage image = window.grab().toImage();
    window.hide();
    return image;
}

// The order of these two matters: globals in one source file are initialised from top to bottom,
// and the entries copy this list.
const std::vector<std::string> standard{"low", "medium", "high"};
// The models shared by the picker and the composer bar pictures. Three carry the standard list and
// two an empty one, so both cases are at hand. Other code takes entries[0] and looks up "writer-2"
// by its id, so reordering or renaming entries changes those pictures.
const std::vector<Entry> entries{
    {"orvan-large", "Orvan Large", standard, true, false, true}, {"orvan-fast", "Orvan Fast", {}, true, true, false},
    {"writer-2", "Writer 2", standard, true, false, true},       {"vision-pro", "Vision Pro", {}, false, true, true},
    {"coder-9", "Coder 9", standard, false, false, false},
};

// The callbacks do nothing but are not empty, so a widget may call them without a check.
ModelPickerActions noActions() {
    return {[](std::optional<std::string>) {}, [](std::optional<std::string>) {}, [](const Entry&) {}, [] {}};
}

QImage picker(Appearance appearance) {
    std::vector<QImage> images;
    // The choice is taken by value because the inner lambda moves it into the widget. That lambda
    // captures by reference, which is fine as render() calls it before it returns.
    const auto pill = [&](ModelPickerChoice choice, bool compact, bool enabled) {
        images.push_back(render(appearance, OrvanColor::background, 0, [&](QWidget* window) {
            auto* pill = new ModelPickerPill(std::move(choice), compact, noActions(), "Ctrl+Shift+M", window);
            pill->setEnabled(enabled);
            return pill;
        }));
    };
    // The three pills differ in how the model is found: none chosen with entries[0] passed along,
    // one chosen by an id in the list, and one whose id is not in the list.
    pill({entries, std::nullopt, "high", entries[0], false}, false, true);
    pill({entries, "writer-2", "medium", std::nullopt, false}, true, true);
    // "gone-model" matches none of the entries, so the pill has to cope with a choice that it
    // cannot look up. It is also the only disabled one.
    pill({entries, "gone-model", std::nullopt, std::nullopt, false}, false, false);
    const auto panel = [&](ModelPickerChoice choice, const char* query) {
        images.push_back(render(appearance, OrvanColor::panel, 0, [&](QWidget* window) {
            auto* panel = new ModelPickerPanel(std::move(choice), noActions(), window);
            // The query goes in through the search field itself, as typing would, so the panel
            // reacts to it in its usual way. An empty query leaves the field as it was built.
            panel->searchField()->setText(QString::fromUtf8(query));
            return panel;
        }));
    };
    panel({entries, std::nullopt, "high", entries[0], false}, "");
    panel({entries, "writer-2", "medium", std::nullopt, false}, "o");
    panel({entries, std::nullopt, std::nullopt, std::nullopt, true}, "vision");
    return ui::snapshotRow(images, appearance);
}

// The bars share a width of 420, so their differences come from the options alone: a short title
// without an app, a long title with one, and a short title with one.
QImage header(Appearance appearance) {
    std::vector<QImage> images;
    const auto bar = [&](ThreadHeader::Options options) {
        images.push_back(render(appearance, OrvanColor::background, 420, [&](QWidget* window) {
            auto* header = new ThreadHeader(std::move(options), window);
            header->setMinimumWidth(420);
            return header;
        }));
    };
    bar({"Planning the spring release", std::nullopt, false, false, {}, {}, {}});
    bar({"Planning the spring release with the whole team and its many long meetings",
         "Safari",
         true,
         true,
         {},
         {},
         {}});
    bar({"Notes", "Mail", false, true, {}, {}, {}});
    return ui::snapshotRow(images, appearance);
}

// The bubbles, chips and marks are stacked in one box, so render() is called once and the result
// is a single picture with even gaps of 12.
QImage bubbles(Appearance appearance) {
    std::vector<QImage> images;
    images.push_back(render(appearance, OrvanColor::background, 480, [&](QWidget* window) {
        auto* box = new QWidget(window);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(new ThreadUserBubble(
            "What changed in the release notes since last week?", {}, [] {}, box));
        column->addWidget(new ThreadUserBubble(
            "Summarise these two files and tell me what the budget says about travel, in a short table.",
            {{"Budget 2027.xlsx", "84 KB"}, {"Travel policy.pdf", "1.2 MB"}, {"notes.txt", std::nullopt}}, {}, box));
        // A bubble with no text and one file, which must still come out as a bubble and not as an
        // empty gap.
        column->addWidget(new ThreadUserBubble({}, {{"Screenshot.png", "310 KB"}}, {}, box));
        auto* chips = new QWidget(box);
        auto* row = new QHBoxLayout(chips);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(new ThreadChip(
            "character.cursor.ibeam", "Selection", "42 words", true, [] {}, std::nullopt, chips));
        row->addWidget(new ThreadChip(
            "doc", "report.pdf", std::nullopt, true, [] {}, std::nullopt, chips));
        // A QImage made from a size starts with undefined pixels, so the fill is needed to get the
        // same thumbnail on each run.
        QImage picture(36, 24, QImage::Format_RGB32);
        picture.fill(QColor(90, 140, 200));
        row->addWidget(new ThreadChip("photo", "beach.jpg", "2 MB", false, {}, picture, chips));
        // The stretch takes up the spare width, so the chips stay at their natural size on the
        // left instead of spreading out over 480.
        row->addStretch(1);
        column->addWidget(chips);
        auto* marks = new QWidget(box);
        auto* markRow = new QHBoxLayout(marks);
        markRow->setContentsMargins(0, 0, 0, 0);
        // The row is as tall as the largest mark, 64. Aligning at the bottom puts the smaller ones
        // on the same base line, which makes the sizes easy to compare.
        for (double size : {20.0, 32.0, 64.0}) markRow->addWidget(new ThreadMark(size, marks), 0, Qt::AlignBottom);
        markRow->addStretch(1);
        column->addWidget(marks);
        return box;
    }));
    return ui::snapshotRow(images, appearance);
}

// One column holds the parts of an answer in both their running and finished forms, so the spacing
// between them can be judged too.
QImage answer(Appearance appearance) {
    std::vector<QImage> images;
    images.push_back(render(appearance, OrvanColor::background, 560, [&](QWidget* window) {
        auto* box = new QWidget(window);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(14);
        // The header takes two optional texts, and this picture uses one at a time: here the
        // running state, and further down the line of a finished answer.
        column->addWidget(new ThreadAnswerHeader(std::nullopt, "Searching the web", box));
        column->addWidget(new ThreadStepsCard({"Searching the web for \u201crelease notes spring\u201d",
                                               "Reading https://example.com/releases/spring-2027",
                                               "Searching the web for \u201cwhat changed in the budget for travel "
                                               "and hotels this year, in the finance team\u2019s words\u201d"},
                                              box));
        column->addWidget(new ThreadAnswerHeader("Answered in 12 s \u00b7 3 sources", std::nullopt, box));
        // The fuller set of actions, with copy, regenerate and insert. The callbacks are empty
        // lambdas and not missing ones, since the second set below differs by leaving them out.
        ThreadAnswerActions::Options options;
        options.copy = [] {};
        options.regenerate = [] {};
        options.insertTitle = "Insert in Mail";
        options.insertKey = "Ctrl+Shift+I";
        options.insert = [] {};
        column->addWidget(new ThreadAnswerActions(options, box));
        // Only copy is set here, so the row shows what remains when an answer can be neither
        // regenerated nor inserted.
        ThreadAnswerActions::Options plain;
        plain.copy = [] {};
        column->addWidget(new ThreadAnswerActions(plain, box));
        // The numbers are passed in and need not be consecutive: 12 follows 2 and also tests a
        // number of two digits. The second title is long enough to press on the width, and the
        // last source has no address.
        column->addWidget(new ThreadSourcesCard(
            {{1, "Spring release notes", "example.com", "https://example.com/notes"},
             {2, "The budget for travel, hotels and everything else the finance team publishes every year",
              "finance.example.org", "https://finance.example.org/budget"},
             {12, "Changelog", "git.example.net", std::nullopt}},
            {}, box));
        // The same card as above but closed by hand after it is built, so both forms appear in one
        // picture.
        auto* closed = new ThreadSourcesCard({{1, "Spring release notes", "example.com", std::nullopt}}, {}, box);
        closed->setOpen(false);
        column->addWidget(closed);
        // A card with no steps at all, to show what an empty list leaves in the column.
        column->addWidget(new ThreadStepsCard({}, box));
        {
            // The report text mixes a heading, citation marks, bold text, a table row and more
            // lines than the card is meant to show. cleanCitations() splits it into the title and
            // summary that the card receives. The block keeps those two names out of the rest of
            // the function.
            const auto [title, summary] = cleanCitations(
                "# Market map for travel software\n\nThe market has grown by a third since 2024 [1], led by "
                "**corporate** booking tools [2][3].\nSmaller firms favour expense apps with travel built in.\n"
                "| a | b |\nPrices fell for the third year in a row, while support costs rose sharply and the "
                "largest vendors merged.\nA fourth line that does not show.");
            column->addWidget(
                new ThreadReportCard(QString::fromStdString(title), QString::fromStdString(summary), box));
        }
        column->addWidget(new InsertFailedBanner(
            "Orvan couldn\u2019t type into Mail: it isn\u2019t trusted for accessibility on this computer yet.", true,
            [] {}, [] {}, box));
        // Unlike the banner above, this one passes false and leaves its first callback empty, so
        // the two show the banner with and without that action.
        column->addWidget(new InsertFailedBanner(
            "Mail closed before the answer arrived.", false, {}, [] {}, box));
        column->addWidget(new ThreadFooter(box));
        return box;
    }));
    return ui::snapshotRow(images, appearance);
}

QImage composer(Appearance appearance) {
    std::vector<QImage> images;
    const auto bar = [&](ThreadComposerBar::State state, bool compactPill, int width = 640) {
        images.push_back(render(appearance, OrvanColor::background, width, [&](QWidget* window) {
            ThreadComposerBar::Options options;
            // The pill is made without a parent because the bar does not exist yet; it reaches the
            // bar through the options. A new pill is needed for each bar, as a widget can sit in
            // only one place.
            options.modelControl = new ModelPickerPill({entries, std::nullopt, std::nullopt, entries[0], false},
                                                       compactPill, noActions(), "Ctrl+Shift+M");
            return new ThreadComposerBar(std::move(options), std::move(state), window);
        }));
    };
    bar({true, false, false, false, false, false, std::nullopt}, false);
    bar({true, true, true, false, true, false, std::nullopt}, false);
    bar({true, false, false, true, true, false, "Research"}, false);
    bar({false, false, true, false, false, true, std::nullopt}, false);
    bar({true, true, true, false, true, false, std::nullopt}, false, 380);  // too narrow for the titles
    // height() counts device pixels, so the sum fits the canvas below, whose size is also given in
    // device pixels.
    int height = 0;
    for (const QImage& image : images) height += image.height();
    // The canvas is as wide as the first picture, so the first bar must stay among the widest. At
    // 640 plus margins it is 672 wide, against 412 for the narrow bar, which leaves 260 beside
    // that one at a ratio of 1.
    QImage all(images[0].width(), height, images[0].format());
    all.setDevicePixelRatio(images[0].devicePixelRatio());
    all.fill(ui::color(OrvanColor::background, appearance));  // beside the narrow bar
    QPainter painter(&all);
    // y is kept in device pixels while the painter works in logical units, because the canvas
    // carries a pixel ratio. Hence the division: at a ratio of 2, a first picture of 120 pixels
    // puts the second at 60, which is pixel 120 again. Without it the bars would drift apart.
    int y = 0;
    for (const QImage& image : images) {
        painter.drawImage(QPointF(0, y / image.devicePixelRatio()), image);
        y += image.height();
    }
    return all;
}

QImage research(Appearance appearance) {
    std::vector<QImage> images;
    // The clock is a manual one and is not moved here, so elapsed times come out the same on each
    // run.
    ManualClock clock;
    RunLoop loop{clock};
    using Card = ThreadResearchCard;
    // The cards receive the clock and the loop from this function, so both are declared before any
    // card is made. Each card is gone by the time render() returns.
    const auto card = [&](Card::Model model) {
        images.push_back(render(appearance, OrvanColor::background, 520, [&](QWidget* window) {
            return new Card(
                std::move(model), [] {}, clock, loop, window);
        }));
    };
    // The start lies 312 seconds before the clock's present, so a card that counts from it is at 5
    // minutes and 12 seconds.
    const auto started = clock.wallNow() - std::chrono::seconds(312);
    card({"Standard", started, Card::Step::queued, "2 to 10", 10, "\u20ac1.50", std::nullopt, false, std::nullopt,
          "on this computer"});
    card({"Deeper", started, Card::Step::running, "5 to 25", 25, "\u20ac4.00", std::nullopt, false, std::nullopt,
          "on this computer"});
    // The offline case: a status text and a longer note are set, and the price is left out. The
    // note is what makes this card taller than its neighbours, so its height must follow from the
    // wrapped text.
    card({"Deeper", started, Card::Step::running, "5 to 25", 25, std::nullopt, "Waiting for a connection", true,
          "This computer is offline. The run keeps going on your account; the report lands here when you are back, and "
          "waits 24 hours.",
          "on this computer"});
    card({"Standard", started, Card::Step::report, "2 to 10", 10, std::nullopt, std::nullopt, false, std::nullopt,
          "on this computer"});
    // The cards have been destroyed with their windows. Running the loop dry lets work they left
    // behind finish while the clock and the loop still exist.
    loop.runUntilIdle();
    const QImage top = ui::snapshotRow({images[0], images[1]}, appearance);
    const QImage bottom = ui::snapshotRow({images[2], images[3]}, appearance);
    // The two rows can differ in width, so the canvas takes the larger one. Its pixels start
    // undefined, and the fill below also covers the space beside the shorter row.
    QImage both(std::max(top.width(), bottom.width()), top.height() + bottom.height(), top.format());
    both.setDevicePixelRatio(top.devicePixelRatio());
    both.fill(ui::color(OrvanColor::background, appearance));
    QPainter painter(&both);
    painter.drawImage(QPoint(0, 0), top);
    painter.drawImage(QPointF(0, top.height() / top.devicePixelRatio()), bottom);
    return both;
}

// The viewer of one file, written into a temporary folder first.
QImage viewer(Appearance appearance, const std::string& name, const std::string& bytes) {
    // The folder is removed at the end of each call and made again by the next. The file has to
    // stay until the view is done with it.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "orvan-viewer-snapshots";
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / name;
    // For a PDF the `bytes` are ignored and a page is drawn instead, so the caller passes an empty
    // string.
    if (name.ends_with(".pdf")) {
        QPdfWriter pdf(QString::fromStdString(path.string()));
        // The painter is declared after the writer and is therefore destroyed before it, which
        // ends the page and completes the file. Both are gone at the closing brace, before the
        // size of the file is read below.
        QPainter painter(&pdf);
        painter.setFont(QFont("Inter", 18));
        painter.drawText(QRect(0, 0, 4000, 800), Qt::AlignLeft, "Quarterly report");
        // Coordinates are in the writer's own units, 1200 to the inch by default. The box is thus
        // 2.5 by 1.25 inches on the page, not thousands of screen pixels.
        painter.drawRect(0, 1000, 3000, 1500);
    } else {
        // The stream is a temporary, so it is flushed and closed at the end of this statement.
        // Binary mode keeps line ends as given, so the size on disk equals the length of `bytes`.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // The loop is declared outside the block that holds the view, as the view keeps a pointer to
    // it through its options.
    RunLoop loop;
    QImage image;
    {
        MadeFileViewer::Options options;
        // The size is read from the file just written, so what the viewer is told agrees with what
        // it will find.
        options.file = ChatFile("F-1", name, "", static_cast<std::int64_t>(std::filesystem::file_size(path)));
        options.copy = path;
        options.loop = &loop;
        MadeFileViewer view(std::move(options));
        ui::setAppearance(&view, appearance);
        view.setFixedSize(520, 320);
        view.show();
        // Loading is waited for first, since the passes below would have nothing to settle before
        // the content is there.
        loop.runUntilDone(view.loaded());
        // The Markdown parse runs on the pool: give it a moment of real time.
        for (int i = 0; i < 20; ++i) {
            // Twenty rounds with a wait of 10 ms come to at least 200 ms. Draining the loop alone
            // would not do: work on another thread is not in its queue until that thread hands
            // back a result, so real time has to pass between the rounds.
            QApplication::processEvents();
            loop.runUntilIdle();
            QTest::qWait(10);
        }
        image = view.grab().toImage();
        view.hide();
    }
    loop.runUntilIdle();  // the closed view's tasks end before the loop goes
    std::filesystem::remove_all(folder);
    return image;
}

// Six files of different types, chosen by their extensions: Markdown, Python, SVG, PDF, HTML and
// an unknown one. The rows below take the pictures by index, so adding or removing a file means
// changing them too.
QImage viewers(Appearance appearance) {
    std::vector<QImage> images;
    images.push_back(viewer(appearance, "Release plan.md",
                            "# Release plan\n\nThe build is **green**. Three steps remain:\n\n1. Tag\n2. Build\n"
                            "3. Publish\n\n```sh\nmake release\n```\n"));
    images.push_back(viewer(appearance, "fetch_prices.py",
                            "import json\n\n\ndef prices(path):\n    with open(path) as f:\n        return "
                            "json.load(f)\n\n\nprint(prices(\"prices.json\"))\n"));
    // The raw strings let the SVG keep its quotes unescaped, and the adjacent pieces join into one
    // string without line breaks.
    images.push_back(viewer(appearance, "chart.svg",
                            R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="80">)svg"
                            R"svg(<rect x="10" y="40" width="20" height="30" fill="#2f4c9c"/>)svg"
                            R"svg(<rect x="50" y="20" width="20" height="50" fill="#c9423a"/>)svg"
                            R"svg(<rect x="90" y="10" width="20" height="60" fill="#3e9e6a"/></svg>)svg"));
    images.push_back(viewer(appearance, "report.pdf", ""));
    images.push_back(viewer(appearance, "page.html", "<html><body>Hello</body></html>"));
    // Two control bytes stand for content that is not text. The literal is turned into a string up
    // to its first zero byte, so a zero in the middle would cut the file short.
    images.push_back(viewer(appearance, "archive.bin", "\x01\x02"));
    // Two rows of three.
    const QImage top = ui::snapshotRow({images[0], images[1], images[2]}, appearance);
    const QImage bottom = ui::snapshotRow({images[3], images[4], images[5]}, appearance);
    // As with the research cards, the wider row decides the width and the fill evens out the
    // other.
    QImage both(std::max(top.width(), bottom.width()), top.height() + bottom.height(), top.format());
    both.setDevicePixelRatio(top.devicePixelRatio());
    both.fill(ui::color(OrvanColor::background, appearance));
    QPainter painter(&both);
    painter.drawImage(QPoint(0, 0), top);
    painter.drawImage(QPointF(0, top.height() / top.devicePixelRatio()), bottom);
    return both;
}

// The thread's rows from their values, as the main window's thread shows them (a prompt with documents, an answer
// with its line, sources, actions and a failed insert, a report, a running turn with its steps and a running
// research) and as the launcher's does (the avatar beside a prompt, the status line under a running answer).
QImage threadRows(Appearance appearance) {
    ManualClock clock;
    RunLoop loop{clock};
    // Builds a whole thread from plain values: one widget per row, in the given order, all from
    // the same parts. The settle step drains the loop so that the parsed Markdown is in place when
    // render() measures the window again; without it the heights would belong to rows whose text
    // is still missing.
    const auto column = [&](const ThreadRowParts& parts, const std::vector<ThreadRow>& rows, int width) {
        return render(
            appearance, OrvanColor::background, width,
            [&](QWidget* window) {
                auto* box = new QWidget(window);
                auto* layout = new QVBoxLayout(box);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->setSpacing(22);
                for (const ThreadRow& row : rows) layout->addWidget(makeThreadRow(row, parts, box));
                return box;
            },
            [&] {
                for (int i = 0; i < 5; ++i) {
                    loop.runUntilIdle();
                    QApplication::processEvents();
                }
            });
    };
    // The parts hold pointers to the clock and the loop, which are declared first and so outlive
    // the rows. One loop is both parser and target, so parsing ends within the settle step.
    ThreadRowParts main;
    main.markdown.loop = &loop;
    main.markdown.parser = &loop;
    main.insertKeys = QStringLiteral("Ctrl+Shift+I");
    main.clock = &clock;
    main.loop = &loop;
    main.regenerate = [] {};
    main.insert = [](const std::string&) {};
    // The numbers 1 and 2 match the "[1]" and "[2]" in the answer's text below.
    const std::vector<ChatSource> sources{{1, "https://www.visitlisboa.example/hills", "The seven hills", std::nullopt},
                                          {2, "https://rain.example.org/lisbon", "Rainy days in Lisbon", std::nullopt}};
    // The values are given by position, so their order must follow the fields of
    // ThreadRow::Answer. Inserting a field there can shift a flag onto another meaning without a
    // compile error, as several neighbours are plain booleans.
    ThreadRow::Answer answer{
        SharedText("Spend the afternoon at the **tile museum** [1], then a long lunch nearby [2]."),
        Shared<std::vector<ChatSource>>(sources),
        "Answered in 12 s \u00b7 2 sources",
        true,
        true,
        "Insert into Text Editor",
        ThreadRow::Answer::Banner{"Text Editor closed before the answer arrived.", false},
        std::nullopt,
        true};
    // Two running turns are shown in the same thread: this one with a list of steps and a status,
    // the next with a research card instead.
    ThreadRow::Running steps;
    steps.state = "Searching";
    steps.steps = {"Searching the web for \u201crain in Lisbon\u201d", "Reading rain.example.org"};
    steps.status = "Searching the web\u2026";
    ThreadRow::Running research;
    research.state = "Researching";
    research.cutNote =
        "The research read only the end of your message \u2014 the last 15,000 characters. Files "
        "beyond that were not read.";
    // The start is taken from the same manual clock that the parts carry, so the card counts 312
    // seconds on each run. A start from the system clock would bear no relation to it.
    research.research = ThreadResearchModel{"Deeper",
                                            clock.wallNow() - std::chrono::seconds(312),
                                            ThreadResearchModel::Step::running,
                                            "5 to 25",
                                            25,
                                            "\u20ac4.00",
                                            std::nullopt,
                                            false,
                                            std::nullopt,
                                            "on this computer"};
    // Each row pairs an id with one kind of content, and the ids differ within the thread. The
    // report text has its own citations, so its row is tested with marks as well.
    const QImage window =
        column(main,
               {{"u1", ThreadRow::User{"And if it rains?", {{"lisbon-notes.md", "18 KB"}}, std::nullopt}},
                {"a1", answer},
                {"r1", ThreadRow::Report{"Deep research \u00b7 Deeper \u00b7 8 min \u00b7 2 sources",
                                         SharedText("# Atlantic tides\n\nThe moon and the sun pull the ocean into two "
                                                    "bulges [1]; the coast's shape makes the range [2]."),
                                         "2 sources"}},
                {"running", steps},
                {"r2", research}},
               640);
    // The launcher shares only the Markdown setup. It gets no regenerate or insert callback and no
    // clock, which its rows can do without as none of them holds a research.
    ThreadRowParts launcher;
    launcher.markdown = main.markdown;
    launcher.answerWidth = 760;
    launcher.fileRows = true;
    ThreadRow::Answer saved{SharedText("The numbers moved **three percent** in the north."),
                            {},
                            std::nullopt,
                            false,
                            false,
                            std::nullopt,
                            std::nullopt,
                            std::nullopt,
                            false};
    // A turn caught in the middle of writing: the text stops without a full stop, and the status
    // line goes under it.
    ThreadRow::Running live;
    live.state = "Writing";
    live.text = "In the south the numbers stayed";
    live.status = "Writing \u00b7 Automatic";
    const QImage launcherRows = column(
        launcher,
        {{"u1", ThreadRow::User{"What changed in these numbers?", {{"Selection from gedit.txt", "120 bytes"}}, "Sam"}},
         {"a1", saved},
         {"running", live}},
        560);
    // Both threads have been destroyed by now. What they left on the loop runs here, before the
    // loop and the clock go out of scope.
    loop.runUntilIdle();
    return ui::snapshotRow({window, launcherRows}, appearance);
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    // These names select views on the command line and become part of the picture files' names, so
    // renaming one also changes the files that a run writes.
    return ui::runSnapshots(argc, argv, "snap_chat_threadsnapshots", [] {
        return std::vector<ui::SnapshotView>{
            {"chat-model-picker", picker},    {"chat-thread-header", header},     {"chat-thread-bubbles", bubbles},
            {"chat-thread-answer", answer},   {"chat-made-file-viewer", viewers}, {"chat-composer-bar", composer},
            {"chat-research-card", research}, {"chat-thread-rows", threadRows},
        };
    });
}
