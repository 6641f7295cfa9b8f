// Times the case-data path on one generated CSV file: creating a case database
// from it (DatabaseService::convertCSVToSQLite) next to the sqlite3 shell's
// ".import" of the same file, loading the table into a result table, and
// filtering it (the table's background search) next to a LIKE search in SQL.
// Prints a Markdown table. Usage: quarn_casedata_benchmark [rows] [work folder]

#include "core/Extensions/StringExtensions.h"
#include "core/Models/ResultTable.h"
#include "core/Models/ResultTableRow.h"
#include "core/Services/DatabaseService/DatabaseService.h"
#include "core/Utils/MainThread.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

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

quarn::TableRows resultRows(const std::vector<quarn::DatabaseRow>& rows)
{
    quarn::TableRows result;
    result.reserve(rows.size());
    for (const auto& row : rows) {
        quarn::RowData data;
        for (const auto& [column, value] : row)
            data.emplace(column, quarn::fromAnyDatabaseValue(value));
        auto id = data.at("Record No.");
        result.push_back(std::make_shared<quarn::ResultTableRow>(std::move(id), std::move(data)));
    }
    return result;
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
    const auto ours = work / "Messages.sqlite";
    const auto shell = work / "shell.sqlite";
    quarn::DatabaseService service;
    const int runs = 3;

    const double create = bestOf(
        runs, [&] { std::filesystem::remove(ours); }, [&] { service.convertCSVToSQLite(csv, ours).get(); });
    const double parse = bestOf(
        runs, [] {}, [&] { quarn::FileParserService().parseCSV(csv).get(); });
    const std::string importCommand = "sqlite3 " + quarn::shellSingleQuoted(shell.string()) + " " +
                                      quarn::shellSingleQuoted(".import --csv " + csv.string() + " Messages");
    const double import = bestOf(
        runs, [&] { std::filesystem::remove(shell); },
        [&] {
            if (std::system(importCommand.c_str()) != 0)
                std::cerr << "benchmark: the sqlite3 shell failed\n";
        });

    quarn::SQLiteTableData data;
    const double load = bestOf(
        runs, [] {}, [&] { data = service.loadSQLiteTableData(ours, std::nullopt).get(); });
    const auto rows = resultRows(data.rows);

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
    std::printf("| case database from the CSV: convertCSVToSQLite | %.2f |\n", create);
    std::printf("| of which reading the CSV (FileParserService::parseCSV) | %.2f |\n", parse);
    std::printf("| the same CSV through `sqlite3` `.import --csv` | %.2f |\n", import);
    std::printf("| load the case table (loadSQLiteTableData) | %.2f |\n", load);
    std::printf("| filter the result table by a text (%zu rows kept, %s) | %.3f |\n", searchKept,
                rows.size() > quarn::TableDataType::largestRowCountFilteredAtOnce ? "on its search queue" : "at once",
                search);
    std::printf("| searchRows, SQL LIKE over every column (%zu rows) | %.3f |\n", kept, sqlSearch);
    std::filesystem::remove_all(work);
    return 0;
}
