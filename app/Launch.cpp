#include "app/Launch.h"

#include "base/Time.h"
#include "os/bundle/Bundle.h"
#include "os/log/Log.h"

namespace orvan {

namespace {

std::string infoText(const Bundle& bundle, std::string_view key, std::string fallback) {
    auto value = bundle.infoValue(key);
    return value ? *value : fallback;
}

}  // namespace

std::string launchBuildStamp(const Bundle& bundle) {
    std::string commit = infoText(bundle, Bundle::kCommitKey, "");
    const auto first = commit.find_first_not_of(" \t");
    commit = first == std::string::npos ? "" : commit.substr(first, commit.find_last_not_of(" \t") - first + 1);
    if (commit.empty()) commit = "dev";
    std::string stamp = infoText(bundle, Bundle::kVersionKey, "?") + " (" +
                        infoText(bundle, Bundle::kBuildNumberKey, "?") + ") \u00B7 " + commit;
    if (auto builtAt = bundle.infoValue(Bundle::kBuiltAtKey)) {
        if (auto time = tryParseRFC3339(*builtAt)) stamp += " \u00B7 built " + formatRFC3339(*time);
    }
    return stamp;
}

std::string launchEnvironment(const Bundle& bundle) {
    const auto value = bundle.infoValue(Bundle::kEnvironmentKey);
    if (value && (*value == "production" || *value == "staging" || *value == "local")) return *value;
    return "staging";
}

void logBuildLine() {
    const Bundle& bundle = Bundle::main();
    log::app().notice("Orvan %{public}s UTC, %{public}s, from %{public}s", launchBuildStamp(bundle),
                      launchEnvironment(bundle), bundle.bundlePath().string());
}

}  // namespace orvan
