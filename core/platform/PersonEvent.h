#pragma once

// The events of the person stream (changes made elsewhere to the person's chat sessions, clipboard, devices
// and model picker) and the stream's snapshot frame. Decoding never fails: an event whose data does not read
// gets the defaults of its kind, and an unknown kind becomes Other.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "core/service/ServerEvent.h"

namespace orvan {

struct PersonEvent {
    struct SessionCreated {
        std::string id;  // the chat session's id
        std::optional<std::int64_t> revision;
        bool operator==(const SessionCreated&) const = default;
    };
    struct SessionUpdated {
        std::string id;
        std::optional<std::int64_t> revision;
        bool operator==(const SessionUpdated&) const = default;
    };
    struct SessionDeleted {
        std::string id;
        bool operator==(const SessionDeleted&) const = default;
    };
    struct ClipboardItemAdded {
        std::string id;  // the item's id
        std::optional<std::string> deviceID;
        std::optional<std::string> kind;
        std::optional<std::int64_t> bytes;  // the item's size in bytes
        bool operator==(const ClipboardItemAdded&) const = default;
    };
    struct ClipboardItemRemoved {
        std::string id;
        bool operator==(const ClipboardItemRemoved&) const = default;
    };
    struct ClipboardCleared {
        std::optional<std::string> deviceID;
        bool operator==(const ClipboardCleared&) const = default;
    };
    struct DeviceRemoved {
        std::string id;  // the device's id
        bool operator==(const DeviceRemoved&) const = default;
    };
    struct ModelsChanged {
        std::string model;  // the model's id
        std::optional<bool> hidden;
        bool operator==(const ModelsChanged&) const = default;
    };
    // Any other kind, with the kind text as received.
    struct Other {
        std::string kind;
        bool operator==(const Other&) const = default;
    };

    // The tags, in the order of the alternatives of Value.
    enum class Kind {
        sessionCreated,
        sessionUpdated,
        sessionDeleted,
        clipboardItemAdded,
        clipboardItemRemoved,
        clipboardCleared,
        deviceRemoved,
        modelsChanged,
        other
    };

    using Value = std::variant<SessionCreated, SessionUpdated, SessionDeleted, ClipboardItemAdded, ClipboardItemRemoved,
                               ClipboardCleared, DeviceRemoved, ModelsChanged, Other>;

    Value value;

    PersonEvent() = default;
    // Implicit from any one kind, so that `PersonEvent e = PersonEvent::DeviceRemoved{"d"};` reads naturally.
    template <class Alternative>
    requires std::is_constructible_v<Value, Alternative&&> &&
        (!std::is_same_v<std::remove_cvref_t<Alternative>, PersonEvent>)&&(
            !std::is_same_v<std::remove_cvref_t<Alternative>, ServerEvent>)PersonEvent(Alternative&& alternative)
        : value(std::forward<Alternative>(alternative)) {}

    // Decodes one event from its kind text (compared exactly) and its data text (a JSON object read at its
    // top level; anything else counts as the empty object). Never fails.
    PersonEvent(std::string_view kind, std::string_view data);
    explicit PersonEvent(const ServerEvent& event) : PersonEvent(event.kind, event.data) {}

    Kind kind() const noexcept { return static_cast<Kind>(value.index()); }
    template <class T>
    const T* as() const noexcept {
        return std::get_if<T>(&value);
    }

    bool operator==(const PersonEvent&) const = default;
};

// The wire kind of a tag ("session.created", ...); "other" for Kind::other.
std::string_view toString(PersonEvent::Kind kind);

// The person stream's snapshot frame: the event id the stream stands at, and whether the receiver must reload
// its state instead of relying on replayed events.
struct PersonSnapshot {
    std::int64_t head = 0;
    bool resync = false;

    // The snapshot of a snapshot frame's data text; none when the text is not a JSON object with an integer
    // "head" that fits 64 bits and a boolean "resync".
    static std::optional<PersonSnapshot> fromSnapshot(std::string_view text);

    bool operator==(const PersonSnapshot&) const = default;
};

void from_json(const nlohmann::json& j, PersonSnapshot& snapshot);

}  // namespace orvan
