// Attaching a folder of this computer to a canvas or a canvas node.

#include <system_error>

#include "base/Text.h"
#include "base/async/Offload.h"
#include "folders/supervisor/WorkerSupervisor.h"
#include "folders/work/RunPrimitives.h"

namespace orvan {

namespace {

// The limit is checked before the new grant is added: with 499 grants an attach still goes through
// and makes 500, with 500 it is refused.
constexpr std::size_t kMostGrants = 500;
constexpr std::size_t kLabelCharacters = 160;

// The account id of a "/api/v1/me" reply: its "id" when that is text naming a UUID.
std::optional<std::string> accountID(const JSON& me) {
    const std::string* id = me["id"].stringRef();
    if (id == nullptr || !UUID::parse(*id)) return std::nullopt;
    return *id;
}

// Where the chosen folder really is (links resolved, the path made plain), or the code of why it cannot be used.
std::variant<std::filesystem::path, std::string> resolveFolder(const std::filesystem::path& chosen) {
    std::error_code error;
    // The overload with an error code reports a missing path or a loop of links without throwing,
    // so it can become a code of its own.
    std::filesystem::path resolved = std::filesystem::canonical(chosen, error);
    if (error) return std::string("SOURCE_UNAVAILABLE");
    // When the check itself fails, is_directory returns false, so that case is reported as
    // FOLDER_REQUIRED too.
    if (!std::filesystem::is_directory(resolved, error)) return std::string("FOLDER_REQUIRED");
    return resolved;
}

std::string labelOf(const std::filesystem::path& folder) {
    std::string name = text::sanitizeUTF8(folder.filename().string());
    // The root folder "/" has no last part, so its name comes out empty and the fixed word is
    // shown instead.
    if (name.empty()) return "Folder";
    return text::graphemePrefix(name, kLabelCharacters);
}

}  // namespace

Task<std::optional<JSON>> WorkerSupervisor::attach(FolderTarget target, FolderPicker pick) {
    return attachOn(shared_from_this(), std::move(target), std::move(pick));
}

// Everything that can refuse the target runs before the picker opens, and nothing is stored or
// sent to the service as a source until a folder is chosen and checked. The supervisor is held by
// the self parameter, so it outlives the waits in between.
Task<std::optional<JSON>> WorkerSupervisor::attachOn(Self self, FolderTarget target, FolderPicker pick) {
    co_await self->strand_.enter();
    const NativeClient client = self->client_;
    const std::uint64_t generation = co_await client.session()->generation();
    // The id becomes part of the request path below, so it has to be a UUID before any path is
    // built from it.
    if (!UUID::parse(target.id)) throw WorkError("INVALID_SOURCE_SCOPE");

    const std::optional<std::string> account = accountID(co_await client.scoped(generation, "/api/v1/me"));
    if (!account) throw WorkError("SESSION_REQUIRED");
    const std::string resource = std::string("/api/v1/") + target.pathWord() + "/" + target.id;
    // The reply is not used. The request is made so that a target the service refuses ends the
    // attach before the user is asked for a folder.
    co_await client.scoped(generation, resource);

    const std::optional<std::filesystem::path> chosen = co_await pick();
    if (!chosen) co_return std::nullopt;
    const std::filesystem::path picked = *chosen;
    // Resolving links touches the disk, so it runs on the blocking executor, with its own copy of
    // the path.
    auto resolved = co_await offload(self->blocking(), [picked] { return resolveFolder(picked); });
    if (const std::string* code = std::get_if<std::string>(&resolved)) throw WorkError(*code);
    const std::filesystem::path folder = std::get<std::filesystem::path>(resolved);

    // The panel may have stayed open through a sign-in as someone else.
    const JSON again = co_await client.scoped(generation, "/api/v1/me");
    const std::string* sameID = again["id"].stringRef();
    if (sameID == nullptr || *sameID != *account) throw WorkError("ACCOUNT_CHANGED");

    // Loaded after the picker closes, because save writes the whole list back and an older copy
    // would drop grants added while the panel was open.
    std::vector<FolderGrant> grants = co_await self->registry_->grants(*account, generation);
    if (grants.size() >= kMostGrants) throw WorkError("LOCAL_SOURCE_LIMIT");
    FolderGrant grant{UUID::random().lowercase(), std::nullopt, std::nullopt, folder.string(), labelOf(folder)};
    if (target.kind == FolderTarget::Kind::node) {
        grant.nodeID = target.id;
    } else {
        grant.canvasID = target.id;
    }
    grants.push_back(grant);
    // The registry has the grant before the service hears of its id, so the id can be matched to a
    // path here from the start. The request below carries the id and the label but not the path.
    co_await self->registry_->save(std::move(grants), *account, generation);

    JSON reply = co_await client.scoped(generation, resource + "/sources",
                                        JSON::object({{"id", grant.id}, {"label", grant.label}}));
    // Comes after the service has accepted the source, since this queues the first read of the
    // folder.
    self->addState(grant, *account);
    co_return reply;
}

}  // namespace orvan
