// The local backend's canvas page routes: making a canvas, reading one, one of its nodes and its export, and
// documents uploaded and attached to a node.

#include <utility>

#include "base/Encoding.h"
#include "base/Time.h"
#include "base/UUID.h"
#include "os/crypto/Crypto.h"
#include "tests/support/LocalBackendLibrary.h"
#include "tests/support/LoopbackRequestReading.h"

namespace orvan::testing {

namespace {

using json = nlohmann::json;

// Refusals on these routes carry {"error": {"code"}}. The routes below pass a literal status and
// code, and missing() is the 404 they share.
LocalBackendLibrary::Reply refused(int status, const char* code) {
    return {status, {{"error", {{"code", code}}}}, false};
}
LocalBackendLibrary::Reply missing() { return refused(404, "not_found"); }

// The digest must be 64 lower-case hex digits, because upload() later compares it as plain text
// with the encoded SHA-256 of the bytes. One upper-case letter gets the intent refused at once
// instead of failing later on content that matches.
bool isHexDigest(const json& value) {
    if (!value.is_string() || value.get_ref<const std::string&>().size() != 64) return false;
    for (char c : value.get_ref<const std::string&>())
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

// Decides which requests handleCanvasPage() gets, and that method leans on the checks made here:
// it indexes parts[3] to parts[5] and dereferences the canvas it finds without testing again.
// Loosening a condition here means adding the matching check there. Uploads are claimed for every
// method, since upload() answers the wrong ones itself.
bool LocalBackendLibrary::servesCanvasPage(const LoopbackRequest& request,
                                           const std::vector<std::string>& parts) const {
    if (parts.size() < 3 || parts[0] != "api" || parts[1] != "v1") return false;
    if (parts[2] == "uploads") return parts.size() == 3 || parts.size() == 5;
    if (parts[2] == "nodes")
        return parts.size() == 5 && parts[4] == "attachments" && request.method == "POST" &&
               findNode(parts[3]) != nullptr;
    if (parts[2] != "canvases") return false;
    if (parts.size() == 3) return request.method == "POST";
    if (request.method != "GET") return false;
    // A deleted canvas stays in entries_ with deletedAt set, so it has to be ruled out as well as
    // an unknown id.
    const Entry* entry = find("canvas", parts[3]);
    if (entry == nullptr || entry->deletedAt) return false;
    return parts.size() == 4 || (parts.size() == 5 && parts[4] == "export") ||
           (parts.size() == 6 && parts[4] == "nodes");
}

// Call this only after servesCanvasPage() has accepted the same request. The chat callback may be
// empty; otherwise it gets the new canvas's title and returns the id stored as "chat_id".
LocalBackendLibrary::Reply LocalBackendLibrary::handleCanvasPage(
    const LoopbackRequest& request, const std::vector<std::string>& parts,
    const std::function<std::string(const std::string&)>& chat) {
    if (parts[2] == "uploads") return upload(request, parts);
    if (parts[2] == "nodes") return attach(parts[3], parseBody(request));
    if (parts.size() == 3) {
        const json body = parseBody(request);
        const std::string title =
            body.is_object() && body.contains("title") && body["title"].is_string() && !body["title"].empty()
                ? body["title"].get<std::string>()
                : "Untitled canvas";
        const std::string id = UUID::random().lowercase();
        const std::string made = stamp(now());
        // A new canvas starts at revision 1 with one note node that has no attachments, so a
        // document can be attached straight after creation. The trailing nullopt is deletedAt,
        // which makes the entry live.
        Entry entry{{{"kind", "canvas"},
                     {"id", id},
                     {"title", title},
                     {"revision", 1},
                     {"created_at", made},
                     {"last_activity_at", made},
                     {"chat_id", chat ? chat(title) : ""},
                     {"nodes", json::array({{{"id", UUID::random().lowercase()},
                                             {"kind", "note"},
                                             {"title", "First thoughts"},
                                             {"attachments", json::array()}}})},
                     {"summary", {{"conversations", 1}}}},
                    std::nullopt};
        // New canvases go to the front. The reply is then built from the stored entry, and node
        // refers into it, so nothing may change entries_ before the reply has taken its copy of
        // the id.
        entries_.insert(entries_.begin(), entry);
        const json& node = entries_.front().record["nodes"][0];
        Reply reply{201, {{"data", {{"canvas", listed(entries_.front())}, {"node", {{"id", node["id"]}}}}}}, true};
        reply.created = id;
        return reply;
    }
    // The pointer needs no null check, because servesCanvasPage() let the request through only
    // after finding this canvas undeleted.
    const Entry& entry = *find("canvas", parts[3]);
    const json record = listed(entry);
    if (parts.size() == 4) return {200, {{"data", {{"canvas", record}}}}, false};
    if (parts.size() == 6) {
        for (const json& node : entry.record.value("nodes", json::array())) {
            if (node.value("id", "") == parts[5]) return {200, {{"data", {{"node", node}}}}, false};
        }
        return missing();
    }
    // The export is Markdown: the canvas title, then a second-level heading for each node,
    // followed by the text of its attached documents. A canvas "Plan" with one node "Notes"
    // holding a document "hi" gives "# Plan\n\n## Notes\n\nhi\n".
    std::string text = "# " + record.value("title", std::string("Canvas")) + "\n";
    for (const json& node : entry.record.value("nodes", json::array())) {
        text += "\n## " + node.value("title", std::string()) + "\n";
        for (const json& attached : node.value("attachments", json::array())) {
            // An attachment names its document, while uploads_ is keyed by upload id, so the
            // content is found by scanning for the document id.
            for (const auto& [id, upload] : uploads_)
                if (upload.documentID == attached.value("document_id", "") && upload.content)
                    text += "\n" + *upload.content + "\n";
        }
    }
    Reply reply{200, nullptr, false};
    reply.file = std::make_pair(std::string("text/markdown; charset=utf-8"), std::move(text));
    return reply;
}

// Searches the undeleted canvases for a node. The pointer leads into entries_, so it must not be
// kept across an insertion or removal there. The "nodes" key is tested first because operator[] on
// a const json may not be used with a missing key.
const json* LocalBackendLibrary::findNode(const std::string& node) const {
    for (const Entry& entry : entries_) {
        if (entry.deletedAt || entry.record["kind"] != "canvas" || !entry.record.contains("nodes")) continue;
        for (const json& held : entry.record["nodes"])
            if (held.value("id", "") == node) return &held;
    }
    return nullptr;
}

// as_const picks the const overload; without it this method would call itself forever. Casting the
// const away is allowed because the entries of a non-const object are not const themselves.
json* LocalBackendLibrary::findNode(const std::string& node) {
    return const_cast<json*>(std::as_const(*this).findNode(node));
}

// POST "uploads": the intent; PUT "uploads/<id>/content": the bytes, which must be the size and digest the
// intent named; POST "uploads/<id>/complete": the document exists from then on.
LocalBackendLibrary::Reply LocalBackendLibrary::upload(const LoopbackRequest& request,
                                                       const std::vector<std::string>& parts) {
    if (parts.size() == 3) {
        if (request.method != "POST") return refused(405, "method_not_allowed");
        const json body = parseBody(request);
        // Each field's presence and type is tested before it is read, so a malformed body gives a
        // 400 and not a JSON exception. A size of 0 is accepted.
        if (!body.is_object() || !body.contains("filename") || !body["filename"].is_string() ||
            body["filename"].get_ref<const std::string&>().empty() || !body.contains("size_bytes") ||
            !body["size_bytes"].is_number_integer() || body["size_bytes"].get<std::int64_t>() < 0 ||
            !body.contains("mime_type") || !body["mime_type"].is_string() || !body.contains("checksum_sha256") ||
            !isHexDigest(body["checksum_sha256"]))
            return refused(400, "invalid_request");
        const std::string id = "upl-" + UUID::random().lowercase();
        Upload made{"doc-" + UUID::random().lowercase(), body["filename"], body["mime_type"],
                    body["size_bytes"].get<std::int64_t>(), body["checksum_sha256"]};
        // The reply has to be built before the next statement, which moves made, and its document
        // id with it, into uploads_.
        const json reply = {
            {"upload_id", id}, {"document_id", made.documentID}, {"upload_url", "/api/v1/uploads/" + id + "/content"}};
        uploads_.emplace(id, std::move(made));
        return {201, {{"data", reply}}, false};
    }
    const auto found = uploads_.find(parts[3]);
    if (found == uploads_.end()) return missing();
    Upload& held = found->second;
    // The bytes may be sent again until the upload is completed. A PUT that fails the size or
    // digest test leaves earlier accepted content in place.
    if (parts[4] == "content" && request.method == "PUT") {
        if (held.completed) return refused(409, "upload_completed");
        if (static_cast<std::int64_t>(request.body.size()) != held.size ||
            hexEncode(crypto::sha256(request.body)) != held.checksum)
            return refused(422, "checksum_mismatch");
        held.content = request.body;
        return {200, nullptr, false};
    }
    if (parts[4] == "complete" && request.method == "POST") {
        // What counts is whether content was ever set, not whether it has bytes, so an empty
        // document can be completed too. Completing twice gives the same 200 again.
        if (!held.content) return refused(409, "upload_incomplete");
        held.completed = true;
        return {200, {{"data", {{"document_id", held.documentID}, {"status", "ready"}}}}, false};
    }
    return missing();
}

// POST "nodes/<node>/attachments" {"document_id"}: a completed document goes on the node once.
LocalBackendLibrary::Reply LocalBackendLibrary::attach(const std::string& node, const json& body) {
    // The pointer is into the stored record, so the attachment pushed below changes the canvas
    // itself.
    json* held = findNode(node);
    if (held == nullptr) return missing();
    if (!body.is_object() || !body.contains("document_id") || !body["document_id"].is_string())
        return refused(400, "invalid_request");
    const std::string document = body["document_id"];
    const Upload* upload = nullptr;
    for (const auto& [id, candidate] : uploads_)
        if (candidate.documentID == document) upload = &candidate;
    if (upload == nullptr) return missing();
    if (!upload->completed) return refused(409, "document_not_ready");
    // operator[] adds a null value when the node has no "attachments" key, and the next line turns
    // that into an array before it is searched and appended to.
    json& attachments = (*held)["attachments"];
    if (!attachments.is_array()) attachments = json::array();
    // A repeat returns the attachment already there with 200, where the first request gets 201, so
    // a client that retries does not put the document on the node twice.
    for (const json& attached : attachments)
        if (attached.value("document_id", "") == document) return {200, {{"data", {{"attachment", attached}}}}, false};
    const json attachment = {{"document_id", document},
                             {"filename", upload->filename},
                             {"mime_type", upload->mimeType},
                             {"size_bytes", upload->size}};
    attachments.push_back(attachment);
    return {201, {{"data", {{"attachment", attachment}}}}, false};
}

}  // namespace orvan::testing
