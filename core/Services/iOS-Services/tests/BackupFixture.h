#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quarn::testing {

// One row of a backup's "Files" table, as a device writes it.
struct ManifestRow {
    std::string fileID;
    std::string domain;
    std::string relativePath;
    int flags = 1;
};

// Creates <backup>/Manifest.db with the rows.
void writeManifest(const std::filesystem::path& backup, const std::vector<ManifestRow>& rows);

// Stores the file as the backup does: <backup>/<first two characters>/<fileID>.
void storeBackupFile(const std::filesystem::path& backup, const std::string& fileID, const std::string& contents);

// A small phone backup with a call history (SQLite, two calls), the device's
// description (binary property list) and the preferences of one application
// (XML property list), plus a folder row.
void writeSampleBackup(const std::filesystem::path& backup);

// Identifiers and contents of the sample backup's files.
inline constexpr const char* kCallHistoryID = "3a5f0c1d";
inline constexpr const char* kDeviceInfoID = "7c21e9aa";
inline constexpr const char* kNotesPreferencesID = "9e4b7713";

} // namespace quarn::testing
