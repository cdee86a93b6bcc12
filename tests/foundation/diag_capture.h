// tests/foundation/diag_capture.h
//
// A diagnostics list made current for one test, with message texts that show parameter 1, so a
// test can read which message was posted and with which parameter.
#pragma once

#include <string>

#include "foundation/zoerror.h"
#include "foundation/zomessages.h"

class DiagCapture {
public:
    DiagCapture()
    {
        setMessageSource([](std::uint32_t) { return std::u16string(u"%s1"); });
    }
    ~DiagCapture() { setMessageSource(nullptr); }
    DiagCapture(const DiagCapture&) = delete;
    DiagCapture& operator=(const DiagCapture&) = delete;

    std::size_t count() const { return list_.size(); }
    // The message id of the last record, 0 when there is none.
    std::uint32_t lastId() { return list_.last() ? list_.last()->messageId() : 0; }
    // Parameter 1 of the last record as UTF-8.
    std::string lastParam()
    {
        ZoError* record = list_.last();
        return record ? record->messageText() : "";
    }
    ZoError* last() { return list_.last(); }
    ZoErrorList& list() { return list_; }
    void clear() { list_.clear(); }

private:
    ZoErrorList list_;
    ZoErrorListScope scope_{&list_};
};
