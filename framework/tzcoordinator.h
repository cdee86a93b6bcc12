/* framework/tzcoordinator.h
 *
 * The transaction coordinator interface of the driver: this platform has no system
 * coordinator, so a library of its own, named by the TransactionCoordinator setting of the
 * driver's odbcinst.ini section, hands the driver a table of function pointers. The driver
 * enlists a connection with it in single-pipe mode: the coordinator sends the connection's
 * resource object its prepare, commit and abort requests and the connection answers each
 * through the enlistment object. A plain C header, so that a coordinator built apart from the
 * driver meets the same layout. Results are HRESULT-style 32-bit codes: 0 and positive values
 * succeed, negative ones fail. The open string handed to xarmCreate holds the password: a
 * coordinator keeps it in memory only and never logs or stores it.
 */
#ifndef TZ_COORDINATOR_H
#define TZ_COORDINATOR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t TzResult;

#define TZ_S_OK ((TzResult)0)
#define TZ_XACT_S_READONLY ((TzResult)0x0004D002)
#define TZ_E_UNEXPECTED ((TzResult)0x8000FFFF)
#define TZ_E_NOINTERFACE ((TzResult)0x80004002)
#define TZ_E_INVALIDARG ((TzResult)0x80070057)
#define TZ_XACT_E_HEURISTICABORT ((TzResult)0x8004D004)
#define TZ_XACT_E_HEURISTICCOMMIT ((TzResult)0x8004D005)
#define TZ_XACT_E_HEURISTICDAMAGE ((TzResult)0x8004D006)
#define TZ_XACT_E_HEURISTICDANGER ((TzResult)0x8004D007)
#define TZ_XACT_E_NOTRANSACTION ((TzResult)0x8004D00E)
#define TZ_XACT_E_PROTOCOL ((TzResult)0x8004D105)
#define TZ_XACT_E_RM_FAILURE ((TzResult)0x8004D106)
#define TZ_XACT_E_DUPLICATE_TRANSID ((TzResult)0x8004D10B)

/* The name of the library's one entry point, and the only mode it is asked for. */
#define TZ_COORDINATOR_ENTRY "tzGetTransactionManager"
#define TZ_COORDINATOR_SINGLE_PIPE 1

/* An XA transaction id in the platform's X/Open layout. */
typedef struct TzXid {
    long formatID;
    long gtrid_length;
    long bqual_length;
    char data[128];
} TzXid;

typedef struct TzGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
} TzGuid;

/* The interface id of the resource object's base interface. */
#define TZ_IID_UNKNOWN                                                                                                 \
    {                                                                                                                  \
        0x00000000, 0x0000, 0x0000, { 0xC0, 0, 0, 0, 0, 0, 0, 0x46 }                                                   \
    }

/* The connection's resource object, which receives the coordinator's requests. Each request
 * returns at once; the connection answers it later, from a thread of its own, through the
 * enlistment's matching ...RequestDone. */
typedef struct TzResource TzResource;
typedef struct TzResourceOps {
    TzResult (*queryInterface)(TzResource* self, const TzGuid* iid, void** object);
    uint32_t (*addRef)(TzResource* self);
    uint32_t (*release)(TzResource* self);
    TzResult (*prepareRequest)(TzResource* self, int retaining, uint32_t flags, int wantMoniker, int singlePhase);
    TzResult (*commitRequest)(TzResource* self, uint32_t flags, const void* newUnitOfWork);
    TzResult (*abortRequest)(TzResource* self, const void* reason, int retaining, const void* newUnitOfWork);
    TzResult (*tmDown)(TzResource* self);
} TzResourceOps;
struct TzResource {
    const TzResourceOps* ops;
};

/* The coordinator's side of one enlistment. */
typedef struct TzEnlistment TzEnlistment;
typedef struct TzEnlistmentOps {
    TzResult (*prepareRequestDone)(TzEnlistment* self, TzResult result);
    TzResult (*commitRequestDone)(TzEnlistment* self, TzResult result);
    TzResult (*abortRequestDone)(TzEnlistment* self, TzResult result);
    uint32_t (*release)(TzEnlistment* self);
} TzEnlistmentOps;
struct TzEnlistment {
    const TzEnlistmentOps* ops;
};

/* The coordinator's single-pipe helper. `transaction` is the application's transaction object,
 * which the driver never looks into. */
typedef struct TzCoordinator TzCoordinator;
typedef struct TzCoordinatorOps {
    uint32_t (*release)(TzCoordinator* self);
    TzResult (*xarmCreate)(TzCoordinator* self, const char* openString, const char* xaLibrary, uint64_t* cookie);
    TzResult (*convertTridToXid)(TzCoordinator* self, void* transaction, uint64_t cookie, TzXid* xid);
    TzResult (*enlistWithRm)(TzCoordinator* self, uint64_t cookie, void* transaction, TzResource* resource,
                             TzEnlistment** enlistment);
    TzResult (*releaseRmCookie)(TzCoordinator* self, uint64_t cookie, int normal);
} TzCoordinatorOps;
struct TzCoordinator {
    const TzCoordinatorOps* ops;
};

/* The entry point: the helper of the mode, with a reference the caller releases. */
typedef TzResult (*TzGetTransactionManagerFunction)(int mode, TzCoordinator** coordinator);

#ifdef __cplusplus
}
#endif

#endif
