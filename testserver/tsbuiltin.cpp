// testserver/tsbuiltin.cpp
//
// The engine of a session before any data is involved: the session statements and the float
// probe that every login runs, answered with SMALLFLOAT 1.0 in the server's float order. Any
// other text is a syntax error at its first character.
#include <bit>
#include <cstring>

#include "testserver/tscodes.h"
#include "testserver/tsengine.h"
#include "testserver/tssessionsql.h"

namespace ifxtest {

namespace {

// A canned query of one column and one row. Bind values are ignored, and neither execute nor open
// can fail.
class FloatProbe : public PreparedStatement {
public:
    explicit FloatProbe(bool bigEndian) : bigEndian_(bigEndian)
    {
        columns_.push_back(ColumnDesc{.name = "(1::smallfloat)", .typeWord = type::SmallFloat,
                                      .length = 4, .slot = 4});
    }
    std::uint16_t statementType() const override { return stmttype::Select; }
    const std::vector<ColumnDesc>& columns() const override { return columns_; }
    bool returnsRows() const override { return true; }
    bool execute(const std::vector<BindValue>&, ExecResult& out, SqlError&) override
    {
        out = ExecResult{.rows = 1};
        return true;
    }
    bool open(const std::vector<BindValue>&, RowSet& rows, SqlError&) override
    {
        std::uint32_t bits = std::bit_cast<std::uint32_t>(1.0f);
        std::uint8_t b[4];
        // 1.0f is 0x3F800000. Big-endian shifts by 24, 16, 8 and 0 and gives 3F 80 00 00; the
        // other order gives 00 00 80 3F.
        for (int i = 0; i < 4; ++i)
            b[i] = static_cast<std::uint8_t>(bits >> (bigEndian_ ? 24 - 8 * i : 8 * i));
        rows = RowSet{};
        rows.data.assign(b, b + 4);
        // The offsets are the start and end of the single row, and must match the four data bytes
        // and the column's length.
        rows.offsets = {0, 4};
        return true;
    }

private:
    bool bigEndian_;
    std::vector<ColumnDesc> columns_;
};

class BuiltinSession : public EngineSession {
public:
    explicit BuiltinSession(bool bigEndian) : bigEndian_(bigEndian) {}
    std::unique_ptr<PreparedStatement> prepare(const std::string& text, std::uint16_t, SqlError& error) override
    {
        if (normalizedSql(text) == "select 1::smallfloat from informix.systables where tabid = 1")
            return std::make_unique<FloatProbe>(bigEndian_);
        // This may fail in two ways: with an error already filled in, or with sqlcode still 0 for
        // a text it does not take.
        if (auto statement = prepareSessionStatement(text, error))
            return statement;
        // Only an unset error becomes the syntax error, so a more precise one survives. The caller
        // must pass in an error whose sqlcode is 0.
        if (error.sqlcode == 0)
            error = SqlError{.sqlcode = sqlcode::SyntaxError, .position = 1};
        return nullptr;
    }
    // There is no data to change, so the transaction calls just succeed.
    bool begin(SqlError&) override { return true; }
    bool commit(SqlError&) override { return true; }
    bool rollback(SqlError&) override { return true; }
    void setInterruptCheck(bool (*)(void*), void*) override {}

private:
    bool bigEndian_;
};

}  // namespace

// Only the float order is taken from the settings. The registry, cursor directory and error go
// unused, and a session is always returned.
std::unique_ptr<EngineSession> openEngineSession(DatabaseRegistry&, const SessionSettings& settings,
                                                 const CursorDirectory&, SqlError&)
{
    return std::make_unique<BuiltinSession>(settings.floatBigEndian);
}

}  // namespace ifxtest
