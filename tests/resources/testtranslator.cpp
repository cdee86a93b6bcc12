// tests/resources/testtranslator.cpp
//
// A translation library for the translation tests, built as tests/translators/upper.so: both
// entry points upper-case ASCII letters in place. The translation option picks a misbehaviour
// instead: 1 shortens the data by one byte and reports success, 2 reports a message of 600
// bytes in a 512-byte buffer, 3 fails without a message. 1 is success and 0 failure. Built with TZ_ONE_ENTRY_POINT (as
// half.so) it exports SQLDriverToDataSource alone.
#include <sql.h>

namespace {
BOOL translate(UDWORD option, PTR in, SDWORD inLength, PTR out, SDWORD outSize, SDWORD* outLength, UCHAR* message,
               SWORD messageSize, SWORD* messageLength)
{
    *messageLength = 0;
    *outLength = inLength;
    switch (option) {
    case 1: *outLength = inLength - 1; return 1;
    case 2:
        for (SWORD i = 0; i < messageSize; ++i)
            message[i] = 'm';  // no terminator, and a length past the buffer
        *messageLength = 600;
        return 1;
    case 3: return 0;
    default: break;
    }
    const auto* from = static_cast<const UCHAR*>(in);
    auto* to = static_cast<UCHAR*>(out);
    for (SDWORD i = 0; i < inLength && i < outSize; ++i)
        to[i] = from[i] >= 'a' && from[i] <= 'z' ? static_cast<UCHAR>(from[i] - 'a' + 'A') : from[i];
    return 1;
}
}  // namespace

#define TZ_EXPORT extern "C" __attribute__((visibility("default")))

TZ_EXPORT BOOL SQLDriverToDataSource(UDWORD option, SWORD, PTR in, SDWORD inLength, PTR out, SDWORD outSize,
                                     SDWORD* outLength, UCHAR* message, SWORD messageSize, SWORD* messageLength)
{
    return translate(option, in, inLength, out, outSize, outLength, message, messageSize, messageLength);
}

#ifndef TZ_ONE_ENTRY_POINT
TZ_EXPORT BOOL SQLDataSourceToDriver(UDWORD option, SWORD, PTR in, SDWORD inLength, PTR out, SDWORD outSize,
                                     SDWORD* outLength, UCHAR* message, SWORD messageSize, SWORD* messageLength)
{
    return translate(option, in, inLength, out, outSize, outLength, message, messageSize, messageLength);
}
#endif
