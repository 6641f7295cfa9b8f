/*
 * Builds a small device backup on disk for tests: a SQLite manifest and the stored files that its
 * rows point to. The manifest and the files are written independently, so a test can also list a
 * file without storing it, or the reverse.
 */
#include "core/Services/iOS-Services/tests/BackupFixture.h"

#include "core/tests/TestFiles.h"
#include "platform/plist/PropertyListValue.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <chrono>

namespace quarn::testing {

namespace fs = std::filesystem;
using plist::PropertyListValue;

// Call it once per backup folder, as creating the table fails when it already exists. A repeated
// fileID breaks the primary key and throws, and the uncommitted transaction then rolls back all
// rows.
void writeManifest(const fs::path& backup, const std::vector<ManifestRow>& rows)
{
    fs::create_directories(backup);
    SQLite::Database database((backup / "Manifest.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    database.exec("CREATE TABLE Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT, flags INTEGER)");
    SQLite::Transaction transaction(database);
    SQLite::Statement insert(database, "INSERT INTO Files VALUES (?, ?, ?, ?)");
    for (const ManifestRow& row : rows) {
        insert.bind(1, row.fileID);
        insert.bind(2, row.domain);
        insert.bind(3, row.relativePath);
        insert.bind(4, row.flags);
        insert.exec();
        // SQLite takes new bindings only after the finished statement has been reset.
        insert.reset();
    }
    transaction.commit();
}

void storeBackupFile(const fs::path& backup, const std::string& fileID, const std::string& contents)
{
    // "3a5f0c1d" ends up in 3a/3a5f0c1d.
    writeFile(backup / fileID.substr(0, 2) / fileID, contents);
}

void writeSampleBackup(const fs::path& backup)
{
    // The first three rows take the default flags 1; the folder row has 2 and no stored file.
    writeManifest(backup, {{kCallHistoryID, "HomeDomain", "Library/CallHistory/calls.sqlite"},
                           {kDeviceInfoID, "SystemPreferencesDomain", "SystemConfiguration/device.plist"},
                           {kNotesPreferencesID, "AppDomain-com.example.notes",
                            "Library/Preferences/com.example.notes.plist"},
                           {"0d0d0d0d", "HomeDomain", "Library/CallHistory", 2}});

    const fs::path calls = backup / std::string(kCallHistoryID).substr(0, 2) / kCallHistoryID;
    // SQLite creates the database file but not its folder.
    fs::create_directories(calls.parent_path());
    {
        // The inner block closes the database before the other files are written.
        SQLite::Database database(calls.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // The later call is inserted first, 3600 seconds after the other, so insertion order
        // differs from date order.
        database.exec("CREATE TABLE calls (date INTEGER, number TEXT, duration INTEGER, incoming INTEGER);"
                      "INSERT INTO calls VALUES (1700003600, '+41 79 555 02 02', 0, 0);"
                      "INSERT INTO calls VALUES (1700000000, '+41 79 555 01 01', 65, 1);");
    }

    PropertyListValue device = PropertyListValue::dictionary();
    device.set("SerialNumber", PropertyListValue::string("QX1234567890"));
    device.set("DeviceName", PropertyListValue::string("Examiner Test Phone"));
    device.set("ProductType", PropertyListValue::string("Phone15,2"));
    device.set("ProductVersion", PropertyListValue::string("17.1"));
    device.set("LastBackupDate",
               PropertyListValue::date(std::chrono::system_clock::time_point(std::chrono::seconds(1700007200))));
    device.set("PasscodeSet", PropertyListValue::boolean(true)); // not a key the plugin reports
    storeBackupFile(backup, kDeviceInfoID, device.toBinary());

    PropertyListValue notes = PropertyListValue::dictionary();
    notes.set("FontSize", PropertyListValue::integer(14));
    notes.set("SyncEnabled", PropertyListValue::boolean(false));
    storeBackupFile(backup, kNotesPreferencesID, notes.toXml());
}

} // namespace quarn::testing
