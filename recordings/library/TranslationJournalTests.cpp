/*
 * Runs the journal against a real store from the fixture and checks both what it reads back and
 * what lies in the sealed file. Damaged and foreign files are made by writing past the journal,
 * which shows that loading does its own checks. The last test decodes service replies and a stored
 * record from JSON text, without a store.
 */
#include "recordings/library/TranslationJournal.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "recordings/store/RecordingError.h"
#include "recordings/store/testdata/StoreTestFixture.h"
#include "tests/support/RunTask.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using testing::runTask;

class TranslationJournalTest : public testing::StoreTest {
protected:
    TranslationJournal journal{store};
    UUID recording = UUID::random();

    // The two bytes added to the body, 0 and 0xff, make it invalid as UTF-8 text, so a record only
    // reads back equal if the body is kept as bytes. Each call draws a new operation id, so two
    // records differ even with the same arguments.
    TranslationSaved record(std::optional<UUID> batch = {}) const {
        Bytes body = toBytes(R"({"operation_id":"x","languages":["de"]})");
        body.push_back(0);
        body.push_back(0xff);
        return TranslationSaved{identity, recording, UUID::random(), body, batch, false};
    }
    fs::path file() const { return store->root() / "translations" / (recording.uppercase() + ".sealed"); }
    std::optional<TranslationSaved> load(const UUID& id) { return runTask(journal.load(id)); }
};

TEST_F(TranslationJournalTest, RecordsReadBackWholeAndNullMeansNone) {
    // No file has been written yet, which counts as no record and not as an error.
    EXPECT_EQ(load(recording), std::nullopt);
    const TranslationSaved first = record();
    runTask(journal.save(first));
    EXPECT_EQ(load(recording), first);
    // Opens the file through the store to check the stored keys themselves, which a round trip
    // through the journal would not show.
    const auto stored = nlohmann::json::parse(toString(store->readSealed(file())));
    EXPECT_FALSE(stored.contains("batchID"));
    EXPECT_EQ(stored["recordingID"], recording.uppercase());
    EXPECT_EQ(stored["identity"], (nlohmann::json{{"userID", identity.userID}, {"workspaceID", identity.workspaceID}}));

    // Two saves in a row: the second stays.
    TranslationSaved second = record(UUID::random());
    second.rejected = true;
    runTask(journal.save(first));
    runTask(journal.save(second));
    EXPECT_EQ(load(recording), second);

    runTask(journal.clear(recording));
    // Clearing leaves a file behind, and its null content is what reads as none.
    EXPECT_TRUE(fs::exists(file()));
    EXPECT_EQ(load(recording), std::nullopt);
}

TEST_F(TranslationJournalTest, ForeignAndDamagedFilesAreRefusedAndLeftInPlace) {
    runTask(journal.save(record()));
    // Read under another recording id: the file of that id holds this recording's record.
    const UUID other = UUID::random();
    // The copy is intact and has the right owner; only the recording id inside it differs from the
    // one asked for.
    fs::copy_file(file(), store->root() / "translations" / (other.uppercase() + ".sealed"));
    EXPECT_EQ(errorOf([&] { load(other); }), RecordingError::Kind::unauthorized);

    TranslationSaved foreign = record();
    foreign.identity.userID = "someone-else";
    EXPECT_EQ(errorOf([&] { runTask(journal.save(foreign)); }), RecordingError::Kind::unauthorized);
    // The journal has just refused this record, so it is written through the store directly to
    // reach the identity check in load.
    store->saveTranslationState(toBytes(nlohmann::json(foreign).dump()), recording);
    EXPECT_EQ(errorOf([&] { load(recording); }), RecordingError::Kind::unauthorized);

    // Truncated, sealed with another key, or not a record: the error, and the file stays.
    const Bytes whole = fileBytes(file());
    writeBytes(file(), Bytes(whole.begin(), whole.begin() + 20));
    EXPECT_ANY_THROW(load(recording));
    // The file still has its 20 bytes, so the failed load neither removed nor rewrote it.
    EXPECT_EQ(fileBytes(file()).size(), 20u);
    // Under the store's own key this content would mean no record. The error shows that an
    // unreadable file is not mistaken for an empty one.
    writeBytes(file(), crypto::sealAESGCM(crypto::SymmetricKey::generate(), toBytes("null")));
    EXPECT_ANY_THROW(load(recording));
    // Properly sealed valid JSON, but without an identity, so it is the decoding that fails.
    store->saveTranslationState(toBytes(R"({"recordingID":"x"})"), recording);
    EXPECT_ANY_THROW(load(recording));
    // A record that cannot be decoded does not block the next save, which replaces it.
    runTask(journal.save(record()));
    EXPECT_TRUE(load(recording));
}

TEST(TranslationRecordsTest, BatchReplies) {
    const auto batch = nlohmann::json::parse(R"({"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","status":"running",
        "total":4,"counts":{"done_items":1},"errors":[{"code":"rate_limited","count":2}],
        "previews":[{"id":"6f9619ff-8b86-d011-b42d-00cf4fc964ff","target_language":"de"}],"charged_eur":"0.10"})")
                           .get<TranslationBatch>();
    EXPECT_TRUE(batch.pending());
    EXPECT_EQ(batch.counts.at("done_items"), 1);
    EXPECT_EQ(batch.errors, (std::vector<TranslationBatch::Issue>{{"rate_limited", 2}}));
    // The preview has no partial text, and the missing key reads as none.
    EXPECT_EQ(batch.previews->at(0).partial, std::nullopt);
    for (const char* status : {"queued", "running"}) EXPECT_TRUE((TranslationBatch{.status = status}).pending());
    // The comparison is exact: another case or an empty status is not pending.
    for (const char* status : {"Queued", "done", ""}) EXPECT_FALSE((TranslationBatch{.status = status}).pending());
    // In turn: no counts, no errors, and an id that is not a UUID. Counts and errors are required
    // even when there is nothing to report.
    for (const char* broken : {
             R"({"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","status":"done","total":1,"errors":[]})",
             R"({"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","status":"done","total":1,"counts":{}})",
             R"({"id":"not-a-uuid","status":"done","total":1,"counts":{},"errors":[]})",
         })
        EXPECT_ANY_THROW(nlohmann::json::parse(broken).get<TranslationBatch>()) << broken;
    const auto receipt = nlohmann::json::parse(R"({"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","run_ids":[]})")
                             .get<TranslationReceipt>();
    // An empty list of runs is a valid receipt.
    EXPECT_TRUE(receipt.runIds.empty());
    EXPECT_EQ(nlohmann::json::parse(R"({"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","cancelled":3})")
                  .get<TranslationCancelled>()
                  .cancelled,
              3);
    const auto saved = nlohmann::json::parse(R"({"identity":{"userID":"u","workspaceID":"w"},
        "recordingID":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","operationID":"6F9619FF-8B86-D011-B42D-00CF4FC964FF",
        "body":"e30=","batchID":null,"rejected":false})")
                           .get<TranslationSaved>();
    // "e30=" is Base64 for the two characters "{}".
    EXPECT_EQ(saved.body, toBytes("{}"));
    // An explicit null is accepted as no batch, although the writer leaves the key out in that
    // case.
    EXPECT_EQ(saved.batchID, std::nullopt);
}

}  // namespace
}  // namespace orvan
