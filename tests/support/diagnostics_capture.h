// tests/support/diagnostics_capture.h
//
// Makes a fresh diagnostics list current for the life of the object, so a test can see what
// the code under test posted to the calling thread. Asked for, it also makes every message text
// read as its parameter 1 while it lives, so a test can see which parameter was posted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/zoerror.h"
#include "foundation/zomessages.h"

class DiagnosticsCapture {
public:
    enum class Texts {
        AsTheyAre,
        FirstParameter
    };

    explicit DiagnosticsCapture(Texts texts = Texts::AsTheyAre) : ownsTexts_(texts == Texts::FirstParameter)
    {
        if (ownsTexts_)
            setMessageSource([](std::uint32_t) { return std::u16string(u"%s1"); });
    }
    ~DiagnosticsCapture()
    {
        if (ownsTexts_)
            setMessageSource(nullptr);
    }
    DiagnosticsCapture(const DiagnosticsCapture&) = delete;
    DiagnosticsCapture& operator=(const DiagnosticsCapture&) = delete;

    ZoErrorList& list() { return list_; }
    std::size_t count() const { return list_.size(); }
    ZoError* last() { return list_.last(); }
    // The message id of the last record, 0 when there is none.
    std::uint32_t lastId() { return list_.last() ? list_.last()->messageId() : 0; }
    // The text of the last record as UTF-8 (its parameter 1 under Texts::FirstParameter).
    std::string lastText()
    {
        ZoError* record = list_.last();
        return record ? record->messageText() : "";
    }
    std::vector<std::uint32_t> messageIds()
    {
        std::vector<std::uint32_t> ids;
        for (std::size_t i = 0; i < list_.size(); ++i)
            ids.push_back(list_.at(i)->messageId());
        return ids;
    }

private:
    bool ownsTexts_;
    ZoErrorList list_;
    ZoErrorListScope scope_{&list_};
};

// The SQLSTATE of each record of a list in order, an error's followed by "!".
inline std::vector<std::string> diagnosticStates(ZoErrorList& list)
{
    std::vector<std::string> states;
    for (std::size_t i = 0; i < list.size(); ++i)
        states.push_back(std::string(list.at(i)->effectiveSqlState()) + (list.at(i)->isWarning() ? "" : "!"));
    return states;
}
