#include "launcher/gateway/PlatformRunStore.h"

#include <algorithm>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/Encoding.h"
#include "base/Files.h"
#include "base/Json.h"
#include "os/log/Log.h"
#include "os/paths/AppPaths.h"

namespace orvan {

namespace {

bool isPlainFileName(const std::string& key) {
    return !key.empty() && key.size() <= 200 && key != "." && key != ".." &&
           key.find('/') == std::string::npos && key.find('\0') == std::string::npos;
}

// False only when the document names another identity by text "subject" and "issuer". A document of this
// identity, or one whose identity cannot be read, is decoded (and set aside when it does not decode).
bool belongsTo(const nlohmann::json& document, const std::string& subject, const std::string& issuer) {
    const auto subjectIt = document.find("subject");
    const auto issuerIt = document.find("issuer");
    if (subjectIt == document.end() || issuerIt == document.end() || !subjectIt->is_string() ||
        !issuerIt->is_string()) {
        return true;
    }
    return subjectIt->get_ref<const std::string&>() == subject && issuerIt->get_ref<const std::string&>() == issuer;
}

}  // namespace

void to_json(nlohmann::json& json, const PlatformRun& run) {
    json = nlohmann::json::object();
    if (run.request) json["request"] = *run.request;
    jsonPutOptional(json, "id", run.id);
    json["cursor"] = run.cursor;
    json["text"] = run.text;
    json["key"] = run.key;
    json["subject"] = run.subject;
    json["issuer"] = run.issuer;
    json["model"] = run.model;
    jsonPutOptional(json, "actionID", run.actionID);
    json["created"] = toReferenceSeconds(run.created);
    if (run.body) json["body"] = base64Encode(*run.body);
    json["cancelRequested"] = run.cancelRequested;
    json["terminal"] = run.terminal;
}

void from_json(const nlohmann::json& json, PlatformRun& run) {
    run.request = jsonOptional<LLMRequest>(json, "request");
    run.id = jsonOptional<std::string>(json, "id");
    run.cursor = jsonRequire<std::int64_t>(json, "cursor");
    run.text = jsonRequire<std::string>(json, "text");
    run.key = jsonRequire<std::string>(json, "key");
    run.subject = jsonRequire<std::string>(json, "subject");
    run.issuer = jsonRequire<std::string>(json, "issuer");
    run.model = jsonRequire<std::string>(json, "model");
    run.actionID = jsonOptional<std::string>(json, "actionID");
    run.created = fromReferenceSeconds(jsonRequire<double>(json, "created"));
    run.body.reset();
    if (const auto body = jsonOptional<std::string>(json, "body")) {
        auto bytes = base64Decode(*body);
        if (!bytes) throw JsonError::invalidValue("body", "not Base64 text");
        run.body = std::move(*bytes);
    }
    run.cancelRequested = jsonRequire<bool>(json, "cancelRequested");
    run.terminal = jsonRequire<bool>(json, "terminal");
}

PlatformRunStore::PlatformRunStore(std::optional<std::filesystem::path> directory)
    : directory_(directory ? std::move(*directory)
                           : AppPaths::shared().applicationSupport() / "Orvan" / "PendingOperations") {}

std::filesystem::path PlatformRunStore::fileFor(const std::string& key, const char* operation) const {
    if (!isPlainFileName(key)) throw FileError(operation, directory_, "not a valid run key");
    return directory_ / (key + ".json");
}

void PlatformRunStore::save(const PlatformRun& run) const {
    const auto path = fileFor(run.key, "save run");
    createPrivateDirectory(directory_);
    writeFileAtomic(path, writeJson(nlohmann::json(run)), FileMode::privateFile);
    setPermissions(path, 0600);
}

void PlatformRunStore::remove(const PlatformRun& run) const { removeFileIfExists(fileFor(run.key, "remove run")); }

std::vector<PlatformRun> PlatformRunStore::load(const std::string& subject, const std::string& issuer) const {
    std::error_code error;
    if (!std::filesystem::exists(directory_, error)) {
        if (error) throw FileError("list runs", directory_, error.value());
        return {};
    }
    std::vector<std::filesystem::path> files;
    std::filesystem::directory_iterator it(directory_, error);
    if (error) throw FileError("list runs", directory_, error.value());
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        if (it->path().extension() == ".json") files.push_back(it->path());
    }
    if (error) throw FileError("list runs", directory_, error.value());

    std::vector<PlatformRun> runs;
    for (const auto& path : files) {
        Bytes data;
        try {
            data = readFile(path, maxRunFileBytes);
        } catch (const FileTooLargeError&) {
            // Far beyond any run: treated as undecodable below.
        } catch (const FileError& failure) {
            log::launcher().error("Pending run %{public}s skipped: %{public}s", path.filename().string(),
                                  failure.what());
            continue;
        }
        const auto parsed = data.empty() ? std::nullopt : tryParseJson(data);
        if (parsed && parsed->is_object() && !belongsTo(*parsed, subject, issuer)) continue;  // never touched
        try {
            if (!parsed) throw JsonError::malformed("not JSON, empty or oversized");
            runs.push_back(jsonDecode<PlatformRun>(*parsed));
        } catch (const JsonError& failure) {
            // No identity can ever load this file: keep its bytes under another name, out of every load.
            auto aside = path;
            aside += unreadableSuffix;
            std::filesystem::rename(path, aside, error);
            log::launcher().error("Pending run %{public}s is unreadable (%{public}s); %{public}s",
                                  path.filename().string(), failure.what(),
                                  error ? "left in place" : "set aside");
            error.clear();
        }
    }
    std::stable_sort(runs.begin(), runs.end(),
                     [](const PlatformRun& a, const PlatformRun& b) { return a.created < b.created; });
    return runs;
}

}  // namespace orvan
