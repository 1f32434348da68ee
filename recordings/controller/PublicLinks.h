#pragma once

// A recording's public reader link on the recordings service: reading it, making one (with the transcript),
// turning it off, the reader address of its token, and the words for a failure. The controller keeps no link
// state; the share panel holds what these return. Every request needs a valid grant and a token first.

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "base/UUID.h"
#include "base/async/Task.h"
#include "recordings/controller/ServiceAccess.h"
#include "recordings/meeting/MeetingPublicLink.h"

namespace orvan {

class PublicLinks {
public:
    explicit PublicLinks(ServiceAccess access) : access_(std::move(access)) {}

    // GET "recordings/<id>/public-link": the link, or none on any failure (also without a grant or token).
    Task<std::optional<MeetingPublicLink>> loadPublicLink(UUID recording) const;
    // POST {"include_transcript": true}: the new link. Throws ServiceError::unauthorized without a valid grant
    // or token, and every failure of the request as it came.
    Task<MeetingPublicLink> createPublicLink(UUID recording) const;
    // DELETE: throws as createPublicLink does.
    Task<void> turnOffPublicLink(UUID recording) const;

    // The backend base address + "v1/public/" + token, for a token of 32 to 64 letters, digits, "_" and "-"
    // only; none for anything else.
    std::optional<std::string> publicLinkURL(std::string_view token) const;
    // What the share panel says of a failed create (`creating`) or turn-off. A refusal whose code no row names
    // gives the plain "Try again." sentence; its status and code go to the log.
    static std::string publicLinkErrorText(std::exception_ptr error, bool creating);

private:
    ServiceAccess access_;
};

}  // namespace orvan
