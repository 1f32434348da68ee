#pragma once

// Where folder work keeps its secrets (the grants of an account and its journal key). Calls are synchronous,
// may block and may fail; callers run them off the loop.

#include <optional>
#include <string>

#include "base/Bytes.h"

namespace orvan {

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The item's bytes, or none when the store positively has no such item. A read the store refuses (it would
    // have to ask the person) or cannot answer throws: a refusal is never taken for a missing item.
    virtual std::optional<Bytes> read(const std::string& service, const std::string& account) = 0;
    // Stores the bytes, adding the item or replacing its data.
    virtual void write(const Bytes& data, const std::string& service, const std::string& account) = 0;
    // Adds the item only when there is none; returns what the store holds afterwards (an existing item wins).
    virtual Bytes add(const Bytes& data, const std::string& service, const std::string& account) = 0;
    // Whether the secrets outlive the process. A memory-only store would make a new journal key at every start,
    // and the results sealed under the old one would be lost.
    virtual bool lasting() const = 0;
};

}  // namespace orvan
