// Times the case-data path on one generated CSV file: creating a case database
// from it (DatabaseService::convertCSVToSQLite) next to the sqlite3 shell's
// ".import --csv" of the same file and to a plain prepared-INSERT loop; the
// memory a result table of the whole case table takes, and loading the table
// (loadSQLiteTableData) next to SQLite stepping the same SELECT and reading
// every column in place; filtering the table (its background search) next to a
// LIKE search in SQL. Prints Markdown tables.
// Usage: quarn_casedata_benchmark [rows] [work folder] [import | load]
// ("import" measures the import alone, "load" the memory and the load alone).

#include "core/Extensions/StringExtensions.h"
#include "core/Services/DatabaseService/CaseDatabaseSchema.h"
#include "core/Models/ResultTable.h"
#include "core/Models/ResultTableRow.h"
#include "core/Services/DatabaseService/DatabaseService.h"
#include "core/Utils/MainThread.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>
#include <sys/resource.h>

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
    // The steady clock never goes backwards, so a change of the system time cannot distort a
    // measurement.
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each field is computed from the row number alone, so the same row count gives the same file on
// every run and results can be compared.
void writeCSV(const std::filesystem::path& file, int rows)
{
    std::ofstream csv(file, std::ios::binary);
    csv << "id,Timestamp,Sender,Recipient,Message,Direction,Size,Source\n";
    for (int row = 1; row <= rows; ++row) {
        char timestamp[32];
        // The remainders keep the date valid: days run from 1 to 28 and hours from 0 to 23. Row 30
        // gets "2024-05-03 06:00:00".
        std::snprintf(timestamp, sizeof timestamp, "2024-05-%02d %02d:00:00", row % 28 + 1, row % 24);
        // The quoted fields contain commas and doubled quotes, so a reader has to handle CSV
        // quoting and cannot just split at commas. Senders repeat every 977 rows, which fixes how
        // many rows the later search for one sender finds.
        csv << row << ',' << timestamp << ','
            << "\"Sender " << row % 977 << ", Ltd.\",recipient" << row % 131 << "@example.org,"
            << "\"Message " << row << " said \"\"hello\"\" to everyone in the group\","
            << (row % 2 ? "incoming" : "outgoing") << ',' << row * 37 % 100000 << ",/private/var/mobile/"
            << row % 50 << "/sms.db\n";
    }
}

// Runs ours first in even runs and the reference first in odd ones.
template <typename Ours, typename Reference>
void inTurn(int run, Ours ours, Reference reference)
{
    // Alternating keeps either side from always profiting from what the other leaves behind, such
    // as warm file caches. With five runs, ours goes first in runs 0, 2 and 4.
    if (run % 2 == 0) {
        ours();
        reference();
    } else {
        reference();
        ours();
    }
}

struct Spread {
    double min;
    double median;
    double max;
};

// Takes its own copy to sort, so the caller's list stays in run order. The list must not be empty.
// Of five values the median is the one at index 2; for an even count it is the upper of the two
// middle values.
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

void printLoadAverage()
{
    std::string load;
    // The load average lets a reader judge whether other work disturbed the timings. Where the
    // file does not exist, the text stays empty.
    std::getline(std::ifstream("/proc/loadavg"), load);
    std::printf("\nLoad average at the end: %s.\n", load.c_str());
}

// Reads the CSV as the conversion does, and nothing more.
void readOnly(const std::filesystem::path& csv)
{
    auto reader = quarn::FileParserService().openCSV(csv);
    std::vector<std::string> fields;
    // The body is empty because reading is the whole cost to measure; the same fields vector
    // serves every record.
    while (reader.next(fields)) {
    }
}

// The reference for the conversion's write: records already in memory, one
// prepared INSERT with the case table's schema, in one transaction.
void plainInsertLoop(const std::filesystem::path& file, const quarn::FileParserService::CSVTable& csv)
{
    const auto options = quarn::FixedColumnOptions::bookmark | quarn::FixedColumnOptions::notes;
    SQLite::Database database(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // The transaction covers the CREATE and every INSERT. Without it SQLite would commit each row
    // by itself, and the loop would mostly measure commits. If something throws before the commit,
    // the destructor rolls back.
    SQLite::Transaction transaction(database);
    database.exec(quarn::makeCreateSQL("Messages", csv.headers, options, false));
    SQLite::Statement insert(database, quarn::makeInsertSQL("Messages", csv.headers, options));
    const int fieldCount = static_cast<int>(csv.headers.size());
    // SQLite numbers parameters from 1. With the eight generated headers, 1 to 8 are the CSV
    // fields, and 9 and 10 belong to the two fixed columns. Resetting a statement keeps its
    // bindings, so these two are bound once for all rows.
    insert.bind(fieldCount + 1, 0);
    insert.bindNoCopy(fieldCount + 2, "");
    for (const auto& row : csv.rows) {
        // SQLite gets pointers to the strings and no copies, so the rows must stay unchanged until
        // the statement has run. Each row needs at least as many fields as there are headers.
        for (int field = 0; field < fieldCount; ++field)
            insert.bindNoCopy(field + 1, row[static_cast<std::size_t>(field)]);
        insert.exec();
        // SQLite refuses new bindings on a statement that has been stepped and not yet reset.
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
    // The dot command is quoted as a single shell word, so sqlite3 receives two arguments, the
    // database and the command to run on it.
    const std::string importCommand = "sqlite3 " + quarn::shellSingleQuoted(shell.string()) + " " +
                                      quarn::shellSingleQuoted(".import --csv " + csv.string() + " Messages");
    // Parsed once and outside the timings, so the plain INSERT loop is charged for writing alone.
    const auto records = quarn::FileParserService().parseCSV(csv).get();
    quarn::DatabaseService service;
    std::vector<double> convert, import, read, insert;
    const auto timed = [](auto work) {
        const auto start = Clock::now();
        work();
        return secondsSince(start);
    };
    for (int run = 0; run < runs; ++run) {
        // Every round starts without the three databases, so each import creates its file anew
        // instead of adding to the last round's. Removing a file that does not exist is not an
        // error.
        for (const auto& file : {ours, shell, plain})
            std::filesystem::remove(file);
        // The bare read is timed in the same round as the conversion, because the two are later
        // subtracted pair by pair. Waiting on the future puts the whole conversion inside the
        // measured time.
        const auto measureOurs = [&] {
            convert.push_back(timed([&] { service.convertCSVToSQLite(csv, ours).get(); }));
            read.push_back(timed([&] { readOnly(csv); }));
        };
        const auto measureReferences = [&] {
            import.push_back(timed([&] {
                // A failing shell is reported, but its time still goes into the results, so the
                // table means nothing once this message appears.
                if (std::system(importCommand.c_str()) != 0)
                    std::cerr << "benchmark: the sqlite3 shell failed\n";
            }));
            insert.push_back(timed([&] { plainInsertLoop(plain, records); }));
        };
        inTurn(run, measureOurs, measureReferences);
    }
    // The write is estimated round by round as the conversion less the read: 0.50 s and 0.20 s
    // give 0.30 s. Both lists have one entry per round, so the index pairs them.
    std::vector<double> write;
    for (std::size_t run = 0; run < convert.size(); ++run)
        write.push_back(convert[run] - read[run]);
    const Spread oursImport = spread(convert), shellImport = spread(import);
    const Spread oursWrite = spread(write), plainWrite = spread(insert);
    std::printf("| import, %d-row CSV (%.1f MB), %d alternating runs | ours: min / median / max | reference: min / "
                "median / max | ours / reference (medians) | goal |\n|---|---|---|---|---|\n",
                rowCount, static_cast<double>(std::filesystem::file_size(csv)) / 1e6, runs);
    // The goals in the last column are printed text; nothing compares the ratio with them or fails
    // when it is higher.
    std::printf("| `convertCSVToSQLite` vs `sqlite3` `.import --csv` | %s | %s | %.2f | 1.25 |\n",
                text(oursImport).c_str(), text(shellImport).c_str(), oursImport.median / shellImport.median);
    std::printf("| its write (the conversion less reading the CSV, %s) vs a plain prepared-INSERT loop | %s | %s | "
                "%.2f | 1.10 |\n",
                text(spread(read)).c_str(), text(oursWrite).c_str(), text(plainWrite).c_str(),
                oursWrite.median / plainWrite.median);
    printLoadAverage();
    for (const auto& file : {ours, shell, plain})
        std::filesystem::remove(file);
}

// Processor seconds this process has used so far, in all its threads.
double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Joins whole seconds and microseconds: 2 s and 500000 µs give 2.5.
    const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    // User time and kernel time are added, so the cost of file reads in the kernel counts too.
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A figure of this process's memory from /proc/self/status ("VmRSS:", "VmHWM:"), in bytes.
double memoryBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The rest of a matching line looks like "   2048 kB". atof skips the leading blanks and stops
    // at the unit, and the factor 1024 turns the figure into bytes, here 2097152.
    while (std::getline(status, line))
        if (line.starts_with(field))
            return std::atof(line.c_str() + std::string_view(field).size()) * 1024.0;
    // A missing field or a system without this file gives 0, not an error.
    return 0;
}

// Seconds SQLite takes to step through every row of the table, reading each
// column in place: what loading the table cannot do faster.
double sqliteScan(const std::filesystem::path& file, const std::string& table)
{
    sqlite3* database = nullptr;
    // Uses the C interface directly, so that no wrapper's work adds to the reference time. Opening
    // and closing the database fall outside the measured span; preparing and finalizing the
    // statement fall inside it.
    sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READONLY, nullptr);
    const auto start = Clock::now();
    sqlite3_stmt* statement = nullptr;
    const std::string sql = "SELECT * FROM " + quarn::quotedName(table);
    sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr);
    std::size_t bytes = 0;
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int column = 0; column < columns; ++column) {
            // Text is asked for its length and its pointer but never copied. The sum is not a true
            // size, since a value of another type adds 1 when it reads as a nonzero integer; it
            // serves the check below that the scan read something.
            if (sqlite3_column_type(statement, column) == SQLITE_TEXT)
                bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, column)) +
                         (sqlite3_column_text(statement, column) != nullptr);
            else
                bytes += static_cast<std::size_t>(sqlite3_column_int64(statement, column) != 0);
        }
    }
    // The statement has to be finalized first, because sqlite3_close refuses to close a connection
    // that still has one.
    sqlite3_finalize(statement);
    const double seconds = secondsSince(start);
    sqlite3_close(database);
    if (bytes == 0)
        std::cerr << "benchmark: the scan read nothing\n";
    return seconds;
}

// The result table of the whole case table, as a case shows it: every row, all of them shown.
std::shared_ptr<quarn::ResultTable> loadResultTable(quarn::DatabaseService& service, const std::filesystem::path& db)
{
    auto data = service.loadSQLiteTableData(db, std::nullopt).get();
    // The fetched rows are moved on, so no second list of them stays alive here and counts towards
    // the measured memory.
    auto rows = quarn::resultTableRows(std::move(data.rows));
    auto table = std::make_shared<quarn::ResultTable>(quarn::UUID(), db.stem().string(), db, std::move(data.headers),
                                                      rows, false, std::nullopt,
                                                      std::make_shared<quarn::DatabaseService>(),
                                                      static_cast<std::int64_t>(rows.size()));
    // The rows are moved on their last use. Moving them any earlier would leave the constructor
    // call above with an empty list and a count of 0.
    table->setFilteredRows(std::move(rows));
    return table;
}

// The memory of one result table of the whole case table, its peak measured
// from just before the load; then the load alone next to SQLite's scan,
// `runs` rounds that alternate which goes first.
void measureMemoryAndLoad(const std::filesystem::path& csv, const std::filesystem::path& db, int rowCount, int runs)
{
    quarn::DatabaseService service;
    // Forgets the peak so far (the CSV and the import), so the peak below is the load's.
    std::ofstream("/proc/self/clear_refs") << "5";
    // Read after the peak has been reset, so that the rise from this figure to the later peak
    // belongs to the load.
    const double before = memoryBytes("VmRSS:");
    double with = 0, peak = 0;
    std::size_t shown = 0;
    {
        // The block bounds the table's life: both memory figures are taken while it exists, and it
        // is released before the timing rounds begin.
        const auto table = loadResultTable(service, db);
        shown = table->filteredRows().size();
        with = memoryBytes("VmRSS:");
        peak = memoryBytes("VmHWM:");
    }
    const double csvBytes = static_cast<double>(std::filesystem::file_size(csv));
    // Memory is printed in MiB of 1048576 bytes, while the CSV's size is printed in MB of 1000000
    // bytes.
    constexpr double mib = 1024.0 * 1024.0;
    std::printf("| memory, %d-row CSV (%.1f MB) | MiB |\n|---|---|\n", rowCount, csvBytes / 1e6);
    std::printf("| resident before the load | %.1f |\n", before / mib);
    std::printf("| resident with the result table (%zu rows shown) | %.1f |\n", shown, with / mib);
    std::printf("| peak resident during the load and the table's making | %.1f |\n", peak / mib);
    // Both figures are in bytes, so the ratio has no unit: a rise of 40 MB for a 20 MB file prints
    // 2.00.
    std::printf("| peak rise over before / the CSV's size (goal: at most 3) | %.2f |\n\n", (peak - before) / csvBytes);

    // Wall time, and the processor time of the process (the waiting thread uses none).
    std::vector<double> load, scan, ratio, loadProcessor, scanProcessor, processorRatio;
    const std::string table = db.stem().string();
    for (int run = 0; run < runs; ++run) {
        double ours = 0, reference = 0, oursProcessor = 0, referenceProcessor = 0;
        const auto measureOurs = [&] {
            // Declared before the clocks start and destroyed when the lambda ends, so freeing the
            // rows is not part of either time.
            quarn::SQLiteTableData data;
            const double processor = processorSeconds();
            const auto start = Clock::now();
            data = service.loadSQLiteTableData(db, std::nullopt).get();
            ours = secondsSince(start);
            // Processor time covers all threads and may exceed the wall time when several work at
            // once.
            oursProcessor = processorSeconds() - processor;
            // Checked after both clocks have been read, so the check costs the measurement
            // nothing.
            if (data.rows.size() != static_cast<std::size_t>(rowCount))
                std::cerr << "benchmark: the load gave " << data.rows.size() << " rows\n";
        };
        const auto measureReference = [&] {
            const double processor = processorSeconds();
            reference = sqliteScan(db, table);
            referenceProcessor = processorSeconds() - processor;
        };
        inTurn(run, measureOurs, measureReference);
        load.push_back(ours);
        scan.push_back(reference);
        // Load and scan of the same round are divided first and the spread is taken over those
        // ratios, so a slow spell that hits both sides of a round largely cancels out. This is not
        // the ratio of the two medians.
        ratio.push_back(ours / reference);
        loadProcessor.push_back(oursProcessor);
        scanProcessor.push_back(referenceProcessor);
        processorRatio.push_back(oursProcessor / referenceProcessor);
    }
    const auto ratioText = [](const Spread& ratios) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.2f / %.2f / %.2f", ratios.min, ratios.median, ratios.max);
        return std::string(buffer);
    };
    std::printf("| load, %d rows, %d alternating runs | wall: min / median / max | processor: min / median / max "
                "|\n|---|---|---|\n",
                rowCount, runs);
    std::printf("| `loadSQLiteTableData` | %s | %s |\n", text(spread(load)).c_str(),
                text(spread(loadProcessor)).c_str());
    std::printf("| SQLite's scan: the same `SELECT *`, every column read with `sqlite3_column_*` in place | %s | %s |\n",
                text(spread(scan)).c_str(), text(spread(scanProcessor)).c_str());
    std::printf("| load / scan, each run (goal: at most 2) | %s | %s |\n", ratioText(spread(ratio)).c_str(),
                ratioText(spread(processorRatio)).c_str());
    printLoadAverage();
}

} // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for an argument that is not a number, and no message is printed.
    const int rowCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    const std::filesystem::path work = argc > 2 ? argv[2] : std::filesystem::temp_directory_path() / "quarn-casedata";
    const std::string only = argc > 3 ? argv[3] : "";
    // Deletes everything the work folder held, and finish does the same at the end, so the second
    // argument must name a folder that can be lost.
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    const auto csv = work / "Messages.csv";
    writeCSV(csv, rowCount);
    const auto finish = [&] {
        std::filesystem::remove_all(work);
        return 0;
    };
    // Any third argument other than "load" or "import", or none at all, runs every part.
    if (only != "load") {
        measureImport(csv, work, rowCount, 5);
        if (only == "import")
            return finish();
        std::printf("\n");
    }

    // The file's stem, "Messages", is also the table name that the scan and the search use, so
    // renaming the file means changing the search below too.
    const auto ours = work / "Messages.sqlite";
    quarn::DatabaseService service;
    service.convertCSVToSQLite(csv, ours).get();
    auto mainThread = std::make_shared<quarn::MainThreadQueue>();
    // This program has no event loop, so main-thread tasks gather in a queue that the filter
    // rounds drain themselves.
    quarn::mainThread::setExecutor(mainThread);
    measureMemoryAndLoad(csv, ours, rowCount, 5);
    if (only == "load") {
        quarn::mainThread::setExecutor(nullptr);
        return finish();
    }
    std::printf("\n");

    const int runs = 5;
    auto table = loadResultTable(service, ours);
    std::size_t filterKept = 0;
    std::size_t searchKept = 0;
    std::vector<double> filterSeconds;
    std::vector<double> searchSeconds;
    for (int run = 0; run < runs; ++run)
        inTurn(
            run,
            [&] {
                // The callback holds a reference to this local; the loop below does not leave the
                // scope until the callback has set it.
                bool done = false;
                const auto start = Clock::now();
                // The letter case alternates, so the text differs from the one given in the round
                // before. The comma ends the number, and the sender matches where the row number
                // leaves 976 on division by 977: 102 rows of 100000.
                table->performFiltering(run % 2 ? "SENDER 976," : "sender 976,", false, std::nullopt, std::nullopt,
                                        {}, [&] { done = true; });
                // This thread plays the main thread. If it did not run the queued tasks here, a
                // completion posted to the queue would never arrive and the loop would not end.
                while (!done)
                    mainThread->runNext(std::chrono::milliseconds(100));
                // The time runs from the call until completion has been noticed, so it includes
                // the passage through the main-thread queue.
                filterSeconds.push_back(secondsSince(start));
                filterKept = table->filteredRows().size();
            },
            [&] {
                const auto start = Clock::now();
                const auto found = service.searchRows({{ours, "Messages"}}, "sender 976,").get();
                searchSeconds.push_back(secondsSince(start));
                // One table is searched, so the first entry holds all the rows found; an empty map
                // counts as 0.
                searchKept = found.empty() ? 0 : found.begin()->second.size();
            });
    // Has to be read before the table is released on the next line. It affects the label in the
    // output and not the measurement.
    const bool inTheBackground = table->rows().size() > quarn::TableDataType::largestRowCountFilteredAtOnce;
    table.reset();
    quarn::mainThread::setExecutor(nullptr);

    const auto filtering = spread(filterSeconds);
    const auto searching = spread(searchSeconds);
    std::printf("| %d-row CSV (%.1f MB), %d alternating runs | min / median / max |\n|---|---|\n", rowCount,
                static_cast<double>(std::filesystem::file_size(csv)) / 1e6, runs);
    std::printf("| filter the result table by a text (%zu rows kept, %s) | %s |\n", filterKept,
                inTheBackground ? "on its search queue" : "at once", text(filtering).c_str());
    std::printf("| searchRows, SQL LIKE over every column (%zu rows) | %s |\n", searchKept,
                text(searching).c_str());
    // Below 1 means that the filter's median was shorter than that of the SQL search.
    std::printf("| filter / searchRows (medians) | %.2f |\n", filtering.median / searching.median);
    printLoadAverage();
    return finish();
}
