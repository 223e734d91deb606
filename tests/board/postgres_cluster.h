#pragma once
// A PostgreSQL cluster of the tests' own: made with initdb in a temporary
// folder, started with pg_ctl on a free loopback port, stopped and removed at
// the end; written without waiting for the disk (the tests end the board, never
// the machine). initdb refuses to run as root: as root the cluster belongs to the
// "postgres" user the server package makes, and its programs run as that user.
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>
#include <pwd.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace boardtest {

class PostgresCluster {
public:
    PostgresCluster()
    {
        bin_ = binFolder();
        if (bin_.isEmpty())
            throw std::runtime_error("no PostgreSQL server programs (postgresql-15) in /usr/lib/postgresql");
        dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zorvak-pg-XXXXXX"));
        if (geteuid() == 0) {
            const passwd* pg = getpwnam("postgres");
            if (!pg)
                throw std::runtime_error("running as root and no postgres user");
            if (chown(dir_->path().toLocal8Bit().constData(), pg->pw_uid, pg->pw_gid) != 0)
                throw std::runtime_error("cannot give the cluster's folder to postgres");
            asUser_ = true;
        }
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port_ = probe.serverPort();
        probe.close();
        const QString data = dir_->filePath(QStringLiteral("data"));
        run(QStringLiteral("initdb"), {QStringLiteral("-D"), data, QStringLiteral("-U"), QStringLiteral("postgres"),
                                       QStringLiteral("--auth=trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                                       QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")});
        start();
    }

    ~PostgresCluster()
    {
        try {
            stop();
        } catch (...) {
        }
    }

    // Starts the server (again) and waits until it accepts connections.
    void start()
    {
        const QString options =
            QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -c unix_socket_directories=%2 -c max_connections=200 "
                           "-c fsync=off -c full_page_writes=off")
                .arg(port_)
                .arg(dir_->path());
        run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), dir_->filePath(QStringLiteral("data")), QStringLiteral("-l"),
                                       dir_->filePath(QStringLiteral("log")), QStringLiteral("-o"), options,
                                       QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
                                       QStringLiteral("start")});
        running_ = true;
    }

    // Stops the server (fast: open sessions are ended).
    void stop()
    {
        if (!running_)
            return;
        run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), dir_->filePath(QStringLiteral("data")),
                                       QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"),
                                       QStringLiteral("stop")});
        running_ = false;
    }

    // A URL of a database of the cluster.
    std::string url(const std::string& database = "postgres") const
    {
        return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/" + database;
    }

private:
    static QString binFolder()
    {
        const QDir root(QStringLiteral("/usr/lib/postgresql"));
        QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
        for (const QString& v : versions)
            if (QFile::exists(root.filePath(v + QStringLiteral("/bin/initdb"))))
                return root.filePath(v + QStringLiteral("/bin"));
        return {};
    }

    void run(const QString& program, const QStringList& args) const
    {
        QProcess p;
        const QString path = bin_ + QLatin1Char('/') + program;
        if (asUser_)
            p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                                          QStringLiteral("--"), path} + args);
        else
            p.start(path, args);
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            throw std::runtime_error((program + QStringLiteral(" failed: ") +
                                      QString::fromLocal8Bit(p.readAllStandardError() + p.readAllStandardOutput()))
                                         .toStdString());
    }

    QString bin_;
    std::unique_ptr<QTemporaryDir> dir_;
    bool asUser_ = false;
    bool running_ = false;
    int port_ = 0;
};

} // namespace boardtest
