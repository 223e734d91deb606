#pragma once
// Each test on each engine: a new SQLite file in a temporary folder, or a new
// database in the tests' own PostgreSQL cluster (started once for the whole
// test program, at its first use).
#include "postgres_cluster.h"

#include "database.h"
#include "schema.h"

#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace boardtest {

inline PostgresCluster& cluster()
{
    static PostgresCluster c;
    return c;
}

// A new, empty database of the engine, migrated.
class FreshDatabase {
public:
    explicit FreshDatabase(board::Engine engine)
    {
        if (engine == board::Engine::SQLite) {
            url_ = *board::parseDatabaseUrl(dir_.filePath(QStringLiteral("board.sqlite")).toStdString(), nullptr);
        } else {
            static std::atomic<int> next{0};
            const std::string name = "test_" + std::to_string(::getpid()) + "_" + std::to_string(next++);
            auto admin = board::openDatabase(*board::parseDatabaseUrl(cluster().url(), nullptr));
            admin->execute("CREATE DATABASE " + name);
            url_ = *board::parseDatabaseUrl(cluster().url(name), nullptr);
        }
        auto db = open();
        board::migrate(*db);
    }

    std::unique_ptr<board::Database> open() const { return board::openDatabase(url_); }
    const board::DatabaseUrl& url() const { return url_; }

private:
    QTemporaryDir dir_;
    board::DatabaseUrl url_;
};

// A PostgreSQL URL on a loopback port nobody listens on.
inline board::DatabaseUrl unreachablePostgres()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return *board::parseDatabaseUrl("postgresql://nobody@127.0.0.1:" + std::to_string(port) + "/none", nullptr);
}

inline std::string engineName(const ::testing::TestParamInfo<board::Engine>& info)
{
    return info.param == board::Engine::SQLite ? "SQLite" : "PostgreSQL";
}

} // namespace boardtest
