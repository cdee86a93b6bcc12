// informix/infspool.h
//
// The spooled rows of a scrollable SELECT whose long columns keep it off a server scroll cursor:
// every row is read at execution and kept in a temporary store (memory first, a file beyond), so
// any row can be served again by its number. A row's record holds, per column, its u16 length
// word, u16 indicator, u32 data size and the data: the text's own length for character types
// (so a value of the column's full length reads back terminated, and short values cost little),
// the buffer's form for the others, nothing for NULL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/zotmpfile.h"
#include "sqli/SQLIValue.h"

class InfRowSpool {
public:
    // Forgets the rows; the store's memory stays for the next result.
    void reset();
    // Appends the row the columns' buffers hold: 0, or 1 after posting.
    int append(const SQLIValueSet& columns);
    std::size_t rows() const { return offsets_.size(); }
    // Writes row `row` (0-based, below rows()) back into the columns' buffers: 0, or 1 after posting.
    int load(std::size_t row, SQLIValueSet& columns);

private:
    ZoTmpFile store_;
    std::vector<std::uint64_t> offsets_;  // where each row's record starts
    std::uint64_t end_ = 0;
    std::vector<unsigned char> record_;  // one record on its way in or out; its capacity stays
};
