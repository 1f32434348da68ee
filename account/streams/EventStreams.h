#pragma once

// EventStreams: the account's two event streams together, as the account object drives them (connect and
// start on a new account, disconnect and stop when the session is forgotten). The app keeps one; the canvas
// host adds its listeners to events(), and wake and the system monitors reach both through it.

#include <memory>

#include "account/session/AccountStreams.h"
#include "account/streams/OrvanEvents.h"
#include "account/streams/PersonStream.h"

namespace orvan {

class EventStreams final : public AccountStreams {
public:
    EventStreams(std::shared_ptr<StreamAccount> account, OrvanEvents::Neighbours eventNeighbours,
                 PersonStream::Neighbours personNeighbours, StreamSetup setup)
        : events_(account, eventNeighbours, setup), person_(std::move(account), personNeighbours, std::move(setup)) {}

    void connect() override { events_.connect(); }
    void disconnect() override { events_.disconnect(); }
    void startPerson() override { person_.start(); }
    void stopPerson() override { person_.stop(); }

    // Ends both streams for good (the app is ending): their tasks end now, and later starts run nothing.
    void close() {
        events_.close();
        person_.close();
    }

    OrvanEvents& events() { return events_; }
    PersonStream& person() { return person_; }

private:
    OrvanEvents events_;
    PersonStream person_;
};

}  // namespace orvan
