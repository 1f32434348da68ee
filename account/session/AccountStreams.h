#pragma once

// AccountStreams: the account's two event streams as the account object drives them. The account asks them
// to connect when it adopts the session of an account it did not hold before, and to stop when the session
// is forgotten on this machine. The account event stream reads what it needs (the cursor key, the device
// token, the backend address) from the account's public interface, the person stream its platform tokens
// from the account's broker. Every call runs on the main thread and returns at once.

namespace orvan {

class AccountStreams {
public:
    virtual ~AccountStreams() = default;

    // Opens the account event stream (nothing while it already runs).
    virtual void connect() = 0;
    // Stops the account event stream.
    virtual void disconnect() = 0;
    // Opens the person event stream for the signed-in person.
    virtual void startPerson() = 0;
    // Stops the person event stream.
    virtual void stopPerson() = 0;
};

}  // namespace orvan
