// foundation/xpst.h
//
// Saving a result set as an XML record-set document (UTF-8, with an XML Schema of the 1999
// version that describes its records): one file with the schema inline (XML type 1), or a data
// file and a schema file beside it (XML type 2). The statement layer reads the rows into an
// XPstTempData and hands the column descriptions and the store to a writer through the xpst*
// functions. The writer builds both files as temporary files in the target directory and renames
// them over their targets only once everything was written, so an existing file is replaced only
// by a complete document. Every failure is posted to the calling thread's diagnostics list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/bos.h"
#include "foundation/zoobject.h"

class ZoTmpFile;

// The SQL types a column may have here (the ODBC numbers; the foundation has no ODBC headers).
enum XPstSqlType : std::int32_t {
    kXPstChar = 1,
    kXPstNumeric = 2,
    kXPstDecimal = 3,
    kXPstInteger = 4,
    kXPstSmallInt = 5,
    kXPstFloat = 6,
    kXPstReal = 7,
    kXPstDouble = 8,
    kXPstVarChar = 12,
    kXPstDate = 91,
    kXPstTime = 92,
    kXPstTimestamp = 93,
    kXPstLongVarChar = -1,
    kXPstBinary = -2,
    kXPstVarBinary = -3,
    kXPstLongVarBinary = -4,
    kXPstBigInt = -5,
    kXPstTinyInt = -6,
    kXPstBit = -7,
    kXPstWChar = -8,
    kXPstWVarChar = -9,
    kXPstWLongVarChar = -10,
};

// The value layouts of the date and time types, as the ODBC structures hold them.
struct XPstDate {
    std::int16_t year;
    std::uint16_t month;
    std::uint16_t day;
};
struct XPstTime {
    std::uint16_t hour;
    std::uint16_t minute;
    std::uint16_t second;
};
struct XPstTimestamp {
    std::int16_t year;
    std::uint16_t month;
    std::uint16_t day;
    std::uint16_t hour;
    std::uint16_t minute;
    std::uint16_t second;
    std::uint32_t fraction;
};

// One result column. The name is UTF-8. Every nullable value other than 0 (no NULLs) admits NULL.
struct XPstColumn {
    std::string name;
    std::int32_t sqlType = 0;
    std::uint64_t length = 0;  // 0 for NUMERIC and DECIMAL
    std::uint32_t precision = 0;  // NUMERIC and DECIMAL only
    std::uint32_t scale = 0;
    std::int32_t nullable = 0;
    bool isUnsigned = false;
};

// A store of byte values in three temporary stores: the bytes, the offset of each value and its
// length (-1 for NULL). Offsets and lengths are 64-bit, so a store may pass 4 GiB. In write mode
// it owns the stores; in read mode it borrows a writer's.
class XPstTempData : public ZoObject {
public:
    XPstTempData() = default;
    ~XPstTempData() override;
    XPstTempData(const XPstTempData&) = delete;
    XPstTempData& operator=(const XPstTempData&) = delete;

    // Write mode with stores of its own when none is given, else read mode over the three given
    // (with the sizes taken from them). 0, or 1 after the out-of-memory report.
    int initialise(ZoTmpFile* bytes = nullptr, ZoTmpFile* offsets = nullptr, ZoTmpFile* lengths = nullptr);
    // A whole value (length -1: NULL, data may be null). 0, or 1 (read mode, null data with a
    // positive length, or a store failed after its diagnostic).
    int append(const void* data, std::int64_t length);
    // A value that arrives in pieces: begin, any number of pieces, then end (null: NULL).
    int beginValue();
    int appendPiece(const void* data, std::size_t length);
    int endValue(bool null);
    // Read mode: the next value in `data` (null for NULL or an empty value) and its length (-1
    // for NULL). 0, or 1 after a diagnostic.
    int next(std::vector<char>& data, std::int64_t& length);

    ZoTmpFile* bytesStore() const { return bytes_; }
    ZoTmpFile* offsetsStore() const { return offsets_; }
    ZoTmpFile* lengthsStore() const { return lengths_; }

private:
    ZoTmpFile* bytes_ = nullptr;
    ZoTmpFile* offsets_ = nullptr;
    ZoTmpFile* lengths_ = nullptr;
    std::uint64_t byteTotal_ = 0;
    std::uint64_t lengthPosition_ = 0;
    std::uint64_t offsetPosition_ = 0;
    std::uint64_t valueStart_ = 0;  // the byte total where the value being appended began
    bool readMode_ = false;
    bool ownsStores_ = false;
    bool inValue_ = false;
};

// The writer's state machine and files; the record-set layout comes from XPstTarveloPersist.
// Operations answer 0 for success, 1 for a failure (a message posted, the writer reset) and 2
// for a call in the wrong state.
class XPstPersist : public ZoObject {
public:
    enum State : std::int32_t {
        kClosed = 0,
        kOpen = 1,  // temporary files created
        kSchemaWritten = 2,
    };
    ~XPstPersist() override;

    virtual int open(const std::string& fileName, std::int32_t xmlType);
    virtual int writeSchema(const XPstColumn* columns, std::size_t count);
    virtual int writeRows(ZoTmpFile* valueStore, ZoTmpFile* offsetStore, ZoTmpFile* lengthStore,
                          std::uint64_t rowCount);
    virtual int finish();
    virtual int reset();

    State state() const { return state_; }
    // The temporary files while they exist (tests look for them), empty otherwise.
    std::string temporaryBase() const { return tempBase_; }

protected:
    // Where a document goes: the file and the text not yet written to it.
    struct Output {
        ZoFileHandle handle = 0;
        std::uint64_t position = 0;
        std::string pending;
    };

    virtual int createTempFiles();
    virtual void closeFiles();
    virtual void deleteTempFiles();
    virtual int writeXmlDeclaration();
    virtual int writeSchemaHeader() = 0;
    virtual int writeSchemaTrailer() = 0;
    virtual int writeSchemaElement(const XPstColumn& column) = 0;
    virtual int writeDataHeader() = 0;
    virtual int writeDataTrailer() = 0;
    virtual int beginRecord() = 0;
    virtual int endRecord() = 0;
    virtual int writeField(const XPstColumn& column, const char* value, std::int64_t length) = 0;

    // Appends text to an output, writing it out once enough has gathered: 0, or 1 after the
    // file's diagnostic.
    int put(Output& out, std::string_view text);
    int flush(Output& out);
    Output& dataOutput() { return data_; }
    Output& schemaOutput() { return xmlType_ == 2 ? schema_ : data_; }
    const std::string& fileName() const { return fileName_; }
    std::int32_t xmlType() const { return xmlType_; }
    // The target file's name without directory, up to its first ".".
    std::string baseName() const;
    // The directory part of the target name, with its final "/"; empty for a bare name.
    std::string directory() const;

private:
    std::string fileName_;
    std::int32_t xmlType_ = 0;
    std::string tempBase_;
    Output data_;
    Output schema_;
    State state_ = kClosed;
    std::vector<XPstColumn> columns_;
};

// The record-set layout: the templates, the indents, the schema element of each SQL type and
// the value text of each.
class XPstTarveloPersist : public XPstPersist {
public:
    int open(const std::string& fileName, std::int32_t xmlType) override;

protected:
    int writeSchemaHeader() override;
    int writeSchemaTrailer() override;
    int writeSchemaElement(const XPstColumn& column) override;
    int writeDataHeader() override;
    int writeDataTrailer() override;
    int beginRecord() override;
    int endRecord() override;
    int writeField(const XPstColumn& column, const char* value, std::int64_t length) override;

private:
    int writeLines(Output& out, std::string_view text);
    std::string_view schemaHeader_;
    std::string_view schemaTrailer_;
    std::string_view dataHeader_;
    std::string_view dataTrailer_;
    std::uint32_t elementIndent_ = 0;
    std::uint32_t recordIndent_ = 0;
    std::uint32_t fieldIndent_ = 0;
    std::string builtHeader_;
};

// The C-style interface of the statement layer. Each answers 0, or 1 (2 for a call in the
// writer's wrong state) after posting to the calling thread's list; diagnostics already in the
// list stay.
int xpstCreateTempData(XPstTempData** out) noexcept;
int xpstAppendValue(XPstTempData* store, const void* data, std::int64_t length) noexcept;
int xpstFreeTempData(XPstTempData* store) noexcept;
int xpstCreatePersist(const char* fileName, std::int32_t xmlType, XPstPersist** out) noexcept;
int xpstSetColumns(XPstPersist* persister, const XPstColumn* columns, std::size_t count) noexcept;
int xpstWriteRows(XPstPersist* persister, XPstTempData* store, std::uint64_t rowCount) noexcept;
// Both delete the persister.
int xpstFinish(XPstPersist* persister) noexcept;
int xpstAbort(XPstPersist* persister) noexcept;

// The text helpers of the layout, shared with the tests.
// A number with `digits` (7 or 15) significant digits in the shortest plain form of at most
// digits + 2 characters, else in exponent form: 0.5 ".5", 1e20 "1E20".
std::string formatRealNumber(double value, int digits);
// Text for element content and attribute values: the five XML specials as entities, CR as a
// character reference (so a parser keeps it), and every other C0 control character, which XML
// 1.0 cannot carry at all, as U+FFFD.
void appendXmlEscaped(std::string& out, std::string_view text);
// A column name as an XML element name: a valid name stays as it is; every character a name
// cannot hold there (and a "_" that would read as the start of such a code) becomes _xHHHH_ with
// its code point, an empty name "_".
std::string encodeXmlName(std::string_view name);
