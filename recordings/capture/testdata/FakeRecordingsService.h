#pragma once

// The upload side's test base: a store in a temporary folder, a RunLoop on a ManualClock and a delivery over
// the scripted recordings service and range transfer.

#include <memory>

#include "base/async/BlockingGuard.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "recordings/capture/UploadDelivery.h"
#include "recordings/live/LiveFirst.h"
#include "recordings/live/testdata/FakeRecordingsService.h"
#include "recordings/store/RecordingManifest.h"
#include "recordings/store/SerialRecordingStoreAccess.h"
#include "recordings/store/testdata/StoreTestFixture.h"

namespace orvan::testing {

class UploadTest : public StoreTest {
protected:
    // A stopped recording of `ranges` ranges of 8,000 samples.
    RecordingManifest finished(int ranges = 1) {
        RecordingManifest m = created();
        for (int i = 0; i < ranges; ++i) store->append(samplesBytes(8000, std::uint8_t(i + 1)), 8000, m.id);
        return store->transition(m.id, CaptureState::stopped, 0);
    }

    AllowBlocking allowBlocking;  // the tests prepare and read the store on the loop's thread
    ManualClock clock;
    RunLoop loop{clock};
    FakeRecordingsService service;
    std::shared_ptr<FakeRangeTransfer> transfer = std::make_shared<FakeRangeTransfer>();
    std::shared_ptr<LiveFirst> gate = std::make_shared<LiveFirst>(loop);
    std::shared_ptr<UploadDelivery> delivery =
        std::make_shared<UploadDelivery>(ServiceClient("https://svc.test", service.http, "dev"),
                                         std::make_shared<SerialRecordingStoreAccess>(store), transfer, gate);
    UploadDelivery::Context context{"tok", identity, "native",
                                    std::chrono::system_clock::now() + std::chrono::hours(24)};
};

}  // namespace orvan::testing
