// framework/basecurrentrow.cpp
//
// The current-row condition at execution. A positioned UPDATE or DELETE whose WHERE CURRENT OF
// became a comparison of the named cursor's columns is prepared only here, before each
// parameter set: the cursor's current values are read, a NULL value turns its comparison into
// IS NULL (a NULL never compares equal), the text is prepared again only when that pattern
// changed, and the values that are not NULL go to the driver as parameters after the
// statement's own, described by a descriptor pair of the statement's own so that the
// application's descriptors never carry them.
#include <cstring>

#include "framework/baseconn.h"
#include "framework/basedesc.h"
#include "framework/baseerr.h"
#include "framework/basesql.h"
#include "framework/basestmt.h"
#include "framework/basestring.h"
#include "resources/tzmessageids.h"

namespace {
constexpr std::string_view kIsNull = "IS NULL";
constexpr std::string_view kEquals = "=     ?";
constexpr std::string_view kLike = "LIKE  ?";
}  // namespace

BaseAXDRecord* BaseStatement::parameterApplicationRecord(const BaseIPDRecord& record) const
{
    if (currentRowIpd_ && &record.descriptor() == currentRowIpd_.get())
        return currentRowApd_->axdRecord(record.parameterNumber);
    return apd().axdRecord(record.parameterNumber);
}

int BaseStatement::describeCurrentRowValues()
{
    if (!currentRowIpd_) {
        currentRowApd_ = makeOrReport<BaseAXD>(connection_, kDescAutomatic);
        currentRowIpd_ = makeOrReport<BaseIPDWR>(*this);
        if (!currentRowApd_ || !currentRowIpd_) {
            currentRowApd_.reset();
            currentRowIpd_.reset();
            return 1;
        }
    }
    SQLSMALLINT active = 0;
    for (const BaseCofCRecord& value : currentRowParameters)
        active = static_cast<SQLSMALLINT>(active + (value.isNull ? 0 : 1));
    if (currentRowApd_->setRecordCount(active) != 0 || currentRowIpd_->setRecordCount(active) != 0)
        return 1;
    SQLSMALLINT n = 0;
    for (BaseCofCRecord& value : currentRowParameters) {
        if (value.isNull)
            continue;
        ++n;
        BaseIPDRecord& ipdRecord = *currentRowIpd_->ipdRecord(n);
        ipdRecord.setType(value.sqlType);
        ipdRecord.length = value.length;
        ipdRecord.precision = value.precision;
        ipdRecord.scale = value.scale;
        ipdRecord.parameterType = ipdRecord.parameterTypeBound = SQL_PARAM_INPUT;
        BaseAXDRecord& apdRecord = *currentRowApd_->axdRecord(n);
        apdRecord.cType = value.cType;
        apdRecord.dataPtr = value.value.data();
        apdRecord.octetLength = static_cast<SQLLEN>(value.value.size());
        apdRecord.indicatorPtr = apdRecord.octetLengthPtr = &value.valueLength;
    }
    return 0;
}

int BaseStatement::rewriteNullParameters()
{
    BaseStatement* cursor = positionedCursorStatement.load(std::memory_order_acquire);
    if (!cursor || !keptSqlString) {
        postErrorMessage(kKindInvalidCursorState, kMsgCurrentOfNotPositioned);
        return 1;
    }
    bool changed = !currentRowPrepared;
    for (BaseCofCRecord& value : currentRowParameters) {
        const SQLLEN size = value.cType == SQL_C_WCHAR ? value.bufferLength * 2 : value.bufferLength;  // SQLWCHAR units
        value.value.resize(static_cast<std::size_t>(size > 0 ? size : 1));
        value.valueLength = 0;
        // The cursor's own SQLGetData progress is left as it was.
        const std::size_t sourceOffset = cursor->partialSourceOffset;
        const std::size_t convertedOffset = cursor->partialConvertedOffset;
        const std::size_t pieceLength = cursor->partialPieceLength;
        const bool converted = cursor->partialConverted;
        std::string convertedText = std::move(cursor->partialConvertedText);
        const SQLUSMALLINT column = cursor->getDataColumn_;
        const SQLSMALLINT cType = cursor->getDataCType_;
        const SQLLEN returned = cursor->getDataReturned_;
        const bool whole = cursor->columnFullyReturned_;
        cursor->resetGetDataProgress();
        BaseOutString out(value.value.data(), static_cast<SQLLEN>(value.value.size()), &value.valueLength,
                          &value.valueLength,
                          value.cType == SQL_C_WCHAR      ? 2
                              : value.cType == SQL_C_CHAR ? 1
                                                          : 0);
        const int failed = cursor->getColumnData(value.column, value.cType, out);
        cursor->partialSourceOffset = sourceOffset;
        cursor->partialConvertedOffset = convertedOffset;
        cursor->partialPieceLength = pieceLength;
        cursor->partialConverted = converted;
        cursor->partialConvertedText = std::move(convertedText);
        cursor->getDataColumn_ = column;
        cursor->getDataCType_ = cType;
        cursor->getDataReturned_ = returned;
        cursor->columnFullyReturned_ = whole;
        if (failed) {
            postErrorMessage(kKindGeneralError, kMsgPositionedValueUnreadable)->addIntParam(value.column);
            return 1;
        }
        if ((value.valueLength == SQL_NULL_DATA) != value.isNull)
            changed = true;
    }
    if (!changed)
        return 0;
    if (currentRowPrepared) {
        currentRowPrepared = false;
        if (unprepare() != 0)
            return 1;
    }
    BaseSqlString& text = *keptSqlString;
    text.cutMarkerOffsets(getDriverParameterCount());
    char* bytes = text.data();
    for (BaseCofCRecord& value : currentRowParameters) {
        // The seven characters keep their length, so no offset moves.
        value.isNull = value.valueLength == SQL_NULL_DATA;
        const std::string_view comparison = value.isNull ? kIsNull : value.like ? kLike : kEquals;
        std::memcpy(bytes + value.operatorOffset, comparison.data(), comparison.size());
        if (!value.isNull && text.addMarkerOffset(value.operatorOffset + 6) != 0)
            return 1;
    }
    if (describeCurrentRowValues() != 0)
        return 1;
    // The driver may edit the text it prepares: it is given a copy, and the kept text stays the
    // one whose offsets the next rewrite uses.
    BaseSqlString prepared(text.mode());
    if (prepared.copyFrom(text) != 0 || prepareOnServer(prepared) != 0)
        return 1;
    currentRowPrepared = true;
    resultDescribed = true;
    cursorState_ = BaseCursorState::Prepared;
    return 0;
}

int BaseStatement::sendCurrentRowParameters()
{
    const SQLUSMALLINT own = getDriverParameterCount();
    SQLUSMALLINT j = 0;
    for (BaseCofCRecord& value : currentRowParameters) {
        if (value.isNull)
            continue;
        ++j;
        if (putParameterValue(static_cast<SQLUSMALLINT>(own + j), value.value.data(), value.valueLength, 0) != 0)
            return 1;
    }
    return 0;
}
