#pragma once

// The chats as the recordings reach them: the recent chats that the new-recording sheet offers to link. The
// chats' module is made after the recordings and plugs this in when it is made. Main thread only.

#include <vector>

#include "core/platform/ChatSessionInfo.h"

namespace orvan {

class RecordingsChats {
public:
    virtual ~RecordingsChats() = default;

    // The account's chats as the chat list holds them now.
    virtual std::vector<ChatSessionInfo> recentChats() const = 0;
};

}  // namespace orvan
