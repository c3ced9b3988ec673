#pragma once
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace zem::bench {

// A loopback TCP forwarder between the client library and a server's port,
// standing in for an office network: every chunk of bytes is passed on
// `delay` microseconds after it arrived, in either direction, without
// holding up the chunks behind it.  It counts the
// wire turns: a client write that follows an answer of the server (or
// opens the conversation) is one round trip.
class LoopbackRelay {
  public:
    LoopbackRelay(int serverPort, int delayMicros);
    ~LoopbackRelay();
    LoopbackRelay(const LoopbackRelay &) = delete;
    LoopbackRelay &operator=(const LoopbackRelay &) = delete;

    int port() const { return port_; }
    long long roundTrips() const { return turns_.load(); }

  private:
    void acceptLoop();
    void forward(int client, int server);

    int serverPort_, delayMicros_;
    int listener_ = -1, port_ = 0;
    int stopPipe_[2] = {-1, -1};
    std::atomic<long long> turns_{0};
    std::thread acceptor_;
    std::vector<std::thread> pairs_;
};

} // namespace zem::bench
