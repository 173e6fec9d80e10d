#include "history/HistorySchema.h"

const std::vector<const char*>& HistoryMigrations()
{
    static const std::vector<const char*> migrations = {
        // 0 -> 1: builds and their steps. Times are milliseconds since the
        // epoch; words are those of HistoryRecord. A build's steps go with it.
        // A build's id grows with each one recorded, so "the last builds"
        // are found in the indexes by id, never by sorting.
        R"SQL(
CREATE TABLE builds (
    id INTEGER PRIMARY KEY,
    script TEXT NOT NULL,
    started_ms INTEGER NOT NULL,
    ended_ms INTEGER NOT NULL,
    outcome TEXT NOT NULL,
    total_ms INTEGER NOT NULL,
    succeeded INTEGER NOT NULL,
    failed INTEGER NOT NULL,
    stopped INTEGER NOT NULL,
    not_run INTEGER NOT NULL,
    question_ms INTEGER NOT NULL
);
CREATE INDEX builds_of_script ON builds (script);
CREATE TABLE steps (
    build_id INTEGER NOT NULL REFERENCES builds (id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    kind TEXT NOT NULL,
    name TEXT NOT NULL,
    command TEXT NOT NULL,
    started_ms INTEGER NOT NULL,
    duration_ms INTEGER NOT NULL,
    result TEXT NOT NULL,
    exit_code INTEGER NOT NULL,
    errors INTEGER NOT NULL,
    warnings INTEGER NOT NULL,
    PRIMARY KEY (build_id, position)
) WITHOUT ROWID;
CREATE INDEX steps_of_target ON steps (name, build_id);
)SQL",
    };
    return migrations;
}
