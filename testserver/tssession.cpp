// testserver/tssession.cpp
//
// The engine-mode conversation. Statements live in a table keyed by the u16 id the server gave
// them at their description; ids count up and skip live ones, so an id the client released
// stays unknown for a long while. CLOSE without an open cursor and RELEASE of an unknown id are
// answered with END, because the client sends both routinely.
//
// A cursor's rows are materialised at OPEN; FETCH sends as many whole tuples as fit the client's
// buffer size (at least one, exactly one for a FOR UPDATE cursor, so the server's current row is
// the one the client holds when it names the cursor in WHERE CURRENT OF).
#include "testserver/tssession.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

#include "testserver/tscodes.h"
#include "testserver/tsdatabase.h"
#include "testserver/tsengine.h"
#include "testserver/tslob.h"
#include "testserver/tslogin.h"
#include "testserver/tsreply.h"
#include "testserver/tssessionsql.h"
#include "testserver/tsxa.h"

namespace ifxtest {

namespace {

std::string lowered(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct StatementSlot {
    std::unique_ptr<PreparedStatement> prepared;
    bool open = false;
    bool scroll = false;
    std::string cursorName;  // lower case; empty for an unnamed cursor
    RowSet rows;
    std::size_t next = 0;  // the row the next FETCH starts with
    std::int64_t current = -1;  // the row the client received last
    std::uint32_t delivered = 0;  // rows this cursor sent so far
    bool immediate = false;  // made by an immediate COMMAND (SET ISOLATION among them), not PREPARE
    std::vector<std::uint32_t> lobs;  // large objects copied for the rows of its opens and executions
    std::optional<Fault> arms;  // SET ENVIRONMENT ifx_test_drop: the fault its execution arms
};

// What the elements of one request set up for the elements after them.
struct RequestState {
    std::uint16_t id = 0;
    bool haveId = false;
    std::string cursorName;
    bool scroll = false;
    std::vector<BindValue> binds;
    std::vector<std::size_t> uploads;  // indexes into binds still waiting for their bytes
    bool sessionEnded = false;
};

class Session : public ParseContext, public CursorDirectory {
public:
    Session(Conversation& talk, const Database* database) : talk_(talk), database_(database) {}

    // With the option, the transaction status goes into every reply whose reader accepts it.
    bool chatty() const { return talk_.context().options().transactionStatusEverywhere; }
    void transactionStatus(ReplyWriter& reply) { reply.transactionStatus(inTransaction_ ? 1 : 0, 0, 0); }

    bool start(const SessionSettings& settings, SqlError& error)
    {
        auto engine = openEngineSession(talk_.context().databases(), settings, *this, error);
        if (!engine)
            return false;
        engine_ = std::move(engine);
        settings_ = settings;
        database_ = settings.database;
        engine_->setInterruptCheck(&Session::interrupted, this);
        lobService_ = std::make_unique<LobService>(engine_->lobs(), chatty());
        return true;
    }

    void run()
    {
        Request request;
        while (talk_.readRequest(request, this))
            if (!handle(request))
                break;
        SqlError ignored;
        if (inTransaction_)
            engine_->rollback(ignored);
        forgetBranch();
    }

    int describedType(std::uint16_t id, std::size_t column) const override
    {
        auto it = statements_.find(id);
        if (it == statements_.end() || column >= it->second.prepared->columns().size())
            return -1;
        return it->second.prepared->columns()[column].typeWord & 0xFF;
    }

    std::optional<std::int64_t> currentRowid(const std::string& name) const override
    {
        std::string wanted = lowered(name);
        for (const auto& [id, slot] : statements_) {
            if (!slot.open || slot.cursorName != wanted)
                continue;
            if (slot.current < 0 || static_cast<std::size_t>(slot.current) >= slot.rows.rowids.size())
                return std::nullopt;
            return slot.rows.rowids[static_cast<std::size_t>(slot.current)];
        }
        return std::nullopt;
    }

private:
    // A slow statement ends at the cancel byte, and when the server stops.
    static bool interrupted(void* self)
    {
        Conversation& talk = static_cast<Session*>(self)->talk_;
        if (talk.context().stopping())
            return true;
        SocketReader& in = talk.reader();
        in.pollCancel();
        return in.cancelPending();
    }

    bool ansi() const { return database_ && database_->ansi; }

    // The large objects the engine copied for rows since the last call.
    std::vector<std::uint32_t> madeLobs()
    {
        return engine_->lobs() ? engine_->lobs()->takeMade() : std::vector<std::uint32_t>{};
    }
    void dropLobs(std::vector<std::uint32_t>& objects)
    {
        if (engine_->lobs())
            engine_->lobs()->erase(objects);
        objects.clear();
    }
    void releaseStatement(std::uint16_t id)
    {
        auto it = statements_.find(id);
        if (it == statements_.end())
            return;
        dropLobs(it->second.lobs);
        statements_.erase(it);
    }

    // False when the connection must end.
    bool handle(const Request& request)
    {
        ServerContext& context = talk_.context();
        ReplyWriter reply(context.trace().enabled());
        SendPlan plan = context.takeFaults(&request, request.raw, talk_.number());
        if (plan.drop) {
            if (context.trace().enabled())
                context.trace().line(talk_.number(), 'S', "connection dropped");
            return false;
        }
        if (request.badCode) {
            reply.error(sqlcode::BadElement, 0, {});
            reply.end();
            talk_.send(reply, plan);
            return false;
        }
        if (request.exit) {
            reply.exit();
            talk_.send(reply, plan);
            return false;
        }
        // A delayed request is a slow one: the cancel byte can stop it before it runs.
        if (plan.delayMs > 0) {
            switch (talk_.pause(plan.delayMs)) {
            case Conversation::Paused::Elapsed: break;
            case Conversation::Paused::Cancelled:
                return talk_.sendError(sqlcode::Interrupted) == Conversation::Sent::Ok;
            case Conversation::Paused::Stopped: return false;
            }
        }
        plan.delayMs = 0;
        if (plan.sqlcode != 0)
            return talk_.sendError(plan.sqlcode) == Conversation::Sent::Ok;
        RequestState state;
        if (talk_.reader().takeCancel()) {
            // The cancel byte came with the request: it ends before it runs.
            reply.error(sqlcode::Interrupted, 0, {});
            reply.end();
        } else {
            for (const Element& e : request.elements) {
                if (!element(e, state, reply)) {
                    reply.end();
                    break;
                }
            }
        }
        switch (talk_.send(reply, plan)) {
        case Conversation::Sent::Ok: return true;
        case Conversation::Sent::Cancelled: return talk_.sendError(sqlcode::Interrupted) == Conversation::Sent::Ok;
        case Conversation::Sent::Closed: return false;
        }
        return false;
    }

    // Writes the error; it leads the reply unless it answers EXECUTE. A cancelled request's reply
    // is the -213 error alone.
    bool fail(ReplyWriter& reply, std::uint16_t code, const SqlError& error)
    {
        std::int16_t sqlcode = talk_.reader().takeCancel() ? sqlcode::Interrupted : error.sqlcode;
        if (code != static_cast<std::uint16_t>(Code::Execute) || sqlcode == sqlcode::Interrupted)
            reply.restart();
        std::uint16_t position = code == static_cast<std::uint16_t>(Code::Execute) ? 0 : error.position;
        reply.error(sqlcode, position, error.param, error.isam);
        return false;
    }
    bool fail(ReplyWriter& reply, std::uint16_t code, std::int16_t sqlcode)
    {
        return fail(reply, code, SqlError{.sqlcode = sqlcode});
    }

    std::uint16_t newId()
    {
        do {
            lastId_ = lastId_ == 0xFFFF ? 1 : lastId_ + 1;
        } while (statements_.count(lastId_));
        return lastId_;
    }

    StatementSlot* current(const RequestState& state)
    {
        if (!state.haveId)
            return nullptr;
        auto it = statements_.find(state.id);
        return it == statements_.end() ? nullptr : &it->second;
    }

    bool ensureTransactionStarted(SqlError& error)
    {
        if (inTransaction_)
            return true;
        if (!engine_->begin(error))
            return false;
        inTransaction_ = true;
        return true;
    }

    // A database in ANSI mode always has a transaction open.
    bool ensureAnsiTransaction(SqlError& error) { return !ansi() || ensureTransactionStarted(error); }

    bool transaction(TransactionVerb verb, std::uint16_t code, ReplyWriter& reply, bool statusElement)
    {
        SqlError error;
        switch (verb) {
        case TransactionVerb::Begin:
            if (inTransaction_ && !ansi())
                return fail(reply, code, sqlcode::InTransaction);
            if (!ensureTransactionStarted(error))
                return fail(reply, code, error);
            break;
        case TransactionVerb::Commit:
        case TransactionVerb::Rollback:
            if (!inTransaction_ && !ansi())
                return fail(reply, code, sqlcode::NoTransaction);
            if (inTransaction_ &&
                !(verb == TransactionVerb::Commit ? engine_->commit(error) : engine_->rollback(error)))
                return fail(reply, code, error);
            inTransaction_ = false;
            break;
        case TransactionVerb::None: break;
        }
        if (statusElement)
            reply.transactionStatus(inTransaction_ ? 1 : 0, 0, 0);
        return true;
    }

    bool execute(StatementSlot& slot, RequestState& state, std::uint16_t code, ReplyWriter& reply)
    {
        PreparedStatement& p = *slot.prepared;
        if (p.transactionVerb() != TransactionVerb::None) {
            if (!transaction(p.transactionVerb(), code, reply, false))
                return false;
            reply.done(0);
            return true;
        }
        SqlError error;
        if (!ensureAnsiTransaction(error))
            return fail(reply, code, error);
        if (p.returnsRows()) {
            // A query run without a cursor answers with its first row.
            RowSet rows;
            bool opened = p.open(state.binds, rows, error);
            std::vector<std::uint32_t> made = madeLobs();
            if (!opened) {
                dropLobs(made);
                return fail(reply, code, error);
            }
            slot.lobs.insert(slot.lobs.end(), made.begin(), made.end());
            if (rows.size() > 0)
                reply.tuple(rows, 0);
            reply.done(rows.size() > 0 ? 1 : 0);
            return true;
        }
        ExecResult result;
        if (!p.execute(state.binds, result, error))
            return fail(reply, code, error);
        if (slot.arms)
            talk_.context().armFault(*slot.arms);
        // Any statement that returns no rows counts as work of the branch, whether it changed a
        // row or not: a prepare answers read-only only when surely nothing was written.
        if (branch_)
            branch_->wrote = true;
        if (ansi() && result.rows == 0 &&
            (p.statementType() == stmttype::Update || p.statementType() == stmttype::Delete))
            return fail(reply, code, sqlcode::NotFound);
        reply.done(result.rows, result.serial, 0);
        return true;
    }

    bool open(StatementSlot& slot, RequestState& state, std::uint16_t code, ReplyWriter& reply)
    {
        if (!slot.prepared->returnsRows())
            return fail(reply, code, sqlcode::CursorNotOpen);
        SqlError error;
        if (!ensureAnsiTransaction(error))
            return fail(reply, code, error);
        RowSet rows;
        bool opened = slot.prepared->open(state.binds, rows, error);
        std::vector<std::uint32_t> made = madeLobs();
        if (!opened) {
            dropLobs(made);
            return fail(reply, code, error);
        }
        // The contents of an earlier open's rows stay readable, as a real server's descriptors
        // stay valid while their rows are unchanged; the client may still hold them (a spool).
        slot.lobs.insert(slot.lobs.end(), made.begin(), made.end());
        if (!state.cursorName.empty())
            for (auto& [id, other] : statements_)
                if (&other != &slot && other.cursorName == state.cursorName)
                    other.cursorName.clear();  // the name moves to the newer cursor
        slot.rows = std::move(rows);
        slot.open = true;
        slot.scroll = state.scroll;
        slot.cursorName = state.cursorName;
        slot.next = 0;
        slot.current = -1;
        slot.delivered = 0;
        return true;
    }

    bool fetch(StatementSlot& slot, const Element& e, ReplyWriter& reply)
    {
        if (!slot.open)
            return fail(reply, e.code, sqlcode::CursorNotOpen);
        std::size_t bytes = 0, sent = 0;
        bool single = slot.prepared->forUpdate();
        while (slot.next < slot.rows.size()) {
            std::size_t length = slot.rows.length(slot.next);
            if (sent > 0 && (single || bytes + length > e.bufferSize))
                break;
            reply.tuple(slot.rows, slot.next);
            bytes += length;
            ++sent;
            slot.current = static_cast<std::int64_t>(slot.next++);
            ++slot.delivered;
        }
        if (slot.next >= slot.rows.size())
            reply.done(slot.delivered);
        return true;
    }

    bool scrollFetch(StatementSlot& slot, const Element& e, ReplyWriter& reply)
    {
        constexpr std::uint16_t kAbsolute = 6;
        if (!slot.open || !slot.scroll || e.scrollMode != kAbsolute)
            return fail(reply, e.code, sqlcode::CursorNotOpen);
        if (e.position == 0 || e.position > slot.rows.size()) {
            reply.done(0);
            return true;
        }
        std::size_t row = e.position - 1;
        reply.tuple(slot.rows, row);
        reply.fetchExtra(e.position);
        slot.current = static_cast<std::int64_t>(row);
        slot.next = row + 1;
        return true;
    }

    bool upload(RequestState& state, const Element& e, ReplyWriter& reply)
    {
        if (e.code == static_cast<std::uint16_t>(Code::ByteTextUpload)) {
            state.uploads.clear();
            // Every value read with a descriptor is owed pieces: BYTE, TEXT and a fixed-length
            // extended value (41 with no large-object name), which the client counts and uploads
            // as it does BYTE.
            for (std::size_t i = 0; i < state.binds.size(); ++i) {
                const BindValue& v = state.binds[i];
                if (v.uploaded && !v.isNull)
                    state.uploads.push_back(i);
            }
            if (state.uploads.size() != e.count)
                return fail(reply, e.code, sqlcode::WrongBindCount);
            return true;
        }
        if (state.uploads.empty())
            return fail(reply, e.code, sqlcode::BadElement);
        if (e.bytes.empty()) {
            state.uploads.erase(state.uploads.begin());
            return true;
        }
        std::vector<std::uint8_t>& lob = state.binds[state.uploads.front()].lob;
        lob.insert(lob.end(), e.bytes.begin(), e.bytes.end());
        return true;
    }

    // False after writing an error element.
    bool element(const Element& e, RequestState& state, ReplyWriter& reply)
    {
        SqlError error;
        StatementSlot* slot = nullptr;
        auto needSlot = [&]() {
            slot = current(state);
            return slot != nullptr;
        };
        switch (static_cast<Code>(e.code)) {
        case Code::StatementId: state = RequestState{.id = e.id, .haveId = true}; return true;
        case Code::Command:
        case Code::Prepare: {
            auto prepared = engine_->prepare(e.text, e.count, error);
            if (!prepared)
                return fail(reply, e.code, error);
            std::uint16_t id = newId();
            statements_[id] =
                StatementSlot{.prepared = std::move(prepared), .immediate = static_cast<Code>(e.code) == Code::Command};
            if (Fault drop; parseDropStatement(e.text, drop) == DropStatement::Valid) {
                // The connection that arms the fault keeps its own requests out of the count.
                drop.sparedConnection = talk_.number();
                statements_[id].arms = drop;
            }
            state = RequestState{.id = id, .haveId = true};
            return true;
        }
        case Code::DescribeRequest:
        case Code::ProbeDescribeRequest: {
            if (!needSlot())
                return fail(reply, e.code, sqlcode::NoSuchStatement);
            // The prepare and the float probe take the status on both sides of the description;
            // an immediate statement (SET ISOLATION among them) never.
            bool status = chatty() && (!slot->immediate || static_cast<Code>(e.code) == Code::ProbeDescribeRequest);
            if (status)
                transactionStatus(reply);
            reply.describe(slot->prepared->statementType(), state.id, slot->prepared->columns());
            if (status)
                transactionStatus(reply);
            return true;
        }
        case Code::DoneRequest: reply.done(0); return true;
        case Code::Execute:
            if (!needSlot())
                return fail(reply, e.code, sqlcode::NoSuchStatement);
            if (chatty() && !slot->immediate)
                transactionStatus(reply);
            return execute(*slot, state, e.code, reply);
        case Code::CursorName: state.cursorName = lowered(e.text); return true;
        case Code::ScrollCursor: state.scroll = true; return true;
        case Code::HoldCursor:  // every cursor survives COMMIT: its rows are materialised
        case Code::ResultTypes:  // each column keeps its own wire form
            return true;
        case Code::Bind:
            state.binds = e.values;
            state.uploads.clear();
            return true;
        case Code::ByteTextUpload:
        case Code::ByteTextChunk: return upload(state, e, reply);
        case Code::Open:
            if (!needSlot())
                return fail(reply, e.code, sqlcode::NoSuchStatement);
            if (!open(*slot, state, e.code, reply))
                return false;
            if (chatty() && !state.cursorName.empty())  // not for a fetch by key, which names no cursor
                transactionStatus(reply);
            return true;
        case Code::Fetch:
            if (!needSlot())
                return fail(reply, e.code, sqlcode::NoSuchStatement);
            return fetch(*slot, e, reply);
        case Code::ScrollFetch:
            if (!needSlot())
                return fail(reply, e.code, sqlcode::NoSuchStatement);
            return scrollFetch(*slot, e, reply);
        case Code::Close:
            if (needSlot()) {
                slot->open = false;
                slot->rows = RowSet{};
            }
            if (chatty())
                transactionStatus(reply);
            return true;
        case Code::Release:
            if (state.haveId)
                releaseStatement(state.id);
            state.haveId = false;
            return true;
        case Code::Begin: return transaction(TransactionVerb::Begin, e.code, reply, true);
        case Code::Commit: return transaction(TransactionVerb::Commit, e.code, reply, true);
        case Code::Rollback: return transaction(TransactionVerb::Rollback, e.code, reply, true);
        case Code::SessionEnd:
            if (inTransaction_)
                engine_->rollback(error);
            inTransaction_ = false;
            forgetBranch();
            while (!statements_.empty())
                releaseStatement(statements_.begin()->first);
            // The client reads exactly three u16 here.
            reply.raw({0, static_cast<std::uint8_t>(Code::End), 0, 0, 0, 0}, "END 0 0");
            state.sessionEnded = true;
            return true;
        case Code::End:
            if (!state.sessionEnded)
                reply.end();
            return true;
        case Code::ByteTextFetch: return lobService_->byteTextFetch(e, reply);
        case Code::FindRoutine: return lobService_->findRoutine(e, reply);
        case Code::ExecuteRoutine: return lobService_->executeRoutine(e, reply, inTransaction_);
        case Code::LobData: return lobService_->data(e, reply);
        case Code::XaOpen: return xaOpen(e, reply);
        case Code::XaStart:
        case Code::XaEnd:
        case Code::XaPrepare:
        case Code::XaCommit:
        case Code::XaRollback: reply.xaResult(xaBranch(e)); return true;
        case Code::XaClose: reply.xaResult(xacode::Ok); return true;
        case Code::XaRecover:
            // The format of a reply listing prepared branches is not known: no list is claimed.
            reply.xaResult(xacode::RmError);
            return true;
        default: return fail(reply, e.code, sqlcode::BadElement);
        }
    }

    // ---- XA

    // The open element: the session's database becomes the one named (a local transaction in
    // progress is rolled back). Answered with [73] like the branch elements.
    bool xaOpen(const Element& e, ReplyWriter& reply)
    {
        const Database* database = talk_.context().databases().find(e.text);
        if (branch_ || !database) {
            reply.xaResult(branch_ ? xacode::Protocol : xacode::RmError);
            return true;
        }
        SqlError error;
        if (inTransaction_)
            engine_->rollback(error);
        inTransaction_ = false;
        while (!statements_.empty())
            releaseStatement(statements_.begin()->first);
        SessionSettings settings = settings_;
        settings.database = database;
        reply.xaResult(start(settings, error) ? xacode::Ok : xacode::RmError);
        return true;
    }

    std::int16_t xaBranch(const Element& e)
    {
        XaBranchElement x;
        if (!XaBranchElement::parse(e.bytes, x))
            return xacode::Invalid;
        XaBranchTable& table = talk_.context().xaBranches();
        const void* owner = table.owner(x.key);
        if (static_cast<Code>(e.code) == Code::XaStart)
            return xaStart(x, owner);
        if (!owner)
            return xacode::NotA;
        // The work of a branch is in its session's transaction: no other session can end it.
        if (owner != this || !branch_ || branch_->key != x.key)
            return xacode::Protocol;
        SqlError error;
        switch (static_cast<Code>(e.code)) {
        case Code::XaEnd:
            if (branch_->state != BranchState::Active)
                return xacode::Protocol;
            branch_->state = BranchState::Idle;
            return xacode::Ok;
        case Code::XaPrepare:
            if (branch_->state != BranchState::Idle)
                return xacode::Protocol;
            if (branch_->wrote) {
                branch_->state = BranchState::Prepared;
                return xacode::Ok;
            }
            endBranch(false);
            return xacode::ReadOnly;
        case Code::XaCommit: {
            const bool onePhase = x.flags & xaflag::OnePhase;
            if (branch_->state != (onePhase ? BranchState::Idle : BranchState::Prepared))
                return xacode::Protocol;
            return endBranch(true) ? xacode::Ok : xacode::RmError;
        }
        default:  // rollback
            if (branch_->state == BranchState::Active)
                return xacode::Protocol;
            return endBranch(false) ? xacode::Ok : xacode::RmError;
        }
    }

    std::int16_t xaStart(const XaBranchElement& x, const void* owner)
    {
        if (x.flags & (xaflag::Join | xaflag::Resume)) {
            if (!owner)
                return xacode::NotA;
            if (owner != this || branch_->state != BranchState::Idle)
                return xacode::Protocol;
            branch_->state = BranchState::Active;
            return xacode::Ok;
        }
        if (owner)
            return xacode::Duplicate;
        // One branch at a time, and none over a local transaction.
        if (branch_)
            return xacode::Protocol;
        if (inTransaction_)
            return xacode::Outside;
        if (!database_)
            return xacode::RmError;
        SqlError error;
        if (!talk_.context().xaBranches().claim(x.key, this))
            return xacode::Duplicate;
        if (!engine_->begin(error)) {
            talk_.context().xaBranches().release(x.key);
            return xacode::RmError;
        }
        inTransaction_ = true;
        branch_ = Branch{.key = x.key};
        return xacode::Ok;
    }

    // Commits or rolls back the branch's work and forgets it; false when the engine failed (the
    // work is rolled back then).
    bool endBranch(bool commit)
    {
        SqlError error;
        bool ok = commit ? engine_->commit(error) : engine_->rollback(error);
        if (!ok && commit)
            engine_->rollback(error);
        inTransaction_ = false;
        forgetBranch();
        return ok;
    }

    void forgetBranch()
    {
        if (branch_)
            talk_.context().xaBranches().release(branch_->key);
        branch_.reset();
    }

    enum class BranchState {
        Active,
        Idle,
        Prepared
    };
    struct Branch {
        std::string key;
        BranchState state = BranchState::Active;
        bool wrote = false;
    };

    Conversation& talk_;
    const Database* database_;
    SessionSettings settings_;
    std::optional<Branch> branch_;
    std::unique_ptr<EngineSession> engine_;
    std::unique_ptr<LobService> lobService_;
    std::map<std::uint16_t, StatementSlot> statements_;
    std::uint16_t lastId_ = 0;
    bool inTransaction_ = false;
};

bool sameLocale(const std::string& a, const std::string& b) { return lowered(a) == lowered(b); }

}  // namespace

void runEngine(Conversation& talk)
{
    ServerContext& context = talk.context();
    LoginPacket login;
    std::vector<std::uint8_t> raw;
    if (!talk.readLogin(login, raw))
        return;
    SendPlan plan = context.takeFaults(nullptr, raw, talk.number());
    std::int16_t status = 0;
    const Database* database = nullptr;
    const std::string& wantedServer = context.options().serverName;
    if (!context.checkUser(login.user, login.password)) {
        status = sqlcode::LoginRefused;
    } else if (!wantedServer.empty() && login.serverName != wantedServer) {
        status = sqlcode::RemoteServer;
    } else if (login.hasDatabase) {
        database = context.databases().find(login.database);
        std::string locale = login.env("DB_LOCALE");
        if (!database)
            status = sqlcode::NoSuchDatabase;
        else if (!sameLocale(locale.empty() ? "en_US.819" : locale, database->locale))
            status = sqlcode::LocaleMismatch;
    }
    if (plan.sqlcode != 0)
        status = plan.sqlcode;
    Session session(talk, database);
    if (status == 0) {
        SessionSettings settings{.database = database,
                                 .user = login.user,
                                 .delimitedIdentifiers = login.env("DELIMIDENT") == "yes",
                                 .floatBigEndian = context.options().floatBigEndian,
                                 .shortBooleans = context.databases().shortBooleans(),
                                 .literalLimit = context.options().literalLimit,
                                 .describeUpdateMarkers = context.options().describeUpdateMarkers};
        SqlError error;
        if (!session.start(settings, error))
            status = error.sqlcode ? error.sqlcode : sqlcode::NoSuchDatabase;
    }
    ReplyWriter reply(context.trace().enabled());
    ByteWriter bytes;
    writeLoginReply(bytes, context.banner(), status, database && database->ansi ? 0x2 : 0);
    reply.raw(bytes.data(), "LOGIN_REPLY status=" + std::to_string(status) + " banner=\"" + context.banner() + "\"");
    if (talk.send(reply, plan) != Conversation::Sent::Ok || status != 0)
        return;
    session.run();
}

}  // namespace ifxtest
