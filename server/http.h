#pragma once
// The board's HTTP/1.1 server (Boost.Beast on asio): every connection is asynchronous, so an idle
// or slow one costs a socket and a little memory, never a thread; each has deadlines of its own.
// A request's header must arrive within the timeout, its body within the timeout plus a second for
// every 16 KiB; a body over the cap is answered 413 at its header (never read); a connection idle
// longer than the timeout between requests is closed.
#include <functional>
#include <memory>
#include <string>

#include "server/api.h"

namespace board {

struct HttpSettings {
    std::string host = "127.0.0.1";
    unsigned port = 8080;             // 0: any free one
    int threads = 4;                  // threads answering requests
    int intakethreads = 2;            // threads reading and storing submissions (POST)
    double timeout = 10;              // seconds
    std::size_t bodylimit = maxbody;  // larger bodies: 413
    std::string trustproxy;           // the one proxy whose X-Real-IP / X-Forwarded-For counts
    int maxconnections = 4000;        // beyond this, new connections are closed at once
};

class HttpServer {
public:
    using Handler = std::function<Response(const Request&)>;
    HttpServer(HttpSettings settings, Handler handler);
    ~HttpServer();
    // Binds and listens; false with a one-line reason (an address in use, say).
    bool listen(std::string& error);
    // The port it listens on (after listen).
    unsigned port() const;
    // Answers until stop() (or SIGTERM, SIGINT), on settings.threads threads, this one included.
    void run();
    // Stops taking connections, lets the requests under way finish (up to a few seconds), returns.
    void stop();

    struct Impl;  // its insides (http.cpp)

private:
    std::unique_ptr<Impl> impl;
};

// The sender's address: the connection's peer, or, when the peer is the trusted proxy, the address
// it passes on (X-Real-IP, else the last address of X-Forwarded-For).
std::string clientaddress(const std::string& peer, const std::string& trustproxy, const std::string& realip,
                          const std::string& forwardedfor);

} // namespace board
