/*
 * Chooses recovery or listing from the idle flag first, then from the last opening.
 */
#include "recordings/capture/StoreOpening.h"

namespace orvan::StoreOpening {

bool Offline::covers(const Identity& other, const std::filesystem::path& otherRoot) const {
    return other.userID == identity.userID && other.workspaceID == identity.workspaceID &&
           otherRoot.lexically_normal() == root.lexically_normal();
}

Read read(bool idle, const Identity& identity, const std::filesystem::path& root,
          const std::optional<Offline>& offline) {
    if (!idle) return Read::list;
    if (!offline || !offline->covers(identity, root)) return Read::recover;
    // An opening still running has no value here, which does not equal true, so it leads to
    // recovery just as a failed one does.
    return offline->succeeded == true ? Read::list : Read::recover;
}

}  // namespace orvan::StoreOpening
