/*
 * Sits between a test client and a server on loopback, delaying traffic and cutting the link at a
 * chosen byte count. The constructor binds an ephemeral loopback port and starts an accept thread.
 * Each accepted client gets a new connection to serverPort_ and its own forwarding thread.
 * Forwarding threads report every read to admit, which counts bytes under mutex_ and, once an
 * armed budget runs out, sets cut_ and signals cutPipe_ to end all connections. Until heal drains
 * that pipe, new clients are refused. The destructor signals stopPipe_ and joins every thread
 * before closing descriptors.
 */
#include "loopback_relay.h"
#include <QtGlobal>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace zem::test {

namespace {

// Turning off Nagle batching sends small writes at once, so timing comes from the relay's delay
// alone.
void noDelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Keeps writing across short writes and EINTR, and returns false on an error or a zero-byte write.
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

qint64 nowMicros() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // A monotonic clock keeps due times steady when the wall clock is changed.
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// Bytes read from one side, to be written to the other once due.
struct Chunk {
    qint64 due;
    std::vector<char> bytes;
};

} // namespace

LoopbackRelay::LoopbackRelay(int serverPort, int delayMicros)
    : serverPort_(serverPort), delayMicros_(delayMicros) {
    if (pipe(stopPipe_) != 0 || pipe(cutPipe_) != 0)
        throw std::runtime_error("relay: no pipe");
    // A non-blocking read end lets heal's drain loop stop once the pipe is empty instead of
    // blocking.
    fcntl(cutPipe_[0], F_SETFL, O_NONBLOCK);
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr *>(&addr), len) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        throw std::runtime_error("relay: cannot listen on loopback");
    // The zeroed address asked for port 0, so getsockname supplies the port the kernel chose.
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

LoopbackRelay::~LoopbackRelay() {
    // Nothing ever reads this byte, so stopPipe_ stays readable and wakes the poll in the acceptor
    // and in every forwarding thread.
    const char stop = 1;
    (void)!::write(stopPipe_[1], &stop, 1);
    // Joining the acceptor first guarantees that pairs_, which only it appends to, stops growing
    // before it is walked.
    acceptor_.join();
    for (std::thread &t : pairs_)
        t.join();
    ::close(listener_);
    for (int fd : {stopPipe_[0], stopPipe_[1], cutPipe_[0], cutPipe_[1]})
        ::close(fd);
}

long long LoopbackRelay::bytesToServer() const {
    const std::lock_guard lock(mutex_);
    return passed_[0];
}

long long LoopbackRelay::bytesToClient() const {
    const std::lock_guard lock(mutex_);
    return passed_[1];
}

void LoopbackRelay::cutAfter(long long bytes, Direction direction) {
    const std::lock_guard lock(mutex_);
    // A zero or negative count disarms the cut, because admit counts only while cutAt_ is above 0.
    cutAt_ = std::max(0LL, bytes);
    countedSinceArm_ = 0;
    cutWay_ = direction;
}

long long LoopbackRelay::cutAtRandom(unsigned seed, long long withinBytes) {
    std::mt19937_64 draw(seed);
    // Draws uniformly from 1 to withinBytes, or returns 1 when withinBytes is below 1, so the same
    // seed always picks the same byte.
    const long long at =
        std::uniform_int_distribution<long long>(1, std::max(1LL, withinBytes))(draw);
    cutAfter(at);
    return at;
}

void LoopbackRelay::heal() {
    const std::lock_guard lock(mutex_);
    char drained[16];
    // Empties the pipe so forwarding threads started after healing do not find it readable and
    // quit at once.
    while (::read(cutPipe_[0], drained, sizeof drained) > 0) {
    }
    cut_ = false;
    cutAt_ = 0;
}

long long LoopbackRelay::admit(bool fromClient, long long n) {
    const std::lock_guard lock(mutex_);
    // Counting happens only while armed and in the chosen direction: ToServer counts client bytes,
    // and Either counts both.
    const bool counted = cutAt_ > 0 && (cutWay_ == Direction::Either ||
                                        (cutWay_ == Direction::ToServer) == fromClient);
    long long pass = n;
    // The read that reaches the budget is cut short: with cutAt_ 100, 90 already counted and 30
    // read, 10 pass and the cut fires once.
    if (counted && countedSinceArm_ + n >= cutAt_) {
        pass = cutAt_ - countedSinceArm_;
        cutAt_ = 0;
        cut_ = true;
        const char one = 1;
        (void)!::write(cutPipe_[1], &one, 1);
    } else if (counted) {
        countedSinceArm_ += n;
    }
    // Index 0 holds bytes bound for the server and index 1 bytes bound for the client. Only
    // admitted bytes are counted.
    passed_[fromClient ? 0 : 1] += pass;
    return pass;
}

void LoopbackRelay::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        // Any event on the stop pipe ends accepting, even when a client is waiting.
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0)
            continue;
        if (cut_) { // the link is down: nothing gets through
            ::close(client);
            continue;
        }
        const int server = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(uint16_t(serverPort_));
        // When the server cannot be reached, the client is closed and sees the connection end.
        if (server < 0 || connect(server, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            ::close(client);
            if (server >= 0)
                ::close(server);
            continue;
        }
        noDelay(client);
        noDelay(server);
        // Each pair runs on its own thread, which is joined only in the destructor.
        pairs_.emplace_back([this, client, server] { forward(client, server); });
    }
}

// One connection: each chunk read from either side is written to the
// other `delay` after it arrived, chunks in flight overlapping as packets
// on a network do, until a side closes, the link is cut or the relay stops.
// The bytes before a cut all reach the other side before both are closed.
void LoopbackRelay::forward(int client, int server) {
    // turns_ grows each time the client speaks after the server, counting request rounds.
    bool serverSpokeLast = true;   // the client's first write opens a round trip
    std::deque<Chunk> inFlight[2]; // by the side they were read from
    std::vector<char> buf(1 << 16);
    bool closed = false;
    while (!closed) {
        // Waits no longer than the time until the earliest queued chunk falls due. A value of -1
        // waits indefinitely.
        qint64 wait = -1; // until a side is readable
        for (const auto &queue : inFlight)
            if (!queue.empty()) {
                const qint64 left = std::max<qint64>(0, queue.front().due - nowMicros());
                wait = wait < 0 ? left : std::min(wait, left);
            }
        pollfd fds[4] = {{client, POLLIN, 0},
                         {server, POLLIN, 0},
                         {stopPipe_[0], POLLIN, 0},
                         {cutPipe_[0], POLLIN, 0}};
        // Splits the microseconds for ppoll: 1500000 becomes 1 second and 500000000 nanoseconds.
        const timespec timeout{time_t(wait / 1000000), long(wait % 1000000) * 1000};
        if (ppoll(fds, 4, wait < 0 ? nullptr : &timeout, nullptr) < 0 && errno != EINTR)
            break;
        // A stop, or a cut raised by any connection, ends this loop right away.
        if (fds[2].revents || fds[3].revents)
            break;
        for (int side = 0; side < 2 && !closed; ++side) {
            if (!fds[side].revents)
                continue;
            const ssize_t n = ::read(fds[side].fd, buf.data(), buf.size());
            // A zero or failed read means one side has closed, and the loop ends.
            if (n <= 0) {
                closed = true;
                break;
            }
            const bool fromClient = side == 0;
            if (fromClient && serverSpokeLast)
                ++turns_;
            serverSpokeLast = !fromClient;
            const long long pass = admit(fromClient, n);
            // Only the admitted prefix is queued, so bytes past the cut never leave the relay.
            inFlight[side].push_back(
                {nowMicros() + delayMicros_, {buf.begin(), buf.begin() + pass}});
            // When this read reached the cut, every chunk queued from this side is written at
            // once, ignoring its due time, before closing.
            if (pass < n || cut_) {
                for (const Chunk &c : inFlight[side])
                    writeAll(side == 0 ? server : client, c.bytes.data(), ssize_t(c.bytes.size()));
                closed = true;
            }
        }
        const qint64 now = nowMicros();
        for (int side = 0; side < 2 && !closed; ++side)
            while (!inFlight[side].empty() && inFlight[side].front().due <= now) {
                const Chunk &c = inFlight[side].front();
                // A failed write closes the connection, but the chunk is still removed from the
                // queue.
                if (!writeAll(side == 0 ? server : client, c.bytes.data(), ssize_t(c.bytes.size())))
                    closed = true;
                inFlight[side].pop_front();
            }
    }
    ::close(client);
    ::close(server);
}

} // namespace zem::test
