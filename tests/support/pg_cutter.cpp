/*
 * Relays PostgreSQL connections from a Unix socket in a temporary folder to the configured server.
 * An acceptor thread starts one relay thread per client; each forwards the client's whole messages
 * and the server's raw bytes. When armed, the first relay to pass a COMMIT query stops reading its
 * client, swallows the server's reply through ReadyForQuery, counts one lost answer and closes
 * both sockets. The destructor sets stopping_ and writes to the wake pipe, which every poll
 * watches, then joins all threads.
 */
#include "pg_cutter.h"

#include "testdb.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vorntest {
namespace {

// Request codes that keep the relay in the startup phase: the message after them is again untyped.
constexpr int kSslRequest = 80877103;
constexpr int kGssRequest = 80877104;

uint32_t bigEndian32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

// Retries on EINTR and on partial sends; MSG_NOSIGNAL makes a closed peer a false return rather
// than SIGPIPE.
bool sendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

sockaddr_un socketAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the closing NUL that the copy below includes.
    if (path.size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// The length of the first whole message of the client's stream in `buffer`, or 0 while it is not all
// there. Before the startup message, messages carry no type byte.
size_t wholeMessage(const QByteArray& buffer, bool startup) {
    const size_t header = startup ? 4 : 5;
    if (size_t(buffer.size()) < header)
        return 0;
    // A startup-phase message is a 4-byte length counting itself; later ones put a type byte first
    // that the length leaves out, e.g. 'Q' with length 13 is 14 bytes.
    const size_t length = bigEndian32(buffer.constData() + (startup ? 0 : 1)) + (startup ? 0 : 1);
    return size_t(buffer.size()) >= length ? length : 0;
}

bool isCommit(const QByteArray& message) {
    if (message.size() < 5 || message.at(0) != 'Q')
        return false;
    // The query text ends at its NUL and is trimmed, so ' commit ' counts but 'COMMIT;' or a
    // COMMIT among other statements does not.
    const QByteArray text = message.mid(5).split('\0').front().trimmed();
    return text.compare("COMMIT", Qt::CaseInsensitive) == 0;
}

} // namespace

PgCutter::PgCutter() {
    const PgSettings s = pgSettings();
    // The listening socket is named .s.PGSQL.<port> with the upstream port, so clients given
    // host() and port() find it.
    port_ = s.port.isEmpty() ? 5432 : s.port.toInt();
    if (!dir_.isValid() || ::pipe(wake_) != 0)
        return;
    const std::string path =
        QFile::encodeName(dir_.path()).toStdString() + "/.s.PGSQL." + std::to_string(port_);
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = socketAddress(path);
    if (listenFd_ < 0 ||
        ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 16) != 0) {
        if (listenFd_ >= 0)
            ::close(listenFd_);
        listenFd_ = -1;
        return;
    }
    // Started last: the thread polls listenFd_ and wake_, which must exist by then.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

PgCutter::~PgCutter() {
    stopping_ = true;
    if (wake_[1] >= 0) {
        // Never read: every relay's poll sees it from now on.
        const char c = 0;
        (void)!::write(wake_[1], &c, 1);
    }
    if (acceptor_.joinable())
        acceptor_.join();
    // The acceptor is joined, so relays_ no longer grows and needs no lock here.
    for (std::thread& t : relays_)
        t.join();
    for (int fd : {listenFd_, wake_[0], wake_[1]})
        if (fd >= 0)
            ::close(fd);
}

void PgCutter::acceptLoop() {
    while (!stopping_) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The wake byte wins over a client waiting to be accepted.
        if (fds[1].revents)
            return;
        const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::lock_guard<std::mutex> hold(relaysMutex_);
        relays_.emplace_back([this, client] { relay(client); });
    }
}

int PgCutter::connectUpstream() const {
    const PgSettings s = pgSettings();
    // An empty host means the local socket folder; a host starting with '/' is a socket folder,
    // anything else is resolved for TCP.
    const QString host = s.host.isEmpty() ? QStringLiteral("/var/run/postgresql") : s.host;
    if (host.startsWith('/')) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address =
            socketAddress(QFile::encodeName(host).toStdString() + "/.s.PGSQL." + std::to_string(port_));
        if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return fd;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), std::to_string(port_).c_str(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

void PgCutter::relay(int client) {
    const int server = connectUpstream();
    bool startup = true;
    bool cut = false; // the COMMIT went on; waiting for its answer, which goes nowhere
    QByteArray fromClient, fromServer;
    char buffer[16384];
    while (server >= 0 && !stopping_) {
        // Once cut, the client is polled for nothing, so whatever it sends after the COMMIT stays
        // unread.
        pollfd fds[3] = {{client, short(cut ? 0 : POLLIN), 0}, {server, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[2].revents)
            break;
        if (!cut && fds[0].revents) {
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0)
                break;
            fromClient.append(buffer, n);
            // Whole messages go on one by one, so the cut falls right after a COMMIT.
            bool sent = true;
            // One whole message per pass; a partial one waits in fromClient for more bytes.
            while (const size_t length = wholeMessage(fromClient, startup)) {
                const QByteArray message = fromClient.left(qsizetype(length));
                fromClient.remove(0, qsizetype(length));
                const bool typed = !startup;
                if (startup) {
                    const int code = int(bigEndian32(message.constData() + 4));
                    // Only an SSL or GSS request keeps the startup phase; the real startup message
                    // ends it.
                    startup = code == kSslRequest || code == kGssRequest;
                }
                sent = sendAll(server, message.constData(), size_t(message.size()));
                if (!sent)
                    break;
                // exchange lets just one relay claim the cut; messages already read behind the
                // COMMIT are never sent.
                if (typed && isCommit(message) && armed_.exchange(false)) {
                    cut = true;
                    break;
                }
            }
            if (!sent)
                break;
        }
        if (fds[1].revents) {
            const ssize_t n = ::read(server, buffer, sizeof buffer);
            if (n <= 0)
                break;
            if (!cut) {
                if (!sendAll(client, buffer, size_t(n)))
                    break;
                continue;
            }
            // The server's answer to the COMMIT ends with ReadyForQuery: it is stored by then.
            fromServer.append(buffer, n);
            bool answered = false;
            // After the cut, server messages are parsed whole: a type byte, then a length that
            // counts itself.
            while (fromServer.size() >= 5) {
                const qsizetype length = qsizetype(bigEndian32(fromServer.constData() + 1)) + 1;
                if (fromServer.size() < length)
                    break;
                answered = answered || fromServer.at(0) == 'Z';
                fromServer.remove(0, length);
            }
            if (answered) {
                // Counted only after the whole answer was swallowed, so a rise in answersLost()
                // comes after the server finished the COMMIT.
                ++lost_;
                break;
            }
        }
    }
    ::close(client);
    if (server >= 0)
        ::close(server);
}

} // namespace vorntest
