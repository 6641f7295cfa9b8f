/*
 * Exercises a service that keeps the examiner's configuration and the agency logo as files in one
 * folder. The tests follow state between memory and disk: a second service reads back what the
 * first wrote, a chosen logo is only a path until it is copied, and a sync takes over both files
 * from another folder. Failed operations must leave the earlier files and loaded values as they
 * were. Logo loading goes through the main-thread executor, which one test replaces with a queue
 * it runs by hand.
 */
#include "core/Services/ConfigurationService.h"
#include "core/Utils/MainThread.h"
#include "core/tests/CapturedLog.h"
#include "testing/FileContent.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace quarn {
namespace {

namespace fs = std::filesystem;
using namespace quarn::testing;
using Rows = std::vector<std::pair<std::string, std::string>>;

ConfigurationModel examiner(std::string name = "Dana Reyes")
{
    return {std::move(name), "555-0100", "dana@example.org", "County Lab", "1 Main St", "yyyy-MM-dd", true};
}

// The temporary folder is declared first because the configuration path is built from it. That
// path does not exist until a test or the service writes there.
class ConfigurationServiceTest : public ::testing::Test {
protected:
    TemporaryDirectory folder;
    fs::path configuration = folder / "Configuration";
};

TEST_F(ConfigurationServiceTest, AnEmptyFolderHasNoConfigurationAndCreatesNothing)
{
    const ConfigurationService service(configuration);
    EXPECT_EQ(service.configModel(), std::nullopt);
    // Without a configuration the rows are still there, filled with "NA". The date format and the
    // debug flag have no row.
    EXPECT_EQ(service.configInfo(), (Rows{{"Examiner Name", "NA"}, {"Examiner Phone", "NA"}, {"Examiner Email", "NA"},
                                          {"Agency Name", "NA"}, {"Agency Address", "NA"}}));
    EXPECT_EQ(service.agencyLogo(), configuration / "AgencyLogo.png");
    EXPECT_EQ(service.configurationFileURL(), configuration / "Configuration.txt");
    EXPECT_FALSE(fs::exists(configuration));
}

TEST_F(ConfigurationServiceTest, AWrittenConfigurationIsSortedJsonThatANewServiceLoads)
{
    ConfigurationService service(configuration);
    // The empty name is deliberate: read back below, it must stay an empty text and not turn into
    // "NA".
    service.updateConfigurationFile(examiner(""));
    const std::string text = contentOf(configuration / "Configuration.txt");
    std::vector<std::size_t> positions;
    for (const char* key : {"Agency Address", "Agency Name", "Date Format", "Enable Debug", "Examiner Email",
                            "Examiner Name", "Examiner Phone"})
        positions.push_back(text.find(std::string("\"") + key + "\""));
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << text;
    // A key not found gives npos, the largest value, which the sort check alone would accept at
    // the end. If the positions are sorted and the last is a real one, all seven keys were found.
    EXPECT_EQ(positions.back() != std::string::npos, true) << text;
    EXPECT_NE(text.find('\n'), std::string::npos) << "pretty-printed";

    const ConfigurationService reloaded(configuration);
    ASSERT_TRUE(reloaded.configModel());
    EXPECT_EQ(reloaded.configModel()->agencyName, "County Lab");
    EXPECT_EQ(reloaded.configInfo().front(), (std::pair<std::string, std::string>{"Examiner Name", ""}));
}

TEST_F(ConfigurationServiceTest, ABrokenFileLoadsNothingAndItsErrorIsThrownOnRequest)
{
    nlohmann::json incomplete = examiner().toJSON();
    incomplete.erase("Enable Debug");
    putFile(configuration / "Configuration.txt", incomplete.dump());
    // Construction swallows the decoding error and leaves the service without a model; only an
    // explicit load reports it to the caller.
    ConfigurationService service(configuration);
    EXPECT_EQ(service.configModel(), std::nullopt);
    EXPECT_THROW(service.loadConfigurationsFile(), nlohmann::json::exception);
    EXPECT_THROW(service.loadConfigurationsFile(folder / "missing.txt"), fs::filesystem_error);
}

TEST_F(ConfigurationServiceTest, TheChosenLogoIsCopiedOverTheFolderLogo)
{
    ConfigurationService service(configuration);
    // With no logo chosen, the update is no error: it logs a message and returns.
    service.updateAgencyLogo();
    EXPECT_NE(capturedLog().find("Image didnot Changed returning without updating."), std::string::npos);

    putFile(configuration / "AgencyLogo.png", "old logo");
    const fs::path jpeg = putFile(folder / "chosen.jpg", "\xFF\xD8 jpeg bytes");
    service.setAgencyLogo(jpeg);
    service.updateAgencyLogo();
    // The JPEG's bytes arrive unchanged under the .png name: the logo is copied, not converted.
    // The service goes on reporting the chosen path, not the copy's.
    EXPECT_EQ(contentOf(configuration / "AgencyLogo.png"), "\xFF\xD8 jpeg bytes");
    EXPECT_EQ(service.agencyLogo(), jpeg);

    // A failed copy keeps the old logo.
    service.setAgencyLogo(folder / "gone.png");
    EXPECT_THROW(service.updateAgencyLogo(), fs::filesystem_error);
    EXPECT_EQ(contentOf(configuration / "AgencyLogo.png"), "\xFF\xD8 jpeg bytes");
}

TEST_F(ConfigurationServiceTest, LoadingALogoTakesEffectOnTheMainThread)
{
    // The queue holds the work until runPending, so the test can see that the logo has not changed
    // before then.
    const auto queue = std::make_shared<MainThreadQueue>();
    mainThread::setExecutor(queue);
    {
        ConfigurationService service(configuration);
        service.loadAgencyLogo(std::nullopt);
        service.loadAgencyLogo(folder / "new.png");
        EXPECT_EQ(service.agencyLogo(), configuration / "AgencyLogo.png");
        queue->runPending();
        EXPECT_EQ(service.agencyLogo(), folder / "new.png");

        // Left in the queue while the service is destroyed at the end of this block, so the work
        // runs after its target is gone.
        service.loadAgencyLogo(folder / "late.png");
    }
    EXPECT_EQ(queue->runPending(), 1u) << "a service gone by then is left alone";
    // The executor outlives this test, so the queue is taken out again for those that follow.
    mainThread::setExecutor(nullptr);
}

TEST_F(ConfigurationServiceTest, SyncMirrorsAnotherFolder)
{
    const fs::path other = folder / "Other";
    ConfigurationService source(other);
    source.updateConfigurationFile(examiner("Other Examiner"));
    putFile(other / "AgencyLogo.png", "other logo");

    ConfigurationService service(configuration);
    service.syncConfiguration(other);
    EXPECT_EQ(service.configModel()->examinerName, "Other Examiner");
    // A new service knows only what is on disk, so this proves the file was replaced and not just
    // the model in memory.
    EXPECT_EQ(ConfigurationService(configuration).configModel()->examinerName, "Other Examiner");
    EXPECT_EQ(contentOf(configuration / "AgencyLogo.png"), "other logo");

    fs::remove(other / "AgencyLogo.png");
    service.syncConfiguration(other);
    EXPECT_FALSE(fs::exists(configuration / "AgencyLogo.png")) << "a logo the other folder lacks is removed";
    // After syncing from a folder without a logo there is no logo path at all, whereas a service
    // opened on a folder that does not exist still reports the default path.
    EXPECT_EQ(service.agencyLogo(), std::nullopt);
}

TEST_F(ConfigurationServiceTest, SyncFailuresChangeNothing)
{
    ConfigurationService service(configuration);
    service.updateConfigurationFile(examiner());
    putFile(configuration / "AgencyLogo.png", "our logo");

    // A folder that does not exist gets the service's own error with the path in it; an existing
    // folder without a configuration file, below, gives a file system error.
    try {
        service.syncConfiguration(folder / "missing");
        FAIL() << "mirrored a folder that does not exist";
    } catch (const FileServiceError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "The configuration folder to mirror does not exist: " + (folder / "missing").string());
    }
    fs::create_directories(folder / "empty");
    EXPECT_THROW(service.syncConfiguration(folder / "empty"), fs::filesystem_error);
    // The empty folder has no logo either, and a successful sync would therefore remove ours. The
    // missing configuration must stop the sync before that loss becomes final.
    EXPECT_EQ(contentOf(configuration / "AgencyLogo.png"), "our logo");
    EXPECT_EQ(service.configModel()->examinerName, "Dana Reyes");
}

} // namespace
} // namespace quarn
