#pragma once
// A stand-in between the program and the PostgreSQL server of VORN_TEST_PG: a Unix socket of its own
// that passes every connection's bytes on both ways. Told to, it passes the next COMMIT on to the
// server, waits until the server has answered it, and then closes both sides without handing the
// answer back: the transaction is stored, and the program only learns that its connection is gone.
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vorntest {

class PgCutter {
public:
    PgCutter();
    ~PgCutter();
    PgCutter(const PgCutter&) = delete;
    PgCutter& operator=(const PgCutter&) = delete;

    bool listening() const { return listenFd_ >= 0; }
    // What the program connects to instead of the server: a socket folder and a port number.
    QString host() const { return dir_.path(); }
    int port() const { return port_; }

    // The next COMMIT any connection sends is stored, and its answer lost.
    void loseNextCommitAnswer() { armed_ = true; }
    // How many answers were lost so far.
    int answersLost() const { return lost_; }

private:
    void acceptLoop();
    void relay(int client);
    int connectUpstream() const;

    QTemporaryDir dir_;
    int port_ = 0;
    int listenFd_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> armed_{false};
    std::atomic<int> lost_{0};
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex relaysMutex_;
    std::vector<std::thread> relays_;
};

} // namespace vorntest
