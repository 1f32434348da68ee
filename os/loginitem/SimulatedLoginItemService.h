#pragma once

#include <mutex>
#include <optional>

#include "os/loginitem/LoginItemService.h"

namespace orvan {

// A login item in memory for tests: a status that tests set, registration that enables it (or fails as
// told), and counts of the calls.
class SimulatedLoginItemService final : public LoginItemService {
public:
    explicit SimulatedLoginItemService(LoginItemStatus status = LoginItemStatus::notRegistered);

    LoginItemStatus status() const override;
    // Fails with the error set by failWith(); fails when the status is notFound; otherwise the status becomes
    // the one set by setStatusAfterRegistering() (enabled unless told otherwise).
    void registerItem() override;
    // Fails with the error set by failWith(); otherwise the status becomes notRegistered (notFound stays).
    void unregisterItem() override;

    void setStatus(LoginItemStatus status);
    void setStatusAfterRegistering(LoginItemStatus status);
    // Every later register and unregister call throws `error` until failWith(nullopt).
    void failWith(std::optional<LoginItemError> error);
    int registerCount() const;
    int unregisterCount() const;

private:
    mutable std::mutex mutex_;
    LoginItemStatus status_;
    LoginItemStatus afterRegistering_ = LoginItemStatus::enabled;
    std::optional<LoginItemError> failure_;
    int registerCount_ = 0;
    int unregisterCount_ = 0;
};

}  // namespace orvan
