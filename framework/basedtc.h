// framework/basedtc.h
//
// A connection's part in a distributed transaction: its enlistment with the coordinator (the
// library named by the driver's odbcinst.ini section, framework/tzcoordinator.h), its XA
// resource manager, the branch id, and the resource object through which the coordinator
// sends its prepare, commit and abort requests. Each request runs on a thread of its own,
// joined before the connection goes, and its outcome reaches the coordinator through the
// enlistment's Done call only: no request thread posts a diagnostic.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/zoobject.h"
#include "foundation/zoxa.h"
#include "framework/basexalock.h"
#include "framework/tzcoordinator.h"

class BaseConnection;

// An XA result as the coordinator is told it. Only XA_OK succeeds and XA_RDONLY reads as
// read-only; every error, heuristic and unknown code is a failure, so a failed prepare or
// commit can never be taken for a success and committed elsewhere. The result is the signed
// 16-bit value the server answered.
TzResult mapXaResult(int xaResult);

class BaseTransactionResource : public ZoObject {
public:
    enum class Request {
        Prepare,
        Commit,
        Abort
    };

    explicit BaseTransactionResource(BaseConnection& connection);
    // Joins every request thread.
    ~BaseTransactionResource() override;
    BaseTransactionResource(const BaseTransactionResource&) = delete;
    BaseTransactionResource& operator=(const BaseTransactionResource&) = delete;

    TzResource* resource() { return &face_.resource; }
    std::uint32_t addRef() { return references_.fetch_add(1, std::memory_order_acq_rel) + 1; }
    std::uint32_t release() { return references_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    // A new transaction of the connection: nothing of the last one's results carries over.
    void beginTransaction();
    // Carries the request out on the calling thread (a request thread runs this).
    void runTransactionRequest(Request request);

protected:
    // Runs `request` on a new thread: false when the thread cannot be started.
    virtual bool startRequestThread(Request request);

private:
    struct Face {
        TzResource resource;
        BaseTransactionResource* self;
    };
    static BaseTransactionResource& of(TzResource* resource);
    static TzResult queryInterface(TzResource* self, const TzGuid* iid, void** object);
    static std::uint32_t addRefEntry(TzResource* self);
    static std::uint32_t releaseEntry(TzResource* self);
    static TzResult prepareRequest(TzResource* self, int retaining, std::uint32_t flags, int wantMoniker,
                                   int singlePhase);
    static TzResult commitRequest(TzResource* self, std::uint32_t flags, const void* newUnitOfWork);
    static TzResult abortRequest(TzResource* self, const void* reason, int retaining, const void* newUnitOfWork);
    static TzResult tmDown(TzResource* self);

    // Starts the request's thread; one that cannot start is reported to the coordinator as a
    // failure of the request, so it never waits for an answer that cannot come.
    void dispatch(Request request);
    void report(Request request, TzResult result);
    void finishTransaction();
    void joinFinishedThreads(bool all);

    Face face_;
    BaseConnection& connection_;
    std::atomic<std::uint32_t> references_{0};
    std::int16_t lastResult_ = 0;
    bool singlePhase_ = false;
    bool branchEnded_ = false;
    std::atomic<bool> holdsReservation_{false};

    struct RequestThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex threadsLock_;
    std::vector<RequestThread> threads_;
};

// The state of the connection's enlistment (BaseConnection::dtcState()).
struct BaseDtcEnlistment {
    BaseXaLock xaLock;
    // 1 after construction; 0 from an enlistment until the coordinator's protocol for it ended.
    std::atomic<bool> finished{true};
    void* transaction = nullptr;  // the application's transaction object, never looked into
    TzCoordinator* coordinator = nullptr;
    std::uint64_t cookie = 0;
    bool haveCookie = false;
    TzEnlistment* enlistment = nullptr;
    std::unique_ptr<BaseTransactionResource> resource;
    ZoXid xid{};
    bool closing = false;
    int rmid = 0;
    const ZoXaSwitch* xaSwitch = nullptr;
};
