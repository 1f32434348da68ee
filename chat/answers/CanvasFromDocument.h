#pragma once

// CanvasFromDocument: turns a Markdown file that an answer made into a new canvas of the account: creates an
// empty canvas, uploads the file as a Markdown document, completes the upload and attaches the document to
// the canvas's first node, then has the library refresh. Five requests to the account backend in a row; no
// state between runs, no retries, nothing undone.

#include <functional>
#include <string>
#include <string_view>

#include "account/session/AuthorizedBackend.h"
#include "base/Bytes.h"
#include "base/async/Task.h"

namespace orvan::CanvasFromDocument {

// The canvas's title: the first "# " heading within the first 4,096 bytes, else the name without its
// extension, else "Untitled canvas"; at most 80 characters.
std::string title(std::string_view name, const Bytes& data);

// Runs the flow and returns the new canvas's id. `seed` names the file (its session and id): the requests'
// idempotency keys are derived from it, so that a retry after a lost reply makes no second canvas. Ids from
// the replies must be plain (they go into paths), else OrvanAPIError {200, "invalid_response"}.
Task<std::string> create(AuthorizedBackend backend, std::string name, Bytes data, std::string seed,
                         std::function<void()> refreshLibrary);

}  // namespace orvan::CanvasFromDocument
