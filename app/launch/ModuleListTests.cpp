#include "app/launch/ModuleList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvan {
namespace {

// A module that writes what happens to it into the shared log.
struct LoggedModule {
    struct Options {
        std::string name;
        std::vector<std::string>& log;
    };
    explicit LoggedModule(Options options) : o(std::move(options)) { o.log.push_back("make " + o.name); }
    ~LoggedModule() { o.log.push_back("destroy " + o.name); }
    void windDown() { o.log.push_back("windDown " + o.name); }
    Options o;
};

// An app of three modules, the later ones made over the earlier ones, as OrvanApp holds its own.
struct ThreeModules {
    ModuleList modules;
    Listed<LoggedModule> first;
    Listed<LoggedModule> second;
    Listed<LoggedModule> third;
    explicit ThreeModules(std::vector<std::string>& log)
        : first(modules, LoggedModule::Options{"first", log}),
          second(modules, LoggedModule::Options{"second", log}),
          third(modules, LoggedModule::Options{"third", log}) {}
    ~ThreeModules() { modules.windDown(); }
};

TEST(ModuleListTest, EveryModuleWindsDownLastMadeFirstBeforeAnyIsDestroyed) {
    std::vector<std::string> log;
    { ThreeModules app(log); }
    EXPECT_EQ(log,
              (std::vector<std::string>{"make first", "make second", "make third", "windDown third", "windDown second",
                                        "windDown first", "destroy third", "destroy second", "destroy first"}));
}

TEST(ModuleListTest, AnAppWoundDownBeforeItGoesIsNotWoundDownAgain) {
    std::vector<std::string> log;
    {
        ThreeModules app(log);
        app.modules.windDown();
        EXPECT_TRUE(app.modules.woundDown());
        log.push_back("-");
    }
    EXPECT_EQ(log,
              (std::vector<std::string>{"make first", "make second", "make third", "windDown third", "windDown second",
                                        "windDown first", "-", "destroy third", "destroy second", "destroy first"}));
}

}  // namespace
}  // namespace orvan
