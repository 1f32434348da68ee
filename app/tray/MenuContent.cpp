#include "app/tray/MenuContent.h"

namespace orvan {

MenuContent::MenuContent(MenuSources& sources, MenuCommands& commands) : sources_(sources), commands_(commands) {}

std::vector<MenuContent::Item> MenuContent::items() const {
    const int running = sources_.runningActivities();
    std::vector<Item> items{
        {Entry::open, "Open Orvan", std::nullopt, true},
        {Entry::newChat, "New chat", sources_.commandKeyText("newChat"), true},
        {Entry::launcher, "Launcher", sources_.launcherKeyText(), true},
        {Entry::activity, running < 1 ? "Activity" : "Activity \u00B7 " + std::to_string(running) + " running",
         sources_.commandKeyText("activity"), true},
        {Entry::record, "Record", sources_.commandKeyText("record"), true},
    };
    if (sources_.handoffTestEnabled())
        items.push_back({Entry::handoffTest, "Offer Handoff to iPhone (test)", std::nullopt, true});
    items.push_back({Entry::settings, "Settings\u2026", sources_.commandKeyText("settings"), true});
    if (sources_.hasUpdateFeed())
        items.push_back({Entry::updates, "Check for Updates\u2026", std::nullopt, sources_.canCheckForUpdates()});
    items.push_back({Entry::version, "Orvan " + sources_.buildLine(), std::nullopt, false});
    items.push_back({Entry::quit, "Quit Orvan", std::string("Ctrl+Q"), true});
    return items;
}

MenuContent::Label MenuContent::label() const {
    Label label;
    label.recording = sources_.isRecording();
    label.noLauncherKey = !sources_.launcherKeyChosen();
    label.running = sources_.runningActivities();
    label.toolTip = "Orvan";
    if (label.recording) label.toolTip += " \u00B7 recording";
    if (label.running > 0) label.toolTip += " \u00B7 " + std::to_string(label.running) + " running";
    if (label.noLauncherKey) label.toolTip += " \u00B7 no launcher key";
    return label;
}

void MenuContent::choose(Entry entry) {
    switch (entry) {
        case Entry::open: commands_.openOrvan(); break;
        case Entry::newChat: commands_.newChat(); break;
        case Entry::launcher: commands_.showLauncher(); break;
        case Entry::activity: commands_.showActivity(); break;
        case Entry::record: commands_.record(sources_.isRecording()); break;
        case Entry::handoffTest: commands_.offerHandoffTest(); break;
        case Entry::settings: commands_.showSettings(); break;
        case Entry::updates:
            if (sources_.isProduction() && sources_.canCheckForUpdates()) commands_.checkForUpdates();
            break;
        case Entry::version: break;
        case Entry::quit: commands_.quit(); break;
    }
}

}  // namespace orvan
