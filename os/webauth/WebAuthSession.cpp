/*
 * Gives a WebAuthError its text: the caller's description when there is one, otherwise a fixed
 * sentence chosen by the code.
 */
#include "os/webauth/WebAuthSession.h"

#include <utility>

namespace orvan {

namespace {

std::string describe(WebAuthError::Code code, std::string description) {
    if (!description.empty()) return description;
    switch (code) {
        case WebAuthError::Code::canceledLogin: return "web authentication cancelled";
        case WebAuthError::Code::presentationContextNotProvided:
            return "web authentication has no presentation context";
        case WebAuthError::Code::presentationContextInvalid: return "web authentication presentation context invalid";
        case WebAuthError::Code::failed: return "web authentication failed";
        case WebAuthError::Code::pageRefused: return "the sign-in page refused the sign-in";
    }
    // Reached only by a value that is none of the enumerators, such as one made by a cast. A new
    // code needs its own case above.
    return "web authentication failed";
}

}  // namespace

WebAuthError::WebAuthError(Code code, std::string description)
    : Error(describe(code, std::move(description))), code_(code) {}

}  // namespace orvan
