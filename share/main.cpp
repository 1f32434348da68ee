// orvan-share: hands files, links and text to Orvan's new chat (see ShareHandOff.h). Exit status 0 when the
// link was handed to the desktop, 1 when it could not be opened, 2 on a usage error.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/UUID.h"
#include "base/async/RunLoop.h"
#include "os/bundle/Bundle.h"
#include "os/paths/AppPaths.h"
#include "os/workspace/Workspace.h"
#include "share/ShareHandOff.h"

int main(int argc, char** argv) {
    using namespace orvan;
    const ShareArguments arguments = ShareArguments::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (arguments.problem) {
        std::fprintf(stderr, "orvan-share: %s\nusage: orvan-share [--text TEXT] [FILE|URL ...]\n",
                     arguments.problem->c_str());
        return 2;
    }
    std::error_code ignored;
    ShareHandOffOptions options;
    options.appGroup = Bundle::main().infoValue(Bundle::kAppGroupKey);
    options.paths = &AppPaths::shared();
    options.newID = [] { return UUID::random().lowercase(); };
    options.workingDirectory = std::filesystem::current_path(ignored);
    const ShareHandOffResult result = ShareHandOff(options).run(arguments.items);
    RunLoop loop;
    const std::unique_ptr<Workspace> workspace = makeDesktopWorkspace();
    try {
        loop.runUntilDone(workspace->openLink(result.link));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orvan-share: Orvan could not be opened: %s\n", error.what());
        return 1;
    }
    return 0;
}
