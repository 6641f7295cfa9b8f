#pragma once

#include "core/Models/ConfigurationModel.h"
#include "core/Services/FileManagerService.h"
#include "core/Services/FileWriteService.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarn {

// One configuration folder of a workstation: Configuration.txt (the examiner
// and agency settings as JSON, keys sorted) and the agency logo AgencyLogo.png.
// Meant for one thread at a time, the main thread in practice. Files are
// replaced atomically, so a failed write or copy keeps the old file.
class ConfigurationService {
public:
    // Loads the folder's configuration; a missing or broken file leaves none, silently.
    explicit ConfigurationService(std::filesystem::path configurationDirURL,
                                  FileManagerService fileManagerService = FileManagerService(),
                                  FileWriteService fileWriteService = FileWriteService());

    const std::filesystem::path& configurationDirURL() const { return configurationDirURL_; }
    std::filesystem::path configurationFileURL() const;
    std::filesystem::path logoImageURL() const;

    std::optional<ConfigurationModel> configModel() const { return model_; }
    // ("Examiner Name", …), ("Examiner Phone", …), ("Examiner Email", …),
    // ("Agency Name", …), ("Agency Address", …); every value "NA" without a configuration.
    std::vector<std::pair<std::string, std::string>> configInfo() const;

    // The chosen logo image, which may lie outside the folder; at first the folder's own.
    const std::optional<std::filesystem::path>& agencyLogo() const { return *agencyLogo_; }
    void setAgencyLogo(std::optional<std::filesystem::path> logo) { *agencyLogo_ = std::move(logo); }

    // Reads and decodes a configuration file (this folder's when none is given)
    // and makes it the current one. Read and decoding errors are thrown.
    ConfigurationModel loadConfigurationsFile(const std::optional<std::filesystem::path>& from = std::nullopt);
    // Writes Configuration.txt (creating the folder), then makes the record current.
    void updateConfigurationFile(const ConfigurationModel& configuration);
    // Copies the chosen logo over AgencyLogo.png, byte for byte; nothing to do
    // (logged) when none is chosen or it is the folder's own.
    void updateAgencyLogo();
    // Sets agencyLogo on the main thread later (see mainThread), unless the
    // service is gone by then; nothing without a file.
    void loadAgencyLogo(const std::optional<std::filesystem::path>& from);
    // Makes this folder's configuration and logo those of `configDirURL`; a logo
    // that folder lacks is removed here. A folder that does not exist is an
    // error that changes nothing.
    void syncConfiguration(const std::filesystem::path& configDirURL);

    static constexpr std::string_view configurationFileName = "Configuration";
    static constexpr SupportedFileExtensions configurationFileExtension = SupportedFileExtensions::txt;
    static constexpr std::string_view logoFileName = "AgencyLogo";
    static constexpr SupportedFileExtensions logoFileExtension = SupportedFileExtensions::png;

private:
    FileManagerService fileManagerService_;
    FileWriteService fileWriteService_;
    std::filesystem::path configurationDirURL_;
    std::optional<ConfigurationModel> model_;
    // Shared with the main-thread work of loadAgencyLogo, which holds it weakly.
    std::shared_ptr<std::optional<std::filesystem::path>> agencyLogo_;
};

} // namespace quarn
