/*
 * Checks folder capture on small real folders: which names and contents are kept, how ignore rules
 * combine, when limits or a changing file make the capture fail, and what the digest covers. The
 * name and glob rules are also tested directly through tables, without a folder. The last test
 * hands a snapshot built in memory to the source tools. The read hook outlives the test that sets
 * it, so that test must clear it again.
 */
#include "worker/snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/Text.h"
#include "tests/support/worker/temp_folder.h"
#include "worker/crypto.h"
#include "worker/errors.h"
#include "worker/gitignore.h"
#include "worker/snapshot_reader.h"

namespace orvan::worker {
namespace {

using orvan::testing::TempFolder;

// Keeps the capture order, so a comparison with this list checks the order of the files as well as
// their names.
std::vector<std::string> paths(const Snapshot& s) {
    std::vector<std::string> out;
    for (const auto& entry : s.files) out.push_back(entry.first);
    return out;
}

// Gives "none" when nothing is thrown. Any exception other than SourceError passes through and
// fails the test, so a SystemError cannot be taken for a source error.
std::string code_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const SourceError& e) {
        return e.code();
    }
    return "none";
}

// The digest is the SHA-256 of the [path, sha256] pairs in path order, as compact JSON with ASCII escapes.
TEST(Snapshot, DigestIsTheHashOfTheSortedPairsInTheirAsciiForm) {
    // The files are out of order and their hashes are stand-alone labels that match no text: the
    // digest must sort the paths itself and use the stored sha256 fields. The emoji lies beyond 16
    // bits, so its escape is a surrogate pair.
    std::vector<std::pair<std::string, SourceFile>> files = {
        {"z\"q.txt", {"", "h3"}}, {"caf\xc3\xa9/\xf0\x9f\x98\x80", {"", "h2"}}, {"a\tb", {"", "h1"}}};
    const std::string text = R"([["a\tb","h1"],["caf\u00e9/\ud83d\ude00","h2"],["z\"q.txt","h3"]])";
    EXPECT_EQ(snapshot_digest(files), sha256_hex(text));
    // Both sides of the check above use sha256_hex, so a known hash pins that helper on its own.
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Snapshot, TakesOnlyReadableTextOutsideSecretsAndBlockedFolders) {
    TempFolder t;
    t.write("a.txt", "hello");
    // The length is given because a plain literal would end at the NUL that makes this file
    // binary.
    t.write("b.bin", std::string("x\0y", 3));
    t.write("c.txt", "\xff\xfe");
    t.write(".env.local", "K=1");
    t.write("id_rsa", "key");
    t.write("node_modules/x.js", "x");
    t.write("Build/y.txt", "y");
    t.write("deep/cert.PEM", "z");
    t.write("deep/keep.md", "\xef\xbb\xbfkept with its byte-order mark");
    std::filesystem::create_directories(t.path() / "sub");
    // Neither link may be followed: "deep" and "a.txt" must each appear once, under their real
    // paths.
    std::filesystem::create_symlink(t / "deep", t.path() / "sub/dirlink");
    std::filesystem::create_symlink(t / "a.txt", t.path() / "sub/filelink");
    if (::geteuid() != 0) {  // permissions do not stop root
        // A subfolder that cannot be opened is passed over; unlike an unreadable root, it does not
        // fail the capture.
        std::filesystem::create_directories(t.path() / "locked");
        t.write("locked/secret.txt", "s");
        ::chmod((t / "locked").c_str(), 0);
    }

    Snapshot s = capture(t.path(), "src");
    EXPECT_EQ(paths(s), (std::vector<std::string>{"a.txt", "deep/keep.md"}));
    EXPECT_EQ(s.files[0].second.sha256, sha256_hex("hello"));
    EXPECT_EQ(s.manifest()["file_count"], 2);
    // The four are a.txt, b.bin, c.txt and deep/keep.md. Names that are excluded, links and the
    // locked folder are not counted, while content is not examined.
    EXPECT_EQ(estimate(t.path(), 1000), 4u);  // the count includes b.bin and c.txt, which are not read
    EXPECT_EQ(estimate(t.path(), 2), 2u);
}

// Every blocked folder or file name and every secret name and suffix, in any letter case, and near misses
// that stay readable.
TEST(Snapshot, ExcludesEveryBlockedAndSecretNameAndNothingElse) {
    // clang-format off
    const char* blocked[] = {
        ".hg", ".aws", ".git", ".ssh", ".svn", ".next", ".venv", ".azure", ".config",
        "dist", "venv", "build", "target", "vendor", "__pycache__", "node_modules",
        ".env", ".env.local", ".envrc", ".environment",                     // starts with ".env"
        "server.pem", "tls.key", "me.p12", "me.pfx", "release.keystore",   // secret suffixes
        ".pem", ".key",                                                     // a suffix alone
        "secrets.json", "credentials.json", "id_rsa", "id_ed25519", "credentials",
    };
    const char* readable[] = {
        ".sh", ".gitignore", ".github", "git", "builds", "rebuild", "dist.txt", "targets", "vendors", "venv2",
        "node_module", ".ssh2", "config", "my.env", "env", "key", "pem", "p12", "server.pem.txt", "keys.txt",
        "mykeystore", "monkey", "xpem", "mp12", "apfx", "a.keystores", "id_rsa.pub", "id_ed25519.pub",
        "secrets.yaml", "my.secrets.json", "credential", "credentials.txt", "old_credentials",
    };
    // clang-format on
    for (const std::string name : blocked) {
        EXPECT_TRUE(excluded(name)) << name;
        // Upper case must change nothing: ".env.local" and ".ENV.LOCAL" are both kept out, which
        // matters on file systems that ignore case.
        const std::string upper = text::asciiUppercased(name);
        EXPECT_TRUE(excluded(upper)) << upper;
    }
    for (const char* name : readable) EXPECT_FALSE(excluded(name)) << name;
}

TEST(Snapshot, NestedGitignoreRulesDecideWithTheDeepestVerdict) {
    TempFolder t;
    // Three kinds of rule: "*.log" holds at any depth, "out/" matches folders alone, and the
    // leading slash ties "anchored.txt" to the root.
    t.write(".gitignore", "*.log\nout/\n/anchored.txt\n");
    t.write("x.log", "1");
    // The deeper file takes back one name from the root's "*.log", so sub/keep.log stays while
    // sub/y.log is still hidden.
    t.write("sub/.gitignore", "!keep.log\n");
    t.write("sub/y.log", "1");
    t.write("sub/keep.log", "1");
    t.write("sub/anchored.txt", "1");
    t.write("anchored.txt", "1");
    t.write("out/z.txt", "1");
    t.write("sub/out", "a file named out");
    Snapshot s = capture(t.path(), "src");
    // The ignore files are captured like other text. sub/anchored.txt stays because its rule is
    // tied to the root, and sub/out because it is a file and not a folder.
    EXPECT_EQ(paths(s), (std::vector<std::string>{".gitignore", "sub/.gitignore", "sub/anchored.txt", "sub/keep.log",
                                                  "sub/out"}));
}

TEST(Snapshot, WildmatchFollowsGitPathRules) {
    struct Case {
        const char* pattern;
        const char* path;
        bool match;
    } cases[] = {
        {"*.txt", "a.txt", true}, {"*.txt", "d/a.txt", false}, {"a/**/b", "a/b", true}, {"a/**/b", "a/x/y/b", true},
        {"**/b", "x/b", true},    {"a/**", "a/x/y", true},     {"a?c", "a/c", false},   {"[a-c]x", "bx", true},
        {"[!a-c]x", "bx", false}, {"\\*x", "*x", true},        {"d*/e", "dir/e", true}, {"d*/e", "dir/sub/e", false},
    };
    for (const auto& c : cases) EXPECT_EQ(wildmatch(c.pattern, c.path), c.match) << c.pattern << " " << c.path;
}

// Patterns of many stars once took time exponential in their stars (each star tried the rest of the pattern
// at every place it could end): found by fuzzing, they must now end at once.
TEST(Snapshot, WildmatchOfManyStarsEndsAtOnce) {
    // Fifty characters that need 25 letters "a". Against a path of 60 the stars take up the other
    // 35, and with a "b" added at the end no split can succeed, which is the costly case.
    const std::string stars = [] {
        std::string text;
        for (int i = 0; i < 25; ++i) text += "*a";
        return text;
    }();
    const std::string as(60, 'a');
    // The fields are std::string and not char pointers because one path holds NUL bytes and needs
    // its explicit length.
    struct Case {
        std::string pattern;
        std::string path;
        bool match;
    } cases[] = {
        {stars + "b", as, false},
        {stars, as, true},
        {"**/" + stars + "/**/b", as + "/" + as + "/c", false},
        {std::string("**/*[[-\331\322/\322\322-/--[\214o[\003*w*/t----\134]]*i****/*[[-\331\322/\322\322-/--[\214o["
                     "\003*w*/t----\134]]*i**/*[S-\331\322**/\322-\003/\322\322-/--[\214o[\003*w*/t----\134]]*i****/*["
                     "[-\331\322/\322\322-/--[\214o[\003*w*/t----\134]]*i**/*[S-\331\322**/\322-\003w[[/*[S-\331\322/"
                     "\322-\003w[[o\077\214\033\325t---\134]]*i**/*[w[[/*[S-\331\322/\322-\003w[[o\077\214\033\325t---"
                     "\134]]*i**/*[S-\331\322/\322-\003w[[o\077\214\033\325t----\134]]*i**/*[-[[-\331\322/\322\322-/--"
                     "[\214o[\003*w*/t----\134]]*i***[\134",
                     305),
         std::string("*\000\000\000/*[S-\331\322/\322-\003w[[o\077\214\033\331-]]**/*[[-\331\322/\322\322]]*i**/*\377"
                     "\370\377\377\377\377\322/\322-\003w[[o\077\214\033\325t---\134]]*i**/*[S-\331\322/*[\322-\003w[["
                     "o\077\214\033\325t----\134]]*i**/*[-[[-\331\322/\322\322-/--[\214o[\003*w*/t----\134-[\214o[\003"
                     "*\331\322/\322\322]]*i**/*\377\370\377\377\377\377\377[-i*--\377\377_\360\000\005\354\317i**/*"
                     "\377\377\377]*i**/*\377\370\377\377\377\377\377#[-i*--\377\377_\360\000\005\354\317i**/*\377\377"
                     "\377]\377\377\377\377[-i*--\377\377_\360=\005\354\317*/t----\001\000\134]\134\000*\000]*i**/*[[-"
                     "\331]\322/\000\000\322\322----\134**]]*i4--/[**/s**1-\377[-i*-\377-\377\377\377\377\377",
                     315),
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wildmatch(c.pattern, c.path), c.match) << c.pattern;
        // A lone rule that does not match gives no verdict at all, which is different from false:
        // false would be a decision that the file is not ignored.
        EXPECT_EQ(GitignoreMatcher(c.pattern).verdict(c.path), c.match ? std::optional<bool>(true) : std::nullopt);
    }
}

TEST(Snapshot, UnreadableRulesFailTheCaptureRatherThanLettingHiddenFilesIn) {
    struct Case {
        // The first rule line takes 11 bytes, so this content is 11 bytes over the limit. In each
        // case the rule that hides secret.txt is readable at the start, yet a partly usable file
        // must not be applied.
        const char* name;
        std::string gitignore;
    } cases[] = {{"too large", "secret.txt\n" + std::string(kGitignoreBytes, '#')},
                 {"not UTF-8", "secret.txt\n\xff"},
                 {"binary", std::string("secret.txt\n\0", 12)}};
    for (const auto& c : cases) {
        TempFolder t;
        t.write(".gitignore", c.gitignore);
        t.write("secret.txt", "password");
        EXPECT_EQ(code_of([&] { capture(t.path(), "src"); }), "SOURCE_UNAVAILABLE") << c.name;
        EXPECT_THROW(estimate(t.path(), 10), SourceError) << c.name;
    }
    // A linked ".gitignore" is not followed, even though its target is a plain readable file in
    // the same folder.
    TempFolder t;
    t.write("real", "x\n");
    std::filesystem::create_symlink(t / "real", t.path() / ".gitignore");
    EXPECT_EQ(code_of([&] { capture(t.path(), "src"); }), "SOURCE_UNAVAILABLE");
}

TEST(Snapshot, LimitsCountOnlyCapturedFiles) {
    TempFolder t;
    // The default per-file limit is inclusive: 2,097,152 bytes are kept, and one byte more leaves
    // the file out without failing the capture.
    t.write("exact.txt", std::string(2'097'152, 'a'));
    t.write("over.txt", std::string(2'097'153, 'a'));
    EXPECT_EQ(paths(capture(t.path(), "src")), (std::vector<std::string>{"exact.txt"}));

    TempFolder u;
    u.write("a.txt", "a");
    u.write("b.bin", std::string("\0", 1));
    u.write("c.txt", "c");
    // The limits are 2 files, 1000 bytes in total and 100 bytes per file. The folder holds three
    // files, but b.bin is not captured and so uses up none of the allowance.
    EXPECT_EQ(capture(u.path(), "src", {2, 1000, 100}).files.size(), 2u);
    u.write("d.txt", "d");
    EXPECT_EQ(code_of([&] { capture(u.path(), "src", {2, 1000, 100}); }), "SOURCE_LIMIT");
    // Three captured files of one byte each exceed the total of 2 bytes, although 10 files would
    // be allowed.
    EXPECT_EQ(code_of([&] { capture(u.path(), "src", {10, 2, 100}); }), "SOURCE_LIMIT");
}

TEST(Snapshot, DigestDependsOnPathsAndContentOnly) {
    TempFolder t;
    t.write("b.txt", "B");
    t.write("a/é.txt", "A");
    Snapshot first = capture(t.path(), "one");
    // The source id differs between the two captures and must not enter the digest.
    EXPECT_EQ(first.digest, capture(t.path(), "two").digest);
    // The digest's text form, written from the rule: sorted [path, sha256] pairs, no blanks, \u escapes.
    std::string expected = "[[\"a/\\u00e9.txt\",\"" + sha256_hex("A") + "\"],[\"b.txt\",\"" + sha256_hex("B") + "\"]]";
    EXPECT_EQ(first.digest, sha256_hex(expected));
    // The content and the order of the files stay the same, so only the changed path can alter the
    // digest.
    std::filesystem::rename(t.path() / "b.txt", t.path() / "c.txt");
    EXPECT_NE(capture(t.path(), "one").digest, first.digest);
}

TEST(Snapshot, ReadAtSkipsWhatIsNotARegularFileAndNeverFollowsALink) {
    TempFolder t;
    t.write("f.txt", "abc");
    int dir = ::open(t.path().c_str(), O_RDONLY | O_DIRECTORY);
    EXPECT_EQ(read_at(dir, "f.txt", 10), std::optional<std::string>("abc"));
    ::mkfifo((t / "pipe").c_str(), 0600);
    // Nothing writes to the pipe, so an open that waited for a writer would hang here. The result
    // is "nothing", not an error.
    EXPECT_EQ(read_at(dir, "pipe", 10), std::nullopt);
    std::filesystem::create_symlink(t / "f.txt", t.path() / "link");
    EXPECT_THROW(read_at(dir, "link", 10), SystemError);
    ::close(dir);
}

TEST(Snapshot, AFileThatChangesWhileItIsReadFailsTheCapture) {
    TempFolder t;
    t.write("a.txt", "abc");
    t.write("b.txt", "def");
    // Runs after the content of b.txt was read and before its status is taken again; the file
    // grows from 3 to 4 bytes in between. a.txt is left alone.
    set_read_hook([&](int, const char* name) {
        if (std::string(name) == "b.txt") t.write("b.txt", "defg");
    });
    EXPECT_EQ(code_of([&] { capture(t.path(), "src"); }), "SOURCE_CHANGED");
    // The hook refers to this test's folder, so leaving it set would make later reads use a
    // destroyed object.
    set_read_hook({});
}

TEST(Snapshot, RootMustBeARealFolder) {
    TempFolder t;
    std::filesystem::create_directories(t.path() / "real");
    std::filesystem::create_symlink(t / "real", t.path() / "link");
    // The root itself must not be a link, even to a real folder. Root failures are SystemError,
    // which code_of would not catch.
    EXPECT_THROW(capture(t / "link", "src"), SystemError);
    EXPECT_THROW(capture(t / "missing", "src"), SystemError);
}

// The source tools read a captured snapshot in code point order of its paths, whatever the capture order.
TEST(Snapshot, SourceToolsReadACapturedSnapshot) {
    // Built by hand so that the files stand in an order that is not sorted. The digest is a mere
    // label that the tool calls below must repeat as snapshot_id.
    Snapshot captured{"src",
                      "d1",
                      {{"z/x.txt", {"zx\n", sha256_hex("zx\n")}},
                       {"\xc3\xa9.txt", {"e", sha256_hex("e")}},
                       {"B.txt", {"one\ntwo\n", sha256_hex("one\ntwo\n")}},
                       {"a.txt", {"a", sha256_hex("a")}}}};
    const auto readers = snapshot_readers({captured});
    ASSERT_EQ(readers.size(), 1u);
    const SnapshotReader& reader = *readers[0];
    // Byte order puts capitals before small letters, and "é", whose first byte is 0xC3, after all
    // ASCII.
    EXPECT_EQ(reader.sorted_paths(), (std::vector<std::string>{"B.txt", "a.txt", "z/x.txt", "\xc3\xa9.txt"}));
    EXPECT_EQ(reader.file_count(), 4u);
    ASSERT_TRUE(reader.file("B.txt"));
    EXPECT_EQ(reader.file("B.txt")->sha256, sha256_hex("one\ntwo\n"));
    // Lookup is exact: "b.txt" does not find "B.txt".
    EXPECT_FALSE(reader.file("b.txt"));

    SourceTools tools(readers);
    const auto listed = tools.call("list_files", {{"source_id", "src"}, {"snapshot_id", "d1"}}).dump();
    EXPECT_LT(listed.find("B.txt"), listed.find("z/x.txt"));
    const auto read = tools.call("read_file", {{"source_id", "src"}, {"snapshot_id", "d1"}, {"path", "B.txt"}}).dump();
    EXPECT_NE(read.find("two"), std::string::npos);
    // The listing and the read leave one entry of evidence between them.
    EXPECT_EQ(tools.evidence().size(), 1u);
}

}  // namespace
}  // namespace orvan::worker
