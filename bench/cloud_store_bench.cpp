// The cloud stores side by side: a SQLite file and a PostgreSQL database on a throw-away
// cluster reached over loopback (KORVANE_BENCH_POSTGRES, which scripts/bench sets).
// - FirstUpload: a machine's first upload, 10,000 sealed records in saves of 1,000.
// - SteadyState: one new record from one machine until another machine, signalled by the
//   store, has fetched it.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>

#include "KorvaneKit/platform/cloud/SqliteStore.h"
#include "KorvaneKit/platform/cloud/postgres/PostgresConnection.h"
#include "KorvaneKit/platform/cloud/postgres/PostgresStore.h"

using namespace korvane::cloud;

namespace {

// Every benchmark uses the same zone; each store starts empty, so reusing the name cannot collide
// with earlier data.
const RecordZoneID zone{"org.korvane.history.v2"};
// 10,000 records in saves of 1,000 gives ten saveRecords calls per FirstUpload iteration.
constexpr int uploadRecords = 10'000;
constexpr int uploadBatch = 1'000;

// Each of the 220 bytes takes the low 8 bits of one mt19937 draw, so a fixed seed repeats the same
// values from run to run.
std::string sealedValue(std::mt19937& random) {
    std::string bytes(220, '\0');
    for (auto& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

// A fresh, empty store of each kind, and a way to open more connections to it.
class Stores {
  public:
    virtual ~Stores() = default;
    virtual std::unique_ptr<CloudStore> connect() = 0;
};

// Each instance gets its own folder under KORVANE_BENCH_WORK (else /tmp), numbered by a counter
// shared across instances. The folder is emptied before use, so leftovers cannot seed the store,
// and it is removed with the instance. connect opens another SqliteStore on the same file by
// absolute path.
class SqliteStores final : public Stores {
  public:
    SqliteStores() {
        const char* work = std::getenv("KORVANE_BENCH_WORK");
        folder_ = std::filesystem::path(work ? work : "/tmp") /
                  ("cloud-store-" + std::to_string(counter_++));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    ~SqliteStores() override { std::filesystem::remove_all(folder_); }
    std::unique_ptr<CloudStore> connect() override {
        return std::make_unique<SqliteStore>(std::filesystem::absolute(folder_ / "cloud.sqlite"));
    }

  private:
    static inline int counter_ = 0;
    std::filesystem::path folder_;
};

class PostgresStores final : public Stores {
  public:
    // Creates a database named from the process id and a counter through the admin connection. Its
    // address keeps the server address up to and including the last '/' and appends that name, so
    // ".../postgres" becomes ".../bench_4242_0".
    explicit PostgresStores(const std::string& server) : admin_(PostgresAddress::parse(server)) {
        name_ = "bench_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++);
        admin_.execute("CREATE DATABASE " + name_);
        address_ = server.substr(0, server.rfind('/') + 1) + name_;
    }
    // WITH (FORCE) drops the database even while connections remain. Errors are swallowed because
    // a destructor must not throw.
    ~PostgresStores() override {
        try {
            admin_.execute("DROP DATABASE " + name_ + " WITH (FORCE)");
        } catch (const CloudError&) {
        }
    }
    std::unique_ptr<CloudStore> connect() override {
        return std::make_unique<PostgresStore>(PostgresAddress::parse(address_));
    }

  private:
    static inline int counter_ = 0;
    PostgresConnection admin_;
    std::string name_;
    std::string address_;
};

// For PostgreSQL without KORVANE_BENCH_POSTGRES, this marks the benchmark skipped and returns
// null; callers must return at once.
std::unique_ptr<Stores> makeStores(benchmark::State& state, bool postgres) {
    if (!postgres) {
        return std::make_unique<SqliteStores>();
    }
    const char* server = std::getenv("KORVANE_BENCH_POSTGRES");
    if (!server) {
        state.SkipWithError("no PostgreSQL cluster (KORVANE_BENCH_POSTGRES is not set)");
        return nullptr;
    }
    return std::make_unique<PostgresStores>(server);
}

// Setup (a fresh store, the zone and ten prepared batches) and teardown run with timing paused, so
// only the ten saveRecords calls are measured. The generator carries on across iterations, so each
// iteration uploads different bytes while the whole run repeats exactly.
void FirstUpload(benchmark::State& state, bool postgres) {
    std::mt19937 random(7);
    for (auto _ : state) {
        state.PauseTiming();
        auto stores = makeStores(state, postgres);
        if (!stores) {
            return;
        }
        auto store = stores->connect();
        store->saveZone(zone, "laptop");
        std::vector<std::vector<RecordSave>> batches;
        for (int first = 0; first < uploadRecords; first += uploadBatch) {
            auto& batch = batches.emplace_back();
            for (int i = first; i < first + uploadBatch; ++i) {
                batch.push_back(
                    RecordSave{.recordType = "history_encrypted",
                               .recordID = RecordID{"record-" + std::to_string(i), zone},
                               .sealedValues = sealedValue(random)});
            }
        }
        state.ResumeTiming();
        for (const auto& batch : batches) {
            benchmark::DoNotOptimize(store->saveRecords(batch, "laptop"));
        }
        state.PauseTiming();
        store.reset();
        stores.reset();
        state.ResumeTiming();
    }
    // kIsRate divides the count by the measured time: three iterations give 30,000 records over
    // the timed seconds.
    state.counters["records/s"] = benchmark::Counter(
        static_cast<double>(uploadRecords) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

// The store, both connections and the subscription are set up once, outside the loop. Each
// iteration times one save, the signal that follows it and the fetch.
void SteadyState(benchmark::State& state, bool postgres) {
    auto stores = makeStores(state, postgres);
    if (!stores) {
        return;
    }
    auto laptop = stores->connect();
    auto desktop = stores->connect();
    laptop->saveZone(zone, "laptop");
    std::mutex mutex;
    std::condition_variable signalled;
    int signals = 0;
    // The callback counts signals under the mutex and wakes the waiter. A counter, unlike a flag,
    // lets each iteration tell a new signal from one already consumed.
    auto subscription = desktop->subscribe([&] {
        std::lock_guard lock(mutex);
        ++signals;
        signalled.notify_all();
    });
    // The first fetch starts from token 0, so later fetches return only records saved inside the
    // loop.
    ChangeToken token = desktop->fetchZoneChanges(zone, 0, 1000, "desktop").token;
    std::mt19937 random(7);
    int next = 0;
    for (auto _ : state) {
        // The count is read before the save, so a signal that arrives between the save and the
        // wait still satisfies the predicate.
        int before = 0;
        {
            std::lock_guard lock(mutex);
            before = signals;
        }
        // Names r0, r1, … are unique, so each save adds a record rather than updating one.
        std::string name = "r";
        name.append(std::to_string(next++));
        laptop->saveRecords({RecordSave{.recordType = "history_encrypted",
                                        .recordID = RecordID{name, zone},
                                        .sealedValues = sealedValue(random)}},
                            "laptop");
        {
            std::unique_lock lock(mutex);
            // The wait has no timeout; if the store never signals, the iteration blocks.
            signalled.wait(lock, [&] { return signals > before; });
        }
        const auto page = desktop->fetchZoneChanges(zone, token, 1000, "desktop");
        token = page.token;
        // A signal followed by an empty page means the change was not visible to the other
        // connection, so the benchmark stops with an error.
        if (page.modifications.empty()) {
            state.SkipWithError("the change did not arrive");
            return;
        }
    }
}

// Real time is measured because the work includes file I/O and, for PostgreSQL, a server process.
BENCHMARK_CAPTURE(FirstUpload, SqliteFile, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_CAPTURE(FirstUpload, PostgreSQL, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
// Five repetitions are reported only as aggregates. The added "max" statistic shows the slowest
// repetition next to the mean, median and standard deviation.
BENCHMARK_CAPTURE(SteadyState, SqliteFile, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("max", [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end());
    });
BENCHMARK_CAPTURE(SteadyState, PostgreSQL, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("max", [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end());
    });

}  // namespace
