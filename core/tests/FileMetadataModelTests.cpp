/*
 * Checks how file facts become a metadata record, and how a record becomes display text, table
 * rows, JSON and a timeline of events. Records are either made up from six given dates or
 * extracted from a real temporary file or from a fake Spotlight index. One convention runs through
 * most of it: distantPast stands for an unknown date and yields no timeline row. Tests that
 * compare rendered dates fix the system time zone first.
 */
#include "core/Models/FileEventModel.h"
#include "core/Models/FileMetadataModel.h"
#include "core/Utils/Utils.h"

#include "core/tests/DateTestSupport.h"
#include "core/tests/FakeMacPlatform.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace quarn {
namespace {

using nlohmann::json;
using test::utcDate;
using namespace std::chrono_literals;

// The dates stand in the order of the FileMetadataModel constructor, and the tests fill them by
// position, so reordering them would silently swap dates.
struct Stamps {
    Date cc, cm, fc, fs, da, lu;
};

FileMetadataModel metadata(const Stamps& stamps, fs::path url = "/Cases/Evidence/report.final.pdf",
                           std::int64_t size = 1'500'000)
{
    // Name and extension are copied out before url is moved into the record below.
    const std::string name = url.filename().string();
    // The leading dot is cut, so "report.final.pdf" gives "pdf". Without the check, substr(1) on
    // an empty extension would throw.
    const std::string extension = url.has_extension() ? url.extension().string().substr(1) : "";
    return FileMetadataModel(std::move(url), name, extension, stamps.cc, stamps.cm, stamps.fc, stamps.fs, stamps.da,
                             stamps.lu, size, 4242);
}

// Label -> timestamp text of each row, in time order.
std::map<std::string, Date> rowsOf(const FileMetadataModel& record)
{
    // Keyed by label, so a comparison does not depend on the order in which the events come.
    std::map<std::string, Date> rows;
    for (const auto& event : record.toFileEvents())
        rows.emplace(event.timeStampType(), event.timeStamp());
    return rows;
}

TEST(FileMetadataModelTest, HeaderNamesAreTheColumnTitles)
{
    using Header = FileMetadataModel::HeaderName;
    // The order is part of the contract, as the titles serve as column headers.
    EXPECT_EQ(FileMetadataModel::allValues(),
              (std::vector<std::string>{"Name", "Extension", "Path", "Size", "Inode", "CC (Content Creation)",
                                        "CM (Content Modification)", "FC (FS Creation)", "FS (FS Change)",
                                        "DA (Date Added)", "LU (Last Used)"}));
    EXPECT_EQ(FileMetadataModel::header(), FileMetadataModel::allValues());
    EXPECT_EQ(FileMetadataModel::dateValues.size(), 6u);
    EXPECT_EQ(FileMetadataModel::dateValues[1], Header::contentModification);
    EXPECT_EQ(fileMetadataHeaderNameFromRawValue("Name"), Header::name);
    // A title is recognised only in full and in its exact case; the short form "CC" is not enough
    // either.
    EXPECT_FALSE(fileMetadataHeaderNameFromRawValue("name"));
    EXPECT_FALSE(fileMetadataHeaderNameFromRawValue("CC"));

    EXPECT_EQ(FileEventModel::header(), (std::vector<std::string>{"Timestamp", "Timestamp Type", "File Name",
                                                                  "Extension", "Size", "Inode", "Path"}));
    EXPECT_EQ(fileEventHeaderNameFromRawValue("File Name"), FileEventModel::HeaderName::fileName);
    EXPECT_FALSE(fileEventHeaderNameFromRawValue("Filename"));
}

TEST(FileMetadataModelTest, TextAndRowShowEveryFieldTheDistantPastIncluded)
{
    // The text form prints dates in the system's time zone, so the expected "+0000" holds only
    // with the zone set.
    const test::ScopedSystemTimeZone utc("UTC");
    const Date when = utcDate(2024, 5, 1, 14, 3, 22, 517);
    // The path has a blank and no extension, and one date is unknown, to cover the special forms
    // of each.
    const auto record = metadata({when, when + 1s, distantPast, when, when, when}, "/Cases/My Files/notes", 0);

    // The URL line is percent-encoded while the path line is not, and the milliseconds are cut
    // off. An unknown date is printed as the year 1 rather than left out.
    EXPECT_EQ(record.toString(), "Name: notes\n"
                                 "Extension: N/A\n"
                                 "URL: file:///Cases/My%20Files/notes\n"
                                 "Path: /Cases/My Files/notes\n"
                                 "CC (Content Creation): 2024-05-01 14:03:22 +0000\n"
                                 "FC (FS Creation): 0001-01-01 00:00:00 +0000\n"
                                 "CM (Content Modification): 2024-05-01 14:03:23 +0000\n"
                                 "FS (FS Change): 2024-05-01 14:03:22 +0000\n"
                                 "DA (Date Added): 2024-05-01 14:03:22 +0000\n"
                                 "LU (Last Used): 2024-05-01 14:03:22 +0000\n"
                                 "Size: 0 bytes\n"
                                 "Inode: 4242");

    const json row = record.toDict();
    EXPECT_EQ(row.size(), 11u);
    // The row leaves a missing extension empty, where the text form writes "N/A".
    EXPECT_EQ(row["Extension"], "");
    EXPECT_EQ(row["Size"], "0 bytes");
    EXPECT_EQ(row["Inode"], 4242u);
    // Rows show milliseconds, which the text form drops.
    EXPECT_EQ(row["CC (Content Creation)"], "2024-05-01 14:03:22.517");
    EXPECT_EQ(row["FC (FS Creation)"], "0001-01-01 00:00:00.000");
    // Sizes count in decimal units: the default 1,500,000 bytes are 1.5 MB.
    EXPECT_EQ(metadata({when, when, when, when, when, when}).toDict()["Size"], "1.5 MB");
}

TEST(FileMetadataModelTest, JSONKeepsTheTwelveFieldsAndNeedsEachOfThem)
{
    const Date when = utcDate(2024, 5, 1, 14, 3, 22, 517);
    // The dates differ by as little as a microsecond, so a JSON form rounded to milliseconds would
    // fail the comparisons below.
    const auto record = metadata({when, when + 1ms, distantPast, when + 1us, when, when - 1h});
    const json encoded = record.toJSON();
    EXPECT_EQ(encoded.size(), 12u);
    EXPECT_EQ(encoded["url"], "file:///Cases/Evidence/report.final.pdf");

    const auto decoded = encoded.get<FileMetadataModel>();
    EXPECT_EQ(decoded.toJSON(), encoded);
    EXPECT_EQ(decoded.fsCreationDate(), distantPast);
    EXPECT_EQ(decoded.fsContentChangeDate(), when + 1us);
    EXPECT_EQ(decoded.inode(), 4242u);

    // Takes out one key at a time: a missing field must be an error and never fall back to a
    // default.
    for (const auto& [key, value] : encoded.items()) {
        json missing = encoded;
        missing.erase(key);
        EXPECT_THROW(FileMetadataModel::fromJSON(missing), json::out_of_range) << key;
    }
    // The JSON library's own number conversion would turn -1 into a huge unsigned value and cut
    // 1.5 to 1, so reading a record has to check the types itself.
    for (const auto& [key, value] : {std::pair{"inode", json(-1)}, std::pair{"fileSize", json(1.5)},
                                     std::pair{"dateAdded", json("2024-05-01")}, std::pair{"filePath", json(7)}}) {
        json mistyped = encoded;
        mistyped[key] = value;
        EXPECT_THROW(FileMetadataModel::fromJSON(mistyped), json::type_error) << key;
    }

    // A stored path is kept, and escapes in the URL are resolved.
    json moved = encoded;
    // Path and URL are made to disagree, which shows that neither is derived from the other when a
    // record is read.
    moved["filePath"] = "/elsewhere/report.final.pdf";
    moved["url"] = "file:///Cases/Evidence%20Room/report.final.pdf";
    const auto kept = FileMetadataModel::fromJSON(moved);
    EXPECT_EQ(kept.filePath(), "/elsewhere/report.final.pdf");
    EXPECT_EQ(kept.url(), "/Cases/Evidence Room/report.final.pdf");
    // Events take their path from the URL, not from the stored filePath.
    for (const auto& event : kept.toFileEvents())
        EXPECT_EQ(event.path(), "/Cases/Evidence Room/report.final.pdf");
}

TEST(FileEventTimelineTest, EqualTimesShareOneRowWithSortedLabels)
{
    const Date base = utcDate(2024, 5, 1, 14, 3, 22, 517);
    const Date past = distantPast;
    struct Case {
        const char* name;
        Stamps stamps;
        std::map<std::string, Date> rows;
    };
    // Fields with equal dates merge into one row whose label joins their short names
    // alphabetically with hyphens. Equality is exact: a microsecond is enough for two rows, and
    // unknown dates are left out rather than merged.
    const Case cases[] = {
        {"nothing known", {past, past, past, past, past, past}, {}},
        {"one instant", {base, base, base, base, base, base}, {{"CC-CM-DA-FC-FS-LU", base}}},
        {"content and file-system creation together",
         {base, base + 1s, base, base + 2s, base + 3s, base + 4s},
         {{"CC-FC", base}, {"CM", base + 1s}, {"FS", base + 2s}, {"DA", base + 3s}, {"LU", base + 4s}}},
        {"a millisecond apart", {base, base + 1ms, past, past, past, past}, {{"CC", base}, {"CM", base + 1ms}}},
        {"a microsecond apart", {base, base + 1us, past, past, past, past}, {{"CC", base}, {"CM", base + 1us}}},
        {"only last used", {past, past, past, past, past, base}, {{"LU", base}}},
    };
    for (const auto& [name, stamps, rows] : cases)
        EXPECT_EQ(rowsOf(metadata(stamps)), rows) << name;
}

TEST(FileEventTimelineTest, RowsShowAndStoreTheFilesFacts)
{
    const test::ScopedSystemTimeZone utc("UTC");
    const Date base = utcDate(2024, 5, 1, 14, 3, 22, 517);
    // Two known dates a microsecond apart give two events; the four unknown ones give none.
    const auto events = metadata({base, base + 1us, distantPast, distantPast, distantPast, distantPast},
                                 "/Cases/a.txt", 0)
                            .toFileEvents();
    ASSERT_EQ(events.size(), 2u);
    // Below a millisecond apart: two rows with the same text.
    EXPECT_EQ(events[0].toDict()["Timestamp"], events[1].toDict()["Timestamp"]);

    const json row = events[0].toDict();
    EXPECT_EQ(row, json::parse(R"({"Timestamp": "2024-05-01 14:03:22.517", "Timestamp Type": "CC",
        "File Name": "a.txt", "Extension": "txt", "Size": "0 bytes", "Inode": 4242, "Path": "/Cases/a.txt"})"));

    const json encoded = events[1].toJSON();
    // The stored form has one field more than the seven columns of the row.
    EXPECT_EQ(encoded.size(), 8u);
    const auto decoded = FileEventModel::fromJSON(encoded);
    EXPECT_EQ(decoded.toJSON(), encoded);
    // The microsecond that the row text hides must survive storage, or the two events could no
    // longer be told apart.
    EXPECT_EQ(decoded.timeStamp(), base + 1us);
    for (const auto& [key, value] : encoded.items()) {
        json missing = encoded;
        missing.erase(key);
        EXPECT_THROW(FileEventModel::fromJSON(missing), json::out_of_range) << key;
    }
}

class MetadataExtractionTest : public ::testing::Test {
protected:
    quarn::testing::TemporaryDirectory folder_;
};

TEST_F(MetadataExtractionTest, StatDescribesTheEntryWithItsBirthTime)
{
    const fs::path file = folder_ / "evidence.tar.gz";
    // The temporary stream closes at the end of the statement, so all twelve bytes are on disk
    // before the file is examined.
    std::ofstream(file) << "twelve bytes";
    struct statx expected {};
    // The expected values come straight from the kernel, with the link flag set so that the entry
    // itself is described. The birth time must be asked for separately, as the basic set does not
    // include it.
    ASSERT_EQ(::statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &expected), 0);

    const auto record = Utils::extractMetadataWithSTAT(file);
    EXPECT_EQ(record.filename(), "evidence.tar.gz");
    // Only the last suffix counts, so ".tar" stays part of the name.
    EXPECT_EQ(record.fileExtension(), "gz");
    EXPECT_EQ(record.filePath(), file.string());
    EXPECT_EQ(record.fileSize(), 12);
    EXPECT_EQ(record.inode(), expected.stx_ino);
    // Not every file system records a birth time, and the returned mask tells whether this one
    // did. Without it, both creation dates must be marked unknown.
    const Date birth = (expected.stx_mask & STATX_BTIME) ? Date(std::chrono::seconds(expected.stx_btime.tv_sec))
                                                        : distantPast;
    EXPECT_EQ(record.contentCreationDate(), birth);
    EXPECT_EQ(record.fsCreationDate(), birth);
    EXPECT_EQ(record.contentModificationDate(), Date(std::chrono::seconds(expected.stx_mtime.tv_sec)));
    EXPECT_EQ(record.fsContentChangeDate(), Date(std::chrono::seconds(expected.stx_ctime.tv_sec)));
    // The added date is the change time with its nanoseconds, while the other dates are cut to
    // whole seconds: a change at 10.25 s gives 10 for the change date and 10.25 for the added
    // date.
    EXPECT_EQ(record.dateAdded(), Date(std::chrono::seconds(expected.stx_ctime.tv_sec)) +
                                      std::chrono::nanoseconds(expected.stx_ctime.tv_nsec));
    EXPECT_EQ(record.lastUsedDate(), Date(std::chrono::seconds(expected.stx_atime.tv_sec)));
    if (expected.stx_mask & STATX_BTIME) { // the file was born just now
        // Compares with the clock as well, which catches an error of unit or epoch.
        EXPECT_LT(std::chrono::abs(record.contentCreationDate() - std::chrono::system_clock::now()), 1min);
    }

    // A link is described itself, not its target.
    const fs::path link = folder_ / "link";
    fs::create_symlink(file, link);
    const auto linkRecord = Utils::extractMetadataWithSTAT(link);
    EXPECT_NE(linkRecord.inode(), record.inode());
    // The size of a symbolic link is the length of the target path it stores.
    EXPECT_EQ(linkRecord.fileSize(), static_cast<std::int64_t>(file.string().size()));
    EXPECT_EQ(linkRecord.fileExtension(), "");
}

TEST_F(MetadataExtractionTest, StatOfAMissingPathGivesTheEpochAndZeros)
{
    // A missing path does not throw; the name is still taken from the path.
    const auto record = Utils::extractMetadataWithSTAT(folder_ / "gone.txt");
    for (const Date date : {record.contentCreationDate(), record.contentModificationDate(), record.fsCreationDate(),
                            record.fsContentChangeDate(), record.dateAdded(), record.lastUsedDate()})
        EXPECT_EQ(date, Date{});
    // Together with the epoch dates above, these are the values of a zeroed stat result. Note that
    // the epoch differs from distantPast, the mark for an unknown date.
    EXPECT_EQ(record.fileSize(), 0);
    EXPECT_EQ(record.inode(), 0u);
    EXPECT_EQ(record.filename(), "gone.txt");
}

TEST(MetadataFromSpotlightTest, ReadsTheItemsAttributesOrMarksThemUnknown)
{
    testing::FakeMacPlatform mac;
    const Date added = utcDate(2024, 5, 1, 14, 3, 22, 517);
    // One attribute has the wrong type and several are absent, to show that both cases are treated
    // alike.
    mac.spotlightItems["/Volumes/LIVE/notes.rtf"] = {
        {"kMDItemDateAdded", added},
        {"kMDItemLastUsedDate", std::string("not a date")},
        {"kMDItemFSSize", std::int64_t{2048}},
        {"kMDItemFSNodeID", std::int64_t{77}},
    };

    // The fake is passed in, so no real volume or index is needed.
    const auto known = Utils::extractMetadataWithMDLS("/Volumes/LIVE/notes.rtf", mac);
    ASSERT_TRUE(known);
    EXPECT_EQ(known->dateAdded(), added);
    // A string in place of a date counts as unknown instead of raising an error.
    EXPECT_EQ(known->lastUsedDate(), distantPast);
    EXPECT_EQ(known->contentCreationDate(), distantPast);
    EXPECT_EQ(known->fileSize(), 2048);
    EXPECT_EQ(known->inode(), 77u);
    EXPECT_EQ(known->fileExtension(), "rtf");
    // Of the six dates only one is known, so the timeline has a single row.
    EXPECT_EQ(rowsOf(*known), (std::map<std::string, Date>{{"DA", added}}));

    // A path without an index entry still gives a record, with the name and path taken from the
    // argument, unknown dates and zero numbers.
    const auto unknown = Utils::extractMetadataWithMDLS("/Volumes/LIVE/other file.txt", mac);
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(unknown->toFileEvents().empty());
    EXPECT_EQ(unknown->fileSize(), 0);
    EXPECT_EQ(unknown->inode(), 0u);
    EXPECT_EQ(unknown->filePath(), "/Volumes/LIVE/other file.txt");
    EXPECT_EQ(unknown->filename(), "other file.txt");
}

} // namespace
} // namespace quarn
