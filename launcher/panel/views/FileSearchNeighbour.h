/*
 * Lets the launcher drive the file search through the LauncherFileSearch interface by handing each
 * call on to a FileSearchModel. It keeps no state of its own, so answers come from the model at
 * the moment of asking.
 */
#pragma once

// The Files tab's search model as the launcher state and its keys reach it.

#include "launcher/panel/LauncherNeighbours.h"
#include "launcher/panel/items/FileSearchModel.h"

namespace orvan {

class FileSearchNeighbour final : public LauncherFileSearch {
public:
    // Only a reference is kept, so the model must outlive this object.
    explicit FileSearchNeighbour(FileSearchModel& model) : model_(model) {}

    void cancel() override { model_.cancel(); }
    void goToParent() override { model_.goToParent(); }
    void openSelected() override { model_.openSelected(); }
    void moveSelection(int step) override { model_.moveSelection(step); }
    void browseSelected() override { model_.browseSelected(); }
    bool highlightedIsFolder() const override {
        // With no entry selected the answer is false, the same as for a plain file.
        const std::optional<LocalFile> entry = model_.selectedEntry();
        return entry && entry->isDirectory;
    }
    bool searching() const override { return model_.isSearching(); }
    std::string query() const override { return model_.query(); }
    void setQuery(const std::string& query) override { model_.setQuery(query); }
    void refresh() override { model_.refresh(); }

private:
    FileSearchModel& model_;
};

}  // namespace orvan
