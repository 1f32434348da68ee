#pragma once

// ModelPickerChoice: what a picker view is given: the store's entries, the chat's chosen model and effort,
// the model that Automatic stands for now and whether the message being written carries pictures.

#include <optional>
#include <string>
#include <vector>

#include "core/platform/ModelPicker.h"

namespace orvan {

struct ModelPickerChoice {
    std::vector<ModelPicker::Entry> entries;
    std::optional<std::string> selected;          // none: Automatic
    std::optional<std::string> effort;            // none: the model's default
    std::optional<ModelPicker::Entry> automatic;  // only while `selected` is none
    bool pictures = false;

    // The entry for `selected` (the first with that exact id); a model that is not among the entries is named
    // by its id and offers no efforts. None while Automatic is chosen.
    std::optional<ModelPicker::Entry> selectedEntry() const;

    bool operator==(const ModelPickerChoice&) const = default;
};

}  // namespace orvan
