/*
 * Lets a test drive the two streams step by step without a network. The fake account answers from
 * public fields that the test edits and notes the calls that would end the session. The neighbour
 * fakes write one line per request into a single log, so the order of calls across several
 * interfaces can be compared. The fixture ties these to one clock, loop and in-memory defaults;
 * send delivers a frame and runs the loop, after which saved shows the cursor that was kept.
 */
#pragma once

// What the tests of the two account streams share: an account that a test signs in and out at will, and a
// fixture with a ManualClock, a RunLoop, in-memory defaults and a scripted stream transport.

#include <gtest/gtest.h>

#include <memory>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "account/streams/OrvanEvents.h"
#include "account/streams/PersonStream.h"
#include "account/streams/StreamAccount.h"
#include "account/streams/StreamSetup.h"
#include "base/Json.h"
#include "base/async/RunLoop.h"
#include "core/jobs/JobManager.h"
#include "core/service/InjectedTime.h"
#include "os/defaults/UserDefaults.h"
#include "tests/support/core/ScriptedStreamTransport.h"
#include "tests/support/core/FakeTokenProvider.h"

namespace orvan::testing {

// The issuer is fixed and is the one StreamFixture::saved builds its key from, so the two must
// change together. Pass nullopt as `deviceID` for a session without a device. The default has a
// capital letter, so code that lowers the case of ids sees "dev-1".
inline CachedSession sessionOf(std::string subject, std::optional<std::string> deviceID = "Dev-1") {
    return CachedSession{.issuer = "https://id.test",
                         .subject = std::move(subject),
                         .email = std::nullopt,
                         .displayName = std::nullopt,
                         .platformAPI = *URL::parse("https://platform.test/api/"),
                         .deviceID = std::move(deviceID)};
}

// Starts signed in as "u1" with a token. Neither ending call changes `signedIn`: a test that wants
// the session gone has to clear the field itself.
class FakeStreamAccount final : public StreamAccount {
public:
    // Read afresh at each call, so resetting `signedIn` signs out and assigning sessionOf("u2")
    // switches the account under a running stream.
    std::optional<CachedSession> session() const override { return signedIn; }
    URL backendAddress() const override { return *URL::parse("https://backend.test/"); }
    Task<std::optional<std::string>> deviceToken() override { co_return token; }
    std::shared_ptr<PlatformTokenProvider> platformTokens() override { return tokens; }
    std::shared_ptr<JobManager> jobs() override { return manager; }
    Task<void> verifySession(PlatformTokenBroker::EndReason fallback) override {
        // Keeps the fallback reason it was given, so a test can tell both that a check was asked
        // for and why.
        verified.push_back(fallback);
        co_return;
    }
    Task<void> deviceRemoved(std::string deviceID) override {
        // Notes the id exactly as it came, without lowering its case or comparing it with the
        // signed-in device.
        removedDevices.push_back(std::move(deviceID));
        co_return;
    }

    std::optional<CachedSession> signedIn = sessionOf("u1");
    std::optional<std::string> token = "device-token";
    std::shared_ptr<FakeTokenProvider> tokens = std::make_shared<FakeTokenProvider>();
    // Null until a test sets it, and jobs() then returns null.
    std::shared_ptr<JobManager> manager;
    std::vector<PlatformTokenBroker::EndReason> verified;
    std::vector<std::string> removedDevices;
};

// The neighbours of the account event stream, writing what they are asked into one log.
class FakeEventNeighbours final : public LibraryEvents,
                                  public OpenWindows,
                                  public SettingsEvents,
                                  public AccountActionsEvents,
                                  public LauncherEvents,
                                  public FolderWorkEvents,
                                  public ActivityEvents,
                                  public NoticePoster {
public:
    void refresh() override { log.push_back("library refresh"); }
    // The push is a void expression, which co_return accepts in a Task<void>; the line is written
    // when the coroutine's body runs, not merely when its task is named.
    Task<void> reloadDeleted() override { co_return log.push_back("reload deleted"); }
    bool showsRecentlyDeleted() const override { return recentlyDeletedShown; }
    Task<void> reloadSettings() override { co_return log.push_back("settings"); }
    Task<void> reloadActions() override { co_return log.push_back("actions"); }
    Task<void> refreshActionLibrary() override { co_return log.push_back("action library"); }
    Task<void> loadModels() override { co_return log.push_back("launcher models"); }
    Task<void> claimNow() override { co_return log.push_back("claim folder work"); }
    // The event's JSON becomes part of the line, so a comparison of the log also checks the data
    // that was passed on.
    void apply(const nlohmann::json& event) override { log.push_back("activity " + writeJson(event)); }
    void post(std::string_view name) override { log.push_back("post " + std::string(name)); }

    // Hands out this one object eight times, once per interface, which is why all the calls land
    // in the same log.
    OrvanEvents::Neighbours all() { return {*this, *this, *this, *this, *this, *this, *this, *this}; }

    bool recentlyDeletedShown = false;
    std::vector<std::string> log;
};

// The neighbours of the person stream, writing what they are asked into one log; the chat list's reload
// fails while `reloadFails` is set.
class FakePersonNeighbours final : public ChatSessionEvents,
                                   public CloudClipboardEvents,
                                   public ModelPickerEvents,
                                   public LauncherEvents {
public:
    void sessionChanged(std::optional<std::string> id) override {
        // An absent id is written as "-", giving "session changed -", so it can be told from an
        // empty id.
        log.push_back("session changed " + id.value_or("-"));
    }
    Task<void> reload() override {
        // Logged before the throw, so an attempt that fails still shows in the log.
        log.push_back("chats reload");
        if (reloadFails) throw Error("offline");
        co_return;
    }
    void publishChange(std::optional<std::string> id) override { log.push_back("chats changed " + id.value_or("-")); }
    void refresh() override { log.push_back("clipboard refresh"); }
    void removeItem(std::string id) override { log.push_back("clipboard remove " + id); }
    void clearItems(std::optional<std::string> device) override {
        // "clipboard clear -" stands for a clear without a device, that is, of all listed items.
        log.push_back("clipboard clear " + device.value_or("-"));
    }
    Task<void> forceLoad() override { co_return log.push_back("model picker"); }
    Task<void> loadModels() override { co_return log.push_back("launcher models"); }
    Task<void> refreshActionLibrary() override { co_return log.push_back("action library"); }

    PersonStream::Neighbours all() { return {*this, *this, *this, *this}; }

    bool reloadFails = false;
    std::vector<std::string> log;
};

class StreamFixture : public ::testing::Test {
protected:
    // Declared before the loop, which is built on it: members are constructed in this order and
    // destroyed in reverse, so the clock outlives the loop.
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::shared_ptr<ScriptedStreamTransport> transport = std::make_shared<ScriptedStreamTransport>();
    std::shared_ptr<FakeStreamAccount> account = std::make_shared<FakeStreamAccount>();

    StreamSetup setup() {
        // The constant jitter of 1.0 takes chance out of the reconnect delays. The setup refers to
        // the fixture's clock, defaults and loop rather than owning them, so it must not be used
        // after the fixture is gone.
        return StreamSetup{transport, clock, [] { return 1.0; }, *defaults, loop};
    }

    // Sends one frame on the open connection and lets the loop handle it.
    void send(const std::string& frame) {
        // Goes to the transport's latest connection, so a stream must have connected before the
        // first send.
        transport->last().send(frame);
        loop.runUntilIdle();
    }

    std::optional<std::int64_t> saved(const std::string& prefix, const std::string& subject = "u1") const {
        return defaults->integer(prefix + "https://id.test|" + subject);
    }
};

}  // namespace orvan::testing
