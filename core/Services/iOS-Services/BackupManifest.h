#pragma once

#include "core/Utils/EvidenceDatabase.h"

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn {

// A backup that cannot be read: it has no manifest, or one that is not a
// regular file.
class IOSBackupExtractionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A manifest row that may not be used; the reader goes on with the next one.
class RefusedBackupFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One file that a backup's manifest lists. A column that is not text (NULL,
// a number, a blob) holds SQLite's text of its value, and the row is refused.
struct BackupFile {
    std::string fileID;
    std::string domain;
    std::string relativePath;
    std::optional<std::string> notText; // why, when a column is not text

    // The row as messages name it: its file identifier, or when it has none
    // its domain and relative path, with control characters escaped.
    std::string name() const;
};

// Text of the backup as messages give it: NUL and the other control
// characters written as \x00 to \x1f and \x7f (C1 controls as \u0080 to
// \u009f), the quote as \" and the backslash as \\, so that a message holds
// the whole text, on no line but its own.
std::string printableText(std::string_view text);

// The list of files of an unencrypted device backup: the SQLite database
// "Manifest.db" at the backup's top, read through a private copy so that the
// backup is never changed, rows still only in its WAL included. The backup
// stores each file as <backup>/<first two characters of fileID>/<fileID>.
//
// A backup comes from a seized device, so nothing in it is trusted: a row whose
// columns are not all text, whose fileID is not a plain hexadecimal name, whose
// stored file is not a regular file inside the backup, or whose domain or
// relative path is absolute, holds ".." or a NUL, is refused. The extractor and
// the mobile-artifact parser both read backups through this class.
class BackupManifest {
public:
    static constexpr const char* fileName = "Manifest.db";

    // Throws IOSBackupExtractionError when the backup has no manifest or it is
    // not a regular file (a FIFO is never opened),
    // std::filesystem::filesystem_error when it cannot be copied,
    // SQLite::Exception when it is not a database, its trees reach a page
    // twice, or its "Files" is a view or lacks a column, and NotATableError when "Files" is a virtual table or
    // has a virtual generated column: no row of it is read then.
    explicit BackupManifest(std::filesystem::path backup);

    // The rows with flags 1 (files), in the manifest's order.
    std::vector<BackupFile> files() const;
    // Those whose domain and relative path match SQLite GLOB patterns.
    std::vector<BackupFile> files(const std::string& domainPattern, const std::string& relativePathPattern) const;

    // The stored copy of a listed file; nothing when the backup does not hold
    // it. Throws RefusedBackupFile when the row may not be used, also when
    // the file system cannot hold its file identifier as a name.
    std::optional<std::filesystem::path> storedFile(const BackupFile& file) const;

    // The rows listed for a database's domain and its relative path plus
    // "-wal", "-shm" or "-journal": the logs SQLite needs beside the database
    // to read it as it was. Read for all the databases of a pair of patterns
    // at once, in one pass over the manifest.
    class Companions {
    public:
        // The stored files of the logs of `database`, a file that matches
        // the patterns. Throws RefusedBackupFile when such a row may not be
        // used, is listed more than once, or (a "-wal" or "-journal", without
        // which rows would be lost or uncommitted ones shown) is listed but
        // not stored; a missing "-shm" SQLite rebuilds.
        std::vector<EvidenceDatabaseCopy::Companion> stored(const BackupFile& database) const;

    private:
        friend class BackupManifest;
        Companions(const BackupManifest& manifest, std::vector<BackupFile> rows);

        const BackupManifest* manifest_;
        std::map<std::pair<std::string, std::string>, std::vector<BackupFile>> rowsByName_; // domain, relative path
    };

    // The logs of the files whose domain and relative path match SQLite GLOB
    // patterns, as files() gives them.
    Companions companions(const std::string& domainPattern, const std::string& relativePathPattern) const;

    const std::filesystem::path& backup() const { return backup_; }

private:
    std::filesystem::path backup_;
    EvidenceDatabase database_;
};

// <to>/<domain>/<relative path> as path components. Throws RefusedBackupFile
// when the row's domain or relative path could lead outside `to`.
std::vector<std::string> destinationComponents(const BackupFile& file);

// <to>/<components...>, ready to be written: missing folders are created and
// an earlier regular file there is removed. Throws RefusedBackupFile when an
// existing component is not a real folder (a file, or a link to anywhere) or
// something other than a regular file is in the way, so a write never leaves `to`,
// and when the file system cannot hold a component's name (too long, invalid);
// a refused row leaves none of the folders made for it.
std::filesystem::path replaceableDestination(const std::filesystem::path& to,
                                             const std::vector<std::string>& components);

} // namespace quarn
