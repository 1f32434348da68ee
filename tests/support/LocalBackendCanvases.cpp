// The local backend's canvas page routes: making a canvas, reading one, one of its nodes and its export.

#include "base/Time.h"
#include "base/UUID.h"
#include "tests/support/LocalBackendLibrary.h"
#include "tests/support/LoopbackRequestReading.h"

namespace orvan::testing {

namespace {

using json = nlohmann::json;

LocalBackendLibrary::Reply missing() { return {404, {{"error", {{"code", "not_found"}}}}, false}; }

}  // namespace

bool LocalBackendLibrary::servesCanvasPage(const LoopbackRequest& request,
                                           const std::vector<std::string>& parts) const {
    if (parts.size() < 3 || parts[0] != "api" || parts[1] != "v1" || parts[2] != "canvases") return false;
    if (parts.size() == 3) return request.method == "POST";
    if (request.method != "GET") return false;
    const Entry* entry = find("canvas", parts[3]);
    if (entry == nullptr || entry->deletedAt) return false;
    return parts.size() == 4 || (parts.size() == 5 && parts[4] == "export") ||
           (parts.size() == 6 && parts[4] == "nodes");
}

LocalBackendLibrary::Reply LocalBackendLibrary::handleCanvasPage(
    const LoopbackRequest& request, const std::vector<std::string>& parts,
    const std::function<std::string(const std::string&)>& chat) {
    if (parts.size() == 3) {
        const json body = parseBody(request);
        const std::string title =
            body.is_object() && body.contains("title") && body["title"].is_string() && !body["title"].empty()
                ? body["title"].get<std::string>()
                : "Untitled canvas";
        const std::string id = UUID::random().lowercase();
        const std::string made = stamp(now());
        Entry entry{{{"kind", "canvas"},
                     {"id", id},
                     {"title", title},
                     {"revision", 1},
                     {"created_at", made},
                     {"last_activity_at", made},
                     {"chat_id", chat ? chat(title) : ""},
                     {"nodes", json::array({{{"id", "node-1"}, {"kind", "note"}, {"title", "First thoughts"}}})},
                     {"summary", {{"conversations", 1}}}},
                    std::nullopt};
        entries_.insert(entries_.begin(), entry);
        Reply reply{201, {{"data", {{"canvas", listed(entries_.front())}}}}, true};
        reply.created = id;
        return reply;
    }
    const Entry& entry = *find("canvas", parts[3]);
    const json record = listed(entry);
    if (parts.size() == 4) return {200, {{"data", {{"canvas", record}}}}, false};
    if (parts.size() == 6) {
        for (const json& node : entry.record.value("nodes", json::array())) {
            if (node.value("id", "") == parts[5]) return {200, {{"data", {{"node", node}}}}, false};
        }
        return missing();
    }
    std::string text = "# " + record.value("title", std::string("Canvas")) + "\n";
    for (const json& node : entry.record.value("nodes", json::array()))
        text += "\n## " + node.value("title", std::string()) + "\n";
    Reply reply{200, nullptr, false};
    reply.file = std::make_pair(std::string("text/markdown; charset=utf-8"), std::move(text));
    return reply;
}

}  // namespace orvan::testing
