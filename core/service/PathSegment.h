#pragma once

// Ids in request paths. Every call that puts an id into a path of the account backend or the platform goes
// through here, so an id always stays one path segment and can never name another route.

#include <optional>
#include <string>
#include <string_view>

namespace orvan {

// `id` as one path segment: percent-encoded (percentEncodePathSegment: "/" becomes "%2F", "%" becomes "%25",
// "?" becomes "%3F"). nullopt for the ids that would step out of their place once joined into a path: the
// empty id, "." and "..".
std::optional<std::string> encodedPathSegment(std::string_view id);

// The same, refusing those ids with OrvanAPIError {0, "invalid_request", not retryable}, so that nothing is
// sent. Call it inside the operation's task, so that the refusal is the task's failure.
std::string pathSegment(std::string_view id);

}  // namespace orvan
