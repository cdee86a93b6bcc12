// informix/infcurrentrow.cpp
//
// WHERE CURRENT OF on a cursor whose server cursor cannot be positioned (autocommit, or a
// scrollable cursor). A keyset-driven cursor knows the ROWID of each of its rows, so its current
// row is named exactly by "ROWID = 'n'", one row whatever its values; any other cursor leaves it
// to the framework's comparison of the current values, which can find several rows alike.
#include <string>

#include "framework/basesql.h"
#include "informix/infstmt.h"

bool InfStatement::currentRowid(std::int32_t& rowid)
{
    const SQLULEN row = getCurrentRowNumber();
    if (!usesRowidKeyset_ || row == 0 || row > rowids_.size() || !isCurrentRowValid())
        return false;
    rowid = rowids_[row - 1];
    return true;
}

int InfStatement::buildCurrentRowCondition(BaseStatement& cursor, BaseSqlString& text)
{
    std::int32_t rowid = 0;
    auto* keyed = dynamic_cast<InfStatement*>(&cursor);
    if (!keyed || !keyed->currentRowid(rowid))
        return BaseStatement::buildCurrentRowCondition(cursor, text);
    currentRowConditionFixed = true;
    currentRowConditionRow = cursor.getCurrentRowNumber();
    return text.replaceSubstring({text.currentOfOffset, text.currentOfLength},
                                 "ROWID = '" + std::to_string(rowid) + "'");
}
