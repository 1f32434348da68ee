#pragma once

// Programs on a (private) X server that hold the CLIPBOARD, for the tests of the clipboard's readers: an owner
// that serves its formats, and a stand-in for the toolkit's clipboard whose every write takes the X clipboard
// with its items. Header only; the user links xcb and os (for the atoms).

#include <sys/socket.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "os/pasteboard/Pasteboard.h"
#include "os/x11/XcbAtoms.h"

namespace orvan::testing {

// A program that owns the CLIPBOARD and serves its formats: whole, or in pieces (INCR) above `pieceBytes`;
// one that does not answer leaves every request unanswered, and the formats named `refused` are offered but
// never given.
class ClipboardOwner {
public:
    ClipboardOwner(const std::string& display, std::map<std::string, std::string> formats, bool answers = true,
                   std::size_t pieceBytes = 64 * 1024, std::set<std::string> refused = {})
        : c_(connectDisplay(display)), answers_(answers), pieceBytes_(pieceBytes) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        window_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        targets_ = internAtom(c_, "TARGETS");
        incr_ = internAtom(c_, "INCR");
        clipboard_ = internAtom(c_, "CLIPBOARD");
        for (auto& [name, bytes] : formats) formats_[internAtom(c_, name.c_str())] = std::move(bytes);
        for (const std::string& name : refused) refused_.insert(internAtom(c_, name.c_str()));
        xcb_set_selection_owner(c_, window_, clipboard_, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        thread_ = std::thread([this] { serve(); });
    }
    ~ClipboardOwner() {
        ::shutdown(xcb_get_file_descriptor(c_), SHUT_RDWR);
        thread_.join();
        xcb_disconnect(c_);
    }

private:
    struct Transfer {
        xcb_window_t requestor;
        xcb_atom_t property;
        xcb_atom_t type;
        std::string bytes;
        std::size_t sent = 0;
    };

    void reply(const xcb_selection_request_event_t& request) {
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = request.property;
        if (request.target == targets_) {
            std::vector<xcb_atom_t> atoms{targets_};
            for (const auto& [atom, bytes] : formats_) atoms.push_back(atom);
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, request.property, XCB_ATOM_ATOM, 32,
                                static_cast<std::uint32_t>(atoms.size()), atoms.data());
        } else if (auto it = formats_.find(request.target); it != formats_.end() && !refused_.contains(it->first)) {
            if (it->second.size() > pieceBytes_) {
                const std::uint32_t size = static_cast<std::uint32_t>(it->second.size());
                const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(c_, request.requestor, XCB_CW_EVENT_MASK, &mask);
                xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, request.property, incr_, 32, 1,
                                    &size);
                transfer_ = Transfer{request.requestor, request.property, request.target, it->second};
            } else {
                xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, request.property, request.target, 8,
                                    static_cast<std::uint32_t>(it->second.size()), it->second.data());
            }
        } else {
            notify.property = XCB_NONE;
        }
        xcb_send_event(c_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
        xcb_flush(c_);
    }

    // The requestor deleted the property: the next piece (an empty one ends the transfer).
    void nextPiece() {
        Transfer& t = *transfer_;
        const std::size_t take = std::min(pieceBytes_, t.bytes.size() - t.sent);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, t.requestor, t.property, t.type, 8,
                            static_cast<std::uint32_t>(take), t.bytes.data() + t.sent);
        xcb_flush(c_);
        if (take == 0) transfer_.reset();
        else t.sent += take;
    }

    void serve() {
        while (xcb_generic_event_t* event = xcb_wait_for_event(c_)) {
            const auto type = event->response_type & 0x7f;
            if (type == XCB_SELECTION_REQUEST && answers_) {
                reply(*reinterpret_cast<const xcb_selection_request_event_t*>(event));
            } else if (type == XCB_PROPERTY_NOTIFY && transfer_) {
                const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                if (p->window == transfer_->requestor && p->atom == transfer_->property &&
                    p->state == XCB_PROPERTY_DELETE) {
                    nextPiece();
                }
            }
            std::free(event);
        }
    }

    xcb_connection_t* c_;
    bool answers_;
    std::size_t pieceBytes_;
    xcb_window_t window_ = 0;
    xcb_atom_t targets_ = 0, incr_ = 0, clipboard_ = 0;
    std::map<xcb_atom_t, std::string> formats_;
    std::set<xcb_atom_t> refused_;
    std::optional<Transfer> transfer_;
    std::thread thread_;
};

// Plays the toolkit's clipboard: each write takes the X clipboard with its items, as Qt does before it returns.
class ToolkitWriter final : public Pasteboard {
public:
    explicit ToolkitWriter(std::string display) : display_(std::move(display)) {}
    std::int64_t changeCount() const override { return 0; }
    std::vector<std::string> types() override { return {}; }
    std::vector<PasteboardItem> items() override { return {}; }
    std::optional<Bytes> data(std::string_view) override { return std::nullopt; }
    void clearContents() override { owner_.reset(); }
    void writeItems(std::vector<PasteboardItem> items) override {
        std::map<std::string, std::string> formats;
        for (const auto& [type, bytes] : items.front().data) {
            formats[type == Pasteboard::textType ? "UTF8_STRING" : type] = std::string(bytes.begin(), bytes.end());
        }
        owner_.reset();
        owner_ = std::make_unique<ClipboardOwner>(display_, std::move(formats));
    }

private:
    std::string display_;
    std::unique_ptr<ClipboardOwner> owner_;
};

}  // namespace orvan::testing
