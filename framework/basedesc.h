// framework/basedesc.h
//
// The descriptor classes behind SQL_HANDLE_DESC and their records: application descriptors
// (a statement's implicit ARD and APD, and the explicitly allocated ones) and a statement's
// implementation descriptors (IRD, IPD). Record 0 is the bookmark column; SQL_DESC_COUNT is the
// highest record number. Every field that ODBC declares as SQLLEN, SQLULEN or a pointer is held
// at that width. The fetch and execute engines read the bindings through BaseAXDRecord::targetAt
// and re-check them only when BaseAXD::isUsedByStatement says the statement has not checked
// them since the last change. Every ODBC operation runs inside a BaseDescriptorCall.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/base.h"
#include "framework/baseapigen.h"
#include "framework/basecall.h"
#include "framework/baseerr.h"

struct BaseTypeInfoEntry;

enum BaseDescriptorFlag : std::uint32_t {
    kDescAutomatic = 0x1,  // allocated implicitly by a statement
    kDescImplementation = 0x2,
    kDescImplementationRow = 0x4,
    kDescImplicitApd = 0x8,
};

enum BaseRecordFlag : std::uint16_t {
    kRecUnsigned = 0x1,
    kRecBound = 0x2,  // bound by SQLBindCol
    kRecCaseSensitive = 0x4,
    kRecFixedPrecScale = 0x8,
    kRecAutoUnique = 0x10,
    kRecNamed = 0x20,  // IPD: SQL_DESC_UNNAMED is SQL_NAMED
    kRecRowVersion = 0x80,
};

// The IRD record's driver flag of a column whose value can identify a row in a comparison.
constexpr std::uint32_t kIrdComparable = 0x20;

// The driver's own descriptor field: whether the driver described the IRD record.
constexpr SQLSMALLINT kDescFieldDriverDescribed = 1902;
// SQLColAttribute's field of the value a catalog result keeps for a column.
constexpr SQLSMALLINT kDescFieldCatalogValue = 1903;

class BaseDescriptor;

// The fields every descriptor record has.
class BaseRecord : public ZoObject {
public:
    explicit BaseRecord(BaseDescriptor& descriptor) : descriptor_(descriptor) {}

    BaseDescriptor& descriptor() const { return descriptor_; }

    // SQL_DESC_CONCISE_TYPE: the SQL type of an implementation record, the C type of an
    // application record.
    virtual SQLSMALLINT conciseType() const { return type; }
    // SQL_DESC_TYPE and SQL_DESC_CONCISE_TYPE set: SQL_DATETIME and SQL_INTERVAL become the
    // concise type their interval code names, a concise datetime or interval type sets the code.
    virtual void setType(SQLSMALLINT value);
    // SQL_DESC_DATETIME_INTERVAL_CODE set: a datetime or interval type follows the code.
    void setIntervalCode(SQLSMALLINT code);
    // Copies the fields a copy of descriptors carries: 0, or 1 after posting.
    virtual int copyFrom(const BaseRecord& source);

    SQLLEN getDisplaySize() const;
    SQLINTEGER getNumPrecRadix() const;
    bool hasType() const { return type != 0; }
    // The octet length a value may fill: one less for SQL_C_CHAR, which needs its terminator.
    SQLLEN getUsableLength(SQLSMALLINT cType) const;

    std::uint16_t recFlags = 0;
    SQLPOINTER dataPtr = nullptr;
    SQLSMALLINT intervalCode = 0;
    SQLINTEGER intervalPrecision = 0;
    SQLLEN* indicatorPtr = nullptr;
    SQLULEN length = 0;
    std::string name;  // in the connection's narrow encoding
    SQLSMALLINT nullable = 0;
    SQLLEN octetLength = 0;
    SQLLEN* octetLengthPtr = nullptr;
    SQLSMALLINT precision = 0;
    SQLSMALLINT scale = 0;
    SQLSMALLINT type = 0;

protected:
    // The concise type the interval code and `value` give (setType, setIntervalCode).
    void deriveType(SQLSMALLINT value);

private:
    BaseDescriptor& descriptor_;
};

// An application's row structure may place an indicator off its natural alignment (pyodbc's
// fast_executemany does): bound indicators are read and written byte-wise.
inline SQLLEN readIndicator(const SQLLEN* indicator)
{
    SQLLEN value;
    std::memcpy(&value, indicator, sizeof value);
    return value;
}
inline void writeIndicator(SQLLEN* indicator, SQLLEN value) { std::memcpy(indicator, &value, sizeof value); }

// Where one column's value of one row goes: the bound addresses moved to that row.
struct BaseBindTarget {
    SQLPOINTER data = nullptr;
    SQLLEN* indicator = nullptr;
    SQLLEN* octetLength = nullptr;
};

class BaseAXDRecord : public BaseRecord {
public:
    explicit BaseAXDRecord(BaseDescriptor& descriptor);

    SQLSMALLINT conciseType() const override { return cType; }
    void setType(SQLSMALLINT value) override;
    int copyFrom(const BaseRecord& source) override;

    // The addresses of row `row` (0-based) of the rowset: the bind offset the descriptor points
    // at, plus rowSize * row for row-wise binding (rowSize not 0), or row * octet length for the
    // value and row * sizeof(SQLLEN) for the indicator and length for column-wise binding.
    BaseBindTarget targetAt(SQLULEN rowSize, SQLULEN row) const;
    // Moves the record's own pointers to targetAt(rowSize, row); removeBindOffset moves them back
    // by exactly what was added.
    void applyBindOffset(SQLULEN rowSize, SQLULEN row);
    void removeBindOffset();
    // Forgets an applied offset without moving the pointers (they are being replaced).
    void forgetBindOffset() { dataShift_ = lengthShift_ = 0; }

    SQLSMALLINT cType = SQL_C_DEFAULT;

private:
    std::ptrdiff_t dataShift_ = 0;
    std::ptrdiff_t lengthShift_ = 0;
};

// Fields of implementation records.
class BaseIXDRecord : public BaseRecord {
public:
    using BaseRecord::BaseRecord;
    int copyFrom(const BaseRecord& source) override;

    // The text of the type's local name (through the connection), else its type name, else empty.
    std::string getLocalTypeName() const;

    // The type-information entry of the record's SQL type; it lives in the connection's table.
    const BaseTypeInfoEntry* typeInfo = nullptr;
};

class BaseIRDRecord : public BaseIXDRecord {
public:
    explicit BaseIRDRecord(BaseDescriptor& descriptor) : BaseIXDRecord(descriptor)
    {
        length = static_cast<SQLULEN>(-11);
    }
    int copyFrom(const BaseRecord& source) override;

    // The base column name when set, else the name, else empty.
    const std::string& getColumnName() const { return baseColumnName.empty() ? name : baseColumnName; }

    std::string baseColumnName;
    std::string catalogName;
    std::string label;
    std::string schemaName;
    std::string tableName;  // also the base table name
    SQLSMALLINT searchable = 0;
    SQLSMALLINT updatable = 0;
    std::uint32_t driverFlags = 0;  // kIrdComparable: answered as the driver's descriptor field 1902
    std::int16_t catalogValue = 0;  // what a catalog result keeps for the column: field 1903
};

class BaseIPDRecord : public BaseIXDRecord {
public:
    BaseIPDRecord(BaseDescriptor& descriptor, SQLSMALLINT number) : BaseIXDRecord(descriptor), parameterNumber(number)
    {
    }
    int copyFrom(const BaseRecord& source) override;

    // SQL_DESC_PARAMETER_TYPE answers the type in use; setting it sets both. The execution may
    // send an input-output parameter as input.
    SQLSMALLINT parameterTypeBound = SQL_PARAM_INPUT;
    SQLSMALLINT parameterType = SQL_PARAM_INPUT;
    SQLSMALLINT parameterNumber;
    // The precision and scale the parameter was described with, kept beside the base fields.
    SQLSMALLINT parameterPrecision = 0;
    SQLSMALLINT parameterScale = 0;
    std::uint16_t parameterFlags = 0;  // 0x4: borrowed by another descriptor

    // What the execution keeps for the parameter (baseparam.cpp, baseputdata.cpp): whether its
    // binding was checked, whether an input-output binding is sent as input, the value
    // SQLPutData collects for data at execution (pendingLength -1: NULL) and the total a long
    // value may reach (0: no limit). A later execution of the preparation may bind the
    // parameter with another type or size: each execution sends the types it binds.
    bool parameterValidated = false;
    bool inOutSentAsInput = false;
    std::string pendingData;
    SQLLEN pendingLength = 0;
    // The limit's units counted in the first pendingCountedBytes bytes of pendingData, kept so
    // that each piece counts only itself: recounting the whole value per piece made a value sent
    // in many pieces cost their square.
    std::size_t pendingUnits = 0;
    std::size_t pendingCountedBytes = 0;
    SQLLEN expectedLength = 0;
};

class BaseDescriptor : public ZoNode {
public:
    BaseDescriptor(BaseConnection& connection, std::uint32_t flags);
    ~BaseDescriptor() override;

    // ODBC functions of a descriptor: the operations of the table (baseapi.h). SQLCopyDesc's target
    // is this descriptor.
    BASE_API_DESCRIPTOR(BASE_API_DECLARE)
    // SQLFreeHandle: SQL_SUCCESS when the caller may delete the descriptor.
    virtual SQLRETURN freeHandle();

    BaseConnection& connection() const { return connection_; }
    BaseErrorList& diagnostics() { return errors_; }
    std::uint32_t descriptorFlags() const { return flags_; }
    bool isAutomatic() const { return flags_ & kDescAutomatic; }
    bool isImplementation() const { return flags_ & kDescImplementation; }
    bool isIrd() const { return flags_ & kDescImplementationRow; }
    bool isIpd() const { return isImplementation() && !isIrd(); }
    // The statement of an implementation descriptor; null for an application descriptor.
    virtual BaseStatement* statement() const { return nullptr; }

    // ---- Records
    // SQL_DESC_COUNT: the highest record number (record 0 not counted).
    SQLSMALLINT count() const { return records_.empty() ? 0 : static_cast<SQLSMALLINT>(records_.size() - 1); }
    // The record, or null when there is none of that number.
    BaseRecord* record(SQLSMALLINT number) const
    {
        if (number < 0 || static_cast<std::size_t>(number) >= records_.size())
            return nullptr;
        return records_[static_cast<std::size_t>(number)].get();
    }
    // Keeps records 0 to n, making the missing ones in order: 0, or 1 after the memory report
    // with the records made so far kept.
    int setRecordCount(SQLSMALLINT n);
    // Exactly n records, record 0 included (0 destroys all): 0 or 1.
    int setRecordArraySize(std::size_t n);

    // ---- Header fields
    SQLUSMALLINT* arrayStatusPtr() const { return arrayStatusPtr_; }
    void setArrayStatusPtr(SQLUSMALLINT* pointer) { arrayStatusPtr_ = pointer; }

    // ---- The statements that checked their bindings (application descriptors)
    virtual void forgetUsingStatements() {}
    // A statement that is going away leaves the list.
    virtual void forgetStatement(const BaseStatement&) {}

    SQLRETURN notImplemented(SQLUSMALLINT api);

protected:
    // The record with this number, as the descriptor's kind makes it; null after the report.
    virtual std::unique_ptr<BaseRecord> createRecord(SQLSMALLINT number);
    // SQLCopyDesc's copy from `source` into this descriptor: 0, or 1 after posting.
    virtual int copyFrom(const BaseDescriptor& source);

private:
    friend class BaseDescriptorCall;
    SQLRETURN getDescFieldBody(SQLSMALLINT recNumber, SQLSMALLINT field, SQLPOINTER value, SQLINTEGER bufferLength,
                               SQLINTEGER* stringLength);
    SQLRETURN setDescFieldBody(SQLSMALLINT recNumber, SQLSMALLINT field, SQLPOINTER value, SQLINTEGER bufferLength);
    int describeStatement();

    BaseConnection& connection_;
    BaseErrorList errors_;
    std::uint32_t flags_;
    std::atomic<const ZoThreadInfo*> outerCallThread_{nullptr};
    SQLUSMALLINT* arrayStatusPtr_ = nullptr;
    std::vector<std::unique_ptr<BaseRecord>> records_;
};

// Application descriptors: the header fields of binding and the statements that checked them.
class BaseAXD : public BaseDescriptor {
public:
    BaseAXD(BaseConnection& connection, std::uint32_t flags) : BaseDescriptor(connection, flags) {}

    // SQL_DESC_ARRAY_SIZE (SQL_ATTR_ROW_ARRAY_SIZE, SQL_ATTR_PARAMSET_SIZE).
    SQLULEN arraySize() const { return arraySize_; }
    void setArraySize(SQLULEN size) { arraySize_ = size; }
    // SQL_DESC_BIND_OFFSET_PTR (SQL_ATTR_ROW_BIND_OFFSET_PTR, SQL_ATTR_PARAM_BIND_OFFSET_PTR).
    SQLLEN* bindOffsetPtr() const { return bindOffsetPtr_; }
    void setBindOffsetPtr(SQLLEN* pointer) { bindOffsetPtr_ = pointer; }
    // SQL_DESC_BIND_TYPE (SQL_ATTR_ROW_BIND_TYPE, SQL_ATTR_PARAM_BIND_TYPE): 0 column-wise, else
    // the size of one row.
    SQLULEN bindType() const { return bindType_; }
    void setBindType(SQLULEN type) { bindType_ = type; }

    // The list is emptied by every change of a record's type or data pointer, so every statement
    // checks its bindings again; the header's sizes and pointers leave it as it is.
    void addUsingStatement(const BaseStatement& statement);
    bool isUsedByStatement(const BaseStatement& statement) const;
    void forgetUsingStatements() override;
    void forgetStatement(const BaseStatement& statement) override;

    BaseAXDRecord* axdRecord(SQLSMALLINT number) const { return static_cast<BaseAXDRecord*>(record(number)); }

protected:
    std::unique_ptr<BaseRecord> createRecord(SQLSMALLINT number) override;
    int copyFrom(const BaseDescriptor& source) override;

private:
    SQLULEN arraySize_ = 1;
    SQLLEN* bindOffsetPtr_ = nullptr;
    SQLULEN bindType_ = SQL_BIND_BY_COLUMN;
    // Statements of several threads can share one explicit descriptor.
    mutable std::mutex usingLock_;
    std::vector<const BaseStatement*> usingStatements_;
};

// Every application descriptor, implicit or explicitly allocated. An explicit one joins its
// connection's list; freeing it gives the statements that use it their implicit one back.
class BaseAXDWR : public BaseAXD {
public:
    BaseAXDWR(BaseConnection& connection, std::uint32_t flags);
    ~BaseAXDWR() override;
};

// Implementation descriptors: owned by their statement.
class BaseIXD : public BaseDescriptor {
public:
    BaseIXD(BaseStatement& statement, std::uint32_t flags);

    BaseStatement* statement() const override { return &statement_; }
    // SQL_DESC_ROWS_PROCESSED_PTR (SQL_ATTR_ROWS_FETCHED_PTR, SQL_ATTR_PARAMS_PROCESSED_PTR).
    SQLULEN* rowsProcessedPtr() const { return rowsProcessedPtr_; }
    void setRowsProcessedPtr(SQLULEN* pointer) { rowsProcessedPtr_ = pointer; }

protected:
    int copyFrom(const BaseDescriptor& source) override;

private:
    BaseStatement& statement_;
    SQLULEN* rowsProcessedPtr_ = nullptr;
};

class BaseIRD : public BaseIXD {
public:
    explicit BaseIRD(BaseStatement& statement) : BaseIXD(statement, kDescImplementationRow) {}
    BaseIRDRecord* irdRecord(SQLSMALLINT number) const { return static_cast<BaseIRDRecord*>(record(number)); }

protected:
    std::unique_ptr<BaseRecord> createRecord(SQLSMALLINT number) override;
};

class BaseIPD : public BaseIXD {
public:
    explicit BaseIPD(BaseStatement& statement) : BaseIXD(statement, 0) {}
    BaseIPDRecord* ipdRecord(SQLSMALLINT number) const { return static_cast<BaseIPDRecord*>(record(number)); }

protected:
    std::unique_ptr<BaseRecord> createRecord(SQLSMALLINT number) override;
};

// A statement's own IRD and IPD, with their record 0.
class BaseIRDWR : public BaseIRD {
public:
    explicit BaseIRDWR(BaseStatement& statement);
};

class BaseIPDWR : public BaseIPD {
public:
    explicit BaseIPDWR(BaseStatement& statement);
};

// The verbose type of a concise one: datetime types as SQL_DATETIME, intervals as SQL_INTERVAL.
SQLSMALLINT verboseType(SQLSMALLINT conciseType);

// Whether a concise type is a character or binary type, whose sizes are lengths.
bool isCharacterOrBinaryType(SQLSMALLINT type);
// Whether a concise type is DATE, TIME or TIMESTAMP, whose column size is the length of its text.
constexpr bool isDateTimeType(SQLSMALLINT type)
{
    return type == SQL_TYPE_DATE || type == SQL_TYPE_TIME || type == SQL_TYPE_TIMESTAMP;
}

// The descriptor's call bracket: the lock of the owning connection's model (the connection's
// own lock under the thread-safe model too, so descriptor calls never race on its lists).
class BaseDescriptorCall {
public:
    BaseDescriptorCall(BaseDescriptor& descriptor, SQLUSMALLINT api, bool outer = false);
    BaseDescriptorCall(const BaseDescriptorCall&) = delete;
    BaseDescriptorCall& operator=(const BaseDescriptorCall&) = delete;

    bool entered() const { return true; }
    SQLRETURN exit(SQLRETURN rc);

private:
    BaseDescriptor& descriptor_;
    BaseCall call_;
};
