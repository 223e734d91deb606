// zorvakboard: the board server. See options.cpp for the command line and the
// README ("The board") for what it serves.
#include "api.h"
#include "change_watch.h"
#include "connection_pool.h"
#include "http_server.h"
#include "log.h"
#include "options.h"
#include "schema.h"

#include "command_line.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

int main(int argc, char** argv)
{
    using namespace board;
    // The program name in argv[0] is left out.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string why;
    std::optional<Options> options = parseOptions(arguments, &why);
    if (!options) {
        std::fprintf(stderr, "zorvakboard: %s\n\n%s", why.c_str(), Usage);
        // Exit status 2 marks a command-line mistake: the reason and then the usage text go to
        // standard error.
        return 2;
    }
    if (options->help) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (options->version) {
        std::printf("zorvakboard %s\n", programVersion().toUtf8().constData());
        return 0;
    }

    // SIGTERM and SIGINT are taken by one thread of their own (below); every
    // thread made from here on inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write to a connection the peer has closed then returns an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    // The pool gets one connection per query worker plus one per upload worker. With no upload
    // worker count given, there is one per hardware thread, and at least 1 because
    // hardware_concurrency may report 0: 8 query workers on 4 hardware threads gives 12.
    const int workers = options->server.queryWorkers + std::max(1, options->server.uploadWorkers > 0
                                                                       ? options->server.uploadWorkers
                                                                       : int(std::thread::hardware_concurrency()));
    ConnectionPool pool(options->database, std::size_t(workers));
    try {
        auto lease = pool.acquire();
        const int version = migrate(*lease);
        logLine("zorvakboard: database " + options->database.shown + ", schema version " + std::to_string(version));
    } catch (const std::exception& e) {
        logLine(std::string("zorvakboard: database ") + options->database.shown + ": " + e.what());
        // A database that cannot be reached or migrated ends the program with status 1 before
        // anything listens.
        return 1;
    }
    Board service(pool, options->board);
    // Kept answers are dropped whenever any board process changes the database.
    ChangeWatch watch(options->database, service.cache());
    HttpServer server(options->server, service);
    try {
        service.prepare();
        const unsigned short port = server.listen();
        // parseOptions built the default public URL from the configured port. This rebuilds it
        // from the port that listen returned.
        if (!options->publicUrlGiven)
            service.setPublicUrl(listenUrl(options->server.address, port));
        logLine("zorvakboard: listening on " + listenUrl(options->server.address, port));
    } catch (const std::exception& e) {
        logLine(std::string("zorvakboard: ") + e.what());
        return 1;
    }

    // Only this thread receives SIGTERM and SIGINT, through sigwait, because every thread blocks
    // them. It captures server by reference, so it must be joined before server goes out of scope.
    std::thread signalWaiter([&server, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        logLine(std::string("zorvakboard: ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT") +
                ": finishing the requests under way");
        server.stop();
    });
    server.run();
    // run returns once stop has been called from the waiter, and the join follows before the
    // shutdown line is logged.
    signalWaiter.join();
    logLine("zorvakboard: stopped");
    return 0;
}
