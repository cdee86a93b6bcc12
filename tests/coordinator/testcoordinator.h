/* tests/coordinator/testcoordinator.h
 *
 * The test coordinator: a transaction coordinator library for the tests only. The driver
 * loads it through the TransactionCoordinator setting; a test links it too, so both share one
 * instance, begins a transaction, enlists connections in it with SQL_ATTR_ENLIST_IN_DTC and
 * commits or aborts it from here. Phase one runs on a thread of the coordinator, as a real
 * coordinator's would. Faults: the next call of a coordinator step can be made to fail, and a
 * prepare can be sent without its second phase. Every call is logged (the open string never is).
 */
#ifndef TZ_TEST_COORDINATOR_H
#define TZ_TEST_COORDINATOR_H

#include <stddef.h>

#include "framework/tzcoordinator.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TzTestTransaction TzTestTransaction;

enum {
    TZ_TEST_COMMITTED = 0,
    TZ_TEST_ABORTED = 1,
    TZ_TEST_STUCK = -1 /* an answer did not come within the wait limit */
};

TzTestTransaction* tzTestBegin(void);
/* Phase one on every branch enlisted (with one branch and allowSinglePhase, a single-phase
 * prepare), then commit when every branch prepared, else abort the branches. */
int tzTestCommit(TzTestTransaction* transaction, int allowSinglePhase);
/* Phase one only: 0 when every branch prepared or answered read-only, 1 when one failed. */
int tzTestPrepare(TzTestTransaction* transaction);
/* Aborts every branch not finished yet. */
int tzTestAbort(TzTestTransaction* transaction);
void tzTestEnd(TzTestTransaction* transaction);
/* The results the branch (in enlistment order) reported for its prepare and its second phase;
 * 1 (no answer) when none came. */
TzResult tzTestPrepareResult(TzTestTransaction* transaction, int branch);
TzResult tzTestFinishResult(TzTestTransaction* transaction, int branch);
int tzTestBranchCount(TzTestTransaction* transaction);
/* The next call of the step ("xarmCreate", "convertTridToXid", "enlistWithRm") answers result;
 * "reuseLastXid" makes the next conversion give the id of the last one again. */
void tzTestFailNext(const char* step, TzResult result);
/* The call log so far, one line per call, NUL-terminated and cut to the buffer. */
size_t tzTestLog(char* buffer, size_t size);
/* How many open strings the coordinator holds now (each wiped when its cookie is released). */
int tzTestOpenStrings(void);

#ifdef __cplusplus
}
#endif

#endif
