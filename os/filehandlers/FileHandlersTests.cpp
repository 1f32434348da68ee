/*
 * Checks the wrapper against the real module and the machine's MIME database, then with a module
 * name that cannot be found. The first two tests share the process-wide instance; the last makes
 * its own, so its failed loads leave the shared one alone.
 */
#include "os/filehandlers/FileHandlers.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

TEST(FileHandlers, TypesComeFromTheSharedDatabase) {
    FileHandlers& handlers = FileHandlers::shared();
    EXPECT_EQ(handlers.mimeTypeForName("report.pdf"), "application/pdf");
    // The uppercase extension must match as well.
    EXPECT_EQ(handlers.mimeTypeForName("notes.TXT"), "text/plain");
    EXPECT_EQ(handlers.mimeTypeForName("photo.png"), "image/png");
    EXPECT_EQ(handlers.mimeTypeForName("file.orvan-unknown-extension"), std::nullopt);
    EXPECT_TRUE(handlers.isA("text/x-csrc", "text/plain"));
    // A wildcard supertype takes in each type of its group.
    EXPECT_TRUE(handlers.isA("image/png", "image/*"));
    EXPECT_FALSE(handlers.isA("application/pdf", "text/plain"));
}

TEST(FileHandlers, OpeningAMissingFileGivesTheDesktopsReason) {
    const auto reason = FileHandlers::shared().open("/no/such/folder/orvan-file");
    ASSERT_TRUE(reason.has_value());
    EXPECT_NE(reason->find("No such file"), std::string::npos) << *reason;
}

TEST(FileHandlers, AMissingModuleIsAnErrorThatSaysToReinstall) {
    // The empty build copy leaves no second place to load from.
    FileHandlers handlers("liborvan_no_such_module.so", "");
    // All three calls use one object, so each must throw again after the earlier failures.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { handlers.mimeTypeForName("a.txt"); },
             [&] { handlers.isA("text/plain", "text/plain"); },
             [&] { handlers.open("/tmp"); },
         }) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const FileHandlersMissingError& error) {
            EXPECT_NE(error.description().find("liborvan_no_such_module.so"), std::string::npos);
            EXPECT_NE(error.description().find("reinstall the app"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace orvan
