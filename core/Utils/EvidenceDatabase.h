#pragma once

#include "core/Utils/EvidenceDatabaseCopy.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <stdexcept>
#include <string>

namespace quarn {

// A statement that would read a view, a virtual table or a table with a
// virtual generated column of an evidence database.
class NotATableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An SQLite database that is evidence, open through its private copy, whose
// statements read its tables and nothing else. A view's rows come from SQL
// that the evidence holds, which may never end (a recursive counter under a
// table's name); a virtual table's come from a module's code over tables of
// its own; a virtual generated column's from an expression that the evidence
// holds, run on every read. So a statement that reads any of them is refused
// before any row is read, naming it: views are switched off on the
// connection, so none ever runs. Nor may the schema run functions with side
// effects, or anything corrupt the copy further. A database whose trees
// reach one of its pages twice (two cells that point at one page, or a loop
// of pages) would give that page's rows again for each way to it, billions
// of rows from a few pages: it is refused as it opens.
class EvidenceDatabase {
public:
    // Opens the copy read-write, so that SQLite may read the rows still in
    // its WAL and roll a hot journal back, in the copy only. Throws
    // SQLite::Exception when it cannot be opened, or when its trees reach a
    // page twice ("its page 4 is reached twice from its tables ...").
    explicit EvidenceDatabase(EvidenceDatabaseCopy copy);

    // Throws NotATableError when the statement reads a view, a virtual table
    // or a table with a virtual generated column ("\"calls\" is a view; only
    // tables are read"), and
    // SQLite::Exception when it does not prepare for another reason.
    SQLite::Statement prepare(const std::string& sql) const;

private:
    EvidenceDatabaseCopy copy_;
    SQLite::Database database_;
};

} // namespace quarn
