// Hashing a 1 GiB file with HashService against `openssl dgst -sha256` on the
// same file, and against `openssl speed` (hashing memory on one core), whose
// rate is the limit: HashService reports the fraction of it that it reaches. Run by hand:
//   build/default/updater/core/quarn_updater_core_benchmarks
// The file is made under the system's temporary folder and removed at the end.

#include "updater/core/Services/HashService.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t fileSize = std::int64_t{1} << 30;

const std::filesystem::path& benchmarkFile()
{
    static const std::filesystem::path path = std::filesystem::temp_directory_path() / "quarn-hash-benchmark.bin";
    return path;
}

void writeBenchmarkFile()
{
    std::ofstream stream(benchmarkFile(), std::ios::binary | std::ios::trunc);
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> block((1 << 20) / sizeof(std::uint64_t));
    for (std::int64_t written = 0; written < fileSize; written += 1 << 20) {
        for (auto& word : block)
            word = random();
        stream.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
    if (!stream)
        throw std::runtime_error("cannot write " + benchmarkFile().string());
}

double maximumResidentMiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// What one core hashes a second with the whole input in memory, from
// `openssl speed`: the limit a file's hash can approach. It varies by a few
// per cent from run to run, so this is the median of three runs; 0 when unknown.
double opensslSpeedBytesPerSecond()
{
    std::vector<double> rates;
    for (int run = 0; run < 3; ++run) {
        FILE* pipe = ::popen("openssl speed -evp sha256 -bytes 1048576 -seconds 3 2>/dev/null", "r");
        if (!pipe)
            return 0;
        double thousands = 0;
        char line[256];
        while (std::fgets(line, sizeof line, pipe))
            std::sscanf(line, "sha256 %lfk", &thousands);
        ::pclose(pipe);
        if (thousands <= 0)
            return 0;
        rates.push_back(thousands * 1000);
    }
    std::ranges::sort(rates);
    return rates[rates.size() / 2];
}

double& hashLimitBytesPerSecond()
{
    static double limit = 0;
    return limit;
}

void hashServiceSHA256(benchmark::State& state)
{
    const quarn::updater::HashService service;
    std::chrono::duration<double> hashing{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(service.hash(benchmarkFile(), quarn::updater::HashService::Algorithm::sha256));
        hashing += std::chrono::steady_clock::now() - start;
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
    state.counters["maxRSS_MiB"] = maximumResidentMiB();
    // The fraction of the processor's limit reached (goal: at least 0.97).
    if (const double limit = hashLimitBytesPerSecond(); limit > 0)
        state.counters["of_openssl_speed"] =
            static_cast<double>(state.iterations() * fileSize) / hashing.count() / limit;
}

void opensslDgstSHA256(benchmark::State& state)
{
    const std::string command = "openssl dgst -sha256 '" + benchmarkFile().string() + "'";
    for (auto _ : state) {
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) {
            state.SkipWithError("cannot run openssl");
            return;
        }
        char output[256];
        while (std::fgets(output, sizeof output, pipe)) {
        }
        if (::pclose(pipe) != 0) {
            state.SkipWithError("openssl dgst failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}

// Both read a warm page cache after the first pass; wall time, since openssl
// works in a child process.
BENCHMARK(hashServiceSHA256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(3);
BENCHMARK(opensslDgstSHA256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    writeBenchmarkFile();
    hashLimitBytesPerSecond() = opensslSpeedBytesPerSecond();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(benchmarkFile());
    return 0;
}
