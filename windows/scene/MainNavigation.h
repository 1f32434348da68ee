#pragma once

// MainNavigation: the router of one main window: its section, the page of the recordings section and the
// dialog shown over it. Main thread only.
//
// The setters change the state and tell observers; the operations (open, present, show, ...) also bring the
// window forward through the scene that owns the router. The link to the scene is weak: after the window is
// gone the operations still change the router and bring nothing forward.

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/Observable.h"
#include "base/UUID.h"
#include "windows/roster/WindowPlace.h"

namespace orvan {

class WindowScene;

class MainNavigation {
public:
    // The section the window shows, as its stored place keeps it.
    using Section = WindowSection;
    enum class RecordingTab { transcript, actions };

    // A page of the recordings section: one recording on a tab, the home list or the live recorder.
    struct Page {
        enum class Kind { recording, home, recorder };
        Kind kind = Kind::home;
        UUID recording;  // for Kind::recording
        RecordingTab tab = RecordingTab::transcript;

        static Page recordingPage(UUID id, RecordingTab tab) { return {Kind::recording, id, tab}; }
        static Page home() { return {}; }
        static Page recorder() { return {Kind::recorder, {}, RecordingTab::transcript}; }
        bool operator==(const Page&) const = default;
    };

    // A dialog over the window.
    struct Overlay {
        enum class Kind { newRecording, translate, share, deleteFromThisMac, importAudio, recoverUploads };
        Kind kind = Kind::importAudio;
        bool offline = false;  // for newRecording
        UUID recording;        // for translate, share and deleteFromThisMac

        static Overlay newRecording(bool offline) { return {Kind::newRecording, offline, {}}; }
        static Overlay translate(UUID id) { return {Kind::translate, false, id}; }
        static Overlay share(UUID id) { return {Kind::share, false, id}; }
        static Overlay deleteFromThisMac(UUID id) { return {Kind::deleteFromThisMac, false, id}; }
        static Overlay importAudio() { return {Kind::importAudio, false, {}}; }
        static Overlay recoverUploads() { return {Kind::recoverUploads, false, {}}; }
        bool operator==(const Overlay&) const = default;
    };

    MainNavigation() = default;
    MainNavigation(const MainNavigation&) = delete;
    MainNavigation& operator=(const MainNavigation&) = delete;

    Section section() const { return section_; }
    const Page& page() const { return page_; }
    const std::optional<Overlay>& overlay() const { return overlay_; }

    // Direct changes, as a view makes them: they do not bring the window forward.
    void setSection(Section section);
    void setPage(Page page);
    void setOverlay(std::optional<Overlay> overlay);

    // The recordings section on that page; the overlay stays.
    void open(Page page);
    // The dialog over the recordings section; the page stays.
    void present(Overlay overlay);
    // The section, without a dialog. (Other code's "switch to a section" is this operation.)
    void show(Section section);
    void showActivity() { show(Section::activity); }
    void showDiscover() { show(Section::discover); }
    // Recently deleted, with the sidebar filter's status set to match and the filter saved.
    void showRecentlyDeleted();
    // Clears the dialog and has the canvas model show the canvas, or the canvas library home without an id.
    void openCanvas(const std::optional<std::string>& canvasID);

    // What the dialog of the overlay set now leaves for the next view of the same dialog, when its view goes while
    // the overlay stays (the window's content is made again, as after the sign-in screen stood in for it): what
    // the person typed there. Every change of the overlay drops it.
    void keepDialogState(std::any state) { dialogState_ = std::move(state); }
    std::any takeDialogState() { return std::exchange(dialogState_, std::any()); }

    void setScene(std::weak_ptr<WindowScene> scene) { scene_ = std::move(scene); }
    std::shared_ptr<WindowScene> scene() const { return scene_.lock(); }

    // Told after each change of section, page or overlay.
    const Observable& changes() const { return changes_; }

private:
    void bringForward();

    std::weak_ptr<WindowScene> scene_;
    Section section_ = Section::chat;
    Page page_;
    std::optional<Overlay> overlay_;
    std::any dialogState_;
    Observable changes_;
};

}  // namespace orvan
