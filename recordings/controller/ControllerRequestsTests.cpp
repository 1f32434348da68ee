/*
 * Drives ControllerRequests against a scripted transport and checks what it sends, stores,
 * publishes and reports. The fixture plays the controller: its hooks read and change plain
 * members, so a test can alter the grant, token, options or library titles between calls. A test
 * typically prepares a reply, starts an operation, runs the loop, and then compares the last
 * request with the title in the store, the published list, the notices and the log. Rename tests
 * wait on the returned task, while chat links return nothing and are finished by running the loop
 * until it is idle.
 */
#include "recordings/controller/ControllerRequests.h"

#include <gtest/gtest.h>

#include "os/http/HTTP.h"
#include "recordings/controller/testdata/ServiceAccessTesting.h"

namespace orvan {
namespace {

using nlohmann::json;

// A coroutine without parameters or captures, so its frame refers to nothing that could go away.
// The refresh hook is an ordinary lambda returning this task, which means its counter rises at the
// call itself.
Task<void> done() { co_return; }

// Holds the controller's side of the hooks. The hooks capture `this` and look members up when
// called, so a test may change or replace a member after `requests` has been built.
class ControllerRequestsTests : public testing::ServiceAccessTest {
protected:
    ControllerRequests::Hooks hooks() {
        ControllerRequests::Hooks h;
        h.listed = [this](const UUID& id) -> std::optional<RecordingManifest> {
            for (const auto& m : recordings)
                if (m.id == id) return m;
            return std::nullopt;
        };
        h.listedByServerID = [this](const UUID& id) -> std::optional<RecordingManifest> {
            for (const auto& m : recordings)
                if (m.serverRecordingID == id) return m;
            return std::nullopt;
        };
        h.applyManifest = [this](const RecordingManifest& m) {
            // Replaces the entry in place, so positions such as recordings[1] stay valid in the
            // tests. A manifest whose id is not listed is not added, yet the call is still
            // counted.
            for (auto& listed : recordings)
                if (listed.id == m.id) listed = m;
            ++applied;
        };
        h.refreshLibrary = [this]() -> Task<void> {
            ++refreshes;
            return done();
        };
        // Asks the unique_ptr afresh on each call: after a test moves `options` away the hook
        // gives null, and after a replacement it gives the new store.
        h.options = [this] { return options.get(); };
        h.notice = [this](std::string text) { notices.push_back(std::move(text)); };
        h.serviceTitle = [this](const UUID& serverID) -> std::optional<std::string> {
            const auto found = serviceTitles.find(serverID);
            return found == serviceTitles.end() ? std::nullopt : std::optional(found->second);
        };
        h.log = [this](std::string_view line) { logged.emplace_back(line); };
        return h;
    }

    // Saves the manifest and publishes an equal copy, so the store and the list start with the
    // same title. Without `serverID` the recording exists only on this computer. The returned copy
    // does not follow later renames, which is why tests look titles up again.
    RecordingManifest listedRecording(std::optional<UUID> serverID = std::nullopt) {
        RecordingManifest m = created();
        m.serverRecordingID = serverID;
        {
            AllowBlocking test;
            store->save(m);
        }
        recordings.push_back(m);
        return m;
    }
    // Reads the store rather than `recordings`, so a rename that reached only one of the two shows
    // up.
    std::string titleInStore(const UUID& id) {
        AllowBlocking test;
        return store->load(id).title;
    }
    std::optional<RecordingOptions> onDisk(const UUID& id) {
        AllowBlocking test;
        // Pending writes must finish before the file is read. The file is then loaded into a fresh
        // store, so the answer is what was written and not what `options` holds in memory; none
        // means the file has no entry for that id.
        options->waitForWrites();
        return RecordingOptionsStore::load(options->url()).options(id);
    }

    std::vector<RecordingManifest> recordings;
    std::vector<std::string> logged;
    std::unique_ptr<RecordingOptionsStore> options =
        std::make_unique<RecordingOptionsStore>(folder.path() / "options.json", RecordingOptionsStore::Items{});
    std::vector<std::string> notices;
    std::map<UUID, std::string> serviceTitles;  // what the server library lists
    int applied = 0;
    int refreshes = 0;
    // Declared last, so it is destroyed first: its tasks end while the members its hooks use still
    // exist.
    ControllerRequests requests{access(), storeAccess, hooks(), loop};
};

TEST_F(ControllerRequestsTests, TheAccountKeyJoinsTheGrantsIdsWithABar) {
    EXPECT_EQ(ControllerRequests::accountKey(std::nullopt), std::nullopt);
    AccessGrant g;
    g.identity = {"user-1", "workspace-9"};
    EXPECT_EQ(ControllerRequests::accountKey(g), "user-1|workspace-9");
}

TEST_F(ControllerRequestsTests, AnAuthorizedRequestGivesTheBodyOfASuccessOnly) {
    struct Case {
        int status;
        std::optional<std::string> body;
    };
    for (const Case& c :
         {Case{200, "{\"delivery\":null}"}, Case{204, ""}, Case{404, std::nullopt}, Case{500, std::nullopt}}) {
        // A failing status still carries a body here, so the expected none shows that the body was
        // dropped because of the status. The 204 case expects an empty body, which is a different
        // answer from none.
        transport->reply(c.status, c.body.value_or("{\"detail\":{}}"));
        auto got = run(requests.authorizedRequest("api/v1/recordings/abc", {}));
        EXPECT_EQ(got ? std::optional<std::string>(toString(*got)) : std::nullopt, c.body) << c.status;
    }
    const HTTPRequest sent = transport->lastRequest();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.url, "https://backend.test/api/v1/recordings/abc");  // no query part
    EXPECT_EQ(sent.timeoutSeconds, 15);
    EXPECT_EQ(sent.headers.value("Authorization"), "Bearer device-token");
    EXPECT_EQ(sent.headers.value("X-Orvan-Device"), "device-1");

    transport->reply(200, "{}");
    // Without a device id the request still goes out, only without that header.
    device.reset();
    run(requests.authorizedRequest("api/v1/recordings/abc", {{"tail", "1"}}));
    EXPECT_EQ(transport->lastRequest().url, "https://backend.test/api/v1/recordings/abc?tail=1");
    EXPECT_FALSE(transport->lastRequest().headers.contains("X-Orvan-Device"));

    // A transport error must come back as none; an exception reaching run() would break the
    // promise that the call never fails.
    transport->fail(HTTPError(HTTPError::Kind::timedOut, "slow"));
    EXPECT_EQ(run(requests.authorizedRequest("api/v1/x", {})), std::nullopt);

    // Without a valid grant, or without a token, nothing is sent.
    const std::size_t before = transport->requestCount();
    grant = false;
    EXPECT_EQ(run(requests.authorizedRequest("api/v1/x", {})), std::nullopt);
    // The grant is restored before the token is taken away, so that the missing token is the only
    // reason left for sending nothing.
    grant = true;
    token.reset();
    EXPECT_EQ(run(requests.authorizedRequest("api/v1/x", {})), std::nullopt);
    EXPECT_EQ(transport->requestCount(), before);
}

// A recording kept here changes its title here and then on the service; one only on the account (the library
// lists it, this computer does not keep it) is renamed there alone, as the library's rename sends it. Either way
// the trimmed title goes, expecting the title shown, and the library is read again.
TEST_F(ControllerRequestsTests, ARenameChangesTheLocalTitleAndThenTheServices) {
    for (const bool here : {true, false}) {
        SCOPED_TRACE(here ? "kept here" : "only on the account");
        // A new id for each pass keeps the second pass from finding the recording that the first
        // one listed.
        const UUID serverID = UUID::random();
        const int before = refreshes;
        const int appliedBefore = applied;
        std::optional<RecordingManifest> m;
        if (here) {
            m = listedRecording(serverID);
        } else {
            // The recording is known only through the library's title, and rename() is given the
            // service id itself. The title equals the one a created manifest starts with, so the
            // same expected body fits both passes.
            serviceTitles[serverID] = "Weekly sync";
        }
        replyJSON(200, {{"title", "Planning"}});
        EXPECT_TRUE(run(requests.rename(m ? m->id : serverID, "  Planning \n")));
        if (m) {
            EXPECT_EQ(titleInStore(m->id), "Planning");
            EXPECT_EQ(recordings.back().title, "Planning");
        }
        // Publishing a manifest is expected only for the kept copy; the account-only rename has no
        // manifest to apply.
        EXPECT_EQ(applied > appliedBefore, here);
        const HTTPRequest sent = transport->lastRequest();
        EXPECT_EQ(sent.method, "PUT");
        // The title path spells the id in upper case, whereas the chat link's path uses lower
        // case. The comparison is of plain strings, so the difference matters here.
        EXPECT_EQ(sent.url, "https://service.test/api/v1/recordings/" + serverID.uppercase() + "/title");
        // The trimmed title, as this computer keeps it.
        EXPECT_EQ(bodyOf(sent), json({{"title", "Planning"}, {"expected_title", "Weekly sync"}}));
        EXPECT_EQ(refreshes, before + 1);
        EXPECT_TRUE(notices.empty());
    }
}

TEST_F(ControllerRequestsTests, ARenameThatFailsSaysSoAndLeavesTheTitleTheServiceHolds) {
    const RecordingManifest here = listedRecording();
    const UUID serverID = UUID::random();
    const RecordingManifest there = listedRecording(serverID);

    // This id is neither published nor listed by the library, so there is nothing to rename: the
    // answer is false, but without a notice.
    EXPECT_FALSE(run(requests.rename(UUID::random(), "Unknown")));  // not listed: nothing at all
    EXPECT_TRUE(notices.empty());

    EXPECT_TRUE(run(requests.rename(here.id, "Only here")));  // no service id: nothing is sent
    EXPECT_EQ(titleInStore(here.id), "Only here");
    EXPECT_EQ(transport->requestCount(), 0u);

    EXPECT_FALSE(run(requests.rename(here.id, " \t")));  // the store refuses an empty title
    EXPECT_EQ(notices, std::vector<std::string>{ControllerRequests::kRenameFailed});
    EXPECT_EQ(titleInStore(here.id), "Only here");

    grant = false;  // the grant lapsed: the local title changes, silently nothing more
    // A lapsed grant does not count as a refusal: the answer is true and the new title stays.
    // "Lapsed" is therefore the title that the refused renames below must return to.
    EXPECT_TRUE(run(requests.rename(there.id, "Lapsed")));
    EXPECT_EQ(titleInStore(there.id), "Lapsed");
    EXPECT_EQ(transport->requestCount(), 0u);
    EXPECT_EQ(notices.size(), 1u);

    // The service refuses, or the request is lost: the title didn't change there, nor here.
    grant = true;
    struct Case {
        int status;  // 0: lost in transfer
        std::optional<std::string> listed;  // the title the library lists after its refresh
        std::string kept;
    };
    for (const Case& c : {Case{409, std::nullopt, "Lapsed"}, Case{403, std::nullopt, "Lapsed"},
                          Case{0, std::nullopt, "Lapsed"}, Case{409, "Renamed elsewhere", "Renamed elsewhere"}}) {
        SCOPED_TRACE(c.status);
        // Only the last case fills the library's title, and the entry would remain for later ones.
        // In the first three the title falls back to the one before, "Lapsed"; in the last, the
        // listed "Renamed elsewhere" wins over it.
        if (c.listed) serviceTitles[serverID] = *c.listed;
        if (c.status == 0) {
            transport->fail(HTTPError(HTTPError::Kind::timedOut, "slow"));
        } else {
            replyJSON(c.status, {{"detail", {{"code", c.status == 409 ? "library_changed" : "forbidden"}}}});
        }
        const std::size_t shown = notices.size();
        const int refreshed = refreshes;
        // The store takes "Refused" first and the service turns it down afterwards, so the checks
        // below see a title that was changed and then put back.
        EXPECT_FALSE(run(requests.rename(there.id, "Refused")));
        EXPECT_EQ(titleInStore(there.id), c.kept);
        // Index 1 is `there`, the second recording listed. The restored title has to be published
        // as well as stored.
        EXPECT_EQ(recordings[1].title, c.kept);
        // One notice for the refusal; putting the title back adds none.
        EXPECT_EQ(notices.size(), shown + 1);
        EXPECT_EQ(refreshes, refreshed + 1);  // the service's list is read again for its title
    }
    // Each refusal is one line of the log, by the recording's id: no title.
    ASSERT_EQ(logged.size(), 5u);
    // The five lines are the blank title refused by the store and the four refusals in the loop.
    // The unknown id and the lapsed grant log nothing. A refusal here is logged under the local
    // id, one by the service under the service id.
    EXPECT_EQ(logged[0], "rename of recording " + here.id.lowercase() + " refused on this computer");
    EXPECT_EQ(logged[1], "rename of recording " + there.serverRecordingID->lowercase() +
                             " refused by the service: recordings service: libraryChanged");
    for (const std::string& line : logged) {
        EXPECT_TRUE(line.starts_with("rename of recording ")) << line;
        // The search is case-sensitive, so the word "refused" in the message does not match the
        // title "Refused".
        EXPECT_EQ(line.find("Refused"), std::string::npos) << line;
        EXPECT_EQ(line.find("Lapsed"), std::string::npos) << line;
    }
}

// A recording only on the account: the title it has already sends nothing, an empty one is refused here, and
// a refusal of the service is told and logged by the id alone; the library is read again after each.
TEST_F(ControllerRequestsTests, ARecordingOnlyOnTheAccountIsRenamedThere) {
    const UUID serverID = UUID::random();
    serviceTitles[serverID] = "Planning";
    // The title equals the listed one, so the rename succeeds at once, with neither a request nor
    // a refresh.
    EXPECT_TRUE(run(requests.rename(serverID, "Planning")));
    EXPECT_FALSE(run(requests.rename(serverID, " \t")));
    EXPECT_EQ(transport->requestCount(), 0u);
    EXPECT_EQ(notices, std::vector<std::string>{ControllerRequests::kRenameFailed});

    replyJSON(409, {{"detail", {{"code", "library_changed"}}}});
    EXPECT_FALSE(run(requests.rename(serverID, "Refused")));
    EXPECT_EQ(notices.size(), 2u);
    // The blank title and the 409 make two. The blank one causes a refresh although no request was
    // sent for it.
    EXPECT_EQ(refreshes, 2);  // after each but the unchanged title
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[1], "rename of recording " + serverID.lowercase() +
                             " refused: recordings service: libraryChanged");
    for (const std::string& line : logged) EXPECT_EQ(line.find("Refused"), std::string::npos) << line;
}

// Renames in a row of a recording only on the account each expect what the one before left listed.
TEST_F(ControllerRequestsTests, AccountRenamesInARowEachExpectTheTitleTheOneBeforeLeft) {
    const UUID serverID = UUID::random();
    serviceTitles[serverID] = "Weekly sync";
    transport->setFallback([this, serverID](const HTTPRequest& request) {
        // Acts as the service taking the title: the library lists it from now on, which is where
        // the next rename gets its expected title.
        serviceTitles[serverID] = nlohmann::json::parse(request.payload())["title"];
        HTTPResponse response;
        response.status = 200;
        response.url = request.url;
        // "x" matches neither title, so the "First" expected below cannot have come from the
        // reply's body.
        return std::make_pair(toBytes("{\"title\":\"x\"}"), response);
    });
    Task<bool> first = requests.rename(serverID, "First");
    // Called before the first rename has been waited for, when the library still lists "Weekly
    // sync". Expecting "First" shows that the title is looked up when this rename's turn comes,
    // not when it is called.
    Task<bool> second = requests.rename(serverID, "Second");
    EXPECT_TRUE(run(std::move(first)));
    EXPECT_TRUE(run(std::move(second)));
    ASSERT_EQ(transport->requestCount(), 2u);
    EXPECT_EQ(bodyOf(transport->requests()[1])["expected_title"], "First");
}

// Renamed on the account from elsewhere (the sidebar): the copy kept here takes the title without a request of
// its own, and the library is read again; a title changed here since is kept.
TEST_F(ControllerRequestsTests, ARenameOnTheAccountReachesTheCopyKeptHere) {
    const UUID serverID = UUID::random();
    const RecordingManifest m = listedRecording(serverID);
    run(requests.renamedOnAccount(serverID, "Planning"));
    EXPECT_EQ(titleInStore(m.id), "Planning");
    EXPECT_EQ(recordings[0].title, "Planning");
    EXPECT_EQ(transport->requestCount(), 0u);
    EXPECT_EQ(refreshes, 1);
    // No published manifest has this service id, so no title changes, but the library is still
    // read again.
    run(requests.renamedOnAccount(UUID::random(), "Elsewhere"));  // not kept here: the library only
    EXPECT_EQ(refreshes, 2);
    EXPECT_TRUE(notices.empty());
}

TEST_F(ControllerRequestsTests, ARefusedRenameLeavesARenameMadeMeanwhile) {
    const RecordingManifest m = listedRecording(UUID::random());
    transport->setFallback([](const HTTPRequest& request) {
        // The answer depends on the title in the request and not on arrival order, so only "First"
        // can be refused.
        const bool refused = nlohmann::json::parse(request.payload())["title"] == "First";
        HTTPResponse response;
        response.status = refused ? 409 : 200;
        response.url = request.url;
        return std::make_pair(toBytes(refused ? "{\"detail\":{\"code\":\"library_changed\"}}" : "{\"title\":\"Second\"}"), response);
    });
    Task<bool> first = requests.rename(m.id, "First");
    // Both renames are under way before either result is awaited. The old title may only be put
    // back over the refused "First", so "Second" stays whether the refusal arrives before or after
    // it.
    Task<bool> second = requests.rename(m.id, "Second");
    EXPECT_FALSE(run(std::move(first)));
    EXPECT_TRUE(run(std::move(second)));
    EXPECT_EQ(titleInStore(m.id), "Second");
}

TEST_F(ControllerRequestsTests, RenamesInARowEachExpectTheTitleTheOneBeforeLeft) {
    const RecordingManifest m = listedRecording(UUID::random());
    transport->setFallback([](const HTTPRequest& request) {
        HTTPResponse response;
        response.status = 200;
        response.url = request.url;
        return std::make_pair(toBytes("{\"title\":\"x\"}"), response);
    });
    Task<bool> first = requests.rename(m.id, "First");
    Task<bool> second = requests.rename(m.id, "Second");
    run(std::move(first));
    run(std::move(second));
    EXPECT_EQ(titleInStore(m.id), "Second");
    ASSERT_EQ(transport->requestCount(), 2u);
    // The second request expects the title that the first rename left in the store, not the one
    // the recording had when both were called.
    EXPECT_EQ(bodyOf(transport->requests()[1])["expected_title"], "First");
    EXPECT_TRUE(notices.empty());
}

TEST_F(ControllerRequestsTests, AChatLinkIsWrittenLinkedOnlyOnceAReplySettlesIt) {
    struct Case {
        int status;  // 0: lost in transfer
        bool settled;
    };
    // 404, 410 and 422 settle the link just as success does, so it is marked linked and not sent
    // again. Server errors and a lost request leave it open.
    for (const Case& c : {Case{200, true}, Case{204, true}, Case{404, true}, Case{410, true}, Case{422, true},
                          Case{500, false}, Case{503, false}, Case{0, false}}) {
        const UUID serverID = UUID::random();
        const RecordingManifest m = listedRecording(serverID);
        // Set in memory only, so the file has no entry until a settled reply causes a write. The
        // translation language is there to show that marking the link keeps the other options.
        options->items[m.id] = {.linkChat = "chat-7", .translateTo = "de"};
        if (c.status == 0) {
            transport->fail(HTTPError(HTTPError::Kind::network, "gone"));
        } else {
            transport->reply(c.status, "");
        }
        requests.linkChat(m);
        requests.linkChat(m);  // a second publication while the first request runs sends nothing
        // The mark is set within linkChat itself, before the loop runs; that is what makes the
        // second call above a no-op.
        EXPECT_TRUE(requests.linking(m.id));
        EXPECT_FALSE(onDisk(m.id)) << "not marked on disk while it is in flight";
        loop.runUntilIdle();
        EXPECT_FALSE(requests.linking(m.id));

        const HTTPRequest sent = transport->lastRequest();
        EXPECT_EQ(sent.method, "PUT");
        EXPECT_EQ(sent.url, "https://backend.test/api/v1/recordings/" + serverID.lowercase() + "/link");
        EXPECT_EQ(sent.timeoutSeconds, 60);
        EXPECT_EQ(sent.headers.value("Content-Type"), "application/json");
        EXPECT_EQ(sent.headers.value("Authorization"), "Bearer device-token");
        EXPECT_EQ(bodyOf(sent), json({{"session_id", "chat-7"}}));

        EXPECT_EQ(options->options(m.id)->linked, c.settled) << c.status;
        EXPECT_EQ(options->options(m.id)->translateTo, "de");
        if (c.settled) EXPECT_EQ(onDisk(m.id), options->options(m.id)) << c.status;

        // A later publication sends again only what is not settled.
        const std::size_t before = transport->requestCount();
        // A reply is prepared only where a request is due. After a 500 the count rises by one;
        // after a 404 it stays, because the recording is already linked.
        if (!c.settled) transport->reply(200, "");
        requests.linkChat(m);
        loop.runUntilIdle();
        EXPECT_EQ(transport->requestCount(), before + (c.settled ? 0 : 1)) << c.status;
    }
}

TEST_F(ControllerRequestsTests, AChatLinkNeedsAllItsConditions) {
    const RecordingManifest notThere = listedRecording();
    const RecordingManifest noChat = listedRecording(UUID::random());
    const RecordingManifest done = listedRecording(UUID::random());
    const RecordingManifest waiting = listedRecording(UUID::random());
    options->items[notThere.id] = {.linkChat = "c"};
    options->items[noChat.id] = {.translateTo = "de"};
    options->items[done.id] = {.linkChat = "c", .linked = true};
    options->items[waiting.id] = {.linkChat = "c"};
    // Each of these lacks one thing: a service id, a chosen chat, an open link, or, for the last,
    // any options entry.
    for (const auto& m : {notThere, noChat, done, listedRecording(UUID::random())}) requests.linkChat(m);
    grant = false;
    // `waiting` meets the recording's own conditions, so in these three calls the grant, the token
    // and the options store are in turn the only thing missing.
    requests.linkChat(waiting);
    grant = true;
    token.reset();
    requests.linkChat(waiting);
    auto held = std::move(options);
    token = "device-token";
    requests.linkChat(waiting);  // no options store open
    // The loop runs only now, with grant and token restored. A linkChat that put off those checks
    // to its task would find them valid.
    loop.runUntilIdle();
    EXPECT_EQ(transport->requestCount(), 0u);
    options = std::move(held);
}

TEST_F(ControllerRequestsTests, AChatLinkWhoseOptionsWentMeanwhileIsNotWrittenBack) {
    const RecordingManifest m = listedRecording(UUID::random());
    options->items[m.id] = {.linkChat = "c"};
    transport->reply(200, "");
    requests.linkChat(m);
    // The entry goes after linkChat has started its request but before the reply is handled. The
    // request still goes out, and its success must not bring the entry back.
    options->items.erase(m.id);
    loop.runUntilIdle();
    EXPECT_EQ(transport->requestCount(), 1u);
    EXPECT_FALSE(options->options(m.id));

    // Another identity's store opened meanwhile: nothing is written into it.
    options->items[m.id] = {.linkChat = "c"};
    transport->reply(200, "");
    requests.linkChat(m);
    // The other store holds the same recording id and chat but lives in a different file. Looking
    // up the id alone would mark this entry linked, so the reply has to be matched to the store it
    // began with.
    options = std::make_unique<RecordingOptionsStore>(folder.path() / "other.json",
                                                      RecordingOptionsStore::Items{{m.id, {.linkChat = "c"}}});
    loop.runUntilIdle();
    EXPECT_FALSE(options->options(m.id)->linked);
}

}  // namespace
}  // namespace orvan
