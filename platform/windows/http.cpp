// The exchanges on Windows: WinHTTP, Windows' own (winhttp.dll: nothing to ship), each exchange on
// a thread of its own in WinHTTP's synchronous mode. Certificates are checked by WinHTTP's defaults
// (never switched off); redirects are not followed; every step has its time, and the whole
// exchange its own. Breaking one off closes its request from the other thread, which WinHTTP
// answers by ending the call that waits on it.
#include "platform/http.h"

#include <windows.h>  // before winhttp.h, which takes its types from it
#include <winhttp.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "platform/windows/wide.h"

namespace platform {

namespace {

// Held through a shared_ptr by both the exchange's thread and the WinExchange, so either side may
// go first. The mutex guards every other field, and the thread writes the answer back through it
// once, at its end.
struct Shared {
    std::mutex m;
    bool finished = false;
    HttpAnswer answer;
    bool dropped = false;
    HINTERNET request = nullptr;  // while the thread works on it (closed from outside to break it off), under m
};

// The exchanges whose threads have not ended yet. Where both mutexes are held, this one is taken
// before a Shared's own, as in sendrequest's catch; keep that order or two threads can lock each
// other out.
struct Running {
    std::mutex m;
    std::condition_variable cv;
    std::set<std::shared_ptr<Shared>> live;
};
Running& running()
{
    static Running* r = new Running;  // never destroyed: threads may still look at it while the program ends
    return *r;
}

// Breaks the exchange off: its request is closed (once: the thread then closes it no more).
void breakoff(Shared& s)
{
    std::lock_guard<std::mutex> lock(s.m);
    // Set even when there is no request yet: exchange() looks at it right after publishing its
    // handle, so a break that comes early still counts.
    s.dropped = true;
    if (s.request) {
        WinHttpCloseHandle(s.request);
        s.request = nullptr;
    }
}

std::string why(DWORD code)
{
    if (code == ERROR_WINHTTP_TIMEOUT)
        return "no answer in time";
    if (code == ERROR_WINHTTP_CANNOT_CONNECT)
        return "cannot connect";
    if (code == ERROR_WINHTTP_NAME_NOT_RESOLVED)
        return "no such host";
    if (code == ERROR_WINHTTP_CONNECTION_ERROR)
        return "the connection broke";
    if (code == ERROR_WINHTTP_SECURE_FAILURE)
        return "the server's certificate cannot be trusted";
    if (code == ERROR_WINHTTP_INVALID_SERVER_RESPONSE)
        return "what came is no HTTP answer";
    if (code == ERROR_WINHTTP_OPERATION_CANCELLED)
        return "broken off";
    wchar_t* text = nullptr;
    // The text is looked up in winhttp.dll's own message table first, then in the system's. No
    // arguments are given for inserts, so they must be ignored. The buffer is allocated by Windows
    // and freed with LocalFree below.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&text), 0,
                                   nullptr);
    std::string out = n && text ? narrow(text) : "";
    if (text)
        LocalFree(text);
    // System messages end in a full stop and a line break: "Access is denied.\r\n" for code 5
    // comes out as "Access is denied (5)".
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    return out.empty() ? "WinHTTP error " + std::to_string(code) : out + " (" + std::to_string(code) + ")";
}

// Handles closed when it goes; the request only while it is still the thread's (not broken off).
struct Handles {
    Shared& s;
    HINTERNET session = nullptr, connection = nullptr;
    ~Handles()
    {
        {
            // The same lock as in breakoff(), so whichever comes first closes the request and
            // leaves null for the other. The connection and the session go after it, children
            // before parents.
            std::lock_guard<std::mutex> lock(s.m);
            if (s.request)
                WinHttpCloseHandle(s.request);
            s.request = nullptr;
        }
        if (connection)
            WinHttpCloseHandle(connection);
        if (session)
            WinHttpCloseHandle(session);
    }
};

// Runs on the exchange's own thread and blocks there. Failures return early with error set; status
// and body are filled in only once the whole body has been read.
HttpAnswer exchange(Shared& s, const HttpRequest& q)
{
    HttpAnswer a;
    const auto start = std::chrono::steady_clock::now();
    // WinHTTP's times bound single steps, not their sum. With seconds at 20, a server that sends a
    // little every 19 s keeps within each step, but is given up at the second piece, after 38 s.
    const auto late = [&] { return std::chrono::steady_clock::now() - start > std::chrono::seconds(q.seconds); };
    const std::wstring url = wide(q.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // A length of -1 with a null pointer asks for a pointer into url instead of a copy. The parts
    // are thus not zero-terminated, and url must outlive them.
    parts.dwHostNameLength = DWORD(-1);
    parts.dwUrlPathLength = DWORD(-1);
    parts.dwExtraInfoLength = DWORD(-1);
    if (!WinHttpCrackUrl(url.c_str(), DWORD(url.size()), 0, &parts)) {
        a.error = "not an address: " + why(GetLastError());
        return a;
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    // The extra part is the query: "/top" and "?n=5" are asked for as "/top?n=5".
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty())
        path = L"/";
    // Made before the first handle is opened, so that every return below closes what is open by
    // then.
    Handles h{s};
    h.session = WinHttpOpen(L"Mind the Fuse!", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, 0);
    if (!h.session)  // before Windows 8.1: the proxy the system's settings name
        h.session = WinHttpOpen(L"Mind the Fuse!", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0);
    if (!h.session) {
        a.error = "WinHTTP cannot start: " + why(GetLastError());
        return a;
    }
    const int connectms = q.connectseconds * 1000, ms = q.seconds * 1000;
    // The order is resolve, connect, send, receive. With 5 and 20 seconds that is 5000, 5000,
    // 20000 and 20000 ms.
    WinHttpSetTimeouts(h.session, connectms, connectms, ms, ms);
    h.connection = WinHttpConnect(h.session, host.c_str(), parts.nPort, 0);
    if (!h.connection) {
        a.error = why(GetLastError());
        return a;
    }
    HINTERNET request = WinHttpOpenRequest(h.connection, wide(q.method).c_str(), path.c_str(), nullptr,
                                           WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                           parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
    if (!request) {
        a.error = why(GetLastError());
        return a;
    }
    {
        std::lock_guard<std::mutex> lock(s.m);
        s.request = request;
        // A break before this point found no handle to close, so the thread must stop by itself;
        // one after it closes the handle just published. The inner lock is released on return
        // before h's destructor takes the same mutex.
        if (s.dropped) {
            a.error = "broken off";
            return a;
        }
    }
    // A 3xx answer therefore comes back like any other, with its status and its Location.
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
    std::wstring headers;
    for (const auto& [name, value] : q.headers)
        headers += wide(name) + L": " + wide(value) + L"\r\n";
    const auto failed = [&] {
        // Fetched before anything else can overwrite it. After a break the code only tells how the
        // waiting call ended, so dropped takes precedence over it.
        const DWORD code = GetLastError();
        std::lock_guard<std::mutex> lock(s.m);
        a.error = s.dropped ? "broken off" : why(code);
        return a;
    };
    void* body = q.body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(q.body.data());
    // The whole body goes out with the headers, hence its size is given twice: as what is passed
    // here and as the total. The -1 has WinHTTP measure the zero-terminated header text.
    if (!WinHttpSendRequest(request, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            headers.empty() ? 0 : DWORD(-1), body, DWORD(q.body.size()), DWORD(q.body.size()), 0) ||
        !WinHttpReceiveResponse(request, nullptr))
        return failed();
    DWORD status = 0, size = sizeof status;
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                             &status, &size, WINHTTP_NO_HEADER_INDEX))
        return failed();
    wchar_t location[2048];
    DWORD locationsize = sizeof location;
    // Having no such header is no failure: location just stays empty. The size comes back in bytes
    // without the terminator, so 40 means 20 characters.
    if (WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, location, &locationsize,
                            WINHTTP_NO_HEADER_INDEX))
        a.location = narrow(std::wstring(location, locationsize / sizeof(wchar_t)));
    std::string got;
    for (;;) {
        DWORD more = 0;
        if (!WinHttpQueryDataAvailable(request, &more))
            return failed();
        if (more == 0)
            break;
        // Tested before the buffer grows, so an answer of any length holds no more memory than the
        // limit allows. One of exactly the limit still passes.
        if (got.size() + more > httpmaxanswer) {
            a.error = "the answer is larger than " + std::to_string(httpmaxanswer / 1024) + " KiB: no board's";
            return a;
        }
        const std::size_t at = got.size();
        // Room for all that was announced, then cut to what came: 1000 bytes held, 500 announced
        // and 300 read give 1500, then 1300.
        got.resize(at + more);
        DWORD read = 0;
        if (!WinHttpReadData(request, got.data() + at, more, &read))
            return failed();
        got.resize(at + read);
        if (late()) {
            a.error = "no whole answer in " + std::to_string(q.seconds) + " s";
            return a;
        }
    }
    a.status = int(status);
    a.body = std::move(got);
    return a;
}

// The caller's end of an exchange. Destroying it breaks the exchange off without waiting for the
// thread, which keeps the Shared alive through its own pointer.
class WinExchange final : public HttpExchange {
public:
    explicit WinExchange(std::shared_ptr<Shared> s) : s(std::move(s)) {}
    ~WinExchange() override { breakoff(*s); }
    bool done() override
    {
        std::lock_guard<std::mutex> lock(s->m);
        return s->finished;
    }
    HttpAnswer answer() override
    {
        std::lock_guard<std::mutex> lock(s->m);
        return s->answer;
    }

private:
    std::shared_ptr<Shared> s;
};

} // namespace

std::unique_ptr<HttpExchange> sendrequest(const HttpRequest& request)
{
    auto s = std::make_shared<Shared>();
    // Answer and flag change under one lock, so whoever sees done() return true gets the complete
    // answer.
    auto finish = [s](HttpAnswer a) {
        std::lock_guard<std::mutex> lock(s->m);
        s->answer = std::move(a);
        s->finished = true;
    };
    Running& r = running();
    {
        std::lock_guard<std::mutex> lock(r.m);
        // Entered before the thread starts: a quick thread could otherwise erase itself first, and
        // the late entry would stay for good and make endexchanges() wait its full time.
        r.live.insert(s);
    }
    try {
        // The request is captured by value, since the caller's may be gone while the thread still
        // works on it.
        std::thread([s, request, finish] {
            finish(exchange(*s, request));
            Running& r = running();
            std::lock_guard<std::mutex> lock(r.m);
            r.live.erase(s);
            r.cv.notify_all();
        }).detach();
    } catch (const std::system_error& e) {
        // No thread will run, so the entry is taken out here and the failure becomes an answer
        // that is ready at once.
        std::lock_guard<std::mutex> lock(r.m);
        r.live.erase(s);
        finish({0, {}, {}, std::string("no thread for the connection: ") + e.what()});
    }
    return std::make_unique<WinExchange>(s);
}

// For the program's end: breaks off whatever still runs and gives the threads up to waitms to
// leave. Returns at once when none is live, and after waitms even if some are.
void endexchanges(int waitms)
{
    Running& r = running();
    std::vector<std::shared_ptr<Shared>> live;
    {
        // Copied so that the handles are closed without holding the list's lock, which the ending
        // threads need to take themselves out.
        std::lock_guard<std::mutex> lock(r.m);
        live.assign(r.live.begin(), r.live.end());
    }
    for (const auto& s : live)
        breakoff(*s);
    std::unique_lock<std::mutex> lock(r.m);
    r.cv.wait_for(lock, std::chrono::milliseconds(waitms), [&] { return r.live.empty(); });
}

} // namespace platform
