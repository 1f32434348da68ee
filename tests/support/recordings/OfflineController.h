#pragma once

// A recordings controller that nobody signs in to, over a recordings root of the caller's: its published state
// is set by hand, for pictures and benchmarks of the recording screens. It captures nothing and reaches no
// service.

#include <filesystem>
#include <memory>
#include <optional>

#include "base/async/RunLoop.h"
#include "os/defaults/UserDefaults.h"
#include "core/jobs/CopyTable.h"
#include "recordings/controller/RecordingsModel.h"

namespace orvan::testing {

inline std::shared_ptr<RecordingsModel> offlineController(RunLoop& loop, const std::filesystem::path& root,
                                                          UserDefaults& defaults,
                                                          const CopyTable* copy = nullptr) {
    RecordingsModel::Options o;
    // Status texts from this table; without one, the app's shared table once loaded (else their keys).
    if (copy != nullptr) o.copyTable = [copy] { return copy; };
    o.main = &loop;
    o.root = root;
    o.defaults = &defaults;
    o.keychain = [] { return std::shared_ptr<OrvanKeychain>(); };
    o.freeSpace = [] { return std::optional<std::int64_t>(50'000'000'000); };
    o.makeSource = [](SourceKind, const std::optional<AudioDeviceID>&) -> std::shared_ptr<AudioSource> {
        return nullptr;
    };
    o.requestMicrophone = []() -> Task<bool> { co_return true; };
    o.systemAudioPermission = [] { return SystemAudioPermission::granted; };
    o.blocking = &loop;
    o.backendURL = "http://127.0.0.1:9/";  // never reached: nobody signs in
    return RecordingsModel::create(std::move(o));
}

}  // namespace orvan::testing
