// Downloads a 1 GiB image from the loopback HTTPS server with DownloadService
// and with the curl tool, both verifying the server against the same test
// authority. Run by hand (a Release build gives meaningful figures):
//   quarn_updater_download_benchmark --benchmark_counters_tabular=true
// The ratio of the two MiB/s figures is the service's relative speed.
#include "updater/core/Services/DownloadService.h"

#include "testing/TemporaryDirectory.h"
#include "updater/core/tests/LocalHttpsServer.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quarn::updater::testing::LocalHttpsServer;
using quarn::updater::testing::TestCertificateAuthority;

constexpr std::uint64_t imageSize = 1ULL << 30;

// One server and one 1 GiB image for the whole run.
struct Setup {
    Setup()
    {
        std::ofstream out(image, std::ios::binary);
        std::vector<char> block(1 << 20);
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 31 + 7);
        for (std::uint64_t written = 0; written < imageSize; written += block.size())
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        server.route("/image.dmg", LocalHttpsServer::Response::fileContent(image));
    }

    quarn::testing::TemporaryDirectory folder;
    fs::path image = folder / "served.dmg";
    TestCertificateAuthority authority{folder / "authority"};
    LocalHttpsServer server{authority};
};

Setup& setup()
{
    static Setup instance;
    return instance;
}

void reportThroughput(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * imageSize));
}

void BM_DownloadService(benchmark::State& state)
{
    Setup& s = setup();
    quarn::updater::LogStore logStore(s.folder / "home");
    quarn::updater::DownloadService service(
        {.manifestURL = s.server.url("/manifest.json"),
            .cacheDirectory = s.folder / "cache",
            .certificateAuthorityFile = s.authority.certificateFile()},
        quarn::updater::mainThreadLog(logStore));
    const QUrl source(QString::fromStdString(s.server.url("/image.dmg")));
    for (auto _ : state)
        service.download(source, s.folder / "cache/image.dmg");
    reportThroughput(state);
}

void BM_CurlTool(benchmark::State& state)
{
    Setup& s = setup();
    const std::string command = "curl --silent --show-error --fail --cacert '" + s.authority.certificateFile().string()
        + "' --output '" + (s.folder / "curl.dmg").string() + "' '" + s.server.url("/image.dmg") + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    reportThroughput(state);
}

BENCHMARK(BM_DownloadService)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CurlTool)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv); // the log store's main thread
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
