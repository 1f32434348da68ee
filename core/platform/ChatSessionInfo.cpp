/*
 * Fills a session record, and the context nested in it, from one JSON object. Required keys and
 * optional ones use separate helpers, so a missing or null value either throws or leaves the
 * member empty. The context reader runs from within the session reader, and its exceptions end
 * both.
 */
#include "core/platform/ChatSessionInfo.h"

#include "base/Json.h"

namespace orvan {

// Because all three members are required, an empty "context" object fails the session; only null
// or a missing key means no context.
void from_json(const nlohmann::json& j, ChatSessionInfo::Context& context) {
    requireJsonObject(j);
    context.title = jsonRequire<std::string>(j, "title");
    context.chars = jsonRequire<std::int64_t>(j, "chars");
    context.bytes = jsonRequire<std::int64_t>(j, "bytes");
}

void from_json(const nlohmann::json& j, ChatSessionInfo& s) {
    requireJsonObject(j);
    // The platform's reading order: the first key that fails names the fault.
    s.id = jsonRequire<std::string>(j, "id");
    s.revision = jsonRequire<std::int64_t>(j, "revision");
    s.title = jsonOptional<std::string>(j, "title");
    s.system = jsonOptional<std::string>(j, "system");
    s.feature = jsonOptional<std::string>(j, "feature");
    s.search = jsonRequire<bool>(j, "search");
    s.archived = jsonRequire<bool>(j, "archived");
    s.bytes = jsonOptional<std::int64_t>(j, "bytes");
    s.context = jsonOptional<ChatSessionInfo::Context>(j, "context");
    s.createdByApp = jsonOptional<std::string>(j, "created_by_app");
    s.createdOnDevice = jsonOptional<std::string>(j, "created_on_device");
    s.lastModel = jsonOptional<std::string>(j, "last_model");
    s.lastTurnAt = jsonOptional<TimePoint>(j, "last_turn_at");
    s.messageCount = jsonRequire<std::int64_t>(j, "message_count");
    s.imageCount = jsonOptional<std::int64_t>(j, "image_count");
    // Not defaulted to 0, because answersTools() relies on presence: 0 means true, null or missing
    // means false.
    s.fileCount = jsonOptional<std::int64_t>(j, "file_count");
    s.cacheWarmUntil = jsonOptional<TimePoint>(j, "cache_warm_until");
    s.runningOperationID = jsonOptional<std::string>(j, "running_operation_id");
    s.summarizedThrough = jsonOptional<std::int64_t>(j, "summarized_through");
    s.createdAt = jsonOptional<TimePoint>(j, "created_at");
    // The one date that is required; its member has no empty state.
    s.updatedAt = jsonRequire<TimePoint>(j, "updated_at");
    s.deletedAt = jsonOptional<TimePoint>(j, "deleted_at");
    s.purgeAt = jsonOptional<TimePoint>(j, "purge_at");
}

}  // namespace orvan
