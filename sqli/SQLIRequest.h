// sqli/SQLIRequest.h
//
// Small pieces shared by the request builders and reply walks of the session and its
// statements, for use inside this folder only: writing a run of element codes, and requiring
// the next element of a reply to be a given one.
#pragma once

#include <initializer_list>

#include "sqli/SQLICommunication.h"

// Writes the codes of a request; the first writer failure stops it.
inline SQLIResult putCodes(SQLICommunication& comm, std::initializer_list<SQLIMessageCode> codes)
{
    for (SQLIMessageCode code : codes)
        if (SQLIResult rc = comm.putU16(sqliCode(code)); rc != SQLI_OK)
            return rc;
    return SQLI_OK;
}

// Reads the next element code and requires it to be `code`.
inline SQLIResult expectElement(SQLICommunication& comm, SQLIMessageCode code)
{
    std::uint16_t got = 0;
    if (SQLIResult rc = comm.getU16(got); rc != SQLI_OK)
        return rc;
    return got == sqliCode(code) ? SQLI_OK : SQLI_PROTOCOL_ERROR;
}
