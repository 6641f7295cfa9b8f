// The sample tables of previews: MockTableData, ResultTable::mock, wideMock and
// empty, and the sample plugin groups.
#include "core/Models/Plugin.h"
#include "core/Models/ResultTable.h"
#include "core/Models/ResultTableRow.h"
#include "core/Services/DatabaseService/DatabaseService.h"
#include "core/Services/_Mocks/MockDatabaseService.h"
#include "core/Services/_Mocks/MockTableData.h"
#include "core/Services/_Mocks/MockTableRenderable.h"

#include <array>
#include <cctype>
#include <random>

namespace quarn {

namespace {

// The four sample files of the reports' sample table, as rows of new ids.
TableRows sampleFileRows()
{
    // Each row gets a fresh UUID and its own RowData converted from the renderable's row, so the
    // rows built here are new ResultTableRow objects and not the renderable's own.
    const MockTableRenderable& sample = MockTableRenderable::mock();
    TableRows rows;
    for (const auto& row : sample.rows())
        rows.push_back(std::make_shared<ResultTableRow>(UUID().uuidString(), row->data().toRowData()));
    return rows;
}

// A column's header and the five values it can show. The pool's size is tied to the index range 0
// to 4 that wideMock draws from, so both must change together.
struct SampleColumn {
    const char* title;
    std::array<const char*, 5> pool;
};

// Built once, on the first call. Values at the same position fit together, such as "Image.png"
// with "512 KB", but wideMock picks for each column separately, so a row usually mixes them.
const std::array<SampleColumn, 15>& wideColumns()
{
    static const std::array<SampleColumn, 15> columns = {{
        {"FileName", {"Document.pdf", "Image.png", "Presentation.key", "Script.sh", "Notes.txt"}},
        {"Size", {"1.2 MB", "512 KB", "3.5 MB", "2 KB", "14 KB"}},
        {"Type", {"PDF", "Image", "Keynote", "Shell Script", "Plain Text"}},
        {"DateCreated", {"2025-08-01", "2025-07-28", "2025-07-25", "2025-07-15", "2025-06-30"}},
        {"Owner", {"Alice", "Bruno", "Chiara", "Dmitri", "Eun-ji"}},
        {"Path",
         {"/Users/alice/Documents/Document.pdf", "/Users/bruno/Pictures/Image.png",
          "/Users/chiara/Work/Presentation.key", "/Users/dmitri/Projects/Script.sh", "/Users/eunji/Desktop/Notes.txt"}},
        {"Permissions", {"rw-r--r--", "rwxr-xr-x", "rw-------", "rwx------", "r--r--r--"}},
        {"LastAccessed", {"2025-08-02", "2025-07-30", "2025-07-26", "2025-07-20", "2025-07-01"}},
        {"Group", {"staff", "admin", "wheel", "everyone", "_developer"}},
        {"MD5", {"md5-a1", "md5-b2", "md5-c3", "md5-d4", "md5-e5"}},
        {"SHA256", {"sha-11", "sha-22", "sha-33", "sha-44", "sha-55"}},
        {"Device", {"MacBook Pro", "iMac", "Mac mini", "iPhone 15", "iPad Air"}},
        {"Category", {"Documents", "Media", "Presentations", "Scripts", "Notes"}},
        {"SourceApp", {"Preview", "Photos", "Keynote", "Terminal", "TextEdit"}},
        {"Comments", {"Draft", "Reviewed", "Final", "Pending", "Archived"}},
    }};
    return columns;
}

// The text is joined once and then handed out by reference, so later calls cost nothing. Reserving
// the full length of 153 copies first avoids growing the string again and again.
const std::string& veryLongComment()
{
    static const std::string text = [] {
        const std::string filler
            = "This is a very large cell value for testing text wrapping, row height and scrolling.\n\n"
              "1. First placeholder line of the long sample text.\n"
              "2. Second placeholder line of the long sample text.\n"
              "3. Third placeholder line of the long sample text.\n"
              "4. Fourth placeholder line of the long sample text.\n"
              "5. Fifth placeholder line of the long sample text.\n\n"
              "-----BEGIN RAW DATA-----\n"
              "3f9a0c7e5b2d18f46a0e9c3b7d5f1a2c4e6b8d0f1a3c5e7092b4d6f8a0c2e4f6\n"
              "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9\n"
              "-----END RAW DATA-----\n";
        std::string repeated;
        repeated.reserve(filler.size() * 153);
        for (int copy = 0; copy < 153; ++copy)
            repeated += filler;
        return repeated;
    }();
    return text;
}

std::string lowercased(std::string text)
{
    // std::tolower is undefined for negative values other than EOF, which a plain char can hold
    // for non-ASCII bytes, hence the detour through unsigned char.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

MockTableData::MockTableData()
    : TableDataType(UUID(), "Mock Plugin", std::nullopt, {}, MockTableRenderable::mock().rows(), false, {})
{
}

const std::shared_ptr<MockTableData>& MockTableData::mock()
{
    static const std::shared_ptr<MockTableData> shared = std::make_shared<MockTableData>();
    return shared;
}

// The selection calls do nothing, so the one instance that mock() shares keeps its state whatever
// a preview clicks.
void MockTableData::toggleSelectAll(bool) {}
void MockTableData::toggleSingleRow(const std::string&) {}
void MockTableData::selectAll(bool, bool) {}

// The same table is returned to every caller, so its ids stay the same for the whole run and a
// change made through one pointer is seen through the others.
const std::shared_ptr<ResultTable>& ResultTable::mock()
{
    static const std::shared_ptr<ResultTable> shared = std::make_shared<ResultTable>(
        UUID(), "Networks", std::nullopt, MockTableRenderable::mock().headers(), sampleFileRows(), false,
        std::nullopt, std::make_shared<MockDatabaseService>(), 0);
    return shared;
}

// Unlike mock(), each call builds a new table with new ids and random values. A rowCount of 0
// gives a table with all the headers and no rows.
std::shared_ptr<ResultTable> ResultTable::wideMock(std::size_t rowCount)
{
    std::vector<std::string> headers;
    for (const SampleColumn& column : wideColumns())
        headers.emplace_back(column.title);

    std::mt19937 random{std::random_device{}()};
    // Both bounds are inclusive, so the draw is one of the five valid indexes of a pool.
    std::uniform_int_distribution<std::size_t> pick(0, 4);
    TableRows rows;
    rows.reserve(rowCount);
    for (std::size_t index = 0; index < rowCount; ++index) {
        RowData data;
        for (const SampleColumn& column : wideColumns())
            data.emplace(column.title, column.pool[pick(random)]);
        // Rows 0, 10, 20 and so on get the long text, so 25 rows hold three of them. The column
        // already has a random value by now, which emplace would keep; insert_or_assign replaces
        // it.
        if (index % 10 == 0)
            data.insert_or_assign("Comments", veryLongComment());
        rows.push_back(std::make_shared<ResultTableRow>(UUID().uuidString(), std::move(data)));
    }
    return std::make_shared<ResultTable>(UUID(), "WideMockTable", std::nullopt, std::move(headers), std::move(rows),
                                         false, std::nullopt, std::make_shared<MockDatabaseService>(), 0);
}

// A table without headers or rows still takes a database service, which is the caller's and not a
// mock made here.
std::shared_ptr<ResultTable> ResultTable::empty(std::shared_ptr<DatabaseService> dbService)
{
    return std::make_shared<ResultTable>(UUID(), "", std::nullopt, std::vector<std::string>{}, TableRows{}, false,
                                         std::nullopt, std::move(dbService), 0);
}

// Everything is built eagerly: seven categories of ten plugins, each with its own wide table of
// 100 rows, make 7000 rows per call. Nothing is cached, so a caller that needs stable ids should
// keep the result.
std::vector<PluginGroup> PluginGroup::sampleData()
{
    std::vector<PluginGroup> groups;
    for (const char* category : {"Apple Apps", "Device", "Accounts", "Messages", "Media", "System", "Third-Party Apps"}) {
        std::vector<Plugin> plugins;
        for (int number = 1; number <= 10; ++number) {
            const std::string n = std::to_string(number);
            // Only the path uses the lowercased category, and its spaces stay: plugin 3 of "Apple
            // Apps" is titled "Apple Apps Plugin 3" and has the path "path/to/apple
            // apps/plugin3.plist".
            plugins.emplace_back(UUID(), std::string(category) + " Plugin " + n, std::nullopt,
                                 std::vector<std::string>{"path/to/" + lowercased(category) + "/plugin" + n + ".plist"},
                                 std::nullopt, std::nullopt, 0, false, "Queued", std::nullopt,
                                 ResultTable::wideMock(100), false);
        }
        groups.emplace_back(UUID(), category, std::move(plugins), std::nullopt);
    }
    return groups;
}

} // namespace quarn
