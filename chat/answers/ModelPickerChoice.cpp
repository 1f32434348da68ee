/*
 * Finds the entry behind `selected`, or builds one from the bare id so the pill still has a name.
 */
#include "chat/answers/ModelPickerChoice.h"

namespace orvan {

std::optional<ModelPicker::Entry> ModelPickerChoice::selectedEntry() const {
    if (!selected) return std::nullopt;
    for (const ModelPicker::Entry& entry : entries)
        if (entry.id == *selected) return entry;
    return ModelPicker::Entry{*selected, *selected, {}, true, false, false};
}

}  // namespace orvan
