/*
 * Forwards loopback TCP connections to a server's port, holding each chunk of bytes for a fixed
 * delay and counting round trips. The constructor binds a free loopback port and starts an accept
 * thread. Each accepted client gets its own connection to the server and its own forwarding
 * thread. One pipe, shared by every thread, carries the stop signal. The destructor writes to it,
 * which wakes every poll, and then joins the acceptor before the pair threads. turns_ is the only
 * counter the pair threads update concurrently.
 */
#include "loopback_relay.h"
#include <arpa/inet.h>
#include <cerrno>
#include <ctime>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace zem::bench {

namespace {

void noDelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// write may accept fewer bytes than asked, so this loops. EINTR retries, while zero or an error
// returns false, which forward treats as a closed side.
bool writeAll(int fd, const char *data, ssize_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, size_t(n));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        data += w;
        n -= w;
    }
    return true;
}

void pause(int micros) {
    if (micros <= 0)
        return;
    // nanosleep writes the remaining time back into t, so a retry after EINTR sleeps only what is
    // left.
    timespec t{0, long(micros) * 1000};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

} // namespace

LoopbackRelay::LoopbackRelay(int serverPort, int delayMicros)
    : serverPort_(serverPort), delayMicros_(delayMicros) {
    if (pipe(stopPipe_) != 0)
        throw std::runtime_error("relay: no pipe");
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // addr has port 0, so the system picks a free port; getsockname reads it back into addr for
    // port().
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr *>(&addr), len) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        throw std::runtime_error("relay: cannot listen on loopback");
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

LoopbackRelay::~LoopbackRelay() {
    const char stop = 1;
    (void)!::write(stopPipe_[1], &stop, 1);
    acceptor_.join();
    for (std::thread &t : pairs_)
        t.join();
    ::close(listener_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
}

void LoopbackRelay::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        // A pending stop wins over a pending connection.
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0)
            continue;
        const int server = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(uint16_t(serverPort_));
        if (server < 0 || connect(server, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            ::close(client);
            if (server >= 0)
                ::close(server);
            continue;
        }
        noDelay(client);
        noDelay(server);
        // Only the acceptor thread grows pairs_, and the destructor joins the acceptor before
        // walking it.
        pairs_.emplace_back([this, client, server] { forward(client, server); });
    }
}

// One connection: bytes from either side after the delay, until a side
// closes or the relay stops.
void LoopbackRelay::forward(int client, int server) {
    // Because this starts true, the client's first chunk counts as a round trip.
    bool serverSpokeLast = true; // the client's first write opens a round trip
    std::vector<char> buf(1 << 16);
    for (;;) {
        pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[2].revents)
            break;
        bool closed = false;
        for (int side = 0; side < 2 && !closed; ++side) {
            if (!fds[side].revents)
                continue;
            // A read of zero means that side closed; either side closing ends the whole pair.
            const ssize_t n = ::read(fds[side].fd, buf.data(), buf.size());
            if (n <= 0) {
                closed = true;
                break;
            }
            const bool fromClient = side == 0;
            // Example: the client writes, the server answers, then the client writes twice. turns_
            // goes 1, 1, 2, 2.
            if (fromClient && serverSpokeLast)
                ++turns_;
            serverSpokeLast = !fromClient;
            pause(delayMicros_);
            if (!writeAll(fromClient ? server : client, buf.data(), n))
                closed = true;
        }
        if (closed)
            break;
    }
    ::close(client);
    ::close(server);
}

} // namespace zem::bench
