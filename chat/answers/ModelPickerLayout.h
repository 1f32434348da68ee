#pragma once

// The rules behind the model picker's pill and panel, as plain functions of the choice (no Qt): the pill's
// label, the panel's two lists and headers, the Automatic switch, the effort row and what Return picks.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chat/answers/ModelPickerChoice.h"

namespace orvan::ModelPickerLayout {

// The pill's text: the chosen model with its effort, or "Automatic" (with the effort when the model Automatic
// stands for accepts efforts).
std::string pillLabel(const ModelPickerChoice& choice);
// "Choose the model " and the symbol form of the picker command's keys.
std::string pillHelp(std::string_view keys);

struct Lists {
    bool searching = false;  // the trimmed query is not empty
    std::vector<ModelPicker::Entry> yours;
    std::vector<ModelPicker::Entry> others;  // only while searching

    bool operator==(const Lists&) const = default;
};
Lists lists(const ModelPickerChoice& choice, std::string_view query);

std::string yoursHeader(const Lists& lists);                     // "Your models[ · n]"
std::string emptyNote(const Lists& lists);                       // shown when `yours` is empty
std::string automaticSubtitle(const ModelPickerChoice& choice);  // "Orvan chooses · now …"

// What turning the Automatic switch off picks: the automatic model, else the first choice; none keeps
// Automatic.
std::optional<std::string> automaticOffPick(const ModelPickerChoice& choice);

// The model of the effort row, when the row shows (a model with efforts).
std::optional<ModelPicker::Entry> effortModel(const ModelPickerChoice& choice);
bool isChosenEffort(const ModelPickerChoice& choice, std::string_view effort);
std::string effortTitle(std::string_view effort);  // first character upper case
// What clicking the effort's button asks for: none (the default) for the chosen one, else the effort.
std::optional<std::string> effortClick(const ModelPickerChoice& choice, const std::string& effort);

// Return in the search field picks the first of your models, when there is one.
std::optional<std::string> returnPick(const Lists& lists);

bool isChosenRow(const ModelPickerChoice& choice, const ModelPicker::Entry& entry);
std::string rowAccessibleName(const ModelPicker::Entry& entry);  // "Name[, New]"
std::string addAccessibleName(const ModelPicker::Entry& entry);  // "Add Name to your models"

inline constexpr const char* searchPlaceholder = "Search models";
inline constexpr const char* effortHelp = "\u21e7\u2318/ cycles the effort";

}  // namespace orvan::ModelPickerLayout
