#pragma once

// WindowPlace: what one main window shows; WindowItem: one thing a window can show.

#include <optional>
#include <string>
#include <string_view>

#include "windows/roster/WindowSection.h"

namespace orvan {

// One thing that a main window can show. Equality compares the kind and then the id (the recorder has none).
struct WindowItem {
    enum class Kind { chat, canvas, recording, recorder };

    Kind kind = Kind::chat;
    std::string id;

    static WindowItem chat(std::string id) { return {Kind::chat, std::move(id)}; }
    static WindowItem canvas(std::string id) { return {Kind::canvas, std::move(id)}; }
    static WindowItem recording(std::string id) { return {Kind::recording, std::move(id)}; }
    static WindowItem recorder() { return {Kind::recorder, {}}; }

    bool operator==(const WindowItem&) const = default;
};

struct WindowPlace {
    // Stored by its key.
    using Section = WindowSection;

    Section section = Section::chat;
    std::optional<std::string> chat;         // the platform chat session shown in the chat section
    std::optional<std::string> canvasRoute;  // the canvas page's route as JSON text
    std::optional<std::string> canvas;       // the canvas shown
    std::optional<std::string> recording;    // the recording shown, as UUID text
    bool recorder = false;                   // the live recorder page is shown

    bool operator==(const WindowPlace&) const = default;

    // The place of a new chat: the chat section and nothing else.
    static WindowPlace newChat() { return {}; }

    // Whether this place shows the item: a chat or canvas by its exact id in its own section, a recording
    // by its id compared in lower case in the recordings section, the recorder by the recorder flag there.
    bool shows(const WindowItem& item) const;
};

}  // namespace orvan

template <>
struct std::hash<orvan::WindowPlace> {
    std::size_t operator()(const orvan::WindowPlace& place) const noexcept;
};
