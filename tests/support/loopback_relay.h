#pragma once
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace zem::test {

// A loopback TCP forwarder between the client library and a server's port,
// standing in for an office network: every chunk of bytes is passed on
// `delay` microseconds after it arrived, in either direction, without
// holding up the chunks behind it.  It counts the wire turns (a client
// write that follows an answer of the server, or opens the conversation,
// is one round trip) and the bytes passed each way.
//
// It can also cut the link, as a pulled cable or a dropped VPN does: once
// the bytes counted since the cut was armed reach the limit, the bytes up
// to the limit are passed, both sockets of every connection are closed,
// and connections made afterwards are closed at once until heal().
class LoopbackRelay {
  public:
    enum class Direction { ToServer, ToClient, Either };

    LoopbackRelay(int serverPort, int delayMicros = 0);
    ~LoopbackRelay();
    LoopbackRelay(const LoopbackRelay &) = delete;
    LoopbackRelay &operator=(const LoopbackRelay &) = delete;

    int port() const { return port_; }
    long long roundTrips() const { return turns_.load(); }
    // Bytes passed so far towards the server and towards the client.
    long long bytesToServer() const;
    long long bytesToClient() const;

    // Cuts the link once `bytes` more bytes have gone the given way
    // (Either: both ways counted together).  0 disarms.
    void cutAfter(long long bytes, Direction direction = Direction::Either);
    // Cuts the link at a byte drawn from 1..`withinBytes` of the traffic
    // either way, the same byte for the same seed.  The byte drawn.
    long long cutAtRandom(unsigned seed, long long withinBytes);
    // True once an armed cut has happened.
    bool cut() const { return cut_.load(); }
    // The link back: new connections are forwarded again.
    void heal();

  private:
    void acceptLoop();
    void forward(int client, int server);
    // How many of `n` bytes read from one side may pass before the cut; n
    // when no cut is due.  Counts the bytes that pass.
    long long admit(bool fromClient, long long n);

    int serverPort_, delayMicros_;
    int listener_ = -1, port_ = 0;
    int stopPipe_[2] = {-1, -1};
    int cutPipe_[2] = {-1, -1}; // readable once the link is cut
    std::atomic<long long> turns_{0};
    std::atomic<bool> cut_{false};
    mutable std::mutex mutex_;     // the counts and the armed cut
    long long passed_[2] = {0, 0}; // to the server, to the client
    long long cutAt_ = 0;          // of the counted bytes; 0: no cut armed
    long long countedSinceArm_ = 0;
    Direction cutWay_ = Direction::Either;
    std::thread acceptor_;
    std::vector<std::thread> pairs_;
};

} // namespace zem::test
