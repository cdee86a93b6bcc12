// Connect options read on several threads at once, and ApplicationUsingThreads=0 switching the
// shared driver lock off while another connection's call holds it (run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "foundation/zovalueparser.h"
#include "support/fakes.h"
#include "support/lock_probe.h"
#include "support/scratch_profile.h"

namespace {
constexpr char kOdbcIni[] = "[T]\nDriver=Norvane Informix\nWorkArounds=5\nKeyStore=/k\n";

int readOptions(BaseConnection& connection, const std::string& text)
{
    BaseConnectionCall call(connection, SQL_API_SQLDRIVERCONNECT);
    ZoValueParser parser(text, ';', false, ZoTextEncoding::Utf8);
    parser.setQuoteChars('\0', '\0', '\0');
    if (parser.parse() != 0)
        return 1;
    const int rc = connection.readCommonOptions(call, text, &parser, true);
    call.exit(rc == 0 ? SQL_SUCCESS : SQL_ERROR);
    return rc;
}
}  // namespace

TEST(OptionThreads, EightConnectionsReadTheirOptionsAtOnce)
{
    ScratchProfile scratch(kOdbcIni, "", "");
    BaseEnv environment{fakeDriver()};
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&environment, &failures, i] {
            for (int round = 0; round < 20; ++round) {
                FakeConnection connection(environment);
                connection.setDataSourceName("T");
                if (readOptions(connection, "UID=u" + std::to_string(i) + ";MRS=" + std::to_string(round + 1)) != 0 ||
                    connection.workArounds() != 5 || connection.attributes().maxRowsetSize != std::uint32_t(round + 1))
                    ++failures;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(OptionThreads, LockingOffWhileAnotherCallHoldsTheDriverLock)
{
    ScratchProfile scratch("", "", "");
    BaseEnv environment{fakeDriver()};
    FakeConnection holder(environment), switching(environment);
    holder.setThreadModel(BaseThreadModel::ThreadPerDriver);
    switching.setThreadModel(BaseThreadModel::ThreadPerConnection);
    ZoCriticalSection& driverLock = holder.modelLock();

    std::promise<void> held, switched;
    std::thread other([&] {
        BaseConnectionCall call(holder, SQL_API_SQLGETINFO);
        held.set_value();
        switched.get_future().wait();
        call.exit(SQL_SUCCESS);  // releases the lock it took, though locking is off by now
    });
    held.get_future().wait();
    // The connect's entry took its own connection's lock; the options move it to the shared
    // driver lock and switch that off.
    ASSERT_EQ(readOptions(switching, "TCA=ThreadPerDriver;AUT=0"), 0);
    EXPECT_EQ(&switching.modelLock(), &driverLock);
    EXPECT_TRUE(driverLock.noLocking());
    switched.set_value();
    other.join();

    // Nothing is left held: neither the driver lock the other call took nor the connection's own
    // lock that the connect's entry took.
    EXPECT_TRUE(otherThreadCanTake(driverLock));
    EXPECT_TRUE(otherThreadCanTake(switching.callLock()));
}
