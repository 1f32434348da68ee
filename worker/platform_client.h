#pragma once

// The production pieces of the runner's services: the platform client over HTTP, the investigation and the
// outline check.

#include <string>

#include "worker/runner.h"

namespace orvan::worker {

// The runner's platform over the AI client at `base` (an address already checked). The request object's
// members become the client's named arguments; a member the client does not take fails the call.
std::shared_ptr<Platform> http_platform(const std::string& base);

// Whether `text` is a walkthrough outline with `section_count` sections ("auto" or a number).
bool outline_ok(const std::string& text, const Value& section_count);

// The services of the real process.
Services production_services();

}  // namespace orvan::worker
