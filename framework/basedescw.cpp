// framework/basedescw.cpp
//
// The Unicode twins of the descriptor functions. A text field is read whole in the connection's
// narrow text and written into the application's buffer as UTF-16: SQLGetDescFieldW counts it
// in bytes, SQLGetDescRecW in characters; SQLSetDescFieldW takes SQL_DESC_NAME with a length in
// bytes. Every other field, its value and its length pass as the application gave them.
#include "framework/basedesc.h"
#include "framework/baseconn.h"
#include "framework/basewide.h"

namespace {
bool isTextField(SQLSMALLINT field)
{
    switch (field) {
    case SQL_DESC_TYPE_NAME:
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_SCHEMA_NAME:
    case SQL_DESC_CATALOG_NAME:
    case SQL_DESC_LABEL:
    case SQL_DESC_BASE_COLUMN_NAME:
    case SQL_DESC_BASE_TABLE_NAME:
    case SQL_DESC_LITERAL_PREFIX:
    case SQL_DESC_LITERAL_SUFFIX:
    case SQL_DESC_LOCAL_TYPE_NAME:
    case SQL_DESC_NAME: return true;
    default: return false;
    }
}
}  // namespace

SQLRETURN BaseDescriptor::getDescFieldW(SQLSMALLINT recNumber, SQLSMALLINT fieldIdentifier, SQLPOINTER value,
                                        SQLINTEGER bufferLength, SQLINTEGER* stringLength)
{
    BaseDescriptorCall call(*this, SQL_API_SQLGETDESCFIELD, true);
    if (!isTextField(fieldIdentifier))
        return call.exit(getDescField(recNumber, fieldIdentifier, value, bufferLength, stringLength));
    if (bufferLength < 0) {
        postError(kKindInvalidLength);
        return call.exit(SQL_ERROR);
    }
    std::u16string wide;
    const SQLRETURN rc = fetchWholeTextW<SQLINTEGER>(
        wide, connection().narrowEncoding(), [&](char* buffer, SQLINTEGER length, SQLINTEGER* full) {
            return getDescField(recNumber, fieldIdentifier, buffer, length, full);
        });
    if (!succeeded(rc))
        return call.exit(rc);
    BaseOutString(value, bufferLength, stringLength).setTextW(wide);
    return call.exit(rc);
}

SQLRETURN BaseDescriptor::getDescRecW(SQLSMALLINT recNumber, SQLWCHAR* name, SQLSMALLINT bufferLength,
                                      SQLSMALLINT* stringLength, SQLSMALLINT* type, SQLSMALLINT* subType,
                                      SQLLEN* length, SQLSMALLINT* precision, SQLSMALLINT* scale, SQLSMALLINT* nullable)
{
    BaseDescriptorCall call(*this, SQL_API_SQLGETDESCREC, true);
    if (bufferLength < 0) {
        postError(kKindInvalidLength);
        return call.exit(SQL_ERROR);
    }
    std::u16string wide;
    const SQLRETURN rc = fetchWholeTextW<SQLSMALLINT>(
        wide, connection().narrowEncoding(), [&](char* buffer, SQLSMALLINT size, SQLSMALLINT* full) {
            return getDescRec(recNumber, reinterpret_cast<SQLCHAR*>(buffer), size, full, type, subType, length,
                              precision, scale, nullable);
        });
    if (!succeeded(rc))
        return call.exit(rc);
    BaseOutString(name, bufferLength, stringLength).setTextW(wide, true);
    return call.exit(rc);
}

// A null name stays null for the narrow function to judge; an odd count of bytes holds no whole
// text of UTF-16.
SQLRETURN BaseDescriptor::setDescFieldW(SQLSMALLINT recNumber, SQLSMALLINT fieldIdentifier, SQLPOINTER value,
                                        SQLINTEGER bufferLength)
{
    BaseDescriptorCall call(*this, SQL_API_SQLSETDESCFIELD, true);
    if (fieldIdentifier != SQL_DESC_NAME || !value)
        return call.exit(setDescField(recNumber, fieldIdentifier, value, bufferLength));
    if (bufferLength != SQL_NTS && (bufferLength < 0 || bufferLength % 2 != 0)) {
        postError(kKindInvalidLength);
        return call.exit(SQL_ERROR);
    }
    BaseWideArgument name;
    if (name.convert(static_cast<const SQLWCHAR*>(value), bufferLength == SQL_NTS ? SQL_NTS : bufferLength / 2,
                     connection().narrowEncoding()) != 0)
        return call.exit(SQL_ERROR);
    return call.exit(setDescField(recNumber, fieldIdentifier, name.text(), name.length32()));
}
