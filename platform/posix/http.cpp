// The exchanges on Linux: libcurl, each on a thread of its own, driven by curl's multi interface so
// that the program's end can break one off at once (curl_multi_wakeup).
#include "platform/http.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace platform {

namespace {

// State shared by an exchange's thread and its CurlExchange. Both hold it by shared_ptr, so the
// CurlExchange can go away without waiting for the thread. m guards everything but dropped, which
// is atomic so that the transfer loop can read it without the lock.
struct Shared {
    std::mutex m;
    bool finished = false;
    HttpAnswer answer;
    std::atomic<bool> dropped{false};
    CURLM* multi = nullptr;  // while the thread drives it (for a wake-up), under m
};

// The exchanges whose threads run.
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

// Cuts short the thread's curl_multi_poll. Holding m keeps the thread from clearing and freeing
// multi during the call. Callers set dropped first, so the woken loop finds it.
void wake(Shared& s)
{
    std::lock_guard<std::mutex> lock(s.m);
    if (s.multi)
        curl_multi_wakeup(s.multi);
}

std::size_t take(char* data, std::size_t size, std::size_t n, void* to)
{
    std::string& body = *static_cast<std::string*>(to);
    // Returning less than was offered makes curl fail with CURLE_WRITE_ERROR, which exchange turns
    // into its own message. A body of exactly httpmaxanswer bytes still passes.
    if (body.size() + size * n > httpmaxanswer)
        return 0;  // ends the exchange: no board answers that much
    body.append(data, size * n);
    return size * n;
}

// Runs one request to its end on the calling thread. Without an answer, status stays 0 and error
// holds the reason; an HTTP failure such as 404 counts as an answer and keeps its status and body.
HttpAnswer exchange(Shared& s, const HttpRequest& q)
{
    HttpAnswer a;
    // Once, on the first exchange's thread: OpenSSL's start takes a good part of a second on a
    // busy machine, which no frame waits for (libcurl's global start is thread-safe since 7.84).
    static std::once_flag once;
    static CURLcode init = CURLE_OK;
    std::call_once(once, [] { init = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (init != CURLE_OK) {
        a.error = std::string("libcurl cannot start: ") + curl_easy_strerror(init);
        return a;
    }
    CURL* e = curl_easy_init();
    CURLM* m = curl_multi_init();
    if (!e || !m) {
        curl_easy_cleanup(e);
        curl_multi_cleanup(m);
        a.error = "no memory for a connection";
        return a;
    }
    char problem[CURL_ERROR_SIZE] = {};
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");  // no wait for a 100 Continue
    for (const auto& [name, value] : q.headers)
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    curl_easy_setopt(e, CURLOPT_URL, q.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, long(q.connectseconds));
    curl_easy_setopt(e, CURLOPT_TIMEOUT, long(q.seconds));
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, problem);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, take);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &a.body);
    if (q.method == "POST") {
        // curl does not copy the body, so q must outlive the transfer. Setting it also makes the
        // request a POST; any other method goes out as a GET.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, q.body.data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(q.body.size()));
    }
    curl_multi_add_handle(m, e);
    {
        std::lock_guard<std::mutex> lock(s.m);
        // Published before the loop's first look at dropped: a drop that came earlier found no
        // multi to wake, but is seen there.
        s.multi = m;
    }
    int going = 1;
    CURLcode result = CURLE_OK;
    bool ended = false;
    for (;;) {
        if (s.dropped)
            break;
        if (curl_multi_perform(m, &going) != CURLM_OK)
            break;
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m, &left))
            if (msg->msg == CURLMSG_DONE) {
                result = msg->data.result;
                ended = true;
            }
        if (ended || going == 0)
            break;
        // Sleeps until there is network activity, a wake-up or a second has passed. curl remembers
        // a wake-up sent just before the call, so a drop after the check above is not missed.
        curl_multi_poll(m, nullptr, 0, 1000, nullptr);
    }
    {
        std::lock_guard<std::mutex> lock(s.m);
        // Cleared under the lock before the cleanup below, so wake cannot reach a freed handle.
        s.multi = nullptr;
    }
    if (!ended) {
        a.error = "broken off";
    } else if (result != CURLE_OK) {
        a.error = problem[0] ? problem : curl_easy_strerror(result);
        if (result == CURLE_WRITE_ERROR)
            a.error = "the answer is larger than " + std::to_string(httpmaxanswer / 1024) + " KiB: no board's";
    } else {
        long status = 0;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
        a.status = int(status);
        char* location = nullptr;
        if (curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
            a.location = location;
    }
    if (a.status == 0)
        a.body.clear();
    // The easy handle leaves the multi before either is freed, and the header list goes last
    // because the easy handle refers to it.
    curl_multi_remove_handle(m, e);
    curl_multi_cleanup(m);
    curl_easy_cleanup(e);
    curl_slist_free_all(headers);
    return a;
}

class CurlExchange final : public HttpExchange {
public:
    explicit CurlExchange(std::shared_ptr<Shared> s) : s(std::move(s)) {}
    ~CurlExchange() override
    {
        s->dropped = true;
        wake(*s);
    }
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

// Starts the exchange and returns at once; the caller polls done and then takes the answer.
// Failing to start a thread is reported the same way, as a finished exchange with status 0.
std::unique_ptr<HttpExchange> sendrequest(const HttpRequest& request)
{
    auto s = std::make_shared<Shared>();
    auto finish = [s](HttpAnswer a) {
        std::lock_guard<std::mutex> lock(s->m);
        s->answer = std::move(a);
        s->finished = true;
    };
    Running& r = running();
    {
        std::lock_guard<std::mutex> lock(r.m);
        // Entered before the thread starts; otherwise a quick thread could erase itself first and
        // the late entry would stay for good.
        r.live.insert(s);
    }
    try {
        std::thread([s, request, finish] {
            // The answer is stored before the entry leaves live, so an empty set means that no
            // thread still has one to deliver.
            finish(exchange(*s, request));
            Running& r = running();
            std::lock_guard<std::mutex> lock(r.m);
            r.live.erase(s);
            r.cv.notify_all();
        }).detach();
    } catch (const std::system_error& e) {
        std::lock_guard<std::mutex> lock(r.m);
        r.live.erase(s);
        finish({0, {}, {}, std::string("no thread for the connection: ") + e.what()});
    }
    return std::make_unique<CurlExchange>(s);
}

// Tells the running exchanges to stop, then waits at most waitms for their threads to leave live.
// It works on a copy of the set, so r.m is not held during the wake-ups. Threads still busy after
// that are left running; their Shared stays alive through their own pointers.
void endexchanges(int waitms)
{
    Running& r = running();
    std::vector<std::shared_ptr<Shared>> live;
    {
        std::lock_guard<std::mutex> lock(r.m);
        live.assign(r.live.begin(), r.live.end());
    }
    for (const auto& s : live) {
        s->dropped = true;
        wake(*s);
    }
    std::unique_lock<std::mutex> lock(r.m);
    r.cv.wait_for(lock, std::chrono::milliseconds(waitms), [&] { return r.live.empty(); });
}

} // namespace platform
