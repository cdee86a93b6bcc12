// framework/basedescfield.cpp
//
// SQLGetDescField, SQLSetDescField, SQLGetDescRec, SQLSetDescRec, SQLCopyDesc and SQLFreeHandle
// of a descriptor. Each field is written at the width ODBC gives it (SQLSMALLINT, SQLINTEGER,
// SQLLEN, SQLULEN or a pointer), never more, so a buffer of the field's size is never overrun.
// A call that is refused changes nothing: every check runs before the descriptor grows.
#include <cstring>

#include "framework/baseconn.h"
#include "framework/basedesc.h"
#include "framework/basestmt.h"
#include "framework/basestring.h"

namespace {
// The width written is the width of T, so the caller picks the size through the template argument
// or a cast. On a 64-bit platform an SQLSMALLINT writes 2 bytes and an SQLULEN writes 8. The
// return is SQL_SUCCESS in every case, which lets a switch case return the call directly.
template <class T>
SQLRETURN writeField(SQLPOINTER value, T number, SQLINTEGER* stringLength)
{
    // A null value pointer skips the copy but still reports the length below. memcpy also works
    // when the application's buffer is not aligned for T.
    if (value)
        std::memcpy(value, &number, sizeof number);
    if (stringLength)
        *stringLength = sizeof number;
    return SQL_SUCCESS;
}

SQLRETURN writeSmall(SQLPOINTER value, SQLLEN number, SQLINTEGER* stringLength)
{
    // The cast decides the template type. Without it T would be deduced as SQLLEN, and 8 bytes
    // would go into a 2-byte buffer on a 64-bit platform.
    return writeField(value, static_cast<SQLSMALLINT>(number), stringLength);
}

SQLRETURN writeInteger(SQLPOINTER value, SQLLEN number, SQLINTEGER* stringLength)
{
    return writeField(value, static_cast<SQLINTEGER>(number), stringLength);
}

SQLRETURN writeText(const BaseConnection& connection, SQLPOINTER value, SQLINTEGER bufferLength,
                    SQLINTEGER* stringLength, std::string_view text)
{
    // The length goes through BaseOutString instead of writeField, because it depends on the text
    // and on the connection's narrow encoding, not on a fixed type size.
    BaseOutString out(value, bufferLength, stringLength);
    out.setText(text, connection.narrowEncoding());
    return SQL_SUCCESS;
}

// These fields belong to the descriptor as a whole and not to one record. Both the get and the set
// path use this list to insist on record number 0, so a header field added to either switch must
// be added here too.
bool isHeaderField(SQLSMALLINT field)
{
    switch (field) {
    case SQL_DESC_ALLOC_TYPE:
    case SQL_DESC_ARRAY_SIZE:
    case SQL_DESC_ARRAY_STATUS_PTR:
    case SQL_DESC_BIND_OFFSET_PTR:
    case SQL_DESC_BIND_TYPE:
    case SQL_DESC_COUNT:
    case SQL_DESC_ROWS_PROCESSED_PTR: return true;
    default: return false;
    }
}

// SQL_DESC_LENGTH: the length of binary types, the display size of character, bit, GUID,
// datetime and interval types, 0 for the rest.
SQLULEN lengthField(const BaseRecord& record)
{
    const SQLSMALLINT type = record.conciseType();
    switch (type) {
    // Type 0 is SQL_UNKNOWN_TYPE, a record without a type yet; it reports the stored length
    // unchanged, as the binary types do.
    case 0:
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return record.length;
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_BIT:
    case SQL_GUID: return static_cast<SQLULEN>(record.getDisplaySize());
    default:
        // A datetime or interval type differs from its verbose type: SQL_TYPE_DATE (91) has the
        // verbose type SQL_DATETIME (9), so it gets the display size. SQL_INTEGER is its own
        // verbose type and falls through to 0.
        if (verboseType(type) != type)
            return static_cast<SQLULEN>(record.getDisplaySize());
        return 0;
    }
}

// SQL_DESC_UNSIGNED: the flag for the numeric types, true for every other type.
bool isUnsignedField(const BaseRecord& record)
{
    const SQLSMALLINT type = record.conciseType();
    // SQL_NUMERIC to SQL_DOUBLE are the consecutive codes 2 to 8, so one range test covers them.
    // SQL_TINYINT (-6) and SQL_BIGINT (-5) lie outside that range and are tested by name.
    // SQL_VARCHAR (12) fails all three tests and is therefore reported as unsigned.
    const bool numeric = (type >= SQL_NUMERIC && type <= SQL_DOUBLE) || type == SQL_TINYINT || type == SQL_BIGINT;
    return !numeric || (record.recFlags & kRecUnsigned);
}

// An IPD record carries its own parameterPrecision beside the common precision, and that is the
// one read back. Code that sets the precision of an IPD record must write both, as
// setDescFieldBody and setDescRec do. The same holds for scale.
SQLSMALLINT precisionField(const BaseRecord& record)
{
    return record.descriptor().isIpd() ? static_cast<const BaseIPDRecord&>(record).parameterPrecision
                                       : record.precision;
}

SQLSMALLINT scaleField(const BaseRecord& record)
{
    return record.descriptor().isIpd() ? static_cast<const BaseIPDRecord&>(record).parameterScale : record.scale;
}

// ODBC passes an integer attribute inside the pointer argument itself, so the pointer's bits are
// the number and nothing is dereferenced.
SQLLEN asNumber(SQLPOINTER value) { return reinterpret_cast<SQLLEN>(value); }
// Only the low 16 bits count. A caller that passes -1 gets -1 here whether the upper bits of the
// pointer are all ones or all zeros.
SQLSMALLINT asSmall(SQLPOINTER value) { return static_cast<SQLSMALLINT>(asNumber(value)); }
}  // namespace

// An IRD is read only once its statement is prepared or executed, and after it is described.
int BaseDescriptor::describeStatement()
{
    // Other kinds of descriptor, and an IRD without a statement, have nothing to describe and
    // return 0. Callers treat any other result as a failure and return SQL_ERROR without posting a
    // further error themselves.
    BaseStatement* owner = statement();
    if (!isIrd() || !owner)
        return 0;
    if (owner->cursorState() == BaseCursorState::Allocated) {
        postError(kKindNotPrepared);
        return 1;
    }
    return owner->describeResultSet();
}

// ---- SQLGetDescField

SQLRETURN BaseDescriptor::getDescField(SQLSMALLINT recNumber, SQLSMALLINT field, SQLPOINTER value,
                                       SQLINTEGER bufferLength, SQLINTEGER* stringLength)
{
    // The body has many early returns. Keeping it in a separate function sends each of them
    // through the one call.exit here, which a return added to the body later gets as well.
    BaseDescriptorCall call(*this, SQL_API_SQLGETDESCFIELD);
    return call.exit(getDescFieldBody(recNumber, field, value, bufferLength, stringLength));
}

SQLRETURN BaseDescriptor::getDescFieldBody(SQLSMALLINT recNumber, SQLSMALLINT field, SQLPOINTER value,
                                           SQLINTEGER bufferLength, SQLINTEGER* stringLength)
{
    // This comes first because the count and the records of an IRD are only meaningful after the
    // description. It runs for header fields too, so an unprepared statement is reported before a
    // bad record number.
    if (describeStatement() != 0)
        return SQL_ERROR;
    if (recNumber < 0) {
        postError(kKindInvalidNumber);
        return SQL_ERROR;
    }
    const bool application = !isImplementation();
    // This is answered ahead of the header checks, so it works on every kind of descriptor and
    // with any record number that is not negative.
    if (field == SQL_DESC_ALLOC_TYPE)
        return writeSmall(value, isAutomatic() ? SQL_DESC_ALLOC_AUTO : SQL_DESC_ALLOC_USER, stringLength);
    if (isHeaderField(field)) {
        if (recNumber != 0) {
            postError(kKindInvalidNumber);
            return SQL_ERROR;
        }
        // The count and the status array exist on all descriptors, the rows-processed pointer only
        // on implementation descriptors, and the array size, bind offset and bind type only on
        // application descriptors. SQL_DESC_ARRAY_SIZE on an IRD, for example, reaches the last
        // operand with application false and is refused.
        const bool allowed = field == SQL_DESC_COUNT || field == SQL_DESC_ARRAY_STATUS_PTR ||
            (field == SQL_DESC_ROWS_PROCESSED_PTR ? !application : application);
        if (!allowed) {
            postError(kKindInvalidDescriptorField);
            return SQL_ERROR;
        }
        // The pointer is null on an implementation descriptor. The cases below that use it are
        // exactly those the check above admits for application descriptors only.
        const auto* axd = application ? static_cast<const BaseAXD*>(this) : nullptr;
        switch (field) {
        case SQL_DESC_COUNT: return writeSmall(value, count(), stringLength);
        case SQL_DESC_ARRAY_STATUS_PTR: return writeField<SQLPOINTER>(value, arrayStatusPtr_, stringLength);
        case SQL_DESC_ROWS_PROCESSED_PTR:
            return writeField<SQLPOINTER>(value, static_cast<const BaseIXD*>(this)->rowsProcessedPtr(), stringLength);
        case SQL_DESC_ARRAY_SIZE: return writeField<SQLULEN>(value, axd->arraySize(), stringLength);
        case SQL_DESC_BIND_OFFSET_PTR: return writeField<SQLPOINTER>(value, axd->bindOffsetPtr(), stringLength);
        // Only SQL_DESC_BIND_TYPE can arrive here: the other header fields have their own case or
        // were answered earlier.
        default: return writeInteger(value, static_cast<SQLLEN>(axd->bindType()), stringLength);
        }
    }

    const BaseRecord* rec = record(recNumber);
    // A record past the end is not an error, so nothing is posted. SQL_NO_DATA is what ends an
    // application's loop over the records.
    if (!rec)
        return SQL_NO_DATA;
    // These two pointers double as a test of the descriptor kind: ird is set only on an IRD, ixd
    // on an IRD or IPD. The type information may be null even when ixd is not, so it is tested at
    // each use.
    const auto* ird = isIrd() ? static_cast<const BaseIRDRecord*>(rec) : nullptr;
    const auto* ixd = isImplementation() ? static_cast<const BaseIXDRecord*>(rec) : nullptr;
    const BaseTypeInfoEntry* info = ixd ? ixd->typeInfo : nullptr;
    const auto text = [&](std::string_view answer) {
        return writeText(connection(), value, bufferLength, stringLength, answer);
    };
    // Fields that only some kinds of descriptor have.
    bool allowed = true;
    // This switch decides which kinds of descriptor have the field; the next one reads it. Later
    // cases dereference ird and ixd without a test and rely on this gate, so a new field that uses
    // either pointer must be listed here as well. Fields not listed pass through.
    switch (field) {
    case SQL_DESC_DISPLAY_SIZE:
    case SQL_DESC_AUTO_UNIQUE_VALUE:
    case SQL_DESC_UPDATABLE:
    case SQL_DESC_SEARCHABLE:
    case SQL_DESC_LITERAL_PREFIX:
    case SQL_DESC_LITERAL_SUFFIX:
    case SQL_DESC_MINIMUM_SCALE:
    case SQL_DESC_MAXIMUM_SCALE:
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_BASE_TABLE_NAME:
    case SQL_DESC_SCHEMA_NAME:
    case SQL_DESC_CATALOG_NAME:
    case SQL_DESC_BASE_COLUMN_NAME:
    case SQL_DESC_LABEL: allowed = ird != nullptr; break;
    case SQL_DESC_UNSIGNED:
    case SQL_DESC_FIXED_PREC_SCALE:
    case SQL_DESC_CASE_SENSITIVE:
    case SQL_DESC_ROWVER:
    case SQL_DESC_TYPE_NAME:
    case SQL_DESC_LOCAL_TYPE_NAME:
    case SQL_DESC_UNNAMED: allowed = !application; break;
    case SQL_DESC_PARAMETER_TYPE: allowed = isIpd(); break;
    case SQL_DESC_OCTET_LENGTH_PTR:
    case SQL_DESC_INDICATOR_PTR:
    case SQL_DESC_DATA_PTR: allowed = application; break;
    default: break;
    }
    if (!allowed) {
        postError(kKindInvalidDescriptorField);
        return SQL_ERROR;
    }

    switch (field) {
    case SQL_DESC_CONCISE_TYPE: return writeSmall(value, rec->conciseType(), stringLength);
    case SQL_DESC_TYPE: return writeSmall(value, verboseType(rec->conciseType()), stringLength);
    case SQL_DESC_DISPLAY_SIZE: return writeField<SQLLEN>(value, rec->getDisplaySize(), stringLength);
    case SQL_DESC_UNSIGNED: return writeSmall(value, isUnsignedField(*rec) ? SQL_TRUE : SQL_FALSE, stringLength);
    case SQL_DESC_FIXED_PREC_SCALE:
        return writeSmall(value, (rec->recFlags & kRecFixedPrecScale) ? SQL_TRUE : SQL_FALSE, stringLength);
    // Case sensitivity and the auto-unique flag are SQLINTEGER fields, while the neighbouring
    // flags are SQLSMALLINT. Writing them with writeSmall would leave half of the caller's
    // variable unset.
    case SQL_DESC_CASE_SENSITIVE:
        return writeInteger(value, (rec->recFlags & kRecCaseSensitive) ? SQL_TRUE : SQL_FALSE, stringLength);
    case SQL_DESC_ROWVER:
        return writeSmall(value, (rec->recFlags & kRecRowVersion) ? SQL_TRUE : SQL_FALSE, stringLength);
    case SQL_DESC_AUTO_UNIQUE_VALUE:
        return writeInteger(value, (rec->recFlags & kRecAutoUnique) ? SQL_TRUE : SQL_FALSE, stringLength);
    case SQL_DESC_UPDATABLE: return writeSmall(value, ird->updatable, stringLength);
    case SQL_DESC_SEARCHABLE: return writeSmall(value, ird->searchable, stringLength);
    // A null pointer must not reach the string_view parameter, whose constructor would read
    // through it, so a missing type entry or a missing string becomes empty text.
    case SQL_DESC_TYPE_NAME: return text(info && info->typeName ? info->typeName : "");
    case SQL_DESC_LITERAL_PREFIX: return text(info && info->literalPrefix ? info->literalPrefix : "");
    case SQL_DESC_LITERAL_SUFFIX: return text(info && info->literalSuffix ? info->literalSuffix : "");
    case SQL_DESC_MINIMUM_SCALE: return writeSmall(value, info ? info->minScale : 0, stringLength);
    case SQL_DESC_MAXIMUM_SCALE: return writeSmall(value, info ? info->maxScale : 0, stringLength);
    case SQL_DESC_LOCAL_TYPE_NAME: return text(ixd->getLocalTypeName());
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_BASE_TABLE_NAME: return text(ird->tableName);
    case SQL_DESC_SCHEMA_NAME: return text(ird->schemaName);
    case SQL_DESC_CATALOG_NAME: return text(ird->catalogName);
    case SQL_DESC_BASE_COLUMN_NAME: return text(ird->baseColumnName);
    // A column without a label of its own answers with its name.
    case SQL_DESC_LABEL: return text(ird->label.empty() ? ird->name : ird->label);
    case SQL_DESC_NAME:
        // With the work-around enabled, a column that has neither a name nor a base column name
        // gets a made-up one: record 3 answers "C3". The stored record is not changed, so
        // SQL_DESC_UNNAMED is still decided from the column name alone.
        if (ird && ird->name.empty() && ird->baseColumnName.empty() &&
            (connection().workArounds() & kWorkAroundColumnNames))
            return text("C" + std::to_string(recNumber));
        return text(rec->name);
    case SQL_DESC_UNNAMED:
        // An IRD derives the answer from its column name, while an IPD keeps it in the kRecNamed
        // flag that setDescFieldBody writes. SQL_NAMED is 0 and SQL_UNNAMED is 1, so the result
        // does not read as a "has a name" boolean.
        if (ird)
            return writeSmall(value, ird->getColumnName().empty() ? SQL_UNNAMED : SQL_NAMED, stringLength);
        return writeSmall(value, (rec->recFlags & kRecNamed) ? SQL_NAMED : SQL_UNNAMED, stringLength);
    case SQL_DESC_NUM_PREC_RADIX: return writeInteger(value, rec->getNumPrecRadix(), stringLength);
    case SQL_DESC_PARAMETER_TYPE:
        return writeSmall(value, static_cast<const BaseIPDRecord*>(rec)->parameterType, stringLength);
    case SQL_DESC_DATETIME_INTERVAL_PRECISION: return writeInteger(value, rec->intervalPrecision, stringLength);
    case SQL_DESC_DATETIME_INTERVAL_CODE: return writeSmall(value, rec->intervalCode, stringLength);
    case SQL_DESC_NULLABLE: return writeSmall(value, rec->nullable, stringLength);
    case SQL_DESC_OCTET_LENGTH: return writeField<SQLLEN>(value, rec->octetLength, stringLength);
    case SQL_DESC_LENGTH: return writeField<SQLULEN>(value, lengthField(*rec), stringLength);
    case SQL_DESC_PRECISION: return writeSmall(value, precisionField(*rec), stringLength);
    case SQL_DESC_SCALE: return writeSmall(value, scaleField(*rec), stringLength);
    case SQL_DESC_OCTET_LENGTH_PTR: return writeField<SQLPOINTER>(value, rec->octetLengthPtr, stringLength);
    case SQL_DESC_INDICATOR_PTR: return writeField<SQLPOINTER>(value, rec->indicatorPtr, stringLength);
    case SQL_DESC_DATA_PTR: return writeField<SQLPOINTER>(value, rec->dataPtr, stringLength);
    // The mask leaves 0 or 0x20, which is reduced to 0 or 1 for the application. On other
    // descriptors the break leads to the invalid-field error at the end.
    case kDescFieldDriverDescribed:
        if (ird)
            return writeInteger(value, (ird->driverFlags & 0x20) ? 1 : 0, stringLength);
        break;
    default:
        // On an IRD a field unknown to this switch is offered to the statement as a driver column
        // attribute, and any nonzero result becomes SQL_ERROR. Other descriptors fall out to the
        // invalid-field error.
        if (ird)
            return statement()->getDriverColumnAttribute(recNumber, field, value, bufferLength, stringLength) == 0
                ? SQL_SUCCESS
                : SQL_ERROR;
        break;
    }
    postError(kKindInvalidDescriptorField);
    return SQL_ERROR;
}

// ---- SQLSetDescField

SQLRETURN BaseDescriptor::setDescField(SQLSMALLINT recNumber, SQLSMALLINT field, SQLPOINTER value,
                                       SQLINTEGER bufferLength)
{
    BaseDescriptorCall call(*this, SQL_API_SQLSETDESCFIELD);
    return call.exit(setDescFieldBody(recNumber, field, value, bufferLength));
}

SQLRETURN BaseDescriptor::setDescFieldBody(SQLSMALLINT recNumber, SQLSMALLINT field, SQLPOINTER value,
                                           SQLINTEGER bufferLength)
{
    if (recNumber < 0) {
        postError(kKindInvalidNumber);
        return SQL_ERROR;
    }
    // The application may set only the two pointers on an IRD. The test stands before the header
    // branch, so even SQL_DESC_COUNT is refused there.
    if (isIrd() && field != SQL_DESC_ARRAY_STATUS_PTR && field != SQL_DESC_ROWS_PROCESSED_PTR) {
        postError(kKindImplementationRowDescriptor);
        return SQL_ERROR;
    }
    const bool application = !isImplementation();
    auto* axd = application ? static_cast<BaseAXD*>(this) : nullptr;
    if (isHeaderField(field)) {
        if (recNumber != 0) {
            postError(kKindInvalidNumber);
            return SQL_ERROR;
        }
        // These are the rules of the get path with one addition: SQL_DESC_ALLOC_TYPE is refused on
        // every descriptor, because it can be read but not set.
        const bool allowed = field == SQL_DESC_COUNT || field == SQL_DESC_ARRAY_STATUS_PTR ||
            (field == SQL_DESC_ROWS_PROCESSED_PTR ? !application : application && field != SQL_DESC_ALLOC_TYPE);
        if (!allowed) {
            postError(kKindInvalidDescriptorField);
            return SQL_ERROR;
        }
        switch (field) {
        case SQL_DESC_ARRAY_SIZE: axd->setArraySize(static_cast<SQLULEN>(asNumber(value))); break;
        case SQL_DESC_BIND_OFFSET_PTR: axd->setBindOffsetPtr(static_cast<SQLLEN*>(value)); break;
        case SQL_DESC_BIND_TYPE: axd->setBindType(static_cast<SQLULEN>(asNumber(value))); break;
        case SQL_DESC_ARRAY_STATUS_PTR: arrayStatusPtr_ = static_cast<SQLUSMALLINT*>(value); break;
        case SQL_DESC_ROWS_PROCESSED_PTR:
            static_cast<BaseIXD*>(this)->setRowsProcessedPtr(static_cast<SQLULEN*>(value));
            break;
        default: {
            // Only SQL_DESC_COUNT reaches the default. The value is cut to 16 bits before the sign
            // test, so 33000 becomes -32536 and is refused.
            const SQLSMALLINT n = asSmall(value);
            if (n < 0) {
                postError(kKindDescriptorCountInvalid);
                return SQL_ERROR;
            }
            if (setRecordCount(n) != 0)
                return SQL_ERROR;
            // Of the header fields, only the count takes this step, as it is the one that affects
            // the records.
            forgetUsingStatements();
        }
        }
        return SQL_SUCCESS;
    }

    // Record fields: every refusal before the descriptor grows.
    bool allowed = true;
    // Unlike the switch of the get path, this one is a list of what may be set, and a field it
    // does not name is refused. A new settable field needs an entry here and a case in the switch
    // that stores it.
    switch (field) {
    case SQL_DESC_TYPE:
    case SQL_DESC_CONCISE_TYPE:
    case SQL_DESC_DATETIME_INTERVAL_CODE:
    case SQL_DESC_DATETIME_INTERVAL_PRECISION:
    case SQL_DESC_LENGTH:
    case SQL_DESC_OCTET_LENGTH:
    case SQL_DESC_INDICATOR_PTR:
    case SQL_DESC_NULLABLE:
    case SQL_DESC_PRECISION:
    case SQL_DESC_SCALE:
    case SQL_DESC_DATA_PTR: break;
    case SQL_DESC_OCTET_LENGTH_PTR: allowed = application; break;
    case SQL_DESC_PARAMETER_TYPE:
    case SQL_DESC_NAME:
    case SQL_DESC_UNNAMED: allowed = isIpd(); break;
    default: allowed = false; break;
    }
    if (!allowed) {
        postError(kKindInvalidDescriptorField);
        return SQL_ERROR;
    }
    // Record 0 of an IPD would be a bookmark parameter, which does not exist.
    if (isIpd() && recNumber == 0) {
        postError(kKindInvalidNumber);
        return SQL_ERROR;
    }
    BaseRecord* rec = record(recNumber);
    // Setting the data pointer of an IPD asks for a consistency check. It needs an existing record
    // with a type, and it must come before the growth below, which would otherwise create the
    // record it is looking for.
    if (field == SQL_DESC_DATA_PTR && isIpd() && (!rec || !rec->hasType())) {
        postError(kKindInconsistentDescriptor);
        return SQL_ERROR;
    }
    // The name is read through this pointer, and the test stands here so that a refused call does
    // not leave a new record behind.
    if (field == SQL_DESC_NAME && !value) {
        postError(kKindNullPointer);
        return SQL_ERROR;
    }
    // Setting a field past the end extends the descriptor: with a count of 2, a field of record 5
    // raises the count to 5. The record is then looked up again, because the first lookup returned
    // null.
    if (!rec) {
        if (setRecordCount(recNumber) != 0)
            return SQL_ERROR;
        rec = record(recNumber);
    }

    switch (field) {
    case SQL_DESC_TYPE:
    case SQL_DESC_CONCISE_TYPE: rec->setType(asSmall(value)); break;
    case SQL_DESC_DATETIME_INTERVAL_CODE: rec->setIntervalCode(asSmall(value)); break;
    case SQL_DESC_DATETIME_INTERVAL_PRECISION: rec->intervalPrecision = static_cast<SQLINTEGER>(asNumber(value)); break;
    case SQL_DESC_LENGTH: rec->length = static_cast<SQLULEN>(asNumber(value)); break;
    case SQL_DESC_OCTET_LENGTH: rec->octetLength = asNumber(value); break;
    case SQL_DESC_INDICATOR_PTR: rec->indicatorPtr = static_cast<SQLLEN*>(value); break;
    case SQL_DESC_NULLABLE: rec->nullable = asSmall(value); break;
    // On an IPD the value is mirrored into parameterPrecision, the member precisionField reads.
    // Without the copy, a get after this set would return the old number. The scale case works the
    // same way.
    case SQL_DESC_PRECISION:
        rec->precision = asSmall(value);
        if (isIpd())
            static_cast<BaseIPDRecord*>(rec)->parameterPrecision = rec->precision;
        break;
    case SQL_DESC_SCALE:
        rec->scale = asSmall(value);
        if (isIpd())
            static_cast<BaseIPDRecord*>(rec)->parameterScale = rec->scale;
        break;
    case SQL_DESC_PARAMETER_TYPE: {
        auto* ipd = static_cast<BaseIPDRecord*>(rec);
        // Both members take the new value; parameterType is the one SQL_DESC_PARAMETER_TYPE reads
        // back.
        ipd->parameterType = ipd->parameterTypeBound = asSmall(value);
        break;
    }
    case SQL_DESC_OCTET_LENGTH_PTR: rec->octetLengthPtr = static_cast<SQLLEN*>(value); break;
    // On an IPD the value lives in the APD: a typed record accepts the pointer without effect.
    case SQL_DESC_DATA_PTR:
        if (application)
            rec->dataPtr = value;
        break;
    // The converted text belongs to a temporary BaseInString that lives until the end of this
    // statement, so the view has to be stored in the name at once and must not be kept.
    case SQL_DESC_NAME: rec->name = BaseInString(value, bufferLength, connection().narrowEncoding()).view(); break;
    // Only SQL_DESC_UNNAMED gets here, and only on an IPD. Any value other than SQL_UNNAMED marks
    // the record as named.
    default:
        if (asSmall(value) == SQL_UNNAMED)
            rec->recFlags &= static_cast<std::uint16_t>(~kRecNamed);
        else
            rec->recFlags |= kRecNamed;
        break;
    }
    // Nullability is the one record field whose change does not call forgetUsingStatements.
    if (field != SQL_DESC_NULLABLE)
        forgetUsingStatements();
    return SQL_SUCCESS;
}

// ---- SQLGetDescRec and SQLSetDescRec

SQLRETURN BaseDescriptor::getDescRec(SQLSMALLINT recNumber, SQLCHAR* name, SQLSMALLINT bufferLength,
                                     SQLSMALLINT* stringLength, SQLSMALLINT* type, SQLSMALLINT* subType, SQLLEN* length,
                                     SQLSMALLINT* precision, SQLSMALLINT* scale, SQLSMALLINT* nullable)
{
    BaseDescriptorCall call(*this, SQL_API_SQLGETDESCREC);
    if (describeStatement() != 0)
        return call.exit(SQL_ERROR);
    if (recNumber < 0) {
        postError(kKindInvalidNumber);
        return call.exit(SQL_ERROR);
    }
    // Applications read records until SQL_NO_DATA, as for SQLGetDescField.
    const BaseRecord* rec = record(recNumber);
    if (!rec)
        return call.exit(SQL_NO_DATA);
    // The reference binds to the column name of an IRD or to the record's own name. If the
    // expression yields a temporary string, the const reference keeps it alive until the function
    // ends.
    const std::string& text = isIrd() ? static_cast<const BaseIRDRecord*>(rec)->getColumnName() : rec->name;
    BaseOutString(name, bufferLength, stringLength).setText(text, connection().narrowEncoding());
    const SQLSMALLINT concise = rec->conciseType();
    // Each output pointer from here on is optional, and a null one is skipped.
    if (type)
        *type = verboseType(concise);
    if (subType)
        *subType = rec->intervalCode;
    // Types other than character and binary report 0 here, even if an octet length is stored in
    // the record. SQL_DESC_OCTET_LENGTH returns the stored number for any type.
    if (length)
        *length = isCharacterOrBinaryType(concise) ? rec->octetLength : 0;
    if (precision)
        *precision = precisionField(*rec);
    if (scale)
        *scale = scaleField(*rec);
    if (nullable)
        *nullable = rec->nullable;
    return call.exit(SQL_SUCCESS);
}

SQLRETURN BaseDescriptor::setDescRec(SQLSMALLINT recNumber, SQLSMALLINT type, SQLSMALLINT subType, SQLLEN length,
                                     SQLSMALLINT precision, SQLSMALLINT scale, SQLPOINTER data, SQLLEN* stringLength,
                                     SQLLEN* indicator)
{
    BaseDescriptorCall call(*this, SQL_API_SQLSETDESCREC);
    // Record 0 is the bookmark record, and a descriptor flagged kDescImplicitApd does not accept
    // it. This test and the one for the IRD come before the count is raised, so a refused call
    // adds no record.
    if (recNumber < 0 || (recNumber == 0 && (flags_ & kDescImplicitApd))) {
        postError(kKindInvalidNumber);
        return call.exit(SQL_ERROR);
    }
    if (isIrd()) {
        postError(kKindImplementationRowDescriptor);
        return call.exit(SQL_ERROR);
    }
    if (!record(recNumber) && setRecordCount(recNumber) != 0)
        return call.exit(SQL_ERROR);
    BaseRecord& rec = *record(recNumber);
    // The order matters: the interval code is in place when setType runs, and length, precision
    // and scale are stored after it, so the caller's values stand whatever setType does to those
    // members.
    rec.intervalCode = subType;
    rec.setType(type);
    rec.octetLength = length;
    rec.precision = precision;
    rec.scale = scale;
    // The parameter members must follow the common ones, because getDescRec and getDescField read
    // precision and scale from them on an IPD.
    if (isIpd()) {
        auto& ipd = static_cast<BaseIPDRecord&>(rec);
        ipd.parameterPrecision = precision;
        ipd.parameterScale = scale;
    }
    rec.dataPtr = data;
    rec.octetLengthPtr = stringLength;
    rec.indicatorPtr = indicator;
    forgetUsingStatements();
    return call.exit(SQL_SUCCESS);
}

// ---- SQLCopyDesc and SQLFreeHandle

SQLRETURN BaseDescriptor::copyDesc(BaseDescriptor& source)
{
    BaseDescriptorCall call(*this, SQL_API_SQLCOPYDESC);
    // An IRD can be the source of a copy but not its target.
    if (isIrd()) {
        postError(kKindImplementationRowDescriptor);
        return call.exit(SQL_ERROR);
    }
    // If the source is an IRD, its records must be described before they are copied. For any other
    // source this returns 0 at once.
    if (source.describeStatement() != 0)
        return call.exit(SQL_ERROR);
    return call.exit(copyFrom(source) == 0 ? SQL_SUCCESS : SQL_ERROR);
}

SQLRETURN BaseDescriptor::freeHandle()
{
    BaseDescriptorCall call(*this, SQL_API_SQLFREEHANDLE);
    // An automatically allocated descriptor cannot be freed by the application. For the others
    // nothing is deleted here, since call still refers to this object until the return;
    // SQL_SUCCESS only reports that the request was accepted.
    if (isAutomatic()) {
        postError(kKindAutomaticDescriptor);
        return call.exit(SQL_ERROR);
    }
    return call.exit(SQL_SUCCESS);
}
