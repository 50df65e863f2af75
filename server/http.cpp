#include "server/http.h"

#include "server/challenge.h"

// With C++20, <utility> before asio (its headers use std::exchange without it).
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

namespace board {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

// An address as text in one spelling (IPv4 in IPv6 clothes as IPv4); empty for no address.
std::string normal(const std::string& text)
{
    boost::system::error_code ec;
    net::ip::address a = net::ip::make_address(text, ec);
    if (ec)
        return {};
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        a = net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6());
    return a.to_string();
}

std::string trim(const std::string& s)
{
    const std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

} // namespace

std::string clientaddress(const std::string& peer, const std::string& trustproxy, const std::string& realip,
                          const std::string& forwardedfor)
{
    const std::string me = normal(peer);
    if (trustproxy.empty() || me.empty() || me != normal(trustproxy))
        return me.empty() ? peer : me;
    if (const std::string r = normal(trim(realip)); !r.empty())
        return r;
    const std::size_t comma = forwardedfor.rfind(',');
    if (const std::string f = normal(trim(comma == std::string::npos ? forwardedfor : forwardedfor.substr(comma + 1)));
        !f.empty())
        return f;
    return me;
}


namespace {

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket&& socket, HttpServer::Impl& server);
    ~Session();
    void start();
    // At the server's stop: a connection waiting for a request is closed.
    void closeifidle();

private:
    void readheader();
    void onheader(beast::error_code ec);
    void readbody();
    void onbody(beast::error_code ec);
    void respond(Response r, bool keep, unsigned version, bool head);
    void answer(Response r, bool keep);
    void sendsimple(int status, const std::string& message, bool keep);
    void onwritten(bool keep, beast::error_code ec);
    void linger();

    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    std::shared_ptr<http::response<http::string_body>> res;
    HttpServer::Impl& server;
    std::string peer;
    bool idle = false;
    std::list<std::weak_ptr<Session>>::iterator self;
    friend struct board::HttpServer::Impl;
};

} // namespace

struct HttpServer::Impl {
    HttpSettings s;
    Handler handler;
    // What a session's destructor touches comes before the io_context, so that it outlives it: the
    // handlers still waiting when the server stops (a connection in the middle of a request) are
    // destroyed with the io_context, and the sessions they hold with them.
    std::atomic<int> connections{0};
    std::mutex m;
    std::list<std::weak_ptr<Session>> sessions;
    net::io_context ioc;
    tcp::acceptor acceptor{ioc};
    net::signal_set signals{ioc, SIGINT, SIGTERM};
    net::steady_timer closing{ioc};
    std::atomic<bool> stopping{false};
    std::unique_ptr<net::thread_pool> intake;

    Response call(const Request& q)
    {
        try {
            return handler(q);
        } catch (const std::exception& e) {
            return Response{500, "text/plain; charset=utf-8", std::string("The board failed: ") + e.what() + "\n", {}};
        }
    }

    std::chrono::steady_clock::duration timeout() const
    {
        return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s.timeout));
    }

    void accept()
    {
        acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
            if (ec) {
                if (!acceptor.is_open())
                    return;
                // Out of descriptors, say: a moment's pause, then on.
                auto wait = std::make_shared<net::steady_timer>(ioc, std::chrono::milliseconds(50));
                wait->async_wait([this, wait](beast::error_code) { accept(); });
                return;
            }
            if (connections >= s.maxconnections) {
                beast::error_code ignored;
                socket.close(ignored);
            } else {
                auto session = std::make_shared<Session>(std::move(socket), *this);
                {
                    std::lock_guard<std::mutex> lock(m);
                    session->self = sessions.insert(sessions.end(), session);
                }
                session->start();
            }
            accept();
        });
    }

    void forget(Session& session)
    {
        std::lock_guard<std::mutex> lock(m);
        sessions.erase(session.self);
    }

    void beginstop()
    {
        if (stopping.exchange(true))
            return;
        beast::error_code ec;
        acceptor.close(ec);
        signals.cancel(ec);
        std::vector<std::shared_ptr<Session>> live;
        {
            std::lock_guard<std::mutex> lock(m);
            for (auto& w : sessions)
                if (auto p = w.lock())
                    live.push_back(p);
        }
        for (auto& p : live)
            net::post(p->stream.get_executor(), [p] { p->closeifidle(); });
        // The requests under way get a few seconds; then everything ends.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        waitforquiet(until);
    }

    void waitforquiet(std::chrono::steady_clock::time_point until)
    {
        if (connections == 0 || std::chrono::steady_clock::now() >= until) {
            ioc.stop();
            return;
        }
        closing.expires_after(std::chrono::milliseconds(20));
        closing.async_wait([this, until](beast::error_code) { waitforquiet(until); });
    }
};

namespace {

Session::Session(tcp::socket&& socket, HttpServer::Impl& server) : stream(std::move(socket)), server(server)
{
    ++server.connections;
    beast::error_code ec;
    const tcp::endpoint e = stream.socket().remote_endpoint(ec);
    peer = ec ? "" : e.address().to_string();
    stream.socket().set_option(tcp::no_delay(true), ec);
}

Session::~Session()
{
    server.forget(*this);
    --server.connections;
}

void Session::start()
{
    net::dispatch(stream.get_executor(), [self = shared_from_this()] { self->readheader(); });
}

void Session::closeifidle()
{
    if (idle && buffer.size() == 0) {
        beast::error_code ec;
        stream.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream.close();
    }
}

void Session::readheader()
{
    if (server.stopping && buffer.size() == 0) {
        beast::error_code ec;
        stream.socket().shutdown(tcp::socket::shutdown_both, ec);
        return;
    }
    parser.emplace();
    parser->header_limit(16 * 1024);
    parser->body_limit(server.s.bodylimit);
    idle = true;
    stream.expires_after(server.timeout());
    http::async_read_header(stream, buffer, *parser,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onheader(ec); });
}

void Session::onheader(beast::error_code ec)
{
    idle = false;
    if (ec == http::error::header_limit)
        return sendsimple(431, "The request's header is too large.", false);
    if (ec == http::error::body_limit)
        return sendsimple(413, "A recording is at most 1 MiB.", false);
    if (ec) {
        // What is no HTTP gets a word; a client that left or went quiet past the timeout, none.
        if (ec.category() == make_error_code(http::error::bad_method).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message)
            return sendsimple(400, "Bad request.", false);
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        return;
    }
    const auto& req = parser->get();
    if (const auto length = parser->content_length(); length && *length > server.s.bodylimit)
        return sendsimple(413, "A recording is at most 1 MiB; this request's body is " + std::to_string(*length) +
                                   " bytes.",
                          false);
    if (beast::iequals(req[http::field::expect], "100-continue")) {
        auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_, req.version());
        http::async_write(stream, *cont, [self = shared_from_this(), cont](beast::error_code e, std::size_t) {
            if (e)
                return;
            self->readbody();
        });
        return;
    }
    readbody();
}

void Session::readbody()
{
    // The body's own time: the timeout and a second for every 16 KiB it is to bring.
    const std::uint64_t length = parser->content_length().value_or(0);
    stream.expires_after(server.timeout() + std::chrono::seconds(length / 16384));
    http::async_read(stream, buffer, *parser,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onbody(ec); });
}

void Session::onbody(beast::error_code ec)
{
    if (ec == http::error::body_limit)
        return sendsimple(413, "A recording is at most 1 MiB.", false);
    if (ec) {
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        return;
    }
    http::request<http::string_body> req = parser->release();
    Request q;
    q.method = std::string(req.method_string());
    q.target = std::string(req.target());
    q.body = std::move(req.body());
    q.client = clientaddress(peer, server.s.trustproxy, std::string(req["X-Real-IP"]),
                             std::string(req["X-Forwarded-For"]));
    q.challenge = std::string(req[challengeheader]);
    const bool keep = req.keep_alive() && !server.stopping, head = req.method() == http::verb::head;
    const unsigned version = req.version();
    if (req.method() == http::verb::post) {
        // Reading a submission (up to 64 MiB of input unpacked, its identity hashed) and storing it
        // (a flush to disk) take their time on the intake's threads: the requests that read the
        // board never wait behind them.
        net::post(*server.intake, [self = shared_from_this(), q = std::move(q), keep, version]() mutable {
            Response r = self->server.call(q);
            net::post(self->stream.get_executor(), [self, r = std::move(r), keep, version]() mutable {
                self->respond(std::move(r), keep, version, false);
            });
        });
        return;
    }
    respond(server.call(q), keep, version, head);
}

void Session::respond(Response r, bool keep, unsigned version, bool head)
{
    if (head) {
        r.headers.push_back({"Content-Length", std::to_string(r.body.size())});
        r.body.clear();
    }
    res = std::make_shared<http::response<http::string_body>>(http::int_to_status(unsigned(r.status)), version);
    answer(std::move(r), keep);
}

void Session::answer(Response r, bool keep)
{
    bool lengthgiven = false;
    res->set(http::field::server, "mindthefuse-board");
    if (!r.type.empty())
        res->set(http::field::content_type, r.type);
    res->set("X-Content-Type-Options", "nosniff");
    res->set("Referrer-Policy", "no-referrer");
    for (auto& [k, v] : r.headers) {
        if (beast::iequals(k, "Content-Length"))
            lengthgiven = true;
        res->set(k, v);
    }
    res->body() = std::move(r.body);
    if (!lengthgiven)
        res->prepare_payload();
    res->keep_alive(keep);
    stream.expires_after(server.timeout());
    http::async_write(stream, *res, [self = shared_from_this(), keep](beast::error_code ec, std::size_t) {
        self->onwritten(keep, ec);
    });
}

void Session::sendsimple(int status, const std::string& message, bool keep)
{
    res = std::make_shared<http::response<http::string_body>>(http::int_to_status(unsigned(status)), 11);
    const std::string body = "{\"error\": \"" + message + "\"}\n";
    answer(Response{status, "application/json", body, {{"Cache-Control", "no-store"}}}, keep);
}

void Session::onwritten(bool keep, beast::error_code ec)
{
    res.reset();
    if (ec)
        return;
    if (keep)
        return readheader();
    linger();
}

// After the last answer: no more to send, and what the client still sends (the rest of a body
// refused at its header) is read and dropped for up to two seconds, so that the answer is not
// lost to a reset.
void Session::linger()
{
    beast::error_code ec;
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec)
        return;
    stream.expires_after(std::chrono::seconds(2));
    auto scratch = std::make_shared<std::array<char, 16384>>();
    struct Drain {
        std::shared_ptr<Session> self;
        std::shared_ptr<std::array<char, 16384>> scratch;
        void operator()(beast::error_code e, std::size_t)
        {
            if (e) {
                self->stream.close();
                return;
            }
            self->stream.async_read_some(net::buffer(*scratch), std::move(*this));
        }
    };
    stream.async_read_some(net::buffer(*scratch), Drain{shared_from_this(), scratch});
}

} // namespace

HttpServer::HttpServer(HttpSettings settings, Handler handler) : impl(std::make_unique<Impl>())
{
    impl->s = std::move(settings);
    impl->handler = std::move(handler);
}

HttpServer::~HttpServer() = default;

bool HttpServer::listen(std::string& error)
{
    const std::string where = impl->s.host + ":" + std::to_string(impl->s.port);
    beast::error_code ec;
    net::ip::address address = net::ip::make_address(impl->s.host, ec);
    if (ec) {
        tcp::resolver resolver(impl->ioc);
        const auto found = resolver.resolve(impl->s.host, std::to_string(impl->s.port), ec);
        if (ec || found.empty()) {
            error = "cannot listen on " + where + ": no such address (" + ec.message() + ")";
            return false;
        }
        address = found.begin()->endpoint().address();
    }
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(impl->s.port));
    auto fail = [&](const char* what) {
        error = "cannot listen on " + where + ": " + ec.message() + " (" + what + ")";
        beast::error_code ignored;
        impl->acceptor.close(ignored);
        return false;
    };
    if (impl->acceptor.open(endpoint.protocol(), ec))
        return fail("socket");
    if (impl->acceptor.set_option(net::socket_base::reuse_address(true), ec))
        return fail("reuse");
    if (impl->acceptor.bind(endpoint, ec))
        return fail("bind");
    if (impl->acceptor.listen(net::socket_base::max_listen_connections, ec))
        return fail("listen");
    return true;
}

unsigned HttpServer::port() const
{
    beast::error_code ec;
    return impl->acceptor.local_endpoint(ec).port();
}

void HttpServer::run()
{
    impl->signals.async_wait([this](beast::error_code ec, int) {
        if (!ec)
            impl->beginstop();
    });
    impl->intake = std::make_unique<net::thread_pool>(std::size_t(std::max(1, impl->s.intakethreads)));
    impl->accept();
    std::vector<std::thread> threads;
    for (int i = 1; i < impl->s.threads; ++i)
        threads.emplace_back([this] { impl->ioc.run(); });
    impl->ioc.run();
    for (std::thread& t : threads)
        t.join();
    impl->intake->stop();
    impl->intake->join();
}

void HttpServer::stop()
{
    net::post(impl->ioc, [this] { impl->beginstop(); });
}

} // namespace board
