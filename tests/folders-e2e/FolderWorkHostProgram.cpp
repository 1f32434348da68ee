// orvan-folder-work-host: the app's folder work alone, for the end-to-end run. It signs in with a device token
// the test got from the local backend, runs a FolderWorkHost over the real HTTP transport, the real worker and a
// secret store in a file of the test's folder (the desktop keychain is not part of this run), and tells on
// standard output, one line each, what the test waits for:
//   "pid <n>"                    first, so that the test can end it with SIGKILL
//   "lock held" / "lock refused" whether this process does the folder work (refused: it exits with status 3)
//   "attached <json>"            the backend's reply to the source, or "attach failed <code>"
//   "folder <source id> <phase>" every folder state the page would see
//   "progress <json>"            every local progress object the page would see
//   "outbox done pending <n> conflicts <m>"   an outbox delivery ended with these counts (told once per count)
//
//   orvan-folder-work-host --backend ORIGIN --device-token TOKEN --support DIR --worker PATH
//                          [--attach FOLDER --canvas UUID]

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "base/Encoding.h"
#include "base/Files.h"
#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"
#include "base/async/Spawn.h"
#include "core/service/HTTPTransport.h"
#include "folders/host/FolderWorkHost.h"
#include "folders/work/RunPrimitives.h"

namespace orvan {
namespace {

// Secrets kept in one private file, so that they outlive a killed process as the keychain's would.
class FileSecrets : public SecretStore {
public:
    explicit FileSecrets(std::filesystem::path file) : file_(std::move(file)) {}

    std::optional<Bytes> read(const std::string& service, const std::string& account) override {
        std::lock_guard lock(mutex_);
        const nlohmann::json items = load();
        const std::string key = service + "\n" + account;
        if (!items.contains(key)) return std::nullopt;
        return base64Decode(items[key].get<std::string>());
    }
    void write(const Bytes& data, const std::string& service, const std::string& account) override {
        std::lock_guard lock(mutex_);
        nlohmann::json items = load();
        items[service + "\n" + account] = base64Encode(data);
        writeFileAtomic(file_, items.dump());
    }
    Bytes add(const Bytes& data, const std::string& service, const std::string& account) override {
        std::lock_guard lock(mutex_);
        nlohmann::json items = load();
        const std::string key = service + "\n" + account;
        if (items.contains(key)) return *base64Decode(items[key].get<std::string>());
        items[key] = base64Encode(data);
        writeFileAtomic(file_, items.dump());
        return data;
    }
    bool lasting() const override { return true; }

private:
    nlohmann::json load() const {
        const std::optional<Bytes> bytes = readFileIfExists(file_, 1 << 20);
        if (!bytes) return nlohmann::json::object();
        return nlohmann::json::parse(std::string(bytes->begin(), bytes->end()));
    }

    std::filesystem::path file_;
    std::mutex mutex_;
};

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

struct Arguments {
    std::map<std::string, std::string> values;
    std::string operator[](const std::string& name) const {
        auto found = values.find(name);
        return found == values.end() ? std::string() : found->second;
    }
};

Task<void> attach(FolderWorkHost* host, std::filesystem::path folder, std::string canvas) {
    FolderPicker pick = [folder]() -> Task<std::optional<std::filesystem::path>> { co_return folder; };
    std::string outcome;
    try {
        const std::optional<JSON> reply = co_await host->attach(FolderTarget::canvas(canvas), pick);
        outcome = "attached " + (reply ? reply->text() : std::string("nothing"));
    } catch (const std::exception& error) {
        outcome = "attach failed " + failureCode(error);
    }
    say(outcome);
}

Task<std::string> platformToken(NativeClient client) {
    const JSON reply = co_await client.call("/api/v1/session/platform-token", JSON::object({{"min_validity_s", 240}}));
    co_return reply["access_token"].string().value_or("");
}

// Whether this process holds the folder work, once the host has made its supervisor.
Task<void> tellLock(FolderWorkHost* host, Clock* clock) {
    while (!host->supervisor()) co_await sleepFor(*clock, std::chrono::milliseconds(50));
    const bool held = co_await host->supervisor()->start();
    say(held ? "lock held" : "lock refused");
    if (!held) std::_Exit(3);
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    Arguments arguments;
    for (int i = 1; i + 1 < argc; i += 2) arguments.values[argv[i]] = argv[i + 1];
    const std::string origin = arguments["--backend"];
    const std::string token = arguments["--device-token"];
    const std::filesystem::path support = arguments["--support"];
    if (origin.empty() || token.empty() || support.empty() || arguments["--worker"].empty()) {
        std::fputs(
            "usage: orvan-folder-work-host --backend ORIGIN --device-token TOKEN --support DIR --worker PATH "
            "[--attach FOLDER --canvas UUID]\n",
            stderr);
        return 2;
    }
    say("pid " + std::to_string(getpid()));

    RunLoop& loop = RunLoop::main();
    std::shared_ptr<HTTPTransport> transport = sharedTransport();
    auto secrets = std::make_shared<FileSecrets>(support / "secrets.json");

    FolderWorkHost::Environment environment;
    environment.main = &loop;
    environment.developmentWorker = arguments["--worker"];
    environment.applicationSupport = support;
    environment.origin = origin;
    environment.transport = transport;
    environment.secrets = [secrets] { return secrets; };
    environment.account = [token]() -> Task<std::pair<std::optional<std::string>, std::optional<std::string>>> {
        co_return std::make_pair(std::optional<std::string>(token), std::optional<std::string>("dev-1"));
    };
    environment.platformURL = [origin]() -> Task<std::optional<std::string>> { co_return origin; };
    // The platform token for each step, asked of the backend under the device token, as the account does.
    auto signedIn = std::make_shared<AppNativeSession>();
    signedIn->withState([&](AppNativeSession::State& s) { s.token = token; });
    environment.platformToken = [client = NativeClient(origin, transport, signedIn)] { return platformToken(client); };
    environment.signedIn = [] { return true; };
    environment.services.locale = "en_US";

    FolderWorkHost host(std::move(environment));
    host.onFolders = [](const std::vector<FolderState>& folders) {
        for (const FolderState& state : folders)
            say("folder " + state.sourceID + " " + std::string(phaseName(state.phase)));
    };
    // Each outbox delivery's end, told once per new count.
    std::optional<std::pair<std::int64_t, std::int64_t>> toldDelivery;
    host.onProgress = [&host, &toldDelivery](std::uint64_t generation) {
        say("progress " + host.progressJSON().text());
        const auto delivery = host.progress()->withState([](ProgressStore::State& s) { return s.delivery; });
        if (delivery.generation != generation) return;
        const std::pair<std::int64_t, std::int64_t> counts{delivery.pending, delivery.conflicts};
        if (toldDelivery == counts) return;
        toldDelivery = counts;
        say("outbox done pending " + std::to_string(counts.first) + " conflicts " + std::to_string(counts.second));
    };

    host.start();
    spawn(loop, tellLock(&host, &systemClock()));
    if (!arguments["--attach"].empty()) spawn(loop, attach(&host, arguments["--attach"], arguments["--canvas"]));
    loop.run();
    return 0;
}
