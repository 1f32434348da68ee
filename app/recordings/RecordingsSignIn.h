#pragma once

// The launcher state's sign-in, as the recorder's "Sign in again" reaches it: it clears the account's error and a
// pending restore and keeps the account to sign in again, so that whoever signs in is told from the one who was.

namespace orvan {

class RecordingsSignIn {
public:
    virtual ~RecordingsSignIn() = default;
    // Starts the browser sign-in unless one runs or the account is busy; with `reauthenticate` the account held is
    // the one to sign in again.
    virtual void signIn(bool reauthenticate) = 0;
};

}  // namespace orvan
