#pragma once
// What the board answers, apart from HTTP's own business (connections, timeouts, body caps: http.h):
// a request in, a response out. The API (/api/v1/…), the page (/), its files, the browser build
// (/play/…) and /healthz.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "server/store.h"

namespace board {

struct Request {
    std::string method;  // GET, HEAD, POST, …
    std::string target;  // the path and the query
    std::string body;
    std::string client;  // the sender's address
};

struct Response {
    int status = 200;
    std::string type;  // Content-Type
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// The largest recording taken.
inline constexpr std::size_t maxbody = 1u << 20;

struct ApiSettings {
    std::string where;               // the store (openstore)
    std::vector<unsigned char> key;  // the key of senders' addresses (privacy.h)
    long budget = 100;               // games a day from one address; 0: no limit
    long cpubudget = 600;            // checker seconds a day for one address; 0: no limit
    long queuecap = 1000;            // games waiting before new ones are turned away; 0: no limit
    std::uint32_t maxframes = 648000;
    std::string version;             // the version of the game whose rules the board checks
    std::string page;                // the browser build's folder; empty: none
    std::function<void()> submitted; // a game was stored (the workers look at once)
    std::function<void(const std::string&)> say;
};

class Api {
public:
    explicit Api(ApiSettings settings);
    ~Api();
    // Answers one request; safe to call from any number of threads at once (each thread has a
    // store connection of its own).
    Response handle(const Request& q);

private:
    Store& store();
    void dropstore();
    Response submit(const Request& q);
    Response submission(std::int64_t id);
    Response board(const std::string& query);
    Response game(std::int64_t id);
    Response page();
    Response playfile(const std::string& name);

    ApiSettings s;
    std::uint64_t serial;
};

// Text made safe for HTML, in elements and in attributes.
std::string htmlescape(const std::string& text);
// "2026-05-01T12:00:00Z" for milliseconds since 1970.
std::string isotime(std::int64_t ms);
// A game's length, m:ss, from its frames (60 a second).
std::string gamelength(std::uint32_t frames);

} // namespace board
