// Times the case-data path on one generated CSV file: creating a case database
// from it (DatabaseService::convertCSVToSQLite) next to the sqlite3 shell's
// ".import --csv" of the same file and to a plain prepared-INSERT loop, loading
// the table into a result table, and filtering it (the table's background
// search) next to a LIKE search in SQL. Prints Markdown tables.
// Usage: quarn_casedata_benchmark [rows] [work folder] [import]
// ("import" measures the import alone).

#include "core/Extensions/StringExtensions.h"
#include "core/Services/DatabaseService/CaseDatabaseSchema.h"
#include "core/Models/ResultTable.h"
#include "core/Models/ResultTableRow.h"
#include "core/Services/DatabaseService/DatabaseService.h"
#include "core/Utils/MainThread.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Best of `runs` timings of `work`, which `prepare` sets up before each run.
template <typename Prepare, typename Work>
double bestOf(int runs, Prepare prepare, Work work)
{
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        prepare();
        const auto start = Clock::now();
        work();
        best = std::min(best, secondsSince(start));
    }
    return best;
}

void writeCSV(const std::filesystem::path& file, int rows)
{
    std::ofstream csv(file, std::ios::binary);
    csv << "id,Timestamp,Sender,Recipient,Message,Direction,Size,Source\n";
    for (int row = 1; row <= rows; ++row) {
        char timestamp[32];
        std::snprintf(timestamp, sizeof timestamp, "2024-05-%02d %02d:00:00", row % 28 + 1, row % 24);
        csv << row << ',' << timestamp << ','
            << "\"Sender " << row % 977 << ", Ltd.\",recipient" << row % 131 << "@example.org,"
            << "\"Message " << row << " said \"\"hello\"\" to everyone in the group\","
            << (row % 2 ? "incoming" : "outgoing") << ',' << row * 37 % 100000 << ",/private/var/mobile/"
            << row % 50 << "/sms.db\n";
    }
}

struct Spread {
    double min;
    double median;
    double max;
};

Spread spread(std::vector<double> seconds)
{
    std::sort(seconds.begin(), seconds.end());
    return {seconds.front(), seconds[seconds.size() / 2], seconds.back()};
}

std::string text(const Spread& seconds)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f / %.3f / %.3f s", seconds.min, seconds.median, seconds.max);
    return buffer;
}

// Reads the CSV as the conversion does, and nothing more.
void readOnly(const std::filesystem::path& csv)
{
    auto reader = quarn::FileParserService().openCSV(csv);
    std::vector<std::string> fields;
    while (reader.next(fields)) {
    }
}

// The reference for the conversion's write: records already in memory, one
// prepared INSERT with the case table's schema, in one transaction.
void plainInsertLoop(const std::filesystem::path& file, const quarn::FileParserService::CSVTable& csv)
{
    const auto options = quarn::FixedColumnOptions::bookmark | quarn::FixedColumnOptions::notes;
    SQLite::Database database(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    SQLite::Transaction transaction(database);
    database.exec(quarn::makeCreateSQL("Messages", csv.headers, options, false));
    SQLite::Statement insert(database, quarn::makeInsertSQL("Messages", csv.headers, options));
    const int fieldCount = static_cast<int>(csv.headers.size());
    insert.bind(fieldCount + 1, 0);
    insert.bindNoCopy(fieldCount + 2, "");
    for (const auto& row : csv.rows) {
        for (int field = 0; field < fieldCount; ++field)
            insert.bindNoCopy(field + 1, row[static_cast<std::size_t>(field)]);
        insert.exec();
        insert.reset();
    }
    transaction.commit();
}

// The import next to its two references, `runs` rounds that alternate which
// goes first, and a Markdown table of the minimum, median and maximum.
void measureImport(const std::filesystem::path& csv, const std::filesystem::path& work, int rowCount, int runs)
{
    const auto ours = work / "import-ours.sqlite";
    const auto shell = work / "import-shell.sqlite";
    const auto plain = work / "import-plain.sqlite";
    const std::string importCommand = "sqlite3 " + quarn::shellSingleQuoted(shell.string()) + " " +
                                      quarn::shellSingleQuoted(".import --csv " + csv.string() + " Messages");
    const auto records = quarn::FileParserService().parseCSV(csv).get();
    quarn::DatabaseService service;
    std::vector<double> convert, import, read, insert;
    const auto timed = [](auto work) {
        const auto start = Clock::now();
        work();
        return secondsSince(start);
    };
    for (int run = 0; run < runs; ++run) {
        for (const auto& file : {ours, shell, plain})
            std::filesystem::remove(file);
        const auto measureOurs = [&] {
            convert.push_back(timed([&] { service.convertCSVToSQLite(csv, ours).get(); }));
            read.push_back(timed([&] { readOnly(csv); }));
        };
        const auto measureReferences = [&] {
            import.push_back(timed([&] {
                if (std::system(importCommand.c_str()) != 0)
                    std::cerr << "benchmark: the sqlite3 shell failed\n";
            }));
            insert.push_back(timed([&] { plainInsertLoop(plain, records); }));
        };
        if (run % 2 == 0) {
            measureOurs();
            measureReferences();
        } else {
            measureReferences();
            measureOurs();
        }
    }
    std::vector<double> write;
    for (std::size_t run = 0; run < convert.size(); ++run)
        write.push_back(convert[run] - read[run]);
    const Spread oursImport = spread(convert), shellImport = spread(import);
    const Spread oursWrite = spread(write), plainWrite = spread(insert);
    std::printf("| import, %d-row CSV (%.1f MB), %d alternating runs | ours: min / median / max | reference: min / "
                "median / max | ours / reference (medians) | goal |\n|---|---|---|---|---|\n",
                rowCount, static_cast<double>(std::filesystem::file_size(csv)) / 1e6, runs);
    std::printf("| `convertCSVToSQLite` vs `sqlite3` `.import --csv` | %s | %s | %.2f | 1.25 |\n",
                text(oursImport).c_str(), text(shellImport).c_str(), oursImport.median / shellImport.median);
    std::printf("| its write (the conversion less reading the CSV, %s) vs a plain prepared-INSERT loop | %s | %s | "
                "%.2f | 1.10 |\n",
                text(spread(read)).c_str(), text(oursWrite).c_str(), text(plainWrite).c_str(),
                oursWrite.median / plainWrite.median);
    std::string load;
    std::getline(std::ifstream("/proc/loadavg"), load);
    std::printf("\nLoad average at the end: %s.\n", load.c_str());
    for (const auto& file : {ours, shell, plain})
        std::filesystem::remove(file);
}

} // namespace

int main(int argc, char** argv)
{
    const int rowCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    const std::filesystem::path work = argc > 2 ? argv[2] : std::filesystem::temp_directory_path() / "quarn-casedata";
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    const auto csv = work / "Messages.csv";
    writeCSV(csv, rowCount);
    measureImport(csv, work, rowCount, 5);
    if (argc > 3 && std::string(argv[3]) == "import") {
        std::filesystem::remove_all(work);
        return 0;
    }
    std::printf("\n");

    const auto ours = work / "Messages.sqlite";
    quarn::DatabaseService service;
    const int runs = 3;
    service.convertCSVToSQLite(csv, ours).get();

    quarn::SQLiteTableData data;
    const double load = bestOf(
        runs, [] {}, [&] { data = service.loadSQLiteTableData(ours, std::nullopt).get(); });
    const auto rows = quarn::resultTableRows(std::move(data.rows));

    auto mainThread = std::make_shared<quarn::MainThreadQueue>();
    quarn::mainThread::setExecutor(mainThread);
    auto table = std::make_shared<quarn::ResultTable>(
        quarn::UUID(), "Messages", ours, std::vector<std::string>{"id", "Timestamp", "Sender", "Message"}, rows, false,
        std::nullopt, std::make_shared<quarn::DatabaseService>(), static_cast<std::int64_t>(rows.size()));
    std::size_t kept = 0;
    const auto filter = [&](const std::string& text) {
        bool done = false;
        table->performFiltering(text, false, std::nullopt, std::nullopt, {}, [&] { done = true; });
        while (!done)
            mainThread->runNext(std::chrono::milliseconds(100));
        kept = table->filteredRows().size();
    };
    int round = 0;
    const double search = bestOf(
        runs, [] {}, [&] { filter(round++ % 2 ? "SENDER 976," : "sender 976,"); });
    const std::size_t searchKept = kept;
    const double sqlSearch = bestOf(
        runs, [] {},
        [&] {
            const auto found = service.searchRows({{ours, "Messages"}}, "sender 976,").get();
            kept = found.empty() ? 0 : found.begin()->second.size();
        });
    quarn::mainThread::setExecutor(nullptr);

    std::printf("| %d-row CSV (%.1f MB), best of %d | seconds |\n|---|---|\n", rowCount,
                static_cast<double>(std::filesystem::file_size(csv)) / 1e6, runs);
    std::printf("| load the case table (loadSQLiteTableData) | %.2f |\n", load);
    std::printf("| filter the result table by a text (%zu rows kept, %s) | %.3f |\n", searchKept,
                rows.size() > quarn::TableDataType::largestRowCountFilteredAtOnce ? "on its search queue" : "at once",
                search);
    std::printf("| searchRows, SQL LIKE over every column (%zu rows) | %.3f |\n", kept, sqlSearch);
    std::filesystem::remove_all(work);
    return 0;
}
