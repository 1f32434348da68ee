// "Open in canvas" through the app's own wiring against the local backend fixture: a Markdown file an answer
// made becomes a new canvas of the account holding it, shown in a main window.

#include <gtest/gtest.h>

#include <QWidget>

#include <nlohmann/json.hpp>

#include "account/session/OrvanAccount.h"
#include "app/chat/ChatsModule.h"
#include "app/library/LibraryModule.h"
#include "app/windows/AppWindows.h"
#include "base/UUID.h"
#include "chat/answers/MadeFiles.h"
#include "tests/support/app/LocalBackendAppFixture.h"
#include "windows/library/LibraryModel.h"
#include "windows/scene/WindowModels.h"
#include "windows/scene/WindowRegistry.h"
#include "windows/scene/WindowScene.h"

namespace orvan {
namespace {

using nlohmann::json;

struct MadeFileCanvasEndToEndTest : testing::LocalBackendAppFixture {
    MadeFileCanvasEndToEndTest() : LocalBackendAppFixture(json{{"name", "canvas from a made file"}}) {}
};

TEST_F(MadeFileCanvasEndToEndTest, AMadeMarkdownFileOpensAsANewCanvasOfTheAccountHoldingIt) {
    const std::string text = "Notes first\n# Trip to Lisbon\n\nTrams, then the coast.\n";
    local.server().route("GET", "/v1/chat/sessions/s-1/files/f-1", 200, text, {{"Content-Type", "text/markdown"}});
    const ChatFile file("f-1", "trip.md", "text/markdown", static_cast<std::int64_t>(text.size()));
    const ChatFile picture("f-2", "map.png", "image/png", 10);
    launch();
    MadeFiles& files = app->chats().madeFiles();
    // Offered for Markdown only.
    EXPECT_TRUE(files.cards(file, "s-1", {}).opensInCanvas);
    EXPECT_FALSE(files.cards(picture, "s-1", {}).opensInCanvas);
    ASSERT_TRUE(signInThroughBrowser());
    LibraryModel& library = app->library().model();
    ASSERT_TRUE(driveFor([&] { return library.items().size() < 3; }));
    const std::size_t before = library.items().size();

    files.openInCanvas(file, "s-1");
    auto scenes = [&] { return app->windows().registry().openScenes(); };
    // Canvases made on the account have UUID ids; the seeded ones do not.
    ASSERT_TRUE(driveFor([&] {
        return scenes().empty() || !UUID::parse(scenes().front()->canvas().canvasID().value_or(""));
    })) << files.status("s-1", "f-1").message;
    const std::string id = *scenes().front()->canvas().canvasID();
    EXPECT_EQ(files.status("s-1", "f-1").kind, MadeFileStatus::Kind::idle);

    // The account holds the canvas, titled by the file's heading, its first node holding the document.
    const json record = local.libraryRecord();
    json canvas;
    for (const json& entry : record["entries"])
        if (entry["id"] == id) canvas = entry;
    ASSERT_TRUE(canvas.is_object()) << record.dump(2);
    EXPECT_EQ(canvas["title"], "Trip to Lisbon");
    ASSERT_EQ(canvas["nodes"][0]["attachments"].size(), 1u) << canvas.dump(2);
    EXPECT_EQ(canvas["nodes"][0]["attachments"][0]["filename"], "trip.md");
    EXPECT_EQ(canvas["nodes"][0]["attachments"][0]["size_bytes"], text.size());
    // The library heard of it.
    EXPECT_TRUE(driveFor([&] { return library.items().size() == before; }));
    EXPECT_EQ(library.items().front().id, id);
    // The window showing it is named after it once the library holds it, and follows a rename.
    QWidget* window = app->windows().registry().window(scenes().front()->id());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(driveFor([&] { return window->windowTitle() != "Trip to Lisbon"; }))
        << window->windowTitle().toStdString();
    auto renamed = spawn(loop, library.rename(library.items().front(), "Lisbon, then Porto"));
    ASSERT_TRUE(driveFor([&] { return !renamed.isDone(); }));
    renamed.wait();
    EXPECT_TRUE(driveFor([&] { return window->windowTitle() != "Lisbon, then Porto"; }))
        << window->windowTitle().toStdString();
}

}  // namespace
}  // namespace orvan
