// The exchanges in the browser: fetch, which the browser runs while the game goes on (a page has no
// threads for it). The answer waits in the page (Module.mtfFetches) until the game looks. The
// browser checks the certificates; a redirect is not followed (redirect: 'manual'); nothing of the
// browser's own goes with it (no cookies, no cache); each exchange is aborted after its time.
#include "platform/http.h"

#include <emscripten.h>

namespace platform {

namespace {
// Starts a fetch; returns its number. headers: "name\nvalue\n" for each. (No backslash in the
// script here: Emscripten 3.1.6 hands it on in JSON without escaping them.)
EM_JS(int, fetchstart, (const char* method, const char* url, const char* headers, const unsigned char* body, int size,
                        int seconds, int most), {
    if (!Module.mtfFetches) {
        Module.mtfFetches = new Map();
        Module.mtfFetchNext = 1;
    }
    const id = Module.mtfFetchNext++;
    const slot = {done: false, status: 0, body: new Uint8Array(0), error: ''};
    Module.mtfFetches.set(id, slot);
    const fields = UTF8ToString(headers).split(String.fromCharCode(10));
    const sent = new Headers();
    for (let i = 0; i + 1 < fields.length; i += 2)
        sent.append(fields[i], fields[i + 1]);
    const controller = new AbortController();
    slot.controller = controller;
    const timer = setTimeout(() => controller.abort(), seconds * 1000);
    const how = UTF8ToString(method);
    const init = {method: how, headers: sent, redirect: 'manual', credentials: 'omit', cache: 'no-store',
                  signal: controller.signal};
    if (how === 'POST')
        init.body = HEAPU8.slice(body, body + size);
    const done = (status, error, bytes) => {
        clearTimeout(timer);
        slot.status = status;
        slot.error = error;
        if (bytes)
            slot.body = bytes;
        slot.done = true;
    };
    // The page's switch turned off while this run goes on: nothing leaves the page.
    if (Module.mtfSendOff) {
        done(0, 'sending is switched off on the page', null);
        return id;
    }
    let answer;
    try {
        answer = fetch(UTF8ToString(url), init);
    } catch (e) {
        done(0, String(e && e.message || e), null);
        return id;
    }
    answer.then(async (r) => {
        // A redirect: the browser hides where it leads.
        if (r.type === 'opaqueredirect')
            return done(300, '', null);
        const bytes = new Uint8Array(await r.arrayBuffer());
        if (bytes.length > most)
            return done(0, "the answer is larger than " + (most >> 10) + " KiB: no board's", null);
        done(r.status, '', bytes);
    }).catch((e) => {
        done(0, e && e.name === 'AbortError' ? 'no answer in time' : String(e && e.message || e), null);
    });
    return id;
});
EM_JS(int, fetchdone, (int id), {
    const slot = Module.mtfFetches && Module.mtfFetches.get(id);
    return slot && slot.done ? 1 : 0;
});
EM_JS(int, fetchstatus, (int id), { return Module.mtfFetches.get(id).status; });
EM_JS(int, fetchsize, (int id), { return Module.mtfFetches.get(id).body.length; });
EM_JS(void, fetchbody, (int id, unsigned char* to), { HEAPU8.set(Module.mtfFetches.get(id).body, to); });
EM_JS(int, fetcherrorsize, (int id), { return lengthBytesUTF8(Module.mtfFetches.get(id).error) + 1; });
EM_JS(void, fetcherror, (int id, char* to, int size), { stringToUTF8(Module.mtfFetches.get(id).error, to, size); });
// Forgets a fetch; aborts it when it is still under way.
EM_JS(void, fetchforget, (int id), {
    const slot = Module.mtfFetches && Module.mtfFetches.get(id);
    if (!slot)
        return;
    if (!slot.done)
        slot.controller.abort();
    Module.mtfFetches.delete(id);
});
EM_JS(void, fetchendall, (), {
    if (!Module.mtfFetches)
        return;
    for (const slot of Module.mtfFetches.values())
        if (!slot.done)
            slot.controller.abort();
});

class Fetch final : public HttpExchange {
public:
    explicit Fetch(int id) : id(id) {}
    ~Fetch() override { fetchforget(id); }
    bool done() override { return fetchdone(id) == 1; }
    HttpAnswer answer() override
    {
        HttpAnswer a;
        a.status = fetchstatus(id);
        a.body.resize(std::size_t(fetchsize(id)));
        if (!a.body.empty())
            fetchbody(id, reinterpret_cast<unsigned char*>(a.body.data()));
        std::string error(std::size_t(fetcherrorsize(id)), '\0');
        fetcherror(id, error.data(), int(error.size()));
        a.error = error.c_str();
        return a;
    }

private:
    int id;
};
} // namespace

std::unique_ptr<HttpExchange> sendrequest(const HttpRequest& request)
{
    std::string headers;
    for (const auto& [name, value] : request.headers)
        headers += name + "\n" + value + "\n";
    return std::make_unique<Fetch>(fetchstart(request.method.c_str(), request.url.c_str(), headers.c_str(),
                                              reinterpret_cast<const unsigned char*>(request.body.data()),
                                              int(request.body.size()), request.seconds, int(httpmaxanswer)));
}

void endexchanges(int) { fetchendall(); }

} // namespace platform
