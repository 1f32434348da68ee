#pragma once

// Ids in request paths. Every call that puts an id into a path of the account backend or the platform goes
// through here, so an id always stays one path segment and can never name another route.

#include <optional>
#include <string>
#include <string_view>

#include "base/UUID.h"

namespace orvan {

// `id` as one path segment: percent-encoded (percentEncodePathSegment: "/" becomes "%2F", "%" becomes "%25",
// "?" becomes "%3F"). nullopt for the ids that would step out of their place once joined into a path: the
// empty id, "." and "..".
std::optional<std::string> encodedPathSegment(std::string_view id);

// The same, refusing those ids with OrvanAPIError {0, "invalid_request", not retryable}, so that nothing is
// sent. Call it inside the operation's task, so that the refusal is the task's failure.
std::string pathSegment(std::string_view id);

// A recording's path on the recordings service: "api/v1/recordings/" + its id + `rest`. Every path named by a
// recording's id is built here, with the id as its canonical text in upper case, the service's form for all of
// them but the three reads of lowerCaseRecordingPath.
std::string recordingPath(const UUID& id, std::string_view rest = {});
// A recording named by the text of a list or library row: a UUID in upper case, whichever case the row holds it
// in; any other text as one path segment (refused as pathSegment refuses it).
std::string recordingPath(std::string_view id, std::string_view rest = {});
// The same path below "api/v1/", for the calls that put that prefix in front themselves.
std::string recordingSubpath(const UUID& id, std::string_view rest = {});
// The reads that name the recording in lower case: the live feed's base, the live diagnostics report, the
// delivery steps' read of the recording's tail, and the account backend's link of a recording.
std::string lowerCaseRecordingPath(const UUID& id, std::string_view rest = {});

}  // namespace orvan
