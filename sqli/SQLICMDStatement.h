// sqli/SQLICMDStatement.h
//
// One statement on the server: prepared or executed at once, described, opened as a cursor
// (named, scrollable, held over commits), fetched in blocks whose rows are decoded one at a time
// into the driver's buffers, executed with parameter values, closed and released. The driver
// reaches every operation through the session's gates (SQLIClientAPI.h), which hold the session
// lock and lend the statement the session, its error handler and its socket for the call; the
// operations assume that lock is held. Failures are filed in the lent handler, never posted.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "sqli/SQLIBlob.h"
#include "sqli/SQLICommunication.h"
#include "sqli/SQLIDescription.h"
#include "sqli/SQLIRowBlock.h"

class SQLIClientAPI;
class ZoSock;

class SQLICMDStatement : public ZoObject {
public:
    enum class CursorMode : std::uint8_t {
        Plain = 0,
        Scroll = 1,
        Hold = 2,
        ScrollHold = 3
    };

    SQLICMDStatement() = default;
    ~SQLICMDStatement() override;
    SQLICMDStatement(const SQLICMDStatement&) = delete;
    SQLICMDStatement& operator=(const SQLICMDStatement&) = delete;

    // ---- Lent by the session's gates for the length of a call (none of them owned)
    void lend(SQLIClientAPI* session, SQLIErrorHandler* handler, ZoSock* socket);
    // Takes a handler in place of the one held, which is forgotten, never freed.
    void setErrorHandler(SQLIErrorHandler* handler) { handler_ = handler; }
    // The value the session's cancel callback gets while this statement waits.
    void setCallbackArgument(void* argument) { callbackArgument_ = argument; }

    // ---- Operations: SQLI_OK, SQLI_NO_DATA, a server sqlcode or a client failure, with a record
    // Text of up to 65535 bytes (kMsgSqliTextTooLong beyond, nothing sent); a null text files
    // kMsgSqliNoText and gives -1.
    SQLIResult prepareStatement(std::string_view text, std::uint16_t markerCount);
    SQLIResult executeImmediate(std::string_view text, std::uint16_t markerCount);
    // Keeps the name for the next open; nothing is sent.
    SQLIResult setCursorName(std::string_view name, CursorMode mode);
    SQLIResult openCursor() { return open(nullptr); }
    SQLIResult openCursorWithValues(const SQLIValueSet& values) { return open(&values); }
    // Runs a statement without a cursor; closes it afterwards when asked.
    SQLIResult executePrepared(bool closeAfterwards);
    SQLIResult executePreparedWithValues(const SQLIValueSet& values);
    // The next row decoded into the result entries' buffers; SQLI_NO_DATA after the last. Without
    // `decode` the row is only measured: currentRow() shows it, decodeCurrentRow() stores it.
    SQLIResult fetchNextRow(bool decode = true);
    // True when the next row is already in the block: serving it needs neither the socket nor
    // the session, so the gate serves it without the session lock (serveBufferedRow).
    bool hasBufferedRow() const { return block_.hasNext(); }
    // The buffered row as fetchNextRow gives it, filing nothing: SQLI_OK, or the failure that
    // fileRowFailure then files under the lock.
    SQLIResult serveBufferedRow(bool decode);
    SQLIResult fileRowFailure(SQLIResult rc);
    // Stores the row last measured into the buffers: SQLI_OK, or SQLI_PROTOCOL_ERROR filed.
    SQLIResult decodeCurrentRow();
    // The current row as the server sent it, from a fetch that gave one until the next fetch,
    // the release or reset; `row` is null when there is none.
    struct RowView {
        const std::uint8_t* row = nullptr;
        const SQLIColumnSpan* spans = nullptr;
        bool floatSwap = false;  // FLOAT and SMALLFLOAT bytes come in the other order
    };
    RowView currentRow() const
    {
        const std::uint8_t* row = block_.servedRow();
        return row && spans_ ? RowView{row, spans_, traits_.floatSwap} : RowView{};
    }
    // The row at a 1-based absolute position of a scroll cursor; SQLI_NO_DATA outside the result.
    SQLIResult scrollFetch(std::uint32_t position);
    // Reopens the cursor with the key bound to its one marker and fetches that row.
    SQLIResult fetchByKey(std::int32_t key);
    SQLIResult closeCursor();
    SQLIResult releaseStatement();
    // Describes "select <column> from <table> where 0=1" on a server statement of its own (the
    // statement's description and cursor are left as they are): 0 with the last column's type
    // word and length, or SQLI_NO_DATA when nothing was described (a server error included).
    SQLIResult describeColumn(std::string_view table, std::string_view column, std::uint16_t& type,
                              std::uint32_t& length);
    // The out-of-band cancel byte from a one-byte buffer of its own; touches no state of the
    // statement, so it may run while another thread waits in one of its operations.
    static SQLIResult sendCancel(ZoSock& socket);
    // Forgets everything: texts, description, rows, handler; releases the buffer.
    void reset();

    // ---- Large objects (SQLIBlob.cpp)
    // The contents of a BYTE or TEXT value by its row's 56-byte descriptor, every piece handed to
    // the sink; `copied` counts the bytes the sink kept.
    SQLIResult readByteOrText(const std::uint8_t* descriptor, SQLILobSink& sink, std::size_t& copied);
    // Opens a smart large object by its 72-byte handle for reading.
    SQLIResult openSmartLob(const std::uint8_t* handle, std::int32_t& descriptor);
    // Asks for `size` bytes from `offset` of the open object: `total` is what the server
    // announced it sends (also kept in the record), `copied` what the sink kept.
    SQLIResult readSmartLob(SQLISmartLobRead& record, std::uint64_t offset, std::uint32_t size, SQLILobSink& sink,
                            std::size_t& copied, std::uint32_t& total);
    SQLIResult closeSmartLob(std::int32_t descriptor);

    // ---- What the server told
    SQLIValueSet& resultColumns() { return description_.result(); }
    const SQLIDescription& description() const { return description_; }
    std::uint16_t statementType() const { return description_.statementType(); }
    std::uint16_t statementId() const { return description_.statementId(); }
    std::uint32_t tupleSize() const { return description_.tupleSize(); }
    std::uint32_t rowsPerFetch() const;
    // The row count of the last DONE element: rows affected, or rows a cursor delivered; -1 none.
    std::int64_t rowCount() const { return rowCount_; }
    // The two further values of the last DONE after an execute (statement attributes 1048, 1049).
    std::uint32_t doneValue1() const { return doneValue1_; }
    std::uint32_t doneValue2() const { return doneValue2_; }
    bool endOfCursor() const { return endOfCursor_; }
    CursorMode cursorMode() const { return mode_; }
    std::string_view cursorName() const { return cursorName_.view(); }

private:
    // Brackets one operation: its start, and the cancel argument returned to none at its end.
    class Operation {
    public:
        explicit Operation(SQLICMDStatement& s) : s_(s), rc_(s.startOperation()) {}
        ~Operation() { s_.comm_.setCancelArgument(nullptr); }
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;
        SQLIResult result() const { return rc_; }

    private:
        SQLICMDStatement& s_;
        SQLIResult rc_;
    };
    SQLIResult startOperation();
    enum class FetchKind : std::uint8_t {
        Next,
        Scroll,
        Key
    };
    SQLIResult open(const SQLIValueSet* values);
    SQLIResult sendOpen(const SQLIValueSet* values);
    SQLIResult sendExecute(const SQLIValueSet* values, bool closeAfterwards);
    SQLIResult sendText(SQLIMessageCode code, std::string_view text, std::uint16_t markerCount);
    SQLIResult readPrepareReply(bool immediate);
    SQLIResult readExecuteReply(bool& keepCursor);
    SQLIResult runExecute(const SQLIValueSet* values, bool closeAfterwards);
    SQLIResult readErrorAndEnd();
    // Element readers of the walks: what goes wrong is kept in the buffer (SQLICommunication.h).
    void readDone(bool keepExtras);
    void readTuple(bool atStart);
    void appendRowBytes(std::size_t count, bool padded);
    SQLIResult readFetchReply(FetchKind kind);
    SQLIResult readFetchDone(FetchKind kind, bool anyRow);
    void putFetchRequest(FetchKind kind, std::uint32_t position);
    SQLIResult fetchBlock(FetchKind kind, std::uint32_t position);
    SQLIResult decodeNext(bool decode);
    SQLIResult takeRow(bool decode);
    // Every request of a statement starts with [4][u16 id].
    void startStatementRequest(std::uint16_t id);
    // Sends the request built: SQLI_OK, or the failure with its record filed (failed()).
    SQLIResult flush();
    // Sends the request built and reads a reply of END alone (with transaction status elements
    // when `allowStatus`).
    SQLIResult sendForEnd(bool allowStatus);
    SQLIResult readEndOnly(bool allowStatus);
    // [4][u16 id], the codes, END; answered by END alone.
    SQLIResult endOnlyRequest(std::uint16_t id, std::initializer_list<SQLIMessageCode> codes, bool allowStatus);
    // Uploads every non-NULL value bound for a BLOB or CLOB into an object of its own, whose
    // handle the bind then sends; releaseLobHandles lets every object made go again.
    SQLIResult prepareLargeObjects(const SQLIValueSet& values, const SQLIValueSet* describing);
    SQLIResult releaseLobHandles();
    const std::uint8_t* lobHandles() const { return lobHandles_.empty() ? nullptr : lobHandles_.data(); }
    SQLIResult createSmartLob(std::uint8_t* handle, std::int32_t& descriptor);
    SQLIResult uploadSmartLob(std::size_t index, const SQLIValue& value);
    SQLIResult releaseSmartLob(const std::uint8_t* handle);
    SQLIResult closeLobDescriptor(std::int32_t descriptor, bool internal);
    SQLIResult startRoutineCall(std::string_view routine, std::uint16_t arguments, bool internal);
    SQLIResult sendRoutineCall(bool allowStatus, bool internal);
    SQLIResult finishRoutineCall();
    SQLIResult readIntegerResult(std::int32_t& value);
    void putIntegerArgument(std::int32_t value);
    void putExtendedArgument(std::string_view typeName, const std::uint8_t* bytes, std::uint32_t length);
    void readPiece(std::size_t n, bool padded, SQLILobSink& sink, std::size_t& copied);
    // A failure of a large-object exchange: server errors of the internal ones at position 0.
    SQLIResult lobFailed(SQLIResult rc, bool internal);
    SQLIResult probeColumn(const char* text, std::size_t size, std::uint16_t& type, std::uint32_t& length,
                           std::uint16_t& id, bool& haveId);
    SQLIResult failed(SQLIResult rc);
    SQLIResult serverFailed(SQLIResult rc, std::uint16_t position);
    SQLIErrorRecord* addError(std::uint32_t messageId);

    SQLIClientAPI* session_ = nullptr;  // lent by the gate
    SQLIErrorHandler* handler_ = nullptr;  // lent: the connection's
    SQLICommunication comm_;
    SQLIServerTraits traits_;
    void* callbackArgument_ = nullptr;
    SQLIKeptText text_;
    std::uint16_t markerCount_ = 0;
    SQLIDescription description_;
    SQLIKeptText cursorName_;
    CursorMode mode_ = CursorMode::Plain;
    SQLIRowBlock block_;
    const SQLIColumnSpan* spans_ = nullptr;  // the served row's columns, valid while it is
    bool endOfCursor_ = false;
    std::int64_t rowCount_ = -1;
    std::uint32_t doneValue1_ = 0;
    std::uint32_t doneValue2_ = 0;
    // The working array of the execution's BLOB and CLOB parameters: 72 bytes a value, and
    // which of them hold an object made for it.
    std::vector<std::uint8_t> lobHandles_;
    std::vector<bool> lobCreated_;
};
