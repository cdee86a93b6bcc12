// tests/sqli/sqlixaswitch_test.cpp
//
// The XA switch as a transaction manager reaches it: the built driver loaded with dlopen, its
// GetXaSwitch, and the entry points against the test server. The server's packet capture
// shows the bytes of each branch element (the 32-bit lengths and all 128 data bytes of the
// platform's 64-bit id), of the open and, before 9.2 only, of the close.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/zoxa.h"
#include "support/builtdriver.h"
#include "support/temp_cwd.h"
#include "testserver/ifxtestserver.h"

namespace {
using GetXaSwitchFunction = int (*)(unsigned long, void**);

struct LoadedSwitch {
    LoadedSwitch()
    {
        const std::string path = builtDriverPath();
        if (path.empty())
            return;
        module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module)
            return;
        auto get = reinterpret_cast<GetXaSwitchFunction>(dlsym(module, "GetXaSwitch"));
        void* found = nullptr;
        if (get && get(0, &found) == 0)
            xa = static_cast<ZoXaSwitch*>(found);
    }
    ~LoadedSwitch()
    {
        if (module)
            dlclose(module);
    }
    void* module = nullptr;
    ZoXaSwitch* xa = nullptr;
};

std::string hex(const std::string& bytes)
{
    std::string out;
    char digits[3];
    for (unsigned char c : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", c);
        out += digits;
    }
    return out;
}

std::string be32(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string be16(std::uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }

struct XaSwitchTest : ::testing::Test {
    void SetUp() override { ASSERT_NE(loaded.xa, nullptr) << "the built driver hands out its switch"; }

    // A server with a packet capture; its open string names it.
    void startServer(const std::string& banner = {})
    {
        ifxtest::IfxTestServer::Options options;
        options.tracePath = directory.path() + "/trace" + std::to_string(++servers);
        options.banner = banner;
        tracePath = options.tracePath;
        server = std::make_unique<ifxtest::IfxTestServer>(options);
        ASSERT_TRUE(server->start()) << server->lastError();
        openString =
            "DB=testdb;RM=ol;USER=informix;PASSWD=informix;HOST=127.0.0.1;PORT=" + std::to_string(server->port()) + " ";
    }
    std::string trace() const
    {
        std::ifstream in(tracePath);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::size_t occurrences(const std::string& text, const std::string& what)
    {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
    int open(int rmid) { return loaded.xa->xa_open_entry(openString.data(), rmid, zoxa::kNoFlags); }

    LoadedSwitch loaded;
    TempWorkingDirectory directory;
    int servers = 0;
    std::string tracePath;
    std::unique_ptr<ifxtest::IfxTestServer> server;
    std::string openString;
};
}  // namespace

TEST_F(XaSwitchTest, HasTheXOpenLayoutAndRecoverClaimsNoList)
{
    static_assert(sizeof(ZoXid) == 3 * sizeof(long) + 128);
    EXPECT_EQ(loaded.xa->name[0], '\0');
    EXPECT_EQ(loaded.xa->flags, 0);
    EXPECT_EQ(loaded.xa->version, 0);
    EXPECT_EQ(loaded.xa->xa_forget_entry, loaded.xa->xa_rollback_entry);
    EXPECT_EQ(loaded.xa->xa_complete_entry(nullptr, nullptr, 1, 0), 0);
    // Recover never answers "no branch in doubt" (0), which would make a manager forget work.
    ZoXid xids[4] = {};
    EXPECT_EQ(loaded.xa->xa_recover_entry(xids, 4, 1, zoxa::kNoFlags), zoxa::kRmError);
}

TEST_F(XaSwitchTest, BranchVerbsSendTheIdAsThirtyTwoBitNumbersAndAllItsData)
{
    startServer();
    constexpr int kRmid = 11;
    ASSERT_EQ(open(kRmid), zoxa::kOk);
    ZoXid xid{};
    xid.formatID = 0x1234;
    xid.gtrid_length = 8;
    xid.bqual_length = 4;
    for (int i = 0; i < 128; ++i)
        xid.data[i] = static_cast<char>(0x80 + i);
    const std::string data(xid.data, 128);
    auto element = [&](std::uint16_t code, std::uint32_t flags) {
        return hex(be16(code) + be32(0x1234) + be32(8) + be32(4) + data + be16(0) + be16(kRmid) + be32(flags) +
                   be16(12));
    };

    EXPECT_EQ(loaded.xa->xa_start_entry(&xid, kRmid, zoxa::kNoFlags), zoxa::kOk);
    EXPECT_EQ(loaded.xa->xa_start_entry(&xid, kRmid, zoxa::kNoFlags), zoxa::kDuplicateId);
    EXPECT_EQ(loaded.xa->xa_end_entry(&xid, kRmid, zoxa::kSuccess), zoxa::kOk);
    EXPECT_EQ(loaded.xa->xa_prepare_entry(&xid, kRmid, zoxa::kNoFlags), zoxa::kReadOnly) << "no work was done";
    EXPECT_EQ(loaded.xa->xa_commit_entry(&xid, kRmid, zoxa::kNoFlags), zoxa::kNotA) << "a read-only branch is over";
    // A second branch of the same id, ended by a one-phase commit, and a third rolled back.
    EXPECT_EQ(loaded.xa->xa_start_entry(&xid, kRmid, zoxa::kNoFlags), zoxa::kOk);
    EXPECT_EQ(loaded.xa->xa_end_entry(&xid, kRmid, zoxa::kSuccess), zoxa::kOk);
    EXPECT_EQ(loaded.xa->xa_commit_entry(&xid, kRmid, zoxa::kOnePhase), zoxa::kOk);
    EXPECT_EQ(loaded.xa->xa_start_entry(&xid, kRmid, zoxa::kNoFlags), zoxa::kOk);
    EXPECT_EQ(loaded.xa->xa_end_entry(&xid, kRmid, zoxa::kSuccess), zoxa::kOk);
    EXPECT_EQ(loaded.xa->xa_rollback_entry(&xid, kRmid, zoxa::kNoFlags), zoxa::kOk);
    // An id nobody opened fails before anything is sent.
    EXPECT_EQ(loaded.xa->xa_start_entry(&xid, kRmid + 1, zoxa::kNoFlags), zoxa::kRmError);

    const std::string captured = trace();
    const struct {
        std::uint16_t code;
        std::uint32_t flags;
        std::size_t count;
    } expected[] = {{72, 0, 4}, {68, 0x04000000, 3}, {70, 0, 1}, {67, 0, 1}, {67, 0x40000000, 1}, {65, 0, 1}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.code);
        EXPECT_EQ(occurrences(captured, element(e.code, e.flags)), e.count);
    }
    EXPECT_EQ(loaded.xa->xa_close_entry(nullptr, kRmid, zoxa::kNoFlags), zoxa::kOk);
}

TEST_F(XaSwitchTest, OpenAndCloseByServerVersion)
{
    startServer();
    constexpr int kRmid = 21;
    ASSERT_EQ(open(kRmid), zoxa::kOk);
    // Opening again logs the session in again and sends the open element again.
    ASSERT_EQ(open(kRmid), zoxa::kOk);
    std::string captured = trace();
    const std::string openElement = hex(be16(82) + be16(6) + "testdb" + be32(kRmid) + be32(0) + be16(12));
    EXPECT_EQ(occurrences(captured, openElement), 2u);
    EXPECT_EQ(loaded.xa->xa_close_entry(nullptr, kRmid, zoxa::kNoFlags), zoxa::kOk);
    EXPECT_EQ(occurrences(trace(), " C XA_CLOSE"), 0u) << "a 9.40 server is sent no close";
    EXPECT_EQ(loaded.xa->xa_close_entry(nullptr, kRmid, zoxa::kNoFlags), zoxa::kRmError) << "closed already";
    ZoXid xid{.formatID = 1, .gtrid_length = 1, .bqual_length = 1, .data = {'g', 'b'}};
    EXPECT_EQ(loaded.xa->xa_start_entry(&xid, kRmid, zoxa::kNoFlags), zoxa::kRmError);

    // Before 9.2 the close goes to the server, with the password masked in its capture.
    startServer("9.14");
    ASSERT_EQ(open(kRmid), zoxa::kOk);
    EXPECT_EQ(loaded.xa->xa_close_entry(nullptr, kRmid, zoxa::kNoFlags), zoxa::kOk);
    captured = trace();
    EXPECT_EQ(occurrences(captured, " C XA_CLOSE"), 1u) << captured;
    EXPECT_EQ(occurrences(captured, "PASSWD=***"), 1u) << captured;
    EXPECT_EQ(occurrences(captured, hex("PASSWD=informix")), 0u) << "the raw capture masks it too";
    EXPECT_EQ(occurrences(captured, hex("PASSWD=********")), 1u);

    // A login the server refuses leaves no resource manager behind.
    openString.replace(openString.find("PASSWD=informix"), 15, "PASSWD=wrong");
    EXPECT_EQ(open(kRmid), zoxa::kRmError);
    EXPECT_EQ(loaded.xa->xa_start_entry(&xid, kRmid, zoxa::kNoFlags), zoxa::kRmError);
    EXPECT_EQ(loaded.xa->xa_close_entry(nullptr, kRmid, zoxa::kNoFlags), zoxa::kRmError);
}
