#pragma once

// The investigation loop: a question about folder snapshots answered by a bounded conversation with a model.
// At each step the model, held to a small structured reply, either asks for one read-only tool call over the
// question's snapshots or gives its answer. Every step goes through the step gate (its access) and is reported
// to the checkpoint so that it can be journaled and resumed without being paid twice.

#include "worker/canonical_json.h"
#include "worker/runner.h"

namespace orvan::worker {

struct InvestigationLimits {
    int max_steps = 20;
    double max_seconds = 600;  // on the question's clock, checked when a step starts
};

// The three tool definitions the model is offered, in order: list_files, search_text, read_file.
Value tool_definitions();

// The schema every step's reply must follow: {action: "tool" | "answer", name, arguments, text}.
Value reply_schema();

// The system text: the caller's text, the fixed instructions, the tool definitions and the inventory (the
// snapshots' manifests), the JSON texts in their ASCII form.
std::string investigation_system(const std::string& system, const Value& inventory);

// Runs the loop and returns its outcome: {text, citations, usage, source_snapshots, steps}, with stop_reason
// "max_output_tokens" after text for a partial answer. Throws SourceError for the local stops (time and step
// limits, tool budget and output limit) and ProviderError for the model's failures.
Value investigate(const Investigation& question, InvestigationLimits limits = {});

}  // namespace orvan::worker
