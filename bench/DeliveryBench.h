#pragma once

// What the delivery benchmarks share: a store holding one recording, the service's answers to range PUTs and
// seals, and what they compare with: plain libcurl PUTs of the stored bytes, one after another on one kept-alive
// connection, and the stored bytes themselves, read once before the timed passes.

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "RoundTimes.h"
#include "os/crypto/Crypto.h"
#include "recordings/store/RecordingStore.h"
#include "tests/support/LoopbackServer.h"

namespace orvan::bench {

// A store of `identity` in `folder` with a new recording being captured (16 kHz), saved.
inline std::pair<std::shared_ptr<RecordingStore>, RecordingManifest> storeWithRecording(
    const std::filesystem::path& folder, const Identity& identity, std::function<void(RecordingManifest&)> setUp = {}) {
    auto store = std::make_shared<RecordingStore>(folder, identity, crypto::SymmetricKey::generate(), true);
    RecordingManifest m =
        RecordingManifest::make(UUID::random(), identity, "Four hours", std::chrono::system_clock::now(), 16000);
    m.capture = CaptureState::recording;
    if (setUp) setUp(m);
    store->save(m);
    return {store, m};
}

// The service's answer to a range PUT (durable, not committed) and to a seal; 404 for anything else.
inline void answerUpload(const testing::LoopbackRequest& request, testing::LoopbackResponse& response) {
    const std::string& path = request.path;
    if (request.method == "PUT" && path.find("/ranges/") != std::string::npos) {
        const std::string range = path.substr(path.rfind('/') + 1);
        response.body = R"({"range_id":")" + range + R"(","durable":true,"committed":false})";
    } else if (path.ends_with("/seal")) {
        response.body = R"({"phase":"transcribing","revision":1})";
    } else {
        response.status = 404;
        response.body = "{}";
    }
}

// Every range's bytes as the store gives them.
inline std::vector<std::string> storedBodies(RecordingStore& store, const RecordingManifest& manifest) {
    std::vector<std::string> bodies;
    bodies.reserve(manifest.ranges.size());
    for (const AudioRange& r : manifest.ranges) {
        const Bytes audio = store.audio(r, manifest.id);
        bodies.emplace_back(audio.begin(), audio.end());
    }
    return bodies;
}

class PlainPuts {
public:
    PlainPuts() : curl_(curl_easy_init()) {}
    ~PlainPuts() { curl_easy_cleanup(curl_); }
    PlainPuts(const PlainPuts&) = delete;
    PlainPuts& operator=(const PlainPuts&) = delete;

    // PUTs body i to url(i), each followed by after(i) when given; the seconds taken. `failed` is set when a PUT
    // did not go through.
    double send(const std::vector<std::string>& bodies, const std::function<std::string(std::size_t)>& url,
                bool& failed, const std::function<void(std::size_t)>& after = {}) {
        const auto start = std::chrono::steady_clock::now();
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/octet-stream");
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            const std::string address = url(i);
            curl_easy_setopt(curl_, CURLOPT_URL, address.c_str());
            curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, "PUT");
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, bodies[i].data());
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(bodies[i].size()));
            curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, ignoreBody);
            if (curl_easy_perform(curl_) != CURLE_OK) failed = true;
            if (after) after(i);
        }
        curl_slist_free_all(headers);
        return since(start);
    }

    // Range i's bytes to "api/v1/recordings/<recording>/ranges/<id of range i>", as send().
    double sendRanges(const testing::LoopbackServer& server, const std::string& recording,
                      const RecordingManifest& manifest, const std::vector<std::string>& bodies, bool& failed,
                      const std::function<void(std::size_t)>& after = {}) {
        const std::string prefix = "api/v1/recordings/" + recording + "/ranges/";
        return send(
            bodies, [&](std::size_t i) { return server.url(prefix + manifest.ranges[i].id.uppercase()); }, failed,
            after);
    }

    // A JSON POST on the same connection; false when it did not go through.
    bool post(const std::string& url, const std::string& json) {
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, "POST");
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, json.data());
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(json.size()));
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, ignoreBody);
        const bool ok = curl_easy_perform(curl_) == CURLE_OK;
        curl_slist_free_all(headers);
        return ok;
    }

private:
    static std::size_t ignoreBody(char*, std::size_t size, std::size_t count, void*) { return size * count; }

    CURL* curl_;
};

}  // namespace orvan::bench
