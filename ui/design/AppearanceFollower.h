#pragma once

// Tells one callback the scheme ("dark" or "light") each time the appearance the application is drawn in
// changes: the desktop switching between light and dark, or the app applying a theme choice. Each change
// gives one call on the main loop, with the scheme read when the call runs; nothing is called at creation,
// and nothing after the follower goes. Main thread only.

#include <functional>
#include <memory>
#include <string_view>

#include "base/Observable.h"

namespace orvan {

class Executor;

class AppearanceFollower {
public:
    using Callback = std::function<void(std::string_view scheme)>;
    AppearanceFollower(Executor& main, Callback callback);
    ~AppearanceFollower();
    AppearanceFollower(const AppearanceFollower&) = delete;
    AppearanceFollower& operator=(const AppearanceFollower&) = delete;

private:
    std::shared_ptr<Callback> callback_;  // the posted calls hold it weakly
    Observable::Subscription observation_;
};

}  // namespace orvan
