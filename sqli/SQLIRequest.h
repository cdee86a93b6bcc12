// sqli/SQLIRequest.h
//
// Small pieces shared by the request builders and reply walks of the session and its
// statements, for use inside this folder only: writing a run of element codes, and requiring
// the next element of a reply to be a given one. Both follow the buffer's convention
// (SQLICommunication.h): a failure is kept in the buffer, not returned to be checked here.
#pragma once

#include <initializer_list>

#include "sqli/SQLICommunication.h"

// Writes the codes of a request.
inline void putCodes(SQLICommunication& comm, std::initializer_list<SQLIMessageCode> codes)
{
    for (SQLIMessageCode code : codes)
        comm.putU16(sqliCode(code));
}

// Reads the next element code and requires it to be `code` (SQLI_PROTOCOL_ERROR is kept when
// it is another); answers the buffer's status.
inline SQLIResult expectElement(SQLICommunication& comm, SQLIMessageCode code)
{
    if (comm.getU16() != sqliCode(code))
        comm.fail(SQLI_PROTOCOL_ERROR);
    return comm.status();
}
