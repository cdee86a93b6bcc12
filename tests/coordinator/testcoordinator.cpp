// tests/coordinator/testcoordinator.cpp
//
// The test coordinator (testcoordinator.h). One process-wide instance; every transaction
// carries a 16-byte gtrid, and each resource manager's cookie gives its branches a 4-byte
// bqual, so two connections of one server are two branches of one transaction. The coordinator
// waits for each Done call at most kWaitLimit: a driver that never answers shows as
// TZ_TEST_STUCK instead of a hung test.
#include "coordinator/testcoordinator.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {
// One limit covers a whole waitFor call, so all branches of a phase share these 30 seconds.
constexpr auto kWaitLimit = std::chrono::seconds(30);
// Marks an answer that has not arrived. waitFor compares against it, so a driver result of 1 would
// count as still pending.
constexpr TzResult kNoAnswer = 1;
constexpr long kFormatId = 0x545A;

struct Branch;

// What the driver holds is a pointer to `face`; done() casts it back to the Enlistment to reach
// the branch. That cast needs `face` to stay the first member.
struct Enlistment {
    TzEnlistment face;
    Branch* branch;
};

// One enlisted connection of a transaction. enlistWithRm allocates it and tzTestEnd deletes it;
// `resource` is only borrowed from the driver. `prepared` and `finished` are written by the Done
// calls under the coordinator's lock and start as kNoAnswer, which is what the waits look for.
struct Branch {
    TzResource* resource = nullptr;
    std::uint64_t cookie = 0;
    Enlistment enlistment{};
    TzResult prepared = kNoAnswer;
    TzResult finished = kNoAnswer;
    bool prepareSent = false;
    bool finishSent = false;
};

}  // namespace

// `branches` keeps the order of enlistment, and the branch index of tzTestPrepareResult and
// tzTestFinishResult counts in that order.
struct TzTestTransaction {
    unsigned char gtrid[16];
    std::vector<Branch*> branches;
};

namespace {
// `lock` guards the maps, the log, the counters and the answers in the branches. It is not
// recursive, so it must not be held while calling into the driver, which may call straight back.
// `answered` is signalled after each Done call.
struct Coordinator {
    TzCoordinator face;
    std::mutex lock;
    std::condition_variable answered;
    std::uint64_t nextCookie = 1;
    std::map<std::uint64_t, std::string> openStrings;
    std::map<std::string, TzResult> faults;
    std::vector<std::string> log;
    unsigned nextTransaction = 1;
    std::uint64_t lastXidCookie = 0;  // the cookie whose bqual the last id carries
};

Coordinator& coordinator();

// Taking the lock here would deadlock, since std::mutex cannot be locked twice by one thread.
void note(const std::string& line)
{
    // Called with the lock held.
    coordinator().log.push_back(line);
}

// Looks up a fault armed by tzTestFailNext and removes it, so it strikes once. The caller holds
// the lock; `result` is left untouched when nothing is armed.
bool takeFault(const char* step, TzResult& result)
{
    Coordinator& c = coordinator();
    auto it = c.faults.find(step);
    if (it == c.faults.end())
        return false;
    result = it->second;
    c.faults.erase(it);
    return true;
}

// Always eight upper-case digits, so that log lines compare as text: 1 gives "00000001". The cast
// makes a negative result print as its unsigned bit pattern.
std::string hexResult(TzResult r)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(r));
    return text;
}

// ---- The enlistment's Done calls, from the driver's request threads

TzResult done(TzEnlistment* self, TzResult result, bool prepare, const char* what)
{
    // Valid only until tzTestEnd deletes the branch that contains this enlistment.
    Branch* b = reinterpret_cast<Enlistment*>(self)->branch;
    Coordinator& c = coordinator();
    std::lock_guard guard(c.lock);
    (prepare ? b->prepared : b->finished) = result;
    // The answer is stored and logged under one lock, so a waiter that wakes up finds the log line
    // already there.
    note(std::string(what) + " " + hexResult(result) + " cookie " + std::to_string(b->cookie));
    c.answered.notify_all();
    return TZ_S_OK;
}
TzResult prepareDone(TzEnlistment* self, TzResult result) { return done(self, result, true, "prepareRequestDone"); }
TzResult commitDone(TzEnlistment* self, TzResult result) { return done(self, result, false, "commitRequestDone"); }
TzResult abortDone(TzEnlistment* self, TzResult result) { return done(self, result, false, "abortRequestDone"); }
// Does not free anything: the enlistment lives inside its Branch, which the transaction owns.
std::uint32_t enlistmentRelease(TzEnlistment*) { return 0; }

const TzEnlistmentOps kEnlistmentOps = {prepareDone, commitDone, abortDone, enlistmentRelease};

// ---- The helper the driver calls

std::uint32_t helperRelease(TzCoordinator*) { return 0; }

// Hands out cookies from 1 upwards and never reuses one. An armed fault returns before a cookie is
// taken, so a failed call leaves no open string behind.
TzResult xarmCreate(TzCoordinator*, const char* openString, const char* xaLibrary, std::uint64_t* cookie)
{
    Coordinator& c = coordinator();
    std::lock_guard guard(c.lock);
    TzResult fault;
    if (takeFault("xarmCreate", fault)) {
        note("xarmCreate failed");
        return fault;
    }
    *cookie = c.nextCookie++;
    // Kept in memory only: the text holds the password and goes to no log.
    c.openStrings[*cookie] = openString ? openString : "";
    note("xarmCreate cookie " + std::to_string(*cookie) + (xaLibrary && *xaLibrary ? " with library" : ""));
    return TZ_S_OK;
}

TzResult convertTridToXid(TzCoordinator*, void* transaction, std::uint64_t cookie, TzXid* xid)
{
    Coordinator& c = coordinator();
    std::lock_guard guard(c.lock);
    TzResult fault;
    if (takeFault("convertTridToXid", fault)) {
        note("convertTridToXid failed");
        return fault;
    }
    // The fault "reuseLastXid" gives the id of the last conversion again: a duplicate branch.
    std::uint64_t bqual = cookie;
    // Only the presence of this fault counts; the result armed with it is ignored. If cookies 1
    // and 2 are converted in turn with the fault armed before the second, both ids carry bqual 1.
    if (takeFault("reuseLastXid", fault))
        bqual = c.lastXidCookie;
    c.lastXidCookie = bqual;
    auto* t = static_cast<TzTestTransaction*>(transaction);
    // Clears the data behind the 20 bytes used, so ids of the same branch are equal over the whole
    // structure.
    std::memset(xid, 0, sizeof *xid);
    xid->formatID = kFormatId;
    xid->gtrid_length = 16;
    xid->bqual_length = 4;
    std::memcpy(xid->data, t->gtrid, 16);
    // Writes the low 32 bits with the highest byte first: cookie 258 becomes the bytes 0, 0, 1, 2.
    for (int i = 0; i < 4; ++i)
        xid->data[16 + i] = static_cast<char>(bqual >> (8 * (3 - i)));
    // Logs the cookie passed in, even when the id carries an earlier one.
    note("convertTridToXid cookie " + std::to_string(cookie));
    return TZ_S_OK;
}

// Adds a branch to the transaction and gives the driver its enlistment, through which the Done
// calls come back. The cookie is stored as given, without a lookup in `openStrings`.
TzResult enlistWithRm(TzCoordinator*, std::uint64_t cookie, void* transaction, TzResource* resource,
                      TzEnlistment** enlistment)
{
    Coordinator& c = coordinator();
    std::lock_guard guard(c.lock);
    TzResult fault;
    if (takeFault("enlistWithRm", fault)) {
        note("enlistWithRm failed");
        return fault;
    }
    auto* t = static_cast<TzTestTransaction*>(transaction);
    auto* b = new Branch;
    b->resource = resource;
    b->cookie = cookie;
    b->enlistment.face.ops = &kEnlistmentOps;
    b->enlistment.branch = b;
    t->branches.push_back(b);
    *enlistment = &b->enlistment.face;
    note("enlistWithRm cookie " + std::to_string(cookie));
    return TZ_S_OK;
}

TzResult releaseRmCookie(TzCoordinator*, std::uint64_t cookie, int)
{
    Coordinator& c = coordinator();
    std::lock_guard guard(c.lock);
    // An unknown or already released cookie is no error: it is logged and answered with TZ_S_OK
    // like the others.
    auto it = c.openStrings.find(cookie);
    if (it != c.openStrings.end()) {
        std::fill(it->second.begin(), it->second.end(), '\0');
        c.openStrings.erase(it);
    }
    note("releaseRmCookie cookie " + std::to_string(cookie));
    return TZ_S_OK;
}

const TzCoordinatorOps kHelperOps = {helperRelease, xarmCreate, convertTridToXid, enlistWithRm, releaseRmCookie};

Coordinator& coordinator()
{
    // Built on first use and never destroyed, so a driver thread that still calls during process
    // exit finds a live object.
    static Coordinator* instance = [] {
        auto* c = new Coordinator;
        c->face.ops = &kHelperOps;
        return c;
    }();
    return *instance;
}

// Waits until every branch in `which` has its answer: false at the limit.
bool waitFor(const std::vector<Branch*>& which, bool prepare)
{
    // The predicate is tested before the first sleep, so answers that came while the requests were
    // being sent are not missed, and an empty list returns true at once.
    Coordinator& c = coordinator();
    std::unique_lock guard(c.lock);
    return c.answered.wait_for(guard, kWaitLimit, [&] {
        for (Branch* b : which)
            if ((prepare ? b->prepared : b->finished) == kNoAnswer)
                return false;
        return true;
    });
}

// Sends a request to each branch from a thread of the coordinator.
template <class Send>
void sendFromCoordinatorThread(const std::vector<Branch*>& which, Send send)
{
    // The requests go out one after another on a single new thread. The join waits for the request
    // calls to return, not for their Done answers, and keeps the captured references valid.
    std::thread sender([&] {
        for (Branch* b : which)
            send(b);
    });
    sender.join();
}

// Second phase: picks the branches still to be told, sends commit or abort and waits for their
// answers. With none left to tell, it returns the outcome at once.
int finish(TzTestTransaction* t, bool commit)
{
    std::vector<Branch*> second;
    {
        std::lock_guard guard(coordinator().lock);
        for (Branch* b : t->branches) {
            // A read-only branch has dropped out after its prepare answer and gets no second
            // request. `finishSent` keeps a repeated call, such as an abort after a commit, from
            // sending another.
            if (b->finishSent || b->prepared == TZ_XACT_S_READONLY)
                continue;
            b->finishSent = true;
            second.push_back(b);
            note(std::string(commit ? "commitRequest" : "abortRequest") + " cookie " + std::to_string(b->cookie));
        }
    }
    // Sent after the lock is released, because a driver may answer from inside the request and
    // done() takes the same lock.
    sendFromCoordinatorThread(second, [commit](Branch* b) {
        if (commit)
            b->resource->ops->commitRequest(b->resource, 0, nullptr);
        else
            b->resource->ops->abortRequest(b->resource, nullptr, 0, nullptr);
    });
    if (!waitFor(second, false))
        return TZ_TEST_STUCK;
    return commit ? TZ_TEST_COMMITTED : TZ_TEST_ABORTED;
}

// First phase: 0 when each branch answered TZ_S_OK or read-only, 1 when one answered otherwise,
// TZ_TEST_STUCK when an answer is missing at the limit.
int prepareAll(TzTestTransaction* t, bool singlePhase)
{
    std::vector<Branch*> first;
    {
        std::lock_guard guard(coordinator().lock);
        for (Branch* b : t->branches) {
            b->prepareSent = true;
            first.push_back(b);
            note(std::string(singlePhase ? "prepareRequest single-phase" : "prepareRequest") + " cookie " +
                 std::to_string(b->cookie));
        }
    }
    sendFromCoordinatorThread(first, [singlePhase](Branch* b) {
        b->resource->ops->prepareRequest(b->resource, 0, 0, 0, singlePhase ? 1 : 0);
    });
    if (!waitFor(first, true))
        return TZ_TEST_STUCK;
    std::lock_guard guard(coordinator().lock);
    for (Branch* b : first)
        if (b->prepared != TZ_S_OK && b->prepared != TZ_XACT_S_READONLY)
            return 1;
    return 0;
}
}  // namespace

extern "C" {

// Each call yields the same process-wide instance, and helperRelease does nothing, so the pointer
// stays valid however often it is released.
TzResult tzGetTransactionManager(int mode, TzCoordinator** out)
{
    if (!out || mode != TZ_COORDINATOR_SINGLE_PIPE)
        return TZ_E_INVALIDARG;
    Coordinator& c = coordinator();
    std::lock_guard guard(c.lock);
    note("tzGetTransactionManager");
    *out = &c.face;
    return TZ_S_OK;
}

TzTestTransaction* tzTestBegin(void)
{
    auto* t = new TzTestTransaction{};
    Coordinator& c = coordinator();
    std::lock_guard guard(c.lock);
    const unsigned n = c.nextTransaction++;
    // The ids differ in the last byte alone, which takes the low eight bits of the transaction
    // number: the first transaction's id ends in AE 01.
    for (int i = 0; i < 16; ++i)
        t->gtrid[i] = static_cast<unsigned char>(0xA0 + i);
    t->gtrid[15] = static_cast<unsigned char>(n);
    return t;
}

int tzTestPrepare(TzTestTransaction* t)
{
    const int rc = prepareAll(t, false);
    return rc;
}

int tzTestCommit(TzTestTransaction* t, int allowSinglePhase)
{
    // One phase is offered only with exactly one branch, as several need a common vote first.
    const bool single = allowSinglePhase && t->branches.size() == 1;
    const int prepared = prepareAll(t, single);
    if (prepared == TZ_TEST_STUCK)
        return TZ_TEST_STUCK;
    // One refusing vote turns the commit into an abort for the branches that are not read-only,
    // the refusing one included. When stuck in the first phase, no second request goes out, and
    // tzTestAbort can still send one.
    return finish(t, prepared == 0);
}

int tzTestAbort(TzTestTransaction* t) { return finish(t, false); }

// Frees the enlistments too, so the driver must have finished with them: a later Done call would
// read freed memory.
void tzTestEnd(TzTestTransaction* t)
{
    if (!t)
        return;
    for (Branch* b : t->branches)
        delete b;
    delete t;
}

TzResult tzTestPrepareResult(TzTestTransaction* t, int branch)
{
    std::lock_guard guard(coordinator().lock);
    // An index out of range gives the same value as an answer still pending.
    return branch >= 0 && static_cast<std::size_t>(branch) < t->branches.size() ? t->branches[branch]->prepared
                                                                                : kNoAnswer;
}

TzResult tzTestFinishResult(TzTestTransaction* t, int branch)
{
    std::lock_guard guard(coordinator().lock);
    return branch >= 0 && static_cast<std::size_t>(branch) < t->branches.size() ? t->branches[branch]->finished
                                                                                : kNoAnswer;
}

int tzTestBranchCount(TzTestTransaction* t)
{
    std::lock_guard guard(coordinator().lock);
    return static_cast<int>(t->branches.size());
}

// Arms one failure for the step named as in the takeFault calls, for example "enlistWithRm".
// Arming a step again before it strikes replaces the result.
void tzTestFailNext(const char* step, TzResult result)
{
    std::lock_guard guard(coordinator().lock);
    coordinator().faults[step] = result;
}

// Returns the length of the whole log without the terminator, even when the copy is cut, so a null
// buffer asks for the size. A log of 10 bytes and a buffer of 8 give 7 bytes, a terminator and the
// result 10.
size_t tzTestLog(char* buffer, size_t size)
{
    std::string all;
    {
        std::lock_guard guard(coordinator().lock);
        for (const std::string& line : coordinator().log)
            all += line + "\n";
    }
    if (buffer && size > 0) {
        const std::size_t n = all.size() < size - 1 ? all.size() : size - 1;
        std::memcpy(buffer, all.data(), n);
        buffer[n] = '\0';
    }
    return all.size();
}

// Counts the cookies created and not yet released, so a test can tell whether the driver gave them
// all back.
int tzTestOpenStrings(void)
{
    std::lock_guard guard(coordinator().lock);
    return static_cast<int>(coordinator().openStrings.size());
}
}
