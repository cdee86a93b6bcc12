// framework/basedesc.cpp
//
// The descriptor objects and their records: construction, the record array, type setting,
// display size and radix, bind-offset arithmetic, the copy of SQLCopyDesc, the list of
// statements that checked their bindings, and the release of an explicit descriptor, whose
// statements go back to their implicit one. The ODBC functions are in basedescfield.cpp.
#include "framework/basedesc.h"

#include <algorithm>
#include <new>

#include "framework/baseconn.h"
#include "framework/basedescribe.h"
#include "framework/basestmt.h"

namespace {
// SQL_TYPE_DATE, SQL_TYPE_TIME and SQL_TYPE_TIMESTAMP are 91 to 93, so a range test is enough. The
// verbose SQL_DATETIME is 9 and falls outside it, so callers handle that value separately.
bool isDatetime(SQLSMALLINT type) { return type >= SQL_TYPE_DATE && type <= SQL_TYPE_TIMESTAMP; }
bool isInterval(SQLSMALLINT type) { return type >= SQL_INTERVAL_YEAR && type <= SQL_INTERVAL_MINUTE_TO_SECOND; }

// Codes 1 to 13 name the thirteen interval types; any other code gives the first.
SQLSMALLINT intervalTypeOf(SQLSMALLINT code)
{
    // The concise interval types are their codes plus 100: code 3 (DAY) gives 103, code 10 (DAY TO
    // SECOND) gives 110.
    return code >= SQL_CODE_YEAR && code <= SQL_CODE_MINUTE_TO_SECOND ? static_cast<SQLSMALLINT>(100 + code)
                                                                      : SQL_INTERVAL_YEAR;
}

// A code other than DATE or TIME gives TIMESTAMP, so a record whose code is still 0 becomes a
// timestamp when its type is set to SQL_DATETIME.
SQLSMALLINT datetimeTypeOf(SQLSMALLINT code)
{
    return code == SQL_CODE_DATE ? SQL_TYPE_DATE : code == SQL_CODE_TIME ? SQL_TYPE_TIME : SQL_TYPE_TIMESTAMP;
}
}  // namespace

bool isCharacterOrBinaryType(SQLSMALLINT type)
{
    switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return true;
    default: return false;
    }
}

SQLSMALLINT verboseType(SQLSMALLINT conciseType)
{
    if (isDatetime(conciseType))
        return SQL_DATETIME;
    if (isInterval(conciseType))
        return SQL_INTERVAL;
    return conciseType;
}

// ---- Records

void BaseRecord::deriveType(SQLSMALLINT value)
{
    // The branches work in two directions. A verbose type is resolved through the code already in
    // the record, and that code is left alone. A concise type overwrites the code: 93 - 90 gives 3
    // for a timestamp, 110 - 100 gives 10 for DAY TO SECOND.
    type = value;
    if (value == SQL_DATETIME)
        type = datetimeTypeOf(intervalCode);
    else if (value == SQL_INTERVAL)
        type = intervalTypeOf(intervalCode);
    else if (isDatetime(value))
        intervalCode = static_cast<SQLSMALLINT>(value - 90);
    else if (isInterval(value))
        intervalCode = static_cast<SQLSMALLINT>(value - 100);
    else if (value == SQL_CHAR || value == SQL_VARCHAR || value == SQL_WCHAR || value == SQL_WVARCHAR) {
        // Setting one of these four types resets the length, so a caller that has a length must
        // store it after the type, as describeCurrentRowValues does. The long and binary types
        // keep the length they had.
        length = 1;
        precision = 0;
    }
}

void BaseRecord::setType(SQLSMALLINT value) { deriveType(value); }

// Every interval type follows its code, so TYPE = SQL_INTERVAL then CODE = DAY TO SECOND ends
// as SQL_INTERVAL_DAY_TO_SECOND, never as the type the code had before.
void BaseRecord::setIntervalCode(SQLSMALLINT code)
{
    intervalCode = code;
    // conciseType is virtual: an application record answers with its C type. The change likewise
    // goes through the virtual setType, so that such a record's cType follows the new code. For a
    // type that is neither datetime nor interval only the code is stored.
    const SQLSMALLINT current = conciseType();
    if (isDatetime(current))
        setType(datetimeTypeOf(code));
    else if (isInterval(current))
        setType(intervalTypeOf(code));
    // setType took the code from the new type; an interval code outside 1-13 stays as given.
    intervalCode = code;
}

// The size is counted in characters of the value's text form. Fixed types answer constants, the
// others are computed from length, precision and scale, and a type not listed gives 0.
SQLLEN BaseRecord::getDisplaySize() const
{
    const bool isUnsigned = recFlags & kRecUnsigned;
    const SQLLEN p = intervalPrecision;
    const SQLLEN s = scale;
    switch (conciseType()) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_GUID: return static_cast<SQLLEN>(length);
    case SQL_DECIMAL:
    case SQL_NUMERIC: {
        // Digits, then one place for the decimal point, then one for the sign unless the record is
        // unsigned or bound. Precision 10 with scale 2 gives 10 + 1 + 1 = 12. A negative scale has
        // no point but adds its zeros: precision 10 with scale -3 gives 10 + 1 + 3 = 14.
        SQLLEN size = precision;
        if (s > 0)
            ++size;
        if (!(recFlags & (kRecUnsigned | kRecBound)))
            ++size;
        if (s < 0)
            size -= s;
        return size;
    }
    case SQL_INTEGER: return isUnsigned ? 10 : 11;
    case SQL_SMALLINT: return isUnsigned ? 5 : 6;
    case SQL_TINYINT: return isUnsigned ? 3 : 4;
    // Both forms need 20 places: 19 digits and a sign when signed, 20 digits when unsigned.
    case SQL_BIGINT: return 20;
    case SQL_BIT: return 1;
    case SQL_REAL: return 13;
    case SQL_FLOAT:
    case SQL_DOUBLE: return 22;
    case SQL_BINARY:
    case SQL_VARBINARY:
    // Two hexadecimal digits show each byte. From 0x40000000 bytes on, the doubled value would
    // pass 2147483647, so it is capped there. The length is unsigned, so the -11 an IRD record
    // starts with also lands on the cap.
    case SQL_LONGVARBINARY: return length >= 0x40000000 ? 2147483647 : static_cast<SQLLEN>(2 * length);
    case SQL_TYPE_DATE: return 10;
    // "hh:mm:ss" takes 8 places; a fraction adds its point and digits, so scale 3 gives 9 + 3 =
    // 12. The timestamp below follows the same pattern from 19: scale 6 gives 26.
    case SQL_TYPE_TIME: return s > 0 ? 9 + s : 8;
    case SQL_TYPE_TIMESTAMP: return s > 0 ? 20 + s : 19;
    case SQL_INTERVAL_YEAR:
    case SQL_INTERVAL_MONTH:
    case SQL_INTERVAL_DAY:
    case SQL_INTERVAL_HOUR:
    case SQL_INTERVAL_MINUTE:
    case SQL_INTERVAL_SECOND:
    case SQL_INTERVAL_YEAR_TO_MONTH:
    case SQL_INTERVAL_DAY_TO_HOUR:
    case SQL_INTERVAL_HOUR_TO_MINUTE:
    case SQL_INTERVAL_DAY_TO_MINUTE:
    case SQL_INTERVAL_DAY_TO_SECOND:
    case SQL_INTERVAL_HOUR_TO_SECOND:
    case SQL_INTERVAL_MINUTE_TO_SECOND:
        // An interval is signed: "-100 02:03:04" needs one place more than its column size, or a
        // client that sizes its cells by the display size (isql) cuts every negative value.
        return intervalColumnSize(conciseType(), p, s) + 1;
    default: return 0;
    }
}

// Approximate types state their precision in bits, exact numeric types in decimal digits; 0 means
// that a radix does not apply.
SQLINTEGER BaseRecord::getNumPrecRadix() const
{
    switch (conciseType()) {
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE: return 2;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_BIGINT:
    case SQL_TINYINT:
    case SQL_BIT: return 10;
    default: return 0;
    }
}

SQLLEN BaseRecord::getUsableLength(SQLSMALLINT cType) const
{
    // A length of 0 or less is returned as it is, so an empty buffer never becomes -1.
    return cType == SQL_C_CHAR && octetLength > 0 ? octetLength - 1 : octetLength;
}

// Pointers travel only between application descriptors: an implementation record has none.
int BaseRecord::copyFrom(const BaseRecord& source)
{
    // One implementation descriptor on either side is enough to leave the target's data and
    // indicator pointers untouched.
    const bool implementation = descriptor_.isImplementation() || source.descriptor().isImplementation();
    if (!implementation) {
        dataPtr = source.dataPtr;
        indicatorPtr = source.indicatorPtr;
    }
    intervalCode = source.intervalCode;
    intervalPrecision = source.intervalPrecision;
    length = source.length;
    nullable = source.nullable;
    octetLength = source.octetLength;
    octetLengthPtr = source.octetLengthPtr;
    // For an application source this is its C type, since conciseType is overridden there; the
    // source's own type field may differ from it.
    type = source.conciseType();
    // An IPD record keeps the described precision and scale beside the base fields, and a copy
    // takes the described ones.
    if (source.descriptor().isIpd()) {
        const auto& ipd = static_cast<const BaseIPDRecord&>(source);
        precision = ipd.parameterPrecision;
        scale = ipd.parameterScale;
    } else {
        precision = source.precision;
        scale = source.scale;
        if (source.descriptor().isIrd() && type == SQL_TYPE_TIMESTAMP && scale < 0)
            scale = 0;
    }
    name = source.name;
    return 0;
}

BaseAXDRecord::BaseAXDRecord(BaseDescriptor& descriptor) : BaseRecord(descriptor)
{
    // Both type and cType start as SQL_C_DEFAULT; the interval precision of 2 is ODBC's default
    // for the leading field.
    type = SQL_C_DEFAULT;
    intervalPrecision = 2;
}

void BaseAXDRecord::setType(SQLSMALLINT value)
{
    deriveType(value);
    // deriveType has already resolved a verbose type, so cType receives the concise one.
    cType = type;
}

int BaseAXDRecord::copyFrom(const BaseRecord& source)
{
    BaseRecord::copyFrom(source);
    // The base copy put the source's concise type into type; cType must match it because
    // conciseType answers from cType.
    cType = type;
    // Pointers taken from the source contain none of this record's earlier shift, so a later
    // removeBindOffset must not subtract it.
    dataShift_ = lengthShift_ = 0;
    return 0;
}

namespace {
// The distance is in bytes whatever T is. Null stays null, so an unbound buffer or indicator
// remains recognisable as unbound after an offset is added.
template <class T>
T* moved(T* pointer, std::ptrdiff_t bytes)
{
    return pointer ? reinterpret_cast<T*>(reinterpret_cast<char*>(pointer) + bytes) : nullptr;
}
}  // namespace

BaseBindTarget BaseAXDRecord::targetAt(SQLULEN rowSize, SQLULEN row) const
{
    // The cast relies on BaseAXD::createRecord having made the record. The offset is read through
    // its pointer at each call, so the application can change it between calls without binding
    // again.
    const SQLLEN* offsetPtr = static_cast<const BaseAXD&>(descriptor()).bindOffsetPtr();
    const std::ptrdiff_t offset = offsetPtr ? *offsetPtr : 0;
    std::ptrdiff_t dataShift = offset;
    std::ptrdiff_t lengthShift = offset;
    // With offset 16 and row 3, row-wise binding with rowSize 64 moves all three addresses by 16 +
    // 192 = 208. Column-wise with octet length 20, the data moves by 16 + 60 = 76 and the
    // indicator and length by 16 + 24 = 40, where SQLLEN has 8 bytes.
    if (rowSize != 0) {
        dataShift += static_cast<std::ptrdiff_t>(rowSize * row);
        lengthShift = dataShift;
    } else {
        dataShift += static_cast<std::ptrdiff_t>(row) * octetLength;
        lengthShift += static_cast<std::ptrdiff_t>(row * sizeof(SQLLEN));
    }
    return {moved(static_cast<char*>(dataPtr), dataShift), moved(indicatorPtr, lengthShift),
            moved(octetLengthPtr, lengthShift)};
}

void BaseAXDRecord::applyBindOffset(SQLULEN rowSize, SQLULEN row)
{
    // Each call must be paired with removeBindOffset before the next one: the shifts are replaced,
    // not summed, so a second call would lose the first distance.
    const BaseBindTarget target = targetAt(rowSize, row);
    dataShift_ = static_cast<char*>(target.data) - static_cast<char*>(dataPtr);
    // One shift serves both length pointers, measured on whichever is bound. targetAt keeps null
    // as null, so both sides of the subtraction choose the same pointer, and with neither bound
    // the shift is 0.
    lengthShift_ = reinterpret_cast<char*>(target.indicator ? target.indicator : target.octetLength) -
        reinterpret_cast<char*>(indicatorPtr ? indicatorPtr : octetLengthPtr);
    dataPtr = target.data;
    indicatorPtr = target.indicator;
    octetLengthPtr = target.octetLength;
}

void BaseAXDRecord::removeBindOffset()
{
    // The stored distances are used rather than a new targetAt, because the application may have
    // changed the offset value since. Clearing them afterwards makes a repeated call change
    // nothing.
    dataPtr = moved(static_cast<char*>(dataPtr), -dataShift_);
    indicatorPtr = moved(indicatorPtr, -lengthShift_);
    octetLengthPtr = moved(octetLengthPtr, -lengthShift_);
    dataShift_ = lengthShift_ = 0;
}

std::string BaseIXDRecord::getLocalTypeName() const
{
    if (!typeInfo)
        return {};
    if (typeInfo->localTypeNameId != 0)
        return descriptor().connection().loadDriverString(typeInfo->localTypeNameId);
    // The type name may be null, and a std::string must not be built from a null pointer.
    return typeInfo->typeName ? typeInfo->typeName : "";
}

int BaseIXDRecord::copyFrom(const BaseRecord& source)
{
    BaseRecord::copyFrom(source);
    const auto* implementation = dynamic_cast<const BaseIXDRecord*>(&source);
    // A source without type information clears the entry, so the target does not keep one that
    // described its former type. The pointer is shared, not owned.
    typeInfo = implementation ? implementation->typeInfo : nullptr;
    return 0;
}

int BaseIRDRecord::copyFrom(const BaseRecord& source)
{
    BaseIXDRecord::copyFrom(source);
    // Another kind of source has no such fields, and this record then keeps the names and flags it
    // had.
    if (const auto* ird = dynamic_cast<const BaseIRDRecord*>(&source)) {
        baseColumnName = ird->baseColumnName;
        catalogName = ird->catalogName;
        label = ird->label;
        schemaName = ird->schemaName;
        tableName = ird->tableName;
        searchable = ird->searchable;
        updatable = ird->updatable;
        driverFlags = ird->driverFlags;
    }
    return 0;
}

int BaseIPDRecord::copyFrom(const BaseRecord& source)
{
    BaseIXDRecord::copyFrom(source);
    if (const auto* ipd = dynamic_cast<const BaseIPDRecord*>(&source)) {
        parameterTypeBound = ipd->parameterTypeBound;
        parameterType = ipd->parameterType;
        parameterPrecision = ipd->parameterPrecision;
        parameterScale = ipd->parameterScale;
    } else {
        // The base copy has just filled precision and scale, so they stand in for the described
        // values. In both branches the described pair ends equal to the base pair.
        parameterPrecision = precision;
        parameterScale = scale;
    }
    return 0;
}

// ---- Descriptors

BaseDescriptor::BaseDescriptor(BaseConnection& connection, std::uint32_t flags)
    : connection_(connection), errors_(&connection), flags_(flags)
{
}

BaseDescriptor::~BaseDescriptor() = default;

// The kinds of descriptor override this to make their own record class; the static casts in
// axdRecord, irdRecord and ipdRecord depend on that.
std::unique_ptr<BaseRecord> BaseDescriptor::createRecord(SQLSMALLINT) { return makeOrReport<BaseRecord>(*this); }

int BaseDescriptor::setRecordCount(SQLSMALLINT n)
{
    // The array also holds record 0, so a count of 4 needs 5 elements. A negative count removes
    // record 0 as well.
    return setRecordArraySize(n < 0 ? 0 : static_cast<std::size_t>(n) + 1);
}

int BaseDescriptor::setRecordArraySize(std::size_t n)
{
    if (n <= records_.size()) {
        // Shrinking destroys the records from n on, and pointers obtained from record() for them
        // become invalid. Growing leaves the surviving records at their addresses, since the array
        // holds only owning pointers.
        records_.resize(n);
        return 0;
    }
    try {
        // With the room reserved first, the push_back calls below cannot fail for lack of memory.
        records_.reserve(n);
    } catch (const std::bad_alloc&) {
        postError(kKindMemory);
        return 1;
    }
    while (records_.size() < n) {
        // The current size is the number of the next record, which keeps each record at the index
        // equal to its number.
        std::unique_ptr<BaseRecord> made = createRecord(static_cast<SQLSMALLINT>(records_.size()));
        if (!made)
            return 1;
        records_.push_back(std::move(made));
    }
    return 0;
}

int BaseDescriptor::copyFrom(const BaseDescriptor& source)
{
    arrayStatusPtr_ = source.arrayStatusPtr_;
    // The arrays get the same size first, so the loop can pair records by index. Existing records
    // are reused and overwritten; a failure part way leaves the earlier ones already copied.
    if (setRecordArraySize(source.records_.size()) != 0)
        return 1;
    for (std::size_t i = 0; i < records_.size(); ++i)
        if (records_[i]->copyFrom(*source.records_[i]) != 0)
            return 1;
    return 0;
}

std::unique_ptr<BaseRecord> BaseAXD::createRecord(SQLSMALLINT) { return makeOrReport<BaseAXDRecord>(*this); }

int BaseAXD::copyFrom(const BaseDescriptor& source)
{
    if (BaseDescriptor::copyFrom(source) != 0)
        return 1;
    // An implementation descriptor has no array size, bind offset or bind type, so the target
    // keeps its own.
    if (const auto* application = dynamic_cast<const BaseAXD*>(&source)) {
        arraySize_ = application->arraySize_;
        bindOffsetPtr_ = application->bindOffsetPtr_;
        bindType_ = application->bindType_;
    }
    // The records now have other types and pointers, so earlier checks of the bindings no longer
    // count.
    forgetUsingStatements();
    return 0;
}

void BaseAXD::addUsingStatement(const BaseStatement& statement)
{
    std::lock_guard guard(usingLock_);
    // The search keeps a statement from being listed twice when it checks its bindings repeatedly.
    if (std::find(usingStatements_.begin(), usingStatements_.end(), &statement) == usingStatements_.end())
        usingStatements_.push_back(&statement);
}

bool BaseAXD::isUsedByStatement(const BaseStatement& statement) const
{
    std::lock_guard guard(usingLock_);
    return std::find(usingStatements_.begin(), usingStatements_.end(), &statement) != usingStatements_.end();
}

// The storage stays: checking again after a change allocates nothing.
void BaseAXD::forgetUsingStatements()
{
    std::lock_guard guard(usingLock_);
    usingStatements_.clear();
}

// Without this a later statement at the same address would pass for one that checked.
void BaseAXD::forgetStatement(const BaseStatement& statement)
{
    std::lock_guard guard(usingLock_);
    std::erase(usingStatements_, &statement);
}

BaseAXDWR::BaseAXDWR(BaseConnection& connection, std::uint32_t flags) : BaseAXD(connection, flags)
{
    // A constructor has no return code, so failure is thrown. Record 0 cannot be made in
    // BaseDescriptor's constructor: the virtual createRecord would still resolve to the base
    // version there and give a plain BaseRecord.
    if (setRecordCount(0) != 0)
        throw std::bad_alloc();
    // Joining the list comes last, so a throw above leaves no pointer to a half-built descriptor
    // in the connection.
    if (!isAutomatic())
        connection.addDescriptor(this);
}

BaseAXDWR::~BaseAXDWR()
{
    if (isAutomatic())
        return;
    connection().removeDescriptor(this);
    // Passing null returns a statement to its implicit descriptor. The two tests are independent
    // because one explicit descriptor can serve the same statement as both APD and ARD.
    connection().visitStatements([this](BaseStatement& statement) {
        if (&statement.apd() == this)
            statement.useApd(nullptr);
        if (&statement.ard() == this)
            statement.useArd(nullptr);
    });
}

BaseIXD::BaseIXD(BaseStatement& statement, std::uint32_t flags)
    : BaseDescriptor(statement.connection(), flags | kDescAutomatic | kDescImplementation), statement_(statement)
{
}

int BaseIXD::copyFrom(const BaseDescriptor& source)
{
    if (BaseDescriptor::copyFrom(source) != 0)
        return 1;
    // Only another implementation descriptor has this pointer; after a copy from an application
    // descriptor the target's stays.
    if (const auto* implementation = dynamic_cast<const BaseIXD*>(&source))
        rowsProcessedPtr_ = implementation->rowsProcessedPtr_;
    return 0;
}

std::unique_ptr<BaseRecord> BaseIRD::createRecord(SQLSMALLINT) { return makeOrReport<BaseIRDRecord>(*this); }

std::unique_ptr<BaseRecord> BaseIPD::createRecord(SQLSMALLINT number)
{
    // The number stays in the record as parameterNumber, by which parameterApplicationRecord finds
    // the matching application record.
    return makeOrReport<BaseIPDRecord>(*this, number);
}

BaseIRDWR::BaseIRDWR(BaseStatement& statement) : BaseIRD(statement)
{
    if (setRecordCount(0) != 0)
        throw std::bad_alloc();
}

BaseIPDWR::BaseIPDWR(BaseStatement& statement) : BaseIPD(statement)
{
    // As in BaseAXDWR, record 0 exists once construction succeeds, here made as a BaseIPDRecord.
    if (setRecordCount(0) != 0)
        throw std::bad_alloc();
}

SQLRETURN BaseDescriptor::notImplemented(SQLUSMALLINT api)
{
    // The bracket opens before the error is posted and exit closes it afterwards, so the error
    // belongs to this call's diagnostics.
    BaseDescriptorCall call(*this, api);
    postError(kKindNotImplemented);
    return call.exit(SQL_ERROR);
}

// ---- The call bracket

BaseDescriptorCall::BaseDescriptorCall(BaseDescriptor& descriptor, SQLUSMALLINT api, bool outer)
    : descriptor_(descriptor)
{
    // A nested call takes no lock and opens no diagnostics, leaving both to the call around it.
    if (call_.isNested(descriptor.outerCallThread_, outer))
        return;
    // The lock comes first because the diagnostics belong to the descriptor and are changed under
    // it.
    call_.takeLock(descriptor.connection().modelLock());
    call_.openDiagnostics(descriptor.diagnostics(), api, outer ? &descriptor.outerCallThread_ : nullptr);
}

SQLRETURN BaseDescriptorCall::exit(SQLRETURN rc)
{
    // Without an exit of its own to perform, the call hands the return code back unchanged.
    if (!call_.beginExit())
        return rc;
    BaseErrorList& errors = descriptor_.diagnostics();
    // The return code is settled from the error list before the diagnostics close, and the lock is
    // released last so that both steps run under it.
    rc = BaseCall::withWarnings(rc, errors);
    call_.closeDiagnostics(errors);
    call_.releaseLock();
    return rc;
}
