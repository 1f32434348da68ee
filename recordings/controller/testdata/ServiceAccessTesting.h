#pragma once

// The account as the controller's own requests see it, over a scripted transport: a grant that holds or not, a
// token and a device id that tests change at will, and a real store in a temporary folder reached through a
// queue of its own.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "os/crypto/Crypto.h"
#include "recordings/controller/ServiceAccess.h"
#include "recordings/store/RecordingStore.h"
#include "recordings/store/SerialRecordingStoreAccess.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan::testing {

class ServiceAccessTest : public ::testing::Test {
protected:
    ~ServiceAccessTest() override { loop.runUntilIdle(); }

    ServiceAccess access() {
        ServiceAccess access;
        access.hasValidGrant = [this] { return grant; };
        access.token = [this] { return token; };
        access.deviceID = [this] { return device; };
        access.service = [this] { return ServiceClient("https://service.test", transport, device); };
        access.backendBase = "https://backend.test/";
        access.transport = transport;
        return access;
    }

    // A saved recording of the test's identity.
    RecordingManifest created(std::string title = "Weekly sync") {
        AllowBlocking test;
        RecordingManifest m = RecordingManifest::make(UUID::random(), identity, std::move(title), {}, 16000);
        m.capture = CaptureState::stopped;
        store->save(m);
        return m;
    }

    void replyJSON(int status, const nlohmann::json& body) { transport->reply(status, body.dump()); }
    static nlohmann::json bodyOf(const HTTPRequest& request) { return nlohmann::json::parse(request.payload()); }

    template <class T>
    T run(Task<T> task) {
        return loop.runUntilDone(std::move(task));
    }

    ManualClock clock;
    RunLoop loop{clock};
    bool grant = true;
    std::optional<std::string> token = "device-token";
    std::optional<std::string> device = "device-1";
    std::shared_ptr<FakeHTTPTransport> transport = std::make_shared<FakeHTTPTransport>();

    TemporaryDirectory folder;
    Identity identity{"user-1", "workspace-1"};
    std::shared_ptr<RecordingStore> store =
        std::make_shared<RecordingStore>(folder.path(), identity, crypto::SymmetricKey::generate(), false);
    std::shared_ptr<SerialRecordingStoreAccess> storeAccess = std::make_shared<SerialRecordingStoreAccess>(store);
};

}  // namespace orvan::testing
