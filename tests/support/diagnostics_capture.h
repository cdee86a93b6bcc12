// tests/support/diagnostics_capture.h
//
// Makes a fresh diagnostics list current for the life of the object, so a test can see what
// the code under test posted to the calling thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/zoerror.h"

class DiagnosticsCapture {
public:
    DiagnosticsCapture() : scope_(&list_) {}
    ZoErrorList& list() { return list_; }
    std::vector<std::uint32_t> messageIds()
    {
        std::vector<std::uint32_t> ids;
        for (std::size_t i = 0; i < list_.size(); ++i)
            ids.push_back(list_.at(i)->messageId());
        return ids;
    }

private:
    ZoErrorList list_;
    ZoErrorListScope scope_;
};

// The SQLSTATE of each record of a list in order, an error's followed by "!".
inline std::vector<std::string> diagnosticStates(ZoErrorList& list)
{
    std::vector<std::string> states;
    for (std::size_t i = 0; i < list.size(); ++i)
        states.push_back(std::string(list.at(i)->effectiveSqlState()) + (list.at(i)->isWarning() ? "" : "!"));
    return states;
}
