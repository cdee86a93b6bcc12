// foundation/zoxa.h
//
// The X/Open XA interface as this platform's C compilers lay it out: the transaction id and
// the switch of entry points a transaction manager calls, with the return codes and flags.
// On LP64 Linux every `long` of the standard header is 64 bits, so an id is 152 bytes and the
// flags arguments are 64-bit; the wire carries them as 32-bit numbers. The layout must stay
// the standard header's, since external transaction managers are built against it.
#pragma once

#include <cstdint>

extern "C" {
struct ZoXid {
    long formatID;  // -1: the null id
    long gtrid_length;  // 1 to 64
    long bqual_length;  // 1 to 64
    char data[128];  // the gtrid followed by the bqual
};

struct ZoXaSwitch {
    char name[32];
    long flags;
    long version;
    int (*xa_open_entry)(char* info, int rmid, long flags);
    int (*xa_close_entry)(char* info, int rmid, long flags);
    int (*xa_start_entry)(ZoXid* xid, int rmid, long flags);
    int (*xa_end_entry)(ZoXid* xid, int rmid, long flags);
    int (*xa_rollback_entry)(ZoXid* xid, int rmid, long flags);
    int (*xa_prepare_entry)(ZoXid* xid, int rmid, long flags);
    int (*xa_commit_entry)(ZoXid* xid, int rmid, long flags);
    int (*xa_recover_entry)(ZoXid* xids, long count, int rmid, long flags);
    int (*xa_forget_entry)(ZoXid* xid, int rmid, long flags);
    int (*xa_complete_entry)(int* handle, int* retval, int rmid, long flags);
};
}

static_assert(sizeof(ZoXid) == 3 * sizeof(long) + 128, "the X/Open id has no padding");

namespace zoxa {
constexpr int kOk = 0;
constexpr int kReadOnly = 3;
constexpr int kRetry = 4;
constexpr int kHeuristicMixed = 5;
constexpr int kHeuristicRollback = 6;
constexpr int kHeuristicCommit = 7;
constexpr int kHeuristicHazard = 8;
constexpr int kNoMigrate = 9;
constexpr int kRollbackBase = 100;
constexpr int kRollbackEnd = 107;
constexpr int kAsync = -2;
constexpr int kRmError = -3;
constexpr int kNotA = -4;
constexpr int kInvalid = -5;
constexpr int kProtocol = -6;
constexpr int kRmFail = -7;
constexpr int kDuplicateId = -8;
constexpr int kOutside = -9;

constexpr long kNoFlags = 0;
constexpr long kJoin = 0x00200000;
constexpr long kSuspend = 0x02000000;
constexpr long kSuccess = 0x04000000;
constexpr long kResume = 0x08000000;
constexpr long kFail = 0x20000000;
constexpr long kOnePhase = 0x40000000;
}  // namespace zoxa
