#pragma once
// The board's tables, made and changed by numbered migrations that every board
// process applies at start, in order, each in a transaction of its own with its
// number recorded in schema_migrations. Processes starting together on one
// PostgreSQL take turns (an advisory lock); SQLite's write lock does the same.
#include "database.h"

#include <string>
#include <vector>

namespace board {

struct Migration {
    int number;
    // The statements, the same for both engines but for two words written
    // {id} (an integer key numbered by the database, in insertion order) and
    // {blob} (bytes).
    const char* sql;
};

// Every migration, in order.
const std::vector<Migration>& migrations();

// The statements of a migration for an engine.
std::string migrationSql(const Migration& m, Engine engine);

// Applies the migrations the database lacks; the number of the last one.
// Refuses (StoreError Failed) a database made by a newer board.
int migrate(Database& db);

} // namespace board
