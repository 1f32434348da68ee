// orvan-worker-scripted: the worker program with a scripted platform in place of the network client, for the
// reliability tests that kill a work run at every write point. ORVAN_WORKER_SCRIPT names a JSON file:
// {"events": [[kind, value], ...], "ledger": path} for one step, or {"steps": [[[kind, value], ...], ...],
// "ledger": path} with the events of each step of a conversation (the step is told by the number of messages
// in the request: one question and two turns per earlier step). Every call appends one line to the ledger:
// "new <id>" when it started an operation (the step was paid), "follow <id>" when it read one that already
// ran; ids end in "-s<step>".

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "worker/investigation.h"
#include "worker/runner.h"

namespace orvan::worker {
namespace {

class ScriptedPlatform : public Platform {
public:
    void events(const std::string&, Access& access, const std::string&, const Value& request,
                const std::function<bool(const StreamEvent&)>& each) override {
        std::ifstream in(std::getenv("ORVAN_WORKER_SCRIPT"));
        std::stringstream text;
        text << in.rdbuf();
        Value script = Value::parse(text.str());
        std::size_t step = 0;
        if (request.is_object() && request.contains("messages") && request["messages"].is_array())
            step = (request["messages"].size() - 1) / 2;
        const Value& events = script.contains("steps") ? script["steps"].at(step) : script["events"];
        std::ofstream ledger(script["ledger"].get<std::string>(), std::ios::app);
        Value known = access.value.value("operation_id", Value());
        if (known.is_string()) {
            ledger << "follow " << known.get<std::string>() << std::endl;
        } else {
            std::string id = "op-" + std::to_string(::getpid()) + "-s" + std::to_string(step);
            ledger << "new " << id << std::endl;
            access.on_operation(id);
        }
        for (const auto& event : events)
            if (!each(StreamEvent{event[0].get<std::string>(), event[1]})) return;
    }
};

}  // namespace
}  // namespace orvan::worker

int main(int argc, char** argv) {
    orvan::worker::Services services;
    services.platform = std::make_shared<orvan::worker::ScriptedPlatform>();
    services.investigate = [](const orvan::worker::Investigation& question) {
        return orvan::worker::investigate(question);
    };
    return orvan::worker::worker_main(argc, argv, services);
}
