// tests/threads/basedtc_threads_test.cpp
//
// The coordinator's side of a connection without a coordinator or a server: the XA lock, taken
// recursively by a thread and whole by a reservation that another thread gives back; the
// resource object's requests against a fake XA switch that records its calls and answers
// configured codes (prepare, commit, abort, read-only and single-phase paths, a failing end);
// a request thread that cannot start; and the mapping of every XA code for the coordinator.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/basedtc.h"
#include "support/fakes.h"

namespace {
using namespace std::chrono_literals;

// ---- The fake XA switch: one process-wide script of answers and a log of calls.
struct FakeSwitchState {
    // Guards calls, which a request thread may append to while the test thread waits, reads or
    // clears.
    std::mutex lock;
    std::vector<std::string> calls;
    int endResult = zoxa::kOk, prepareResult = zoxa::kOk, commitResult = zoxa::kOk, rollbackResult = zoxa::kOk;
};
FakeSwitchState fake;

// Logs one entry as "verb rmid flags", for example "prepare 7 0", and hands back the configured
// result. The tests compare these strings exactly, so a change of format breaks every expected
// list.
int record(const char* verb, int rmid, long flags, int result)
{
    std::lock_guard guard(fake.lock);
    fake.calls.push_back(std::string(verb) + " " + std::to_string(rmid) + " " + std::to_string(flags));
    return result;
}
int fakeEnd(ZoXid*, int rmid, long flags) { return record("end", rmid, flags, fake.endResult); }
int fakePrepare(ZoXid*, int rmid, long flags) { return record("prepare", rmid, flags, fake.prepareResult); }
int fakeCommit(ZoXid*, int rmid, long flags) { return record("commit", rmid, flags, fake.commitResult); }
int fakeRollback(ZoXid*, int rmid, long flags) { return record("rollback", rmid, flags, fake.rollbackResult); }

// Only the entries with a function may be called; a call through one of the null ones would crash
// the test. Forget shares fakeRollback, so it would appear in the log as "rollback".
const ZoXaSwitch kFakeSwitch = {.name = {},
                                .flags = 0,
                                .version = 0,
                                .xa_open_entry = nullptr,
                                .xa_close_entry = nullptr,
                                .xa_start_entry = nullptr,
                                .xa_end_entry = fakeEnd,
                                .xa_rollback_entry = fakeRollback,
                                .xa_prepare_entry = fakePrepare,
                                .xa_commit_entry = fakeCommit,
                                .xa_recover_entry = nullptr,
                                .xa_forget_entry = fakeRollback,
                                .xa_complete_entry = nullptr};

// ---- The coordinator's enlistment: the Done calls, waited for.
struct FakeEnlistment {
    // Has to stay the first member: the resource is given only the address of face, and of() casts
    // that address back to the whole object.
    TzEnlistment face;
    std::mutex lock;
    std::condition_variable answered;
    std::vector<std::pair<std::string, TzResult>> answers;

    static FakeEnlistment& of(TzEnlistment* e) { return *reinterpret_cast<FakeEnlistment*>(e); }
    // Stores the answer under the lock and wakes waitFor. The Done functions differ only in the
    // name they pass, which lets a test tell a prepare's answer from that of a commit or an abort.
    static TzResult answer(TzEnlistment* e, const char* what, TzResult r)
    {
        FakeEnlistment& self = of(e);
        std::lock_guard guard(self.lock);
        self.answers.emplace_back(what, r);
        self.answered.notify_all();
        return TZ_S_OK;
    }
    static TzResult prepareDone(TzEnlistment* e, TzResult r) { return answer(e, "prepare", r); }
    static TzResult commitDone(TzEnlistment* e, TzResult r) { return answer(e, "commit", r); }
    static TzResult abortDone(TzEnlistment* e, TzResult r) { return answer(e, "abort", r); }
    // Frees nothing, as the enlistment is a member of the fixture and not counted.
    static std::uint32_t release(TzEnlistment*) { return 0; }

    FakeEnlistment()
    {
        // Static because face keeps only a pointer to the table. The functions are matched by
        // position, so their order must follow the fields of TzEnlistmentOps.
        static const TzEnlistmentOps ops = {prepareDone, commitDone, abortDone, release};
        face.ops = &ops;
    }
    // The n-th answer (from 1), waited for; a missing one shows as an empty name.
    std::pair<std::string, TzResult> waitFor(std::size_t n)
    {
        std::unique_lock guard(lock);
        // The predicate also covers an answer that came before the wait began. The time limit
        // turns a missing answer into a failed comparison instead of a test that hangs.
        if (!answered.wait_for(guard, 30s, [&] { return answers.size() >= n; }))
            return {};
        return answers[n - 1];
    }
};

class CountingConnection : public FakeConnection {
public:
    using FakeConnection::FakeConnection;
    // Only counts the call and reports success. The counter is atomic because the reset may come
    // from a request thread while the test thread reads it.
    int resetAllStatements() override
    {
        resets.fetch_add(1);
        return 0;
    }
    std::atomic<int> resets{0};
};

// A resource whose request threads cannot start.
class ThreadlessResource : public BaseTransactionResource {
public:
    using BaseTransactionResource::BaseTransactionResource;

protected:
    // Refuses every request, so the resource has to answer the coordinator without a thread.
    bool startRequestThread(Request) override { return false; }
};

struct ResourceTest : ::testing::Test {
    // Tests also call this by hand between rounds to clear the log and the configured codes. It
    // leaves enlistment.answers and the resets count alone, so a test that starts a new round
    // clears the answers itself; otherwise waitFor(1) would return the previous round's answer.
    void SetUp() override
    {
        std::lock_guard guard(fake.lock);
        fake.calls.clear();
        fake.endResult = fake.prepareResult = fake.commitResult = fake.rollbackResult = zoxa::kOk;
        BaseDtcEnlistment& d = connection.dtcState();
        d.xaSwitch = &kFakeSwitch;
        // This number is the 7 in the expected log entries.
        d.rmid = 7;
        d.enlistment = &enlistment.face;
        // Starts as false so that a test can see the resource set it when the branch is over.
        d.finished = false;
    }
    // The enlistment is declared after the connection and so destroyed before it; without this
    // line the connection would be left with a dangling pointer.
    void TearDown() override { connection.dtcState().enlistment = nullptr; }
    std::vector<std::string> calls()
    {
        std::lock_guard guard(fake.lock);
        return fake.calls;
    }
    // The reservation is over once a thread can take the lock at once.
    bool lockIsFree()
    {
        // The attempt runs on a thread of its own because the lock is recursive: a try on the
        // calling thread would succeed if that thread held it already. The deadline allows for a
        // reservation given back shortly after the answer, and get() keeps the captured references
        // valid until the attempt ends.
        BaseXaLock& lock = connection.dtcState().xaLock;
        return std::async(std::launch::async,
                          [&] {
                              if (!lock.lockUntil(BaseXaLock::Clock::now() + 2s))
                                  return false;
                              lock.unlock();
                              return true;
                          })
            .get();
    }

    BaseEnv environment{installedDriver()};
    CountingConnection connection{environment};
    FakeEnlistment enlistment;
};

constexpr long kSuccess = zoxa::kSuccess;
constexpr long kOnePhase = zoxa::kOnePhase;
}  // namespace

TEST(XaLock, ReservationTakenOnOneThreadIsReleasedOnAnother)
{
    BaseXaLock lock;
    lock.lock();
    // A second lock by the same thread adds a level instead of blocking, so two unlocks are needed
    // before anyone else gets in.
    lock.lock();
    EXPECT_EQ(lock.depthHeldByThisThread(), 2u);
    // The reservation waits for the thread's levels to go.
    std::promise<void> reservedPromise;
    std::future<void> reserved = reservedPromise.get_future();
    std::thread coordinator([&] {
        lock.reserve();
        // Set only after reserve() has returned, so the future tells the test whether the
        // reservation is held.
        reservedPromise.set_value();
    });
    // A timeout is the wanted outcome here: both levels are still held, so reserve() must still be
    // waiting.
    EXPECT_EQ(reserved.wait_for(50ms), std::future_status::timeout);
    EXPECT_TRUE(lock.unlock());
    EXPECT_TRUE(lock.unlock());
    EXPECT_FALSE(lock.unlock()) << "no level left to give back";
    reserved.wait();
    // The reserving thread ends here while its reservation stays in force, so it cannot depend on
    // that thread being alive.
    coordinator.join();
    // While reserved, the application's thread waits; a wait with a deadline gives up.
    EXPECT_FALSE(lock.lockUntil(BaseXaLock::Clock::now() + 20ms));
    std::promise<void> enteredPromise;
    std::future<void> entered = enteredPromise.get_future();
    std::thread application([&] {
        lock.lock();
        enteredPromise.set_value();
        lock.unlock();
    });
    EXPECT_EQ(entered.wait_for(50ms), std::future_status::timeout);
    // Another thread gives the reservation back; the waiter goes on.
    std::thread([&] { EXPECT_TRUE(lock.releaseReservation()); }).join();
    entered.wait();
    application.join();
    // The reservation was given back once already, so a second release finds none and returns
    // false.
    EXPECT_FALSE(lock.releaseReservation());
}

TEST(XaResult, EveryCodeButOkAndReadOnlyIsAFailure)
{
    // In the XA standard 100 to 107 are the rollback codes, so the rows 100 and 107 are the ends
    // of that range and 108 lies just past it. The row -100 shows that the sign counts. The last
    // row is 65539, whose low 16 bits are 3, the read-only code.
    const struct {
        int code;
        TzResult result;
    } cases[] = {
        {0, TZ_S_OK},
        {3, TZ_XACT_S_READONLY},
        {4, TZ_XACT_E_RM_FAILURE},  // XA_RETRY
        {5, TZ_XACT_E_HEURISTICDAMAGE},
        {6, TZ_XACT_E_HEURISTICABORT},
        {7, TZ_XACT_E_HEURISTICCOMMIT},
        {8, TZ_XACT_E_HEURISTICDANGER},
        {9, TZ_XACT_E_RM_FAILURE},  // XA_NOMIGRATE
        {-2, TZ_XACT_E_RM_FAILURE},  // XA_ASYNC
        {-3, TZ_XACT_E_RM_FAILURE},
        {-4, TZ_XACT_E_NOTRANSACTION},
        {-5, TZ_XACT_E_RM_FAILURE},  // XAER_INVAL
        {-6, TZ_XACT_E_PROTOCOL},
        {-7, TZ_XACT_E_RM_FAILURE},
        {-8, TZ_XACT_E_DUPLICATE_TRANSID},
        {-9, TZ_XACT_E_RM_FAILURE},  // XAER_OUTSIDE
        {100, TZ_E_UNEXPECTED},
        {107, TZ_E_UNEXPECTED},
        {108, TZ_XACT_E_RM_FAILURE},
        {1, TZ_XACT_E_RM_FAILURE},
        {-100, TZ_XACT_E_RM_FAILURE},
        {0x10000 + 3, TZ_XACT_S_READONLY},  // taken as its 16 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(mapXaResult(c.code), c.result);
    }
}

TEST_F(ResourceTest, PrepareThenCommitAndTheReadOnlyAndSinglePhasePaths)
{
    // Each list is the complete log of its round. In the single-phase row the prepare request only
    // ends the branch, and the commit carries kOnePhase because no prepare reached the switch.
    const struct {
        const char* what;
        bool singlePhase;
        int prepareResult;
        TzResult prepared;
        std::vector<std::string> calls;  // after the prepare; the commit follows unless read-only
    } cases[] = {
        {"two-phase", false, zoxa::kOk, TZ_S_OK, {"end 7 " + std::to_string(kSuccess), "prepare 7 0", "commit 7 0"}},
        {"read-only", false, zoxa::kReadOnly, TZ_XACT_S_READONLY, {"end 7 " + std::to_string(kSuccess), "prepare 7 0"}},
        {"single-phase",
         true,
         zoxa::kOk,
         TZ_S_OK,
         {"end 7 " + std::to_string(kSuccess), "commit 7 " + std::to_string(kOnePhase)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row needs a fresh log, fresh codes and an unfinished state, which the fixture sets
        // up only once per test.
        SetUp();
        enlistment.answers.clear();
        fake.prepareResult = c.prepareResult;
        BaseTransactionResource resource(connection);
        resource.beginTransaction();
        TzResource* r = resource.resource();
        ASSERT_EQ(r->ops->prepareRequest(r, 0, 0, 0, c.singlePhase ? 1 : 0), TZ_S_OK);
        EXPECT_EQ(enlistment.waitFor(1), std::make_pair(std::string("prepare"), c.prepared));
        // After a read-only prepare no commit is sent, so waiting for a second answer would run
        // into the time limit.
        if (c.prepared == TZ_XACT_S_READONLY) {
            EXPECT_TRUE(lockIsFree()) << "a read-only branch ends at its prepare";
        } else {
            // The prepare has been answered but the branch is still open, as the commit is to
            // come.
            EXPECT_FALSE(connection.dtcState().finished.load());
            ASSERT_EQ(r->ops->commitRequest(r, 0, nullptr), TZ_S_OK);
            EXPECT_EQ(enlistment.waitFor(2), std::make_pair(std::string("commit"), TZ_S_OK));
            EXPECT_TRUE(lockIsFree());
        }
        // Read after lockIsFree, since waitFor returns as soon as the answer is stored and the
        // request may not have wound up yet.
        EXPECT_TRUE(connection.dtcState().finished.load());
        EXPECT_EQ(calls(), c.calls);
    }
}

TEST_F(ResourceTest, FailuresReachTheCoordinatorAsFailures)
{
    // A failed end is the prepare's answer; the branch is not prepared, and the abort ends it.
    fake.endResult = zoxa::kRmFail;
    BaseTransactionResource resource(connection);
    TzResource* r = resource.resource();
    r->ops->prepareRequest(r, 0, 0, 0, 0);
    EXPECT_EQ(enlistment.waitFor(1), std::make_pair(std::string("prepare"), TZ_XACT_E_RM_FAILURE));
    // Lets the abort's own end succeed. As the first end failed, the abort repeats it, which is
    // why the log below holds two end entries and no prepare.
    fake.endResult = zoxa::kOk;
    r->ops->abortRequest(r, nullptr, 0, nullptr);
    EXPECT_EQ(enlistment.waitFor(2), std::make_pair(std::string("abort"), TZ_S_OK));
    // The abort resets the connection's statements once. This is checked only in the first round,
    // because SetUp does not clear the count.
    EXPECT_EQ(connection.resets.load(), 1);
    const std::string end = "end 7 " + std::to_string(kSuccess);
    EXPECT_EQ(calls(), (std::vector<std::string>{end, end, "rollback 7 0"}));
    EXPECT_TRUE(lockIsFree());

    // A refused prepare, then the abort: the branch the prepare ended is not ended again.
    SetUp();
    enlistment.answers.clear();
    fake.prepareResult = zoxa::kRmError;
    // The same resource object serves one transaction after another; each later round begins a new
    // one on it.
    resource.beginTransaction();
    r->ops->prepareRequest(r, 0, 0, 0, 0);
    EXPECT_EQ(enlistment.waitFor(1), std::make_pair(std::string("prepare"), TZ_XACT_E_RM_FAILURE));
    r->ops->abortRequest(r, nullptr, 0, nullptr);
    EXPECT_EQ(enlistment.waitFor(2), std::make_pair(std::string("abort"), TZ_S_OK));
    // A single end entry: the one made by the prepare succeeded, so the abort goes straight to the
    // rollback.
    EXPECT_EQ(calls(), (std::vector<std::string>{end, "prepare 7 0", "rollback 7 0"}));
    EXPECT_TRUE(lockIsFree());

    // A commit the server rolled back, or left heuristically mixed, is no success.
    for (const auto& [code, result] :
         {std::pair{100, TZ_E_UNEXPECTED}, std::pair{zoxa::kHeuristicMixed, TZ_XACT_E_HEURISTICDAMAGE}}) {
        SetUp();
        enlistment.answers.clear();
        fake.commitResult = code;
        resource.beginTransaction();
        r->ops->prepareRequest(r, 0, 0, 0, 0);
        // The answer itself does not matter here, but the wait does: the commit may be requested
        // only once the prepare has been answered.
        enlistment.waitFor(1);
        r->ops->commitRequest(r, 0, nullptr);
        EXPECT_EQ(enlistment.waitFor(2), std::make_pair(std::string("commit"), result));
        EXPECT_TRUE(lockIsFree());
    }
}

TEST_F(ResourceTest, ARequestWhoseThreadCannotStartIsAFailureNotAHang)
{
    ThreadlessResource resource(connection);
    TzResource* r = resource.resource();
    // No request thread runs, yet both this prepare and the abort below must be answered, each
    // with a failure.
    r->ops->prepareRequest(r, 0, 0, 0, 0);
    EXPECT_EQ(enlistment.waitFor(1), std::make_pair(std::string("prepare"), TZ_XACT_E_RM_FAILURE));
    r->ops->abortRequest(r, nullptr, 0, nullptr);
    EXPECT_EQ(enlistment.waitFor(2), std::make_pair(std::string("abort"), TZ_XACT_E_RM_FAILURE));
    // Even though the abort failed, the branch counts as finished and the lock is free, so the
    // connection is not blocked for good.
    EXPECT_TRUE(connection.dtcState().finished.load());
    EXPECT_TRUE(lockIsFree());
    // The fake switch was never reached, so neither answer came from an XA call.
    EXPECT_TRUE(calls().empty());
}

TEST_F(ResourceTest, QueriesAnswerOnlyTheBaseInterface)
{
    BaseTransactionResource resource(connection);
    TzResource* r = resource.resource();
    const TzGuid unknown = TZ_IID_UNKNOWN;
    const TzGuid other = {0x47ED4971, 0x53B3, 0x11D1, {0xBB, 0xB9, 0x00, 0xC0, 0x4F, 0xD6, 0x58, 0xF6}};
    // Starts as a non-null pointer, so the null seen after the refused query proves that the query
    // cleared it.
    void* object = &object;
    EXPECT_EQ(r->ops->queryInterface(r, &other, &object), TZ_E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(r->ops->queryInterface(r, &unknown, nullptr), TZ_E_INVALIDARG);
    EXPECT_EQ(r->ops->queryInterface(r, &unknown, &object), TZ_S_OK);
    EXPECT_EQ(object, r);
    // The count of 2 is the query's reference plus this one; the release takes it back to 1. The
    // resource is a local object, so it goes at the end of the test whatever the count.
    EXPECT_EQ(r->ops->addRef(r), 2u) << "the query took a reference";
    EXPECT_EQ(r->ops->release(r), 1u);
    EXPECT_EQ(r->ops->tmDown(r), TZ_S_OK);
}
