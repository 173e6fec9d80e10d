#pragma once
// The schema of the history database as a list of migrations: entry i takes
// a database of version i to version i + 1 (version 0 is a new, empty
// file). A later version appends a migration and never edits one that has
// shipped, so a file of any older version comes up the same way.
#include <vector>

// The SQL of each migration, in order; the schema version this program
// writes is the list's length.
const std::vector<const char*>& HistoryMigrations();
