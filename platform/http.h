#pragma once
// Talking to a web server (the board of proven scores) without ever holding up a frame: a request
// goes out in the background, and the game looks now and then whether its answer has come. Each
// system has its own: libcurl on Linux and WinHTTP on Windows, each exchange on a thread of its
// own; fetch in the browser, which has no threads for it and runs it itself.
//
// Certificates are checked for https (the system's own authorities), never switched off; a
// redirect is never followed (its Location is handed back); every exchange ends within its time.
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct HttpRequest {
    std::string method = "GET";  // GET or POST
    std::string url;             // http:// or https://
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;            // POST's bytes
    int connectseconds = 10;     // to reach the server
    int seconds = 30;            // for the whole exchange
};

// The largest answer taken: a board's answers are a few hundred bytes.
inline constexpr std::size_t httpmaxanswer = 256 * 1024;

struct HttpAnswer {
    int status = 0;        // the server's status; 0 when no answer came (error says why)
    std::string body;      // at most httpmaxanswer bytes
    std::string location;  // a redirect's Location, never followed
    std::string error;     // why no answer came, in one line
};

// One exchange under way.
class HttpExchange {
public:
    virtual ~HttpExchange() = default;  // drops the exchange; never waits for it
    virtual bool done() = 0;            // whether the answer (or the failure) is in; never waits
    virtual HttpAnswer answer() = 0;    // once done
};

// Sends the request in the background and returns at once.
std::unique_ptr<HttpExchange> sendrequest(const HttpRequest& request);

// At the program's end: every exchange under way is broken off; returns once none runs, or after
// waitms milliseconds.
void endexchanges(int waitms);

// Whether text is an address the game can send to: http:// or https://, a host, maybe a port and a
// path, no query, no fragment, no user or password, no spaces. False with a reason.
bool httpaddress(const std::string& text, std::string& error);

} // namespace platform
