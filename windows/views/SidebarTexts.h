#pragma once

// The words a person reads in a main window's sidebar and sections, in one place.

namespace orvan::SidebarTexts {

// The search row and the kind rows.
inline constexpr const char* search = "Search";
inline constexpr const char* clearSearch = "Clear search";
inline constexpr const char* chats = "Chats";
inline constexpr const char* canvases = "Canvases";
inline constexpr const char* recordings = "Recordings";
inline constexpr const char* newChat = "New chat";
inline constexpr const char* newCanvas = "New canvas";
inline constexpr const char* backToRecording = "Back to the recording";
inline constexpr const char* newRecording = "New recording";

// The library list.
inline constexpr const char* chatsAndCanvases = "Chats and canvases";
inline constexpr const char* pinned = "Pinned";
inline constexpr const char* nothingHereYet = "Nothing here yet";
inline constexpr const char* nothingMatches = "Nothing matches the filter";
// Under Recently deleted the list is empty: the deleted items are the window's page.
inline constexpr const char* deletedShownOnPage = "Recently deleted items are shown on the right";
inline constexpr const char* recordingPrefix = "Recording: ";  // + the capture's title
inline constexpr const char* more = "More";

// The bottom group and the sidebar toggle.
inline constexpr const char* settings = "Settings";
inline constexpr const char* showSidebar = "Show sidebar";
inline constexpr const char* hideSidebar = "Hide sidebar";
inline constexpr const char* sidebar = "Sidebar";
inline constexpr const char* appMenu = "Orvan menu";

// What stands in for a view not built yet (a section's placeholder shows the section's own title).
inline constexpr const char* signIn = "Sign in";
inline constexpr const char* deletePrefix = "Delete \u201C";  // + the item's title + deleteSuffix
inline constexpr const char* deleteSuffix = "\u201D";
inline constexpr const char* close = "Close";

}  // namespace orvan::SidebarTexts
