// orvan-share: hands files, links and text to Orvan's new chat (see ShareHandOff.h). Each named file that
// cannot be taken is named on standard error; when nothing is left to share, Orvan is not opened. Exit status 0
// when everything named was handed to the desktop (files beyond the third are left out, and the chat says so),
// 1 when a file could not be taken or Orvan could not be opened, 2 on a usage error.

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
    ShareHandOff handOff(options);
    const ShareHandOffResult result = handOff.run(arguments.items);
    for (const std::string& problem : result.problems) std::fprintf(stderr, "orvan-share: %s\n", problem.c_str());
    for (const std::string& file : result.leftOut) {
        std::fprintf(stderr, "orvan-share: %s: left out, as a chat takes %zu files at a time\n", file.c_str(),
                     ShareHandOff::maximumFiles);
    }
    if (!result.problems.empty() && !result.carriesSomething) {
        std::fprintf(stderr, "orvan-share: nothing left to share; Orvan was not opened\n");
        handOff.discard(result);  // a slot folder of a copy that failed
        return 1;
    }
    RunLoop loop;
    const std::unique_ptr<Workspace> workspace = makeDesktopWorkspace();
    try {
        loop.runUntilDone(workspace->openLink(result.link));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orvan-share: Orvan could not be opened: %s\n", error.what());
        handOff.discard(result);
        return 1;
    }
    return result.problems.empty() ? 0 : 1;
}
