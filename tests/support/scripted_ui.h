// tests/support/scripted_ui.h
//
// A dialog UI that plays the user's actions from a list and keeps what the driver sent it, in
// place of the dialog program. When the list runs out the UI counts as gone, as a program that
// ended would.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "framework/baseprompt.h"

struct ScriptedUi final : BasePromptUi {
    std::vector<ZoPromptMessage> events;
    std::vector<ZoPromptMessage> sent;
    std::function<void(std::size_t)> beforeEvent;  // called with the index of each event handed out
    std::size_t next = 0;

    int send(const ZoPromptMessage& message) override
    {
        sent.push_back(message);
        return 0;
    }
    int receive(ZoPromptMessage& event) override
    {
        if (next >= events.size())
            return 1;
        if (beforeEvent)
            beforeEvent(next);
        event = events[next++];
        return 0;
    }
    std::vector<std::string> verbs() const
    {
        std::vector<std::string> all;
        for (const ZoPromptMessage& m : sent)
            all.push_back(m.verb);
        return all;
    }
};
