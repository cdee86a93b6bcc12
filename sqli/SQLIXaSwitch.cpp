// sqli/SQLIXaSwitch.cpp
//
// The entry points of the XA switch. Open and close change the process-wide list of resource
// managers; they are serialised by one lock, so two transaction-manager threads opening
// different ids never race on a record. The branch verbs run under the session's own lock, as
// every request of a session does; calls for one id must not overlap (the caller serialises
// them). Recover answers XAER_RMERR: the reply that would list prepared branches is not
// known, and answering "none in doubt" could make a transaction manager forget prepared work.
#include "sqli/SQLIXaSwitch.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/zoerror.h"
#include "foundation/zomemory.h"
#include "foundation/zostatic.h"
#include "sqli/SQLIClientAPI.h"
#include "sqli/SQLIErrorRecord.h"
#include "sqli/SQLIKeptText.h"
#include "sqli/SQLIRequest.h"
#include "sqli/SQLIXaResourceManager.h"

namespace {
constexpr SQLIResult kLocaleRefused = -23197;
constexpr char kLocaleDatabase[] = "sysmaster";

// A record the switch made: it owns its session.
struct SwitchResourceManager : SQLIXaResourceManager {
    std::unique_ptr<SQLIClientAPI> ownSession;
};

std::mutex& openCloseLock()
{
    static ZoNoDestroy<std::mutex> lock;
    return lock.get();
}

// The caller's diagnostics never see what an entry point posts: each runs with a list of its own.
struct PrivateDiagnostics {
    ZoErrorList list;
    ZoErrorListScope scope{&list};
};

// [73][u16 XA return code] after a flushed request; XAER_RMERR for anything else.
int readXaResult(SQLICommunication& comm, SQLIResult sent)
{
    int result = zoxa::kRmError;
    if (sent == SQLI_OK && expectElement(comm, SQLI_MSG_XA_RESULT) == SQLI_OK) {
        const auto code = static_cast<std::int16_t>(comm.getU16());
        if (comm.ok())
            result = code;
    }
    comm.discardReply();
    return result;
}

// One branch element: [code][u32 formatID][u32 gtrid length][u32 bqual length][128 bytes]
// [u16 0][u16 rmid][u32 flags][12]. The id's longs and the flags travel as 32-bit numbers.
int branchRequest(SQLIMessageCode code, const ZoXid* xid, int rmid, long flags)
{
    PrivateDiagnostics diagnostics;
    SQLIXaResourceManager* record = sqliFindXaResourceManager(rmid);
    if (!record || !record->session || !xid)
        return zoxa::kRmError;
    SQLIClientAPI& session = *record->session;
    int result;
    {
        ZoLockGuard guard(session.sessionLock());
        SQLICommunication& comm = session.communication();
        comm.startRequest();
        putCodes(comm, {code});
        comm.putU32(static_cast<std::uint32_t>(xid->formatID));
        comm.putU32(static_cast<std::uint32_t>(xid->gtrid_length));
        comm.putU32(static_cast<std::uint32_t>(xid->bqual_length));
        comm.putBytes(xid->data, sizeof xid->data);
        comm.putU16(0);
        comm.putU16(static_cast<std::uint16_t>(rmid));
        comm.putU32(static_cast<std::uint32_t>(flags));
        putCodes(comm, {SQLI_MSG_END});
        result = readXaResult(comm, comm.flushRequest(true));
    }
    if (code == SQLI_MSG_XA_START && result == zoxa::kOk)
        session.probeFloatOrder();
    return result;
}

// [82][database, form 1][u32 rmid][u32 flags][12] on a session just logged in.
int sendOpen(SQLIClientAPI& session, int rmid, long flags)
{
    ZoLockGuard guard(session.sessionLock());
    SQLICommunication& comm = session.communication();
    comm.startRequest();
    putCodes(comm, {SQLI_MSG_XA_OPEN});
    comm.putString(session.database());
    comm.putU32(static_cast<std::uint32_t>(rmid));
    comm.putU32(static_cast<std::uint32_t>(flags));
    putCodes(comm, {SQLI_MSG_END});
    return readXaResult(comm, comm.flushRequest(true));
}

int xaOpen(char* info, int rmid, long flags)
{
    PrivateDiagnostics diagnostics;
    std::lock_guard lock(openCloseLock());
    SQLIXaResourceManager* record = sqliFindXaResourceManager(rmid);
    SwitchResourceManager* made = nullptr;
    if (!record) {
        std::unique_ptr<SwitchResourceManager> fresh = makeOrReport<SwitchResourceManager>();
        if (!fresh)
            return zoxa::kRmError;
        fresh->ownSession = makeOrReport<SQLIClientAPI>();
        if (!fresh->ownSession)
            return zoxa::kRmError;
        fresh->session = fresh->ownSession.get();
        fresh->rmid = rmid;
        made = fresh.release();
        record = made;
        sqliAddXaResourceManager(record);
    } else {
        record->session->closeSession();
    }
    int result =
        record->session->openSession(info) == SQLI_OK ? sendOpen(*record->session, rmid, flags) : zoxa::kRmError;
    if (result != zoxa::kOk && made) {
        sqliRemoveXaResourceManager(made);
        delete made;
    }
    return result;
}

// Logs the connection's session in again as it was before the open, with the database's own
// locale when the server refuses the login's.
void restoreConnectionSession(SQLIClientAPI& session, const std::string& host, const std::string& port,
                              const std::string& server, const std::string& database, const std::string& user,
                              const std::string& password)
{
    auto login = [&](const char* name, const char* locale) {
        return session.login(host.c_str(), port.c_str(), server.c_str(), name, user.c_str(), password.c_str(), locale,
                             0);
    };
    if (login(database.c_str(), nullptr) != kLocaleRefused)
        return;
    discardLastError();
    if (SQLIErrorHandler* handler = session.errorHandler())
        handler->removeLatest();
    if (login(kLocaleDatabase, nullptr) != SQLI_OK)
        return;
    SQLIKeptText locale;
    const int lookup = session.lookupDatabaseLocale(database, locale);
    session.closeSession();
    if (lookup == 0 && !locale.empty())
        login(database.c_str(), locale.c_str());
}

void wipe(std::string& text)
{
    volatile char* p = text.data();
    for (std::size_t i = 0; i < text.size(); ++i)
        p[i] = 0;
    text.clear();
}

int xaClose(char*, int rmid, long flags)
{
    PrivateDiagnostics diagnostics;
    std::lock_guard lock(openCloseLock());
    SQLIXaResourceManager* record = sqliFindXaResourceManager(rmid);
    if (!record || !record->session)
        return zoxa::kRmError;
    SQLIClientAPI& session = *record->session;
    const std::string host(session.host()), port(session.port()), server(session.server()),
        database(session.database()), user(session.user());
    std::string password(session.password());
    int result = zoxa::kOk;
    if (!session.isVersion92OrLater()) {
        std::string text = "DB=" + database + ";RM=" + server + ";USER=" + user + ";PASSWD=";
        const std::size_t secretAt = text.size();
        text += password;
        ZoLockGuard guard(session.sessionLock());
        SQLICommunication& comm = session.communication();
        comm.startRequest();
        putCodes(comm, {SQLI_MSG_XA_CLOSE});
        comm.putStringWithSecret(text, secretAt, password.size());
        comm.putU16(0);
        comm.putU16(static_cast<std::uint16_t>(rmid));
        comm.putU32(static_cast<std::uint32_t>(flags));
        putCodes(comm, {SQLI_MSG_END});
        wipe(text);
        result = readXaResult(comm, comm.flushRequest(true));
        if (result == zoxa::kRmError) {
            wipe(password);
            return result;
        }
    }
    session.closeSession();
    sqliRemoveXaResourceManager(record);
    if (record->ownedByConnection) {
        record->rmid = -1;
        restoreConnectionSession(session, host, port, server, database, user, password);
    } else {
        delete record;
    }
    wipe(password);
    return result;
}

int xaStart(ZoXid* xid, int rmid, long flags) { return branchRequest(SQLI_MSG_XA_START, xid, rmid, flags); }
int xaEnd(ZoXid* xid, int rmid, long flags) { return branchRequest(SQLI_MSG_XA_END, xid, rmid, flags); }
int xaRollback(ZoXid* xid, int rmid, long flags) { return branchRequest(SQLI_MSG_XA_ROLLBACK, xid, rmid, flags); }
int xaPrepare(ZoXid* xid, int rmid, long flags) { return branchRequest(SQLI_MSG_XA_PREPARE, xid, rmid, flags); }
int xaCommit(ZoXid* xid, int rmid, long flags) { return branchRequest(SQLI_MSG_XA_COMMIT, xid, rmid, flags); }
int xaRecover(ZoXid*, long, int, long) { return zoxa::kRmError; }
int xaComplete(int*, int*, int, long) { return 0; }
}  // namespace

const ZoXaSwitch& sqliXaSwitch()
{
    static const ZoXaSwitch xaSwitch = {
        .name = {},
        .flags = 0,
        .version = 0,
        .xa_open_entry = xaOpen,
        .xa_close_entry = xaClose,
        .xa_start_entry = xaStart,
        .xa_end_entry = xaEnd,
        .xa_rollback_entry = xaRollback,
        .xa_prepare_entry = xaPrepare,
        .xa_commit_entry = xaCommit,
        .xa_recover_entry = xaRecover,
        .xa_forget_entry = xaRollback,
        .xa_complete_entry = xaComplete,
    };
    return xaSwitch;
}
