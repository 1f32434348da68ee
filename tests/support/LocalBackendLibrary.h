#pragma once

// The local backend's account library ("/api/v1/library", the chat overlays, the canvases' renames, forks,
// deletes and deletion impacts, and the recordings it lists that the recordings service does not hold): seeded
// with two canvases ("Launch plan", "Pricing page draft") and a recording, kept with revisions, Recently deleted and
// its 30 days. Its clock can be moved on (advance) so that a restore finds its 30 days over. Not thread-safe: the
// fixture calls it under its lock.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/LoopbackServer.h"

namespace orvan::testing {

class LocalBackendLibrary {
public:
    struct Reply {
        int status = 200;
        nlohmann::json body;   // null: no body
        bool changed = false;  // the library changed: the account stream says "lifecycle.updated"
        std::optional<std::string> created =
            std::nullopt;  // a canvas was made: the account stream says "canvas.created"
        // A body that is no JSON: its media type and bytes.
        std::optional<std::pair<std::string, std::string>> file = std::nullopt;
    };

    // The seeded canvases. Every canvas id is a UUID, as the service's are: folder work refuses any other.
    static constexpr const char* kLaunchPlanID = "8a3c2f1e-4b5d-4e6f-9a7b-1c2d3e4f5a6b";
    static constexpr const char* kPricingDraftID = "2d7e9f0a-6b1c-4d3e-8f5a-7b8c9d0e1f2a";

    LocalBackendLibrary();

    // Whether the request is the library's: its own paths, and the canvas and recording paths of its entries.
    bool serves(const LoopbackRequest& request, const std::vector<std::string>& parts) const;
    Reply handle(const LoopbackRequest& request, const std::vector<std::string>& parts);

    // The canvas page's own routes (LocalBackendCanvases.cpp): POST "canvases" makes a canvas, listed first,
    // whose id and first node's id are UUIDs so that folder work's routes take them too, linked to the chat `chat`
    // makes; GET a canvas, one of its nodes ("canvases/<id>/nodes/<node>") and its export (markdown, with the
    // text of the documents its nodes hold). Documents come through uploads: POST "uploads" (an intent naming
    // the file, its size, type and SHA-256), PUT "uploads/<id>/content" (exactly those bytes), POST
    // "uploads/<id>/complete", then POST "nodes/<node>/attachments" {"document_id"} puts one on a node. Its folder
    // sources are folder work's.
    bool servesCanvasPage(const LoopbackRequest& request, const std::vector<std::string>& parts) const;
    Reply handleCanvasPage(const LoopbackRequest& request, const std::vector<std::string>& parts,
                           const std::function<std::string(const std::string& title)>& chat);

    // The chat parts the backend keeps for the platform's chats: their deletion impact and their overlay.
    static nlohmann::json chatImpact(std::chrono::system_clock::time_point restorableUntil);

    // For runs of the app by hand ("POST /local/library/deleted", "POST /local/recordings"): `count` canvases
    // in Recently deleted, the newest deleted a minute ago and each next a minute earlier; and a recording the
    // library lists, as the recordings service holds it.
    void addDeleted(int count);
    void addRecording(const std::string& id, const std::string& title, std::int64_t seconds,
                      std::optional<std::chrono::system_clock::time_point> createdAt = std::nullopt);
    // The recordings service renamed or deleted a recording it holds: the library's row of it follows (a
    // deleted one is in Recently deleted for its 30 days, listed anew when the library had no row of it yet).
    void recordingRenamed(const std::string& id, const std::string& title);
    void recordingDeleted(const std::string& id, const std::string& title, std::int64_t seconds);
    // Moves the library's clock on (deleted items come nearer their end), and its time now.
    void advance(std::chrono::seconds by) { offset_ += by; }
    std::chrono::system_clock::time_point now() const;
    // The library's record, for tests: {"entries": [...], "overlays": {...}}.
    nlohmann::json record() const;

private:
    struct Entry {
        nlohmann::json record;  // as listed, without "deleted_at" and "purge_at"
        std::optional<std::chrono::system_clock::time_point> deletedAt;
    };
    Reply list(const LoopbackRequest& request);
    Reply overlays(const LoopbackRequest& request);
    Reply putOverlay(const std::string& id, const nlohmann::json& body);
    Reply patch(Entry& entry, const nlohmann::json& body);
    Reply purge(const std::string& kind, const std::string& id, const LoopbackRequest& request);
    Reply restore(Entry& entry, const nlohmann::json& body);
    Reply empty(const LoopbackRequest& request);
    Reply impact(const Entry& entry) const;
    nlohmann::json listed(const Entry& entry) const;
    Entry* find(const std::string& kind, const std::string& id);
    const Entry* find(const std::string& kind, const std::string& id) const;
    void moveToDeleted(Entry& entry);
    std::string stamp(std::chrono::system_clock::time_point time) const;

    // An upload and the document it becomes.
    struct Upload {
        std::string documentID;
        std::string filename;
        std::string mimeType;
        std::int64_t size = 0;
        std::string checksum;
        std::optional<std::string> content;
        bool completed = false;
    };
    Reply upload(const LoopbackRequest& request, const std::vector<std::string>& parts);
    Reply attach(const std::string& node, const nlohmann::json& body);
    const nlohmann::json* findNode(const std::string& node) const;
    nlohmann::json* findNode(const std::string& node);

    std::vector<Entry> entries_;  // newest first
    std::map<std::string, Upload> uploads_;
    std::map<std::string, nlohmann::json> overlays_;
    std::chrono::seconds offset_{0};
    std::int64_t next_ = 1;
};

}  // namespace orvan::testing
