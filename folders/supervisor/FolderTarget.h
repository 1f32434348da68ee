#pragma once

// Where a canvas page attaches a folder: one node of a canvas, or a whole canvas. The id checks the scope and
// names the backend's resource ("nodes/<id>" or "canvases/<id>").

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/async/Task.h"

namespace orvan {

struct FolderTarget {
    enum class Kind { node, canvas };
    Kind kind = Kind::node;
    std::string id;

    static FolderTarget node(std::string id) { return FolderTarget{Kind::node, std::move(id)}; }
    static FolderTarget canvas(std::string id) { return FolderTarget{Kind::canvas, std::move(id)}; }

    // "nodes" or "canvases".
    const char* pathWord() const { return kind == Kind::node ? "nodes" : "canvases"; }

    bool operator==(const FolderTarget&) const = default;
};

// The canvas host's folder chooser: shows the open panel once and yields the chosen folder, or nothing when the
// person cancels.
using FolderPicker = std::function<Task<std::optional<std::filesystem::path>>()>;

}  // namespace orvan
