/*
 * Keeps the examiner and agency details and the agency logo in one configuration folder, with the
 * details also held in memory. Loading parses a file into the model, and updating writes the file
 * and then replaces the model. The logo is handled in two steps: a path is chosen first, and its
 * file is copied into the folder only when the logo is updated. Mirroring another folder runs both
 * parts, details before logo.
 */
#include "core/Services/ConfigurationService.h"

#include "core/Utils/AtomicFileWriter.h"
#include "core/Utils/FileDescriptor.h"
#include "core/Utils/MainThread.h"
#include "core/Utils/QLogger.h"

#include <fcntl.h>

#include <array>

namespace quarn {
namespace fs = std::filesystem;
namespace {

fs::path fileIn(const fs::path& folder, std::string_view name, SupportedFileExtensions extension)
{
    return folder / (std::string(name) + "." + std::string(value(extension)));
}

// A byte copy that lands under its name only once complete.
void copyAtomically(const fs::path& source, const fs::path& destination)
{
    const FileDescriptor input = openFile(source, O_RDONLY);
    AtomicFileWriter writer(destination);
    std::array<char, 64 * 1024> buffer;
    while (const std::size_t count = input.readSome(buffer.data(), buffer.size(), source))
        writer.write(std::string_view(buffer.data(), count));
    writer.commit();
}

} // namespace

// The initial logo choice is the path in the service's own folder, whether or not a file exists
// there. logoImageURL() reads configurationDirURL_, so that member must be declared ahead of
// agencyLogo_.
ConfigurationService::ConfigurationService(fs::path configurationDirURL, FileManagerService fileManagerService,
                                           FileWriteService fileWriteService)
    : fileManagerService_(std::move(fileManagerService)),
      fileWriteService_(std::move(fileWriteService)),
      configurationDirURL_(std::move(configurationDirURL)),
      agencyLogo_(std::make_shared<std::optional<fs::path>>(logoImageURL()))
{
    try {
        loadConfigurationsFile();
    } catch (const std::exception&) {
        // No configuration yet, or a broken one: the service starts without.
    }
}

fs::path ConfigurationService::configurationFileURL() const
{
    return fileIn(configurationDirURL_, configurationFileName, configurationFileExtension);
}

fs::path ConfigurationService::logoImageURL() const
{
    return fileIn(configurationDirURL_, logoFileName, logoFileExtension);
}

std::vector<std::pair<std::string, std::string>> ConfigurationService::configInfo() const
{
    // Without a loaded configuration all five entries read "NA"; with one, an empty field is shown
    // empty.
    const auto valueOf = [this](const std::string ConfigurationModel::*member) {
        return model_ ? (*model_).*member : std::string("NA");
    };
    return {{"Examiner Name", valueOf(&ConfigurationModel::examinerName)},
            {"Examiner Phone", valueOf(&ConfigurationModel::examinerPhone)},
            {"Examiner Email", valueOf(&ConfigurationModel::examinerEmail)},
            {"Agency Name", valueOf(&ConfigurationModel::agencyName)},
            {"Agency Address", valueOf(&ConfigurationModel::agencyAddress)}};
}

ConfigurationModel ConfigurationService::loadConfigurationsFile(const std::optional<fs::path>& from)
{
    const std::string bytes = fileManagerService_.readData(from.value_or(configurationFileURL()));
    ConfigurationModel configuration = ConfigurationModel::fromJSON(nlohmann::json::parse(bytes));
    // Assigned only once reading and parsing have succeeded, so a failed load throws and leaves
    // the earlier configuration in place.
    model_ = configuration;
    return configuration;
}

void ConfigurationService::updateConfigurationFile(const ConfigurationModel& configuration)
{
    // A JSON object's members are written sorted by name.
    const std::string text = configuration.toJSON().dump(2);
    fileWriteService_.writeFile(std::string(configurationFileName), configurationFileExtension, text,
                                configurationDirURL_);
    // Follows the write, so that an exception from it leaves the model as it was.
    model_ = configuration;
}

void ConfigurationService::updateAgencyLogo()
{
    const std::optional<fs::path>& chosen = *agencyLogo_;
    // A choice equal to the service's own logo path means there is nothing to copy, and no choice
    // at all leaves the stored logo alone.
    if (!chosen || *chosen == logoImageURL()) {
        QLogger::log("Image didnot Changed returning without updating.", QLogger::LogLevel::debug);
        return;
    }
    copyAtomically(*chosen, logoImageURL());
}

void ConfigurationService::loadAgencyLogo(const std::optional<fs::path>& from)
{
    if (!from)
        return;
    // The change is queued and may run after the service is gone. The weak pointer then no longer
    // locks and the work does nothing, whereas capturing the service itself would leave it
    // dangling.
    mainThread::async([logo = std::weak_ptr(agencyLogo_), chosen = *from] {
        if (const auto current = logo.lock())
            *current = chosen;
    });
}

void ConfigurationService::syncConfiguration(const fs::path& configDirURL)
{
    if (!fileManagerService_.exists(configDirURL))
        throw FileServiceError("ConfigurationService", 1,
                               "The configuration folder to mirror does not exist: " + configDirURL.string());
    // Loads the other folder's details and writes them into this one. An exception in either step
    // leaves the logo untouched.
    updateConfigurationFile(loadConfigurationsFile(fileIn(configDirURL, configurationFileName, configurationFileExtension)));

    const fs::path otherLogo = fileIn(configDirURL, logoFileName, logoFileExtension);
    // The choice is set directly here, not through loadAgencyLogo(), whose queued change might
    // come too late for updateAgencyLogo() to read.
    if (fileManagerService_.exists(otherLogo)) {
        *agencyLogo_ = otherLogo;
        updateAgencyLogo();
        return;
    }
    // A missing logo is mirrored too: the choice is cleared and this folder's own logo file, if
    // there is one, is removed.
    agencyLogo_->reset();
    if (fileManagerService_.exists(logoImageURL()))
        fileManagerService_.removeItem(logoImageURL());
}

} // namespace quarn
