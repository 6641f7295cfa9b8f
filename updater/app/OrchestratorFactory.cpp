/*
 * Turns the sandbox's paths and server address into what a start of the updater needs. The caller
 * takes the lock first and hands it to makeUpdateOrchestrator, which builds the environment, adds
 * the lock's descriptor and gives the result to the orchestrator together with the log store. The
 * environment starts from its own defaults, so a field not set here keeps its default value.
 */
#include "updater/app/OrchestratorFactory.h"

#include "updater/core/Orchestrator/UpdateOrchestrator.h"

#include <QUrl>

#include <fstream>
#include <string>

namespace quarn::updater {
namespace {

namespace fs = std::filesystem;

// Where `macsim serve` said it serves the manifest, else its usual address.
std::string sandboxManifestURL()
{
    std::string address;
    // A file that is absent or empty leaves the string empty, which selects the default below.
    // Reading stops at the first white space, so a trailing newline does not end up in the
    // address.
    std::ifstream(platform::HostPaths::updateServerAddressFile()) >> address;
    return address.empty() ? "https://127.0.0.1:8443/manifest.json" : address;
}

} // namespace

UpdaterEnvironment simulatedMacEnvironment()
{
    using platform::HostPaths;
    const fs::path sandbox = HostPaths::sandboxRoot();

    UpdaterEnvironment environment;
    environment.homeFolder = HostPaths::usersFolder() / environment.platform->loginName();
    useSandboxServer(environment, sandboxManifestURL());
    environment.download.cacheDirectory = sandbox / "private/var/tmp/QUARN_TESSEL_Updater/";
    environment.download.certificateAuthorityFile = HostPaths::certificateAuthorityFile();
    environment.restoreSourceLink = sandbox / "tmp/quarn_src.dd";
    return environment;
}

void useSandboxServer(UpdaterEnvironment& environment, const std::string& manifestURL)
{
    environment.download.manifestURL = manifestURL;
    // The leading slash replaces the manifest's whole path and keeps its scheme, host and port: a
    // manifest at /a/manifest.json gives /manual/, not /a/manual/.
    const QUrl manual = QUrl(QString::fromStdString(manifestURL)).resolved(QUrl(QStringLiteral("/manual/")));
    environment.manualURL = manual.toString().toStdString();
}

std::optional<InstanceLock> takeUpdaterLock()
{
    const fs::path temporaryFolder = platform::HostPaths::sandboxRoot() / "tmp";
    const fs::path lockFile = temporaryFolder / "QUARN_TESSEL_Updater.lock";
    std::error_code error;
    fs::create_directories(temporaryFolder, error);
    // A folder that cannot be made is an error, kept apart from the empty result that means
    // another process holds the lock.
    if (error)
        throw InstanceLockError(lockFile, "its folder " + temporaryFolder.string() + " cannot be made: " + error.message());
    return InstanceLock::tryTake(lockFile);
}

std::unique_ptr<UpdateOrchestrator> makeUpdateOrchestrator(const InstanceLock& lock)
{
    UpdaterEnvironment environment = simulatedMacEnvironment();
    environment.instanceLockDescriptor = lock.descriptor();
    // The log file lives in the same home folder as the backups.
    static LogStore logStore(environment.homeFolder);
    std::error_code ignored;
    fs::create_directories(environment.restoreSourceLink.parent_path(), ignored);
    // The environment is moved from here, so the log store and the folder above have to read it
    // earlier. The log store is static and outlives the returned orchestrator; it keeps the home
    // folder of the first call.
    return std::make_unique<UpdateOrchestrator>(std::move(environment), logStore);
}

} // namespace quarn::updater
