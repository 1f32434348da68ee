#pragma once

// A file an answer made, as the file rows show it (built by the made-files store from the chat's file and
// its download status), and the rules of those rows: the status line under the name, the buttons of a row
// and which rows draw a hairline. No Qt.

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvan {

struct FileCardItem {
    // The file is being downloaded; the fraction done (0 to 1) when one can be given.
    struct Loading {
        std::optional<double> fraction;
        bool operator==(const Loading&) const = default;
    };
    // The download failed, with the message shown.
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    // Nothing runs: the detail is shown.
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    using Status = std::variant<Loading, Failed, Idle>;

    std::string id;
    std::string name;
    std::string detail;  // kind and size, shown when nothing runs
    std::string symbol;  // the icon's system symbol name
    Status status = Idle{};
    std::optional<std::string> preview;  // the preview button's title; none: no preview button
    bool opensInCanvas = false;

    bool operator==(const FileCardItem&) const = default;
};

// The line under a file's name.
struct FileStatusLine {
    enum class Tone { tertiary, warning };
    std::string text;
    bool pulsingDot = false;  // an indigo dot before the text while the file downloads
    Tone tone = Tone::tertiary;
    int maxLines = 1;
    bool operator==(const FileStatusLine&) const = default;
};

// "Downloading…" without a usable fraction (none, or not a finite number); "Downloading · 42%" with one,
// clamped to 0…1 and cut to a whole percent; a failure's message in the warning tone on up to two lines; the
// item's detail when idle.
FileStatusLine fileStatusLine(const FileCardItem& item);

// The buttons of a thread row, in order: the preview title (when set), "Open in canvas" (when the file opens
// in a canvas), "Save…" always. A launcher row offers only "Save" and "Copy".
std::vector<std::string> threadRowButtons(const FileCardItem& item);

// One row of a file card: an item's row, or the row of the file still being made (item none).
struct FileCardRow {
    std::optional<FileCardItem> item;
    std::string makingLabel;
    bool first = false;
    bool compact = false;
    bool hairline = false;  // a 1-point line along the row's top edge
    bool operator==(const FileCardRow&) const = default;
};

// The chat window's card: the items' rows, then the making row when `making` is set; only the first row
// has no hairline, and the making row counts as first when there are no items.
std::vector<FileCardRow> threadCardRows(const std::vector<FileCardItem>& items,
                                        const std::optional<std::string>& making);
// The launcher's rows: the items, then a compact making row (first, never a hairline); no hairlines.
std::vector<FileCardRow> launcherFileRows(const std::vector<FileCardItem>& items,
                                          const std::optional<std::string>& making);

}  // namespace orvan
