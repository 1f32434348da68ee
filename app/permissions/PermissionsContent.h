#pragma once

// What the permissions window shows, as plain values made from its model: the words, the two sections with
// their header's state and their rows. Tested without Qt; PermissionsWindowView renders it.

#include <string>
#include <vector>

namespace orvan {

class PermissionsWindowModel;

// The words a person reads in the permissions window.
struct PermissionsTexts {
    static constexpr const char* windowTitle = "Permissions";
    static constexpr const char* titleMoved = "Allow Orvan again";
    static constexpr const char* title = "Allow Orvan";
    static constexpr const char* subtitleMoved =
        "Orvan has a new identity on this computer, so your desktop is asked again. Two steps.";
    static constexpr const char* subtitle = "What Orvan reads and records, checked once. Two steps.";
    static constexpr const char* workTitle = "1 \u00b7 To work";
    static constexpr const char* workSubtitle = "The launcher reads your selection and puts answers back.";
    static constexpr const char* recordTitle = "2 \u00b7 To record";
    static constexpr const char* recordSubtitle = "Your voice, and the meeting\u2019s sound from other apps.";
    static constexpr const char* allowed = "\u2713 Allowed";
    static constexpr const char* notYet = "Not yet";
    static constexpr const char* waiting = "Waiting for your desktop\u2026";
    static constexpr const char* allow = "Allow";
    static constexpr const char* done = "Done";
    static constexpr const char* footer =
        "Browsers and mail apps are asked the first time Orvan reads them. They\u2019re in Settings, under "
        "Integrations.";

    static constexpr const char* accessibility = "Accessibility";
    static constexpr const char* accessibilityNote = "Your selection, and Insert";
    static constexpr const char* screenRecording = "Screen Recording";
    static constexpr const char* screenRecordingNote = "The window switcher\u2019s previews";
    static constexpr const char* loginItems = "Login Items";
    static constexpr const char* loginItemsNote = "Opens Orvan when you log in";
    static constexpr const char* microphone = "Microphone";
    static constexpr const char* microphoneNote = "Recordings and voice notes";
    static constexpr const char* otherAppsSound = "Other Apps\u2019 Sound";
    static constexpr const char* otherAppsSoundNote = "Meeting audio from other apps";
};

struct PermissionsContent {
    // One permission: its key (the row's objectName), symbol, words and whether it is allowed.
    struct Row {
        std::string key;
        std::string symbol;
        std::string title;
        std::string subtitle;
        bool allowed = false;
        bool operator==(const Row&) const = default;
    };
    // What a section's header shows at its trailing end.
    enum class Header { allowed, waiting, allow };
    struct Section {
        std::string key;  // "work", "record"
        std::string title;
        std::string subtitle;
        Header header = Header::allow;
        bool allowEnabled = true;  // no request runs
        std::vector<Row> rows;
        bool operator==(const Section&) const = default;
    };

    std::string title;
    std::string subtitle;
    std::vector<Section> sections;
    bool operator==(const PermissionsContent&) const = default;

    static PermissionsContent of(const PermissionsWindowModel& model);
};

}  // namespace orvan
