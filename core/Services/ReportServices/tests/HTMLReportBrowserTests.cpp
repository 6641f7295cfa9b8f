#include "core/Services/FileWriteService.h"
#include "core/Services/ReportServices/HTMLReport/HTMLReportService.h"
#include "core/Services/ReportServices/tests/ReportTestSupport.h"
#include "core/Services/_Mocks/MockTableRenderable.h"
#include "core/Utils/ChildProcess.h"
#include "core/Utils/FileURL.h"
#include "testing/TemporaryDirectory.h"
#include "testing/TestRunFolder.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace quarn {
namespace {

const std::filesystem::path styles =
    std::filesystem::path(QUARN_SOURCE_DIR) / "core/Services/ReportServices/HTMLReport/_elements";

// The header colour of the report tables in dashboard.css, and the page colour of dark-mode.css.
const QColor tableHeaderColour(0x1c, 0x2a, 0x48);
const QColor darkPageColour(0x12, 0x12, 0x12);

int pixelsOf(const QImage& image, const QColor& colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour)
                ++count;
        }
    }
    return count;
}

// Each piece of evidence, were it run as script, marks the page's body.
const std::vector<std::string> hostileCells{
    "<script>document.body.setAttribute('data-pwned', 'script')</script>",
    "<img src=x onerror=\"document.body.setAttribute('data-pwned', 'img')\">",
};
const std::string hostilePluginName = "x'); document.body.setAttribute('data-pwned', 'name'); ('";

// Debian's chromium, headless, in a profile of its own, loading local files
// only, and with a home folder of its own: its crash reporter's settings and
// the desktop settings cache it writes stay out of the account's. Its
// temporary folder is a short one of its own: it puts a Unix socket there, whose
// path holds at most 107 bytes, which the program's temporary folder inside a
// long TMPDIR leaves too few of. Each run leads a process group of its own,
// ended once the browser has exited: a process of it left running would go on
// writing into the profile after the test has removed it.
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
        const std::filesystem::path home = profile / "home";
        std::vector<std::string> command{"HOME=" + home.string(),
                                         "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                         "XDG_CACHE_HOME=" + (home / ".cache").string(),
                                         "TMPDIR=" + temporary.path().string(),
                                         "chromium",
                                         "--headless",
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
        ChildProcess::LaunchConfiguration launch;
        launch.executable = "/usr/bin/env";
        launch.arguments = command;
        launch.ownProcessGroup = true;
        ChildProcess browser;
        browser.launch(launch);
        const ChildProcess::Output output = browser.collectUntilExit({}, {});
        browser.endProcessGroup();
        if (output.exitStatus != 0 || output.terminationReason != ChildProcess::TerminationReason::exit)
            throw std::runtime_error("chromium ended with " + std::to_string(output.exitStatus) + ": "
                                     + output.standardError);
        return output.standardOutput;
    }

    testing::TemporaryDirectory profile;
    testing::TemporaryDirectory temporary{testing::systemTemporaryRunFolder()};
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
    // Two header cells of at least 100 × 20 pixels each.
    EXPECT_GT(pixelsOf(shot, tableHeaderColour), 4000) << "the table header is not drawn in the report's colour";
}

// A page holding the report in a frame beside a second frame. The `sender`, the
// page itself or the second frame, keeps posting the theme message to the report.
std::filesystem::path framingPage(const std::filesystem::path& folder, const std::filesystem::path& report,
                                  bool fromParent)
{
    const std::string postToReport =
        "<script>setInterval(function () {"
        "  window.top.frames[0].postMessage({type: 'darkModeChanged', isDark: true}, '*');"
        "}, 100);</script>";
    testing::putFile(folder / "other.html",
                     "<!DOCTYPE html><html><body>" + (fromParent ? std::string() : postToReport) + "</body></html>");
    return testing::putFile(folder / "framing.html",
                            "<!DOCTYPE html><html><body style=\"margin:0\"><iframe src=\"" + fileURLString(report) +
                                "\" width=\"1200\" height=\"600\"></iframe><iframe src=\"other.html\" width=\"10\" "
                                "height=\"10\"></iframe>" +
                                (fromParent ? postToReport : std::string()) + "</body></html>");
}

TEST_F(HTMLReportBrowserTest, ThemeFollowsTheParentWindowOnly)
{
    const QImage fromOther = chromium.screenshot(framingPage(folder / "other", page, false));
    EXPECT_EQ(pixelsOf(fromOther, darkPageColour), 0) << "a window other than the parent changed the theme";

    HeadlessChromium freshProfile;
    const QImage fromParent = freshProfile.screenshot(framingPage(folder / "parent", page, true));
    EXPECT_GT(pixelsOf(fromParent, darkPageColour), 100000) << "the parent could not change the theme";
}

// The sample table of previews as a plugin report, kept with the browser's picture of
// it in <build>/screenshots/reports for scripts/screenshots. The browser shows every
// header and cell exactly as the table holds it.
TEST(ReportScreenshot, SampleHTMLPluginReportShowsEveryCellOfTheTable)
{
    if (!std::filesystem::exists("/usr/bin/chromium"))
        GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";
    const std::filesystem::path folder = std::filesystem::path(QUARN_BINARY_DIR) / "screenshots/reports";
    std::filesystem::remove_all(folder / "html");
    const auto table = std::make_shared<MockTableRenderable>(MockTableRenderable::mock());
    HTMLReportService service(FileWriteService(), FileManagerService(), styles);
    service.generatePluginReport(folder / "html", "Files", std::nullopt, testing::sampleCaseInfo(),
                                 *testing::makePlugin("Files", "Files of the sample case", table, "/Users"));
    const std::filesystem::path page = folder / "html/Reports/HTML Reports" / reportFileName("Files.html");
    ASSERT_TRUE(std::filesystem::exists(page));

    HeadlessChromium chromium;
    const std::string dom = chromium.dumpDOM(page);
    EXPECT_NE(dom.find("dataTables_wrapper"), std::string::npos) << "the data table script did not run";
    for (const std::string& header : table->headers())
        EXPECT_NE(dom.find(">" + header + "<"), std::string::npos) << header;
    for (const auto& row : table->rows()) {
        for (const auto& [header, cell] : row->data())
            EXPECT_NE(dom.find(">" + std::string(cell) + "</td>"), std::string::npos) << header << ": " << cell;
    }

    const QImage shot = chromium.screenshot(page);
    EXPECT_GT(pixelsOf(shot, tableHeaderColour), 4000) << "the table header is not drawn in the report's colour";
    EXPECT_TRUE(shot.save(QString::fromStdString((folder / "html-report.png").string())));
}

} // namespace
} // namespace quarn
