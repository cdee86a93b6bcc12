// framework/basedtc.cpp
//
// SQL_ATTR_ENLIST_IN_DTC through the coordinator library and the XA switch, in single-pipe mode:
// the enlistment opens an XA resource manager for the connection's own session, starts the
// branch of the coordinator's transaction, and hands the coordinator the connection's resource
// object, whose requests run on threads of their own. From a prepare (or an abort without one)
// until the transaction has finished, the connection is reserved for the coordinator: the
// application's calls wait at the XA lock. A second enlistment reuses the resource manager;
// the disconnect tears it down. The open string holds the password: it is wiped after use and
// handed to no log.
#include "framework/basedtc.h"

#include <dlfcn.h>

#include <cstring>

#include "foundation/zoprofile.h"
#include "framework/baseconn.h"
#include "framework/baseerr.h"
#include "framework/baseoptions.h"
#include "framework/basestmt.h"
#include "resources/tzmessageids.h"

namespace {
constexpr char kCoordinatorSetting[] = "TransactionCoordinator";
constexpr auto kRetryStep = std::chrono::milliseconds(100);
constexpr int kEnlistDtc = 1;

// Held from the advance of the process-wide resource-manager id until xa_open of the new id
// was called, so that the driver's registration and the open see the same id.
std::mutex& resourceManagerIdLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

// Libraries loaded once per process and kept until it ends; a failed load is tried again at
// the next enlistment.
struct Libraries {
    std::mutex lock;
    TzGetTransactionManagerFunction coordinator = nullptr;
    const ZoXaSwitch* xaSwitch = nullptr;
};

Libraries& libraries()
{
    static Libraries* instance = new Libraries;
    return *instance;
}

TzGetTransactionManagerFunction coordinatorEntry(const std::string& driverSection)
{
    Libraries& l = libraries();
    std::lock_guard guard(l.lock);
    if (l.coordinator)
        return l.coordinator;
    // A driver named by its path has no section to name a coordinator.
    if (driverSection.empty() || driverSection.find('/') != std::string::npos)
        return nullptr;
    char path[1024] = {};
    if (getProfileString(driverSection.c_str(), kCoordinatorSetting, "", path, sizeof path, kOdbcInstIni) == 0)
        return nullptr;
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return nullptr;
    l.coordinator = reinterpret_cast<TzGetTransactionManagerFunction>(dlsym(module, TZ_COORDINATOR_ENTRY));
    return l.coordinator;
}

// The switch of the XA library: dlopen of the driver's own, loaded module gives this very
// library, so its GetXaSwitch is the driver's.
const ZoXaSwitch* xaSwitchOf(const std::string& library)
{
    Libraries& l = libraries();
    std::lock_guard guard(l.lock);
    if (l.xaSwitch)
        return l.xaSwitch;
    void* module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return nullptr;
    using GetXaSwitchFunction = int (*)(unsigned long, void**);
    auto get = reinterpret_cast<GetXaSwitchFunction>(dlsym(module, "GetXaSwitch"));
    void* found = nullptr;
    if (!get || get(0, &found) != 0 || !found)
        return nullptr;
    l.xaSwitch = static_cast<const ZoXaSwitch*>(found);
    return l.xaSwitch;
}

}  // namespace

TzResult mapXaResult(int xaResult)
{
    switch (static_cast<std::int16_t>(xaResult)) {
    case zoxa::kOk: return TZ_S_OK;
    case zoxa::kReadOnly: return TZ_XACT_S_READONLY;
    case zoxa::kHeuristicRollback: return TZ_XACT_E_HEURISTICABORT;
    case zoxa::kHeuristicCommit: return TZ_XACT_E_HEURISTICCOMMIT;
    case zoxa::kHeuristicMixed: return TZ_XACT_E_HEURISTICDAMAGE;
    case zoxa::kHeuristicHazard: return TZ_XACT_E_HEURISTICDANGER;
    case zoxa::kNotA: return TZ_XACT_E_NOTRANSACTION;
    case zoxa::kProtocol: return TZ_XACT_E_PROTOCOL;
    case zoxa::kDuplicateId: return TZ_XACT_E_DUPLICATE_TRANSID;
    default: break;
    }
    const auto r = static_cast<std::int16_t>(xaResult);
    if (r >= zoxa::kRollbackBase && r <= zoxa::kRollbackEnd)
        return TZ_E_UNEXPECTED;
    // XAER_RMERR, XAER_RMFAIL, XAER_INVAL, XAER_OUTSIDE, XA_RETRY, XA_NOMIGRATE and every code
    // X/Open does not list: none of them says the branch did what was asked.
    return TZ_XACT_E_RM_FAILURE;
}

// ---- The resource object

BaseTransactionResource::BaseTransactionResource(BaseConnection& connection) : connection_(connection)
{
    static const TzResourceOps ops = {
        .queryInterface = queryInterface,
        .addRef = addRefEntry,
        .release = releaseEntry,
        .prepareRequest = prepareRequest,
        .commitRequest = commitRequest,
        .abortRequest = abortRequest,
        .tmDown = tmDown,
    };
    face_.resource.ops = &ops;
    face_.self = this;
}

BaseTransactionResource::~BaseTransactionResource() { joinFinishedThreads(true); }

BaseTransactionResource& BaseTransactionResource::of(TzResource* resource)
{
    return *reinterpret_cast<Face*>(resource)->self;
}

TzResult BaseTransactionResource::queryInterface(TzResource* self, const TzGuid* iid, void** object)
{
    if (!object)
        return TZ_E_INVALIDARG;
    *object = nullptr;
    static const TzGuid unknown = TZ_IID_UNKNOWN;
    if (!iid || std::memcmp(iid, &unknown, sizeof unknown) != 0)
        return TZ_E_NOINTERFACE;
    of(self).addRef();
    *object = self;
    return TZ_S_OK;
}

std::uint32_t BaseTransactionResource::addRefEntry(TzResource* self) { return of(self).addRef(); }
std::uint32_t BaseTransactionResource::releaseEntry(TzResource* self) { return of(self).release(); }
TzResult BaseTransactionResource::tmDown(TzResource*) { return TZ_S_OK; }

TzResult BaseTransactionResource::prepareRequest(TzResource* self, int, std::uint32_t, int, int singlePhase)
{
    BaseTransactionResource& r = of(self);
    // Waits for a call of the application in progress to end; released when the transaction ends.
    r.connection_.dtcState().xaLock.reserve();
    r.holdsReservation_.store(true, std::memory_order_release);
    r.singlePhase_ = singlePhase != 0;
    r.dispatch(Request::Prepare);
    return TZ_S_OK;
}

TzResult BaseTransactionResource::commitRequest(TzResource* self, std::uint32_t, const void*)
{
    of(self).dispatch(Request::Commit);
    return TZ_S_OK;
}

TzResult BaseTransactionResource::abortRequest(TzResource* self, const void*, int, const void*)
{
    BaseTransactionResource& r = of(self);
    if (!r.holdsReservation_.load(std::memory_order_acquire)) {
        r.connection_.dtcState().xaLock.reserve();
        r.holdsReservation_.store(true, std::memory_order_release);
    }
    r.dispatch(Request::Abort);
    return TZ_S_OK;
}

void BaseTransactionResource::beginTransaction()
{
    lastResult_ = 0;
    singlePhase_ = false;
    branchEnded_ = false;
}

bool BaseTransactionResource::startRequestThread(Request request)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
        std::thread thread([this, request, done] {
            runTransactionRequest(request);
            done->store(true, std::memory_order_release);
        });
        std::lock_guard guard(threadsLock_);
        threads_.push_back(RequestThread{.thread = std::move(thread), .done = std::move(done)});
    } catch (...) {
        return false;
    }
    return true;
}

void BaseTransactionResource::dispatch(Request request)
{
    joinFinishedThreads(false);
    if (startRequestThread(request))
        return;
    // Without a thread there is no answer to wait for: the coordinator hears of the failure now.
    report(request, TZ_XACT_E_RM_FAILURE);
    if (request != Request::Prepare)
        finishTransaction();
}

// The threads that have ended, or all of them, are joined; the calling thread never joins
// itself (a coordinator may send the next request from inside a Done call).
void BaseTransactionResource::joinFinishedThreads(bool all)
{
    std::vector<RequestThread> ended;
    {
        std::lock_guard guard(threadsLock_);
        for (auto it = threads_.begin(); it != threads_.end();) {
            const bool mine = it->thread.get_id() == std::this_thread::get_id();
            if (!mine && (all || it->done->load(std::memory_order_acquire))) {
                ended.push_back(std::move(*it));
                it = threads_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (RequestThread& t : ended)
        t.thread.join();
}

void BaseTransactionResource::report(Request request, TzResult result)
{
    TzEnlistment* enlistment = connection_.dtcState().enlistment;
    if (!enlistment)
        return;
    switch (request) {
    case Request::Prepare: enlistment->ops->prepareRequestDone(enlistment, result); break;
    case Request::Commit: enlistment->ops->commitRequestDone(enlistment, result); break;
    case Request::Abort: enlistment->ops->abortRequestDone(enlistment, result); break;
    }
}

void BaseTransactionResource::finishTransaction()
{
    BaseDtcEnlistment& d = connection_.dtcState();
    d.finished.store(true, std::memory_order_release);
    if (holdsReservation_.exchange(false, std::memory_order_acq_rel))
        d.xaLock.releaseReservation();
}

void BaseTransactionResource::runTransactionRequest(Request request)
{
    BaseDtcEnlistment& d = connection_.dtcState();
    const ZoXaSwitch* xa = d.xaSwitch;
    int r = zoxa::kRmError;
    switch (request) {
    case Request::Prepare:
        if (xa) {
            r = xa->xa_end_entry(&d.xid, d.rmid, zoxa::kSuccess);
            if (r == zoxa::kNoMigrate)
                r = zoxa::kOk;
            // A failed end is the answer: the branch was not ended, so it is not prepared.
            if (r == zoxa::kOk) {
                branchEnded_ = true;
                if (!singlePhase_)
                    r = xa->xa_prepare_entry(&d.xid, d.rmid, zoxa::kNoFlags);
            }
        }
        lastResult_ = static_cast<std::int16_t>(r);
        report(request, mapXaResult(r));
        // A read-only branch is over; any other waits for the commit or the abort.
        if (r == zoxa::kReadOnly)
            finishTransaction();
        return;
    case Request::Commit:
        if (lastResult_ == zoxa::kReadOnly) {
            report(request, TZ_S_OK);
        } else {
            if (xa)
                r = xa->xa_commit_entry(&d.xid, d.rmid, singlePhase_ ? zoxa::kOnePhase : zoxa::kNoFlags);
            lastResult_ = static_cast<std::int16_t>(r);
            report(request, mapXaResult(r));
        }
        finishTransaction();
        return;
    case Request::Abort:
        connection_.resetAllStatements();
        if (xa) {
            // A branch that a prepare ended already is not ended twice.
            if (!branchEnded_)
                xa->xa_end_entry(&d.xid, d.rmid, zoxa::kSuccess);
            r = xa->xa_rollback_entry(&d.xid, d.rmid, zoxa::kNoFlags);
        }
        lastResult_ = static_cast<std::int16_t>(r);
        report(request, mapXaResult(r));
        finishTransaction();
        return;
    }
}

// ---- The XA lock hooks of the call bracket

int BaseConnection::lockXa()
{
    if (flags() & kConnSinglePipe)
        dtc_.xaLock.lock();
    return 0;
}

int BaseConnection::unlockXa()
{
    if (flags() & kConnSinglePipe)
        dtc_.xaLock.unlock();
    return 0;
}

// ---- The enlistment

// The steps of one enlistment or unenlistment, with what it has taken so far.
class BaseDtcProcedure {
public:
    explicit BaseDtcProcedure(BaseConnection& c) : c_(c), d_(c.dtc_) {}
    ~BaseDtcProcedure()
    {
        wipeSecret(openString_);
        if (idLock_.owns_lock())
            idLock_.unlock();
    }

    int run(void* transaction);

private:
    // Step 1: a change waits for the coordinator to finish the last transaction, giving the
    // XA lock up between its steps so that the request threads can end it.
    int waitForFinish()
    {
        if (c_.enlistState_ != kEnlistDtc)
            return 0;
        const auto deadline = BaseXaLock::Clock::now() + std::chrono::milliseconds(c_.options_.enlistRetryTimeout);
        while (!d_.finished.load(std::memory_order_acquire)) {
            if (BaseXaLock::Clock::now() >= deadline) {
                postError(kKindInvalidTransactionState);
                return 1;
            }
            const bool held = d_.xaLock.unlock();
            std::this_thread::sleep_for(kRetryStep);
            // A reservation that outlives the limit keeps the level: the call's exit then
            // releases nothing.
            if (held && !d_.xaLock.lockUntil(deadline)) {
                postError(kKindInvalidTransactionState);
                return 1;
            }
        }
        return 0;
    }

    int fail(std::uint32_t message)
    {
        if (message)
            postErrorMessage(kKindGeneralError, message);
        return failureExit();
    }

    // Step 8.
    int failureExit()
    {
        if (idLock_.owns_lock())
            idLock_.unlock();
        postErrorMessage(kKindGeneralError, kMsgXaJoinOrLeave);
        releaseCoordinator();
        c_.enlistState_ = 0;
        return 1;
    }

    // Step 9: the resource manager is given up, as far as the enlistment had come.
    int resourceCleanup(std::uint32_t message)
    {
        if (message)
            postErrorMessage(kKindGeneralError, message);
        if (d_.coordinator && d_.haveCookie)
            d_.coordinator->ops->releaseRmCookie(d_.coordinator, d_.cookie, 1);
        d_.haveCookie = false;
        d_.cookie = 0;
        if (d_.resource)
            d_.resource->release();
        d_.rmid = 0;
        return failureExit();
    }
    int xaCleanup(std::uint32_t message)
    {
        if (message)
            postErrorMessage(kKindGeneralError, message);
        if (d_.xaSwitch && d_.rmid != 0)
            d_.xaSwitch->xa_close_entry(openString_.data(), d_.rmid, zoxa::kNoFlags);
        return resourceCleanup(0);
    }
    int branchCleanup(std::uint32_t message)
    {
        postErrorMessage(kKindGeneralError, message);
        d_.xaSwitch->xa_end_entry(&d_.xid, d_.rmid, zoxa::kSuccess);
        return xaCleanup(0);
    }

    void releaseCoordinator()
    {
        if (d_.coordinator)
            d_.coordinator->ops->release(d_.coordinator);
        d_.coordinator = nullptr;
    }

    int openResourceManager(int rmid);
    int enlist(void* transaction);
    int unenlist();

    BaseConnection& c_;
    BaseDtcEnlistment& d_;
    std::string openString_;
    std::string library_;
    std::unique_lock<std::mutex> idLock_;
    TzGetTransactionManagerFunction entry_ = nullptr;
};

int BaseDtcProcedure::run(void* transaction)
{
    if (waitForFinish() != 0)
        return 1;
    if (!transaction && c_.enlistState_ == 0) {
        if (!d_.closing)
            return 0;
        return unenlist();
    }
    // Step 2: the coordinator; without one nothing was taken, so no common failure exit.
    entry_ = coordinatorEntry(c_.options_.driverDescription);
    if (!entry_) {
        postErrorMessage(kKindGeneralError, kMsgXaNoCoordinator);
        c_.enlistState_ = 0;
        return 1;
    }
    // Step 3.
    int rmid = 0;
    if (transaction) {
        d_.transaction = transaction;
        idLock_ = std::unique_lock(resourceManagerIdLock());
        rmid = BaseConnection::advanceXaResourceManagerId();
    }
    // Step 4. A refusal of the driver posted its reason; an answer without a string has none.
    const bool described = c_.buildXaOpenString(openString_, library_) == 0;
    if (!described || openString_.empty() || library_.empty()) {
        if (described)
            postError(kKindNotImplemented);
        c_.enlistState_ = 0;
        return 1;
    }
    if (transaction && c_.enlistState_ == 0 && d_.rmid == 0) {
        if (openResourceManager(rmid) != 0)
            return 1;
    } else if (idLock_.owns_lock()) {
        idLock_.unlock();
    }
    return transaction ? enlist(transaction) : unenlist();
}

int BaseDtcProcedure::openResourceManager(int rmid)
{
    if (!d_.coordinator) {
        TzCoordinator* coordinator = nullptr;
        if (entry_(TZ_COORDINATOR_SINGLE_PIPE, &coordinator) != TZ_S_OK || !coordinator)
            return fail(kMsgXaNoCoordinator);
        d_.coordinator = coordinator;
    }
    d_.xaSwitch = xaSwitchOf(library_);
    if (!d_.xaSwitch)
        return fail(kMsgXaLibraryMissing);
    if (c_.registerXaResourceManager() != 0)
        return fail(0);
    if (d_.xaSwitch->xa_open_entry(openString_.data(), rmid, zoxa::kNoFlags) != zoxa::kOk) {
        idLock_.unlock();
        return fail(kMsgXaOpenFailed);
    }
    d_.rmid = rmid;
    idLock_.unlock();
    std::uint64_t cookie = 0;
    if (d_.coordinator->ops->xarmCreate(d_.coordinator, openString_.c_str(), library_.c_str(), &cookie) != TZ_S_OK)
        return xaCleanup(kMsgXaRegisterFailed);
    d_.cookie = cookie;
    d_.haveCookie = true;
    return 0;
}

int BaseDtcProcedure::enlist(void* transaction)
{
    // Step 6. Every statement starts afresh: the open logged the session in again.
    for (BaseStatement* statement : c_.statementsSnapshot())
        if (statement->resetStatement(false, false) != 0)
            return xaCleanup(0);
    if (!d_.coordinator ||
        d_.coordinator->ops->convertTridToXid(d_.coordinator, transaction, d_.cookie,
                                              reinterpret_cast<TzXid*>(&d_.xid)) != TZ_S_OK)
        return xaCleanup(kMsgXaNoTransactionId);
    if (d_.xaSwitch->xa_start_entry(&d_.xid, d_.rmid, zoxa::kNoFlags) != zoxa::kOk)
        return xaCleanup(kMsgXaStartFailed);
    if (!d_.resource) {
        d_.resource = makeOrReport<BaseTransactionResource>(c_);
        if (!d_.resource)
            return branchCleanup(kMsgXaEnlistFailed);
    }
    if (d_.resource->addRef() == 0)
        return branchCleanup(kMsgXaEnlistFailed);
    TzEnlistment* enlistment = nullptr;
    if (d_.coordinator->ops->enlistWithRm(d_.coordinator, d_.cookie, transaction, d_.resource->resource(),
                                          &enlistment) != TZ_S_OK) {
        d_.resource->release();
        return branchCleanup(kMsgXaEnlistFailed);
    }
    d_.enlistment = enlistment;
    d_.resource->beginTransaction();
    // The level the exit of this call gives back, now that the state is DTC.
    d_.xaLock.lock();
    c_.enlistState_ = kEnlistDtc;
    d_.finished.store(false, std::memory_order_release);
    return 0;
}

int BaseDtcProcedure::unenlist()
{
    // Step 7.
    if (d_.enlistment)
        d_.enlistment->ops->release(d_.enlistment);
    d_.enlistment = nullptr;
    const bool teardown = d_.closing;
    if (teardown) {
        if (d_.xaSwitch && d_.rmid != 0 &&
            d_.xaSwitch->xa_close_entry(openString_.data(), d_.rmid, zoxa::kNoFlags) != zoxa::kOk)
            return resourceCleanup(kMsgXaCloseFailed);
        if (d_.coordinator) {
            const TzResult released =
                d_.haveCookie ? d_.coordinator->ops->releaseRmCookie(d_.coordinator, d_.cookie, 1) : TZ_S_OK;
            if (d_.resource)
                d_.resource->release();
            if (released != TZ_S_OK)
                return fail(kMsgXaReleaseFailed);
        }
    }
    // The entry of this call took a level its exit will not give back, the state being none.
    if (c_.enlistState_ != 0)
        d_.xaLock.unlock();
    c_.enlistState_ = 0;
    d_.xid = ZoXid{};
    d_.transaction = nullptr;
    if (teardown) {
        d_.closing = false;
        d_.rmid = 0;
        d_.cookie = 0;
        d_.haveCookie = false;
        releaseCoordinator();
    }
    return 0;
}

int BaseConnection::enlistInDtc(void* transaction)
{
    // The coordinator answers through the connection itself: only single-pipe mode is built.
    if (!(flags() & kConnSinglePipe)) {
        postError(kKindNotImplemented);
        return 1;
    }
    BaseDtcProcedure procedure(*this);
    return procedure.run(transaction);
}

bool BaseConnection::hasDtcResources() const { return enlistState_ != 0 || dtc_.rmid != 0 || dtc_.coordinator; }
