/*
 * Drives the supervisor's attach from the target check to the stored grant, with a scripted
 * backend and a chooser that answers at once. Every test goes through the fixture's attach(),
 * which runs the task on the loop and turns its result into either a reply or an error code. What
 * was stored, what was requested and which folders are listed are then checked separately, since a
 * failed attach can leave a grant behind. The scripted replies and the session are shared state
 * within a test, so the table tests put them back between cases.
 */
#include <gtest/gtest.h>

#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "folders/supervisor/WorkerSupervisor.h"
#include "folders/work/RunPrimitives.h"
#include "tests/support/folders/FolderWorkFixture.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;

// Uppercase, while the node id below is lowercase: the tests expect grants and request paths to
// carry an id as the caller spelled it.
constexpr const char* kCanvas = "0D1E2F3A-4B5C-4D6E-8F70-8192A3B4C5D6";
constexpr const char* kNode = "aa11bb22-cc33-4d44-8e55-ff6677889900";

// The members are built before the constructor body runs, so notes is only a path until the body
// creates the folder.
struct AttachFixture : ::testing::Test, testing::FolderWorkFixture {
    std::shared_ptr<WorkerSupervisor> supervisor = makeSupervisor(WorkerCommand("/nonexistent/orvan-worker"));
    std::filesystem::path notes = folder.path() / "Notes";
    int picks = 0;
    std::function<void()> whilePicking;  // what happens while the chooser is open

    AttachFixture() {
        AllowBlocking files;
        std::filesystem::create_directories(notes);
        writeFileAtomic(folder.path() / "file.txt", std::string("text"));
    }

    // The pick is counted when the task runs, not when the picker is made, so picks stays 0 if
    // attach refuses first. The coroutine reads its captures out of the lambda object, so the
    // picker must outlive the task.
    FolderPicker choose(std::optional<std::filesystem::path> chosen) {
        return [this, chosen]() -> Task<std::optional<std::filesystem::path>> {
            ++picks;
            if (whilePicking) whilePicking();
            co_return chosen;
        };
    }

    // The reply of a successful attach (null when cancelled), or the code it failed with.
    std::variant<JSON, std::string> attach(FolderTarget target, std::optional<std::filesystem::path> chosen) {
        // Both error types are reduced to their code; any other exception escapes and fails the
        // test. After a success the loop runs until idle, so work that attach left behind is
        // finished before the caller checks anything.
        try {
            std::optional<JSON> reply = loop.runUntilDone(supervisor->attach(std::move(target), choose(chosen)));
            loop.runUntilIdle();
            return reply ? *reply : JSON();
        } catch (const WorkError& error) {
            return error.code;
        } catch (const NativeFailure& failure) {
            return failure.code;
        }
    }
    // An empty string means no error, which covers a cancelled chooser as well as an attached
    // folder.
    std::string codeOf(const std::variant<JSON, std::string>& outcome) {
        const std::string* code = std::get_if<std::string>(&outcome);
        return code ? *code : "";
    }

    // Reads under the session's generation at the time of the call, so it still fits after a case
    // has raised that number.
    std::vector<FolderGrant> grants() {
        return loop.runUntilDone(supervisor->registry()->grants(kAccountID, session->currentGeneration()));
    }
};

TEST_F(AttachFixture, AFolderIsStoredAnnouncedAndQueuedForItsFirstRead) {
    replies["/sources"] = {200, R"({"data":{"source":{"id":"from-backend"}}})"};
    // Stays in force to the end of the test, because canonical() below touches the disk too.
    AllowBlocking files;
    std::filesystem::create_directory_symlink(notes, folder.path() / "link");

    const auto outcome = attach(FolderTarget::node(kNode), folder.path() / "link");
    ASSERT_EQ(codeOf(outcome), "");
    // The id here is the backend's, not the grant's: attach returns the content of the reply's
    // data object.
    EXPECT_EQ(std::get<JSON>(outcome), JSON::object({{"source", JSON::object({{"id", "from-backend"}})}}));

    const std::vector<FolderGrant> stored = grants();
    ASSERT_EQ(stored.size(), 1u);
    const FolderGrant& grant = stored[0];
    // Parsing and lowercasing gives back the same text only if the id was already a lowercase
    // UUID.
    EXPECT_EQ(grant.id, UUID::parse(grant.id)->lowercase());
    EXPECT_EQ(grant.nodeID, std::optional<std::string>(kNode));
    EXPECT_EQ(grant.canvasID, std::nullopt);
    EXPECT_EQ(grant.path, std::filesystem::canonical(notes).string());  // the link resolved
    EXPECT_EQ(grant.label, "Notes");

    // The backend learns the id and the label, never the path.
    const auto announced = bodiesTo(std::string("/api/v1/nodes/") + kNode + "/sources");
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0], JSON::object({{"id", grant.id}, {"label", "Notes"}}));
    EXPECT_EQ(requestsTo(std::string("/api/v1/nodes/") + kNode), 1u);
    // The account is asked for twice, once before the chooser opens and once after, which is how a
    // change of account meanwhile is noticed.
    EXPECT_EQ(requestsTo("/api/v1/me"), 2u);

    const auto states = loop.runUntilDone(supervisor->folders());
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0], FolderState::of(grant));

    // The same folder again is another grant; a canvas is addressed as one.
    ASSERT_EQ(codeOf(attach(FolderTarget::canvas(kCanvas), notes)), "");
    ASSERT_EQ(grants().size(), 2u);
    EXPECT_NE(grants()[1].id, grant.id);
    EXPECT_EQ(grants()[1].canvasID, std::optional<std::string>(kCanvas));
    EXPECT_EQ(requestsTo(std::string("/api/v1/canvases/") + kCanvas + "/sources"), 1u);
}

TEST_F(AttachFixture, RefusalsBeforeTheChooserOpens) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string target;
        std::string code;
    };
    // Each case breaks one precondition. An account id that is no UUID counts as having no
    // session, and for a refused node the code in the backend's error body is what the caller
    // gets.
    const Case cases[] = {
        {"not a UUID", [] {}, "node-1", "INVALID_SOURCE_SCOPE"},
        {"signed out", [this] { session->setToken(std::nullopt); }, kNode, "not_authenticated"},
        {"no account id", [this] { replies["/api/v1/me"].second = R"({"id":"someone"})"; }, kNode, "SESSION_REQUIRED"},
        {"no access",
         [this] {
             replies[std::string("/nodes/") + kNode] = {403, R"({"error":{"code":"forbidden"}})"};
         },
         kNode, "forbidden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_EQ(codeOf(attach(FolderTarget::node(c.target), notes)), c.code);
        EXPECT_EQ(picks, 0);
        // Undoes whatever the case arranged; otherwise the signed-out case would also decide the
        // ones after it.
        session->setToken("device-token");
        replies.erase(std::string("/nodes/") + kNode);
        replies["/api/v1/me"].second = std::string(R"({"id":")") + kAccountID + "\"}";
    }
    EXPECT_EQ(requestsTo("/sources"), 0u);
    EXPECT_TRUE(grants().empty());
}

TEST_F(AttachFixture, WhatTheChooserGivesAndWhatHappensMeanwhile) {
    struct Case {
        const char* name;
        std::optional<std::filesystem::path> chosen;
        std::function<void()> meanwhile;
        std::string code;  // "" for a cancelled chooser
    };
    // These checks can only be made after a choice: what was picked, and whether session and
    // account are still those the attach began with. The raised generation is not put back, so the
    // last case starts from it and must fail on the account alone.
    const Case cases[] = {
        {"cancelled", std::nullopt, {}, ""},
        {"a file", folder.path() / "file.txt", {}, "FOLDER_REQUIRED"},
        {"gone", folder.path() / "gone", {}, "SOURCE_UNAVAILABLE"},
        {"signed in again", notes, [this] { session->setGeneration(session->currentGeneration() + 1); },
         "SESSION_CHANGED"},
        {"another account", notes,
         [this] { replies["/api/v1/me"].second = R"({"id":"5A4E2C1B-0000-4000-8000-0000000000FF"})"; },
         "ACCOUNT_CHANGED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        whilePicking = c.meanwhile;
        const auto outcome = attach(FolderTarget::node(kNode), c.chosen);
        EXPECT_EQ(codeOf(outcome), c.code);
        if (c.code.empty()) EXPECT_EQ(std::get<JSON>(outcome), JSON());
        replies["/api/v1/me"].second = std::string(R"({"id":")") + kAccountID + "\"}";
    }
    // One pick for each case shows that none of them was refused before the chooser.
    EXPECT_EQ(picks, 5);
    EXPECT_EQ(requestsTo("/sources"), 0u);
    EXPECT_TRUE(grants().empty());
}

TEST_F(AttachFixture, AnAccountHoldsAtMostFiveHundredFolders) {
    std::vector<FolderGrant> many;
    // Saved straight to the registry, one short of the limit: the first attach makes 500 and the
    // second is refused, leaving 500.
    for (int i = 0; i < 499; ++i)
        many.push_back(FolderGrant{UUID::random().lowercase(), std::string(kNode), std::nullopt, "/f", "f"});
    loop.runUntilDone(supervisor->registry()->save(many, kAccountID, 1));
    ASSERT_EQ(codeOf(attach(FolderTarget::node(kNode), notes)), "");
    EXPECT_EQ(grants().size(), 500u);
    EXPECT_EQ(codeOf(attach(FolderTarget::node(kNode), notes)), "LOCAL_SOURCE_LIMIT");
    EXPECT_EQ(grants().size(), 500u);
}

TEST_F(AttachFixture, LabelsAreTheFolderNameCutToOneHundredSixtyCharacters) {
    // 200 characters in 250 bytes (a name holds at most 255): cut by characters, not bytes.
    std::string longName;
    for (int i = 0; i < 50; ++i) longName += "é";
    longName += std::string(150, 'a');
    const std::filesystem::path longFolder = folder.path() / longName;
    {
        AllowBlocking files;
        std::filesystem::create_directory(longFolder);
    }
    ASSERT_EQ(codeOf(attach(FolderTarget::node(kNode), longFolder)), "");
    ASSERT_EQ(codeOf(attach(FolderTarget::node(kNode), std::filesystem::path("/"))), "");
    const auto stored = grants();
    ASSERT_EQ(stored.size(), 2u);
    // The first 160 characters are 50 two-byte ones and 110 of one byte, so 100 + 110 = 210 bytes.
    EXPECT_EQ(stored[0].label, longName.substr(0, 100 + 110));
    // The root has no name of its own, so a fixed label stands in.
    EXPECT_EQ(stored[1].label, "Folder");
}

TEST_F(AttachFixture, AFailedAnnouncementKeepsTheGrantWhichTheNextTakeUpRestores) {
    // This reply stays in place for the whole test, so the later restore cannot depend on a
    // successful announcement.
    replies["/sources"] = {500, ""};
    EXPECT_EQ(codeOf(attach(FolderTarget::node(kNode), notes)), "HTTP_500");
    ASSERT_EQ(grants().size(), 1u);
    // The grant is stored before the announcement, but the folder is listed only after it
    // succeeds.
    EXPECT_TRUE(loop.runUntilDone(supervisor->folders()).empty());

    // Taking the account up (the loop's first round) restores it, queued for its read.
    SupervisorServices services;
    services.probe = [](WorkerCommand) -> Task<int> { co_return 2; };
    // No process is ever handed back, so no read can begin and the restored folder stays queued.
    services.launch = [](const WorkerCommand&, int) -> std::shared_ptr<WorkerProcess> { return nullptr; };
    supervisor = makeSupervisor(WorkerCommand("/nonexistent/orvan-worker"), std::move(services), 0);
    ASSERT_TRUE(loop.runUntilDone(supervisor->start()));
    loop.runUntilIdle();
    const auto states = loop.runUntilDone(supervisor->folders());
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].sourceID, grants()[0].id);
    EXPECT_TRUE(std::holds_alternative<FolderState::Queued>(states[0].phase));
    loop.runUntilDone(supervisor->stop());
    loop.advance(10s);
}

}  // namespace
}  // namespace orvan
