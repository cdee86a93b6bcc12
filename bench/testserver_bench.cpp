// bench/testserver_bench.cpp
//
// The test server's side of a fetch: a 10^6-row table read through a cursor, from OPEN (where the
// server materialises the rows) to the DONE of the last FETCH, with fetch requests as the driver
// sends them (about 4 KiB of tuples each). The client only scans the replies for element
// boundaries, so the rate measured is the server's. The target is more than 10^6 rows per second.
#include <benchmark/benchmark.h>

#include <sys/socket.h>

#include <memory>
#include <vector>

#include "testserver/ifxtestserver.h"
#include "tssql.h"

namespace {

constexpr int kRows = 1000000;
constexpr std::uint16_t kFetchBuffer = 4080;

struct Fixture {
    Fixture()
    {
        server.start();
        client = std::make_unique<tstest::SqlClient>(server.port());
        client->immediate("create table big (id integer, qty integer, code char(4))");
        client->immediate("insert into big with recursive n(x) as (select 1 union all select x + 1 from n where x < " +
                          std::to_string(kRows) + ") select x, x % 1000, 'ab' from n");
    }
    ifxtest::IfxTestServer server{ifxtest::IfxTestServer::Options{}};
    std::unique_ptr<tstest::SqlClient> client;
};

// Receives one FETCH reply and counts its tuples; done is set by the reply's DONE element.
class ReplyScanner {
public:
    explicit ReplyScanner(int fd) : fd_(fd) {}
    bool scan(std::size_t& tuples, bool& done)
    {
        for (;;) {
            std::uint16_t code = 0;
            if (!need(2))
                return false;
            code = u16(0);
            std::size_t size = 2;
            if (code == tstest::kTuple) {
                if (!need(8))
                    return false;
                std::uint32_t length = static_cast<std::uint32_t>(u16(4)) << 16 | u16(6);
                size = 8 + length + (length & 1);
                ++tuples;
            } else if (code == tstest::kDone) {
                size = 16;
                done = true;
            } else if (code == tstest::kDoneExtra) {
                size = 10;
            } else if (code != tstest::kEnd) {
                return false;
            }
            if (!need(size))
                return false;
            pos_ += size;
            if (code == tstest::kEnd)
                return true;
        }
    }

private:
    std::uint16_t u16(std::size_t at) const
    {
        return static_cast<std::uint16_t>(buf_[pos_ + at] << 8 | buf_[pos_ + at + 1]);
    }
    bool need(std::size_t n)
    {
        while (end_ - pos_ < n) {
            if (pos_ > 0) {
                std::copy(buf_.begin() + static_cast<long>(pos_), buf_.begin() + static_cast<long>(end_), buf_.begin());
                end_ -= pos_;
                pos_ = 0;
            }
            ssize_t got = ::recv(fd_, buf_.data() + end_, buf_.size() - end_, 0);
            if (got <= 0)
                return false;
            end_ += static_cast<std::size_t>(got);
        }
        return true;
    }
    int fd_;
    std::vector<std::uint8_t> buf_ = std::vector<std::uint8_t>(1 << 16);
    std::size_t pos_ = 0, end_ = 0;
};

void FetchMillionRows(benchmark::State& state)
{
    static Fixture fixture;
    tstest::SqlClient& c = *fixture.client;
    std::size_t total = 0;
    for (auto _ : state) {
        tstest::Described query = c.prepare("select id, qty, code from big");
        c.open(query.id, "bench", false);
        tstest::Bytes fetch = tstest::Msg().u16(4).u16(query.id).u16(9).u16(kFetchBuffer).u16(0).u16(12).bytes();
        ReplyScanner scanner(c.raw().fd());
        std::size_t rows = 0;
        for (bool done = false; !done;) {
            if (!c.raw().send(fetch) || !scanner.scan(rows, done)) {
                state.SkipWithError("the fetch failed");
                return;
            }
        }
        c.release(query.id);
        if (rows != static_cast<std::size_t>(kRows)) {
            state.SkipWithError("not every row came");
            return;
        }
        total += rows;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(total));
}

}  // namespace

BENCHMARK(FetchMillionRows)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
