#include "core/Services/FileWriteService.h"
#include "core/Services/ReportServices/HTMLReport/HTMLReportService.h"
#include "core/Services/ReportServices/tests/ReportTestSupport.h"
#include "core/Utils/FileURL.h"
#include "core/Utils/SysCmdUtility.h"
#include "testing/TemporaryDirectory.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

namespace quarn {
namespace {

const std::filesystem::path styles =
    std::filesystem::path(QUARN_SOURCE_DIR) / "core/Services/ReportServices/HTMLReport/_elements";

// The header colour of the report tables in dashboard.css.
const QColor tableHeaderColour(0x1c, 0x2a, 0x48);

// Each piece of evidence, were it run as script, marks the page's body.
const std::vector<std::string> hostileCells{
    "<script>document.body.setAttribute('data-pwned', 'script')</script>",
    "<img src=x onerror=\"document.body.setAttribute('data-pwned', 'img')\">",
};
const std::string hostilePluginName = "x'); document.body.setAttribute('data-pwned', 'name'); ('";

// Debian's chromium, headless, in a profile of its own, loading local files only.
class HeadlessChromium {
public:
    std::string dumpDOM(const std::filesystem::path& page) const
    {
        return run({"--dump-dom", fileURLString(page)});
    }

    QImage screenshot(const std::filesystem::path& page) const
    {
        const std::filesystem::path png = profile / "screenshot.png";
        run({"--screenshot=" + png.string(), "--window-size=1280,900", fileURLString(page)});
        return QImage(QString::fromStdString(png.string()));
    }

private:
    std::string run(std::vector<std::string> arguments) const
    {
        std::vector<std::string> command{"--headless",
                                         "--no-sandbox",
                                         "--disable-gpu",
                                         "--no-first-run",
                                         "--disable-background-networking",
                                         "--disable-component-update",
                                         "--disable-sync",
                                         "--hide-scrollbars",
                                         "--virtual-time-budget=10000",
                                         "--user-data-dir=" + (profile / "profile").string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return SysCmdUtility().runForData("chromium", command);
    }

    testing::TemporaryDirectory profile;
};

class HTMLReportBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists("/usr/bin/chromium"))
            GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";
        auto table = testing::makeTable({"Title", "Body"}, {{hostileCells[0], hostileCells[1]}, {"plain", "row"}});
        HTMLReportService service(FileWriteService(), FileManagerService(), styles);
        service.generatePluginReport(folder / "written", hostilePluginName, std::nullopt, {},
                                     *testing::makePlugin(hostilePluginName, "Evidence", table, "/Users/a/notes.db"));
        // The report must not depend on where it was written.
        std::filesystem::rename(folder / "written", folder / "moved");
        page = folder / "moved/Reports/HTML Reports" / reportFileName(hostilePluginName + ".html");
        ASSERT_TRUE(std::filesystem::exists(page));
    }

    testing::TemporaryDirectory folder;
    std::filesystem::path page;
    HeadlessChromium chromium;
};

TEST_F(HTMLReportBrowserTest, TableIsStyledAndScriptedByTheStylesFolder)
{
    const std::string dom = chromium.dumpDOM(page);
    EXPECT_NE(dom.find("dataTables_wrapper"), std::string::npos) << "the data table script did not run";
    EXPECT_EQ(dom.find("id=\"mySpinner\""), std::string::npos) << "the loading indicator was not removed";
    EXPECT_EQ(dom.find("data-pwned="), std::string::npos) << "a script from the evidence ran";
    EXPECT_NE(dom.find("&lt;script&gt;document.body.setAttribute"), std::string::npos) << "the cell is not shown as text";

    const QImage shot = chromium.screenshot(page);
    ASSERT_FALSE(shot.isNull());
    int headerPixels = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (shot.pixelColor(x, y) == tableHeaderColour)
                ++headerPixels;
        }
    }
    // Two header cells of at least 100 × 20 pixels each.
    EXPECT_GT(headerPixels, 4000) << "the table header is not drawn in the report's colour";
}

} // namespace
} // namespace quarn
