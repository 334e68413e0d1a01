#include "support/LoopbackServer.h"

#include "support/Fixtures.h"

#include <sys/socket.h>

juce::String LoopbackServer::Request::parameter (const juce::String& name) const
{
    for (const auto& pair : juce::StringArray::fromTokens (query, "&", {}))
        if (pair.upToFirstOccurrenceOf ("=", false, false) == name)
            return juce::URL::removeEscapeChars (pair.fromFirstOccurrenceOf ("=", false, false));
    return {};
}

LoopbackServer::LoopbackServer()
{
    if (! listener.createListener (0, "127.0.0.1"))
        return;
    port = listener.getBoundPort();
    acceptor = std::thread ([this] { acceptLoop(); });
}

LoopbackServer::~LoopbackServer()
{
    stopping = true;
    if (acceptor.joinable())
        acceptor.join();
    listener.close();

    std::vector<std::thread> finishing;
    {
        const std::lock_guard<std::mutex> guard (lock);
        finishing.swap (workers);
    }
    for (auto& worker : finishing)
        worker.join();
}

void LoopbackServer::on (const juce::String& service, Handler handler)
{
    const std::lock_guard<std::mutex> guard (lock);
    handlers[service] = std::move (handler);
}

void LoopbackServer::on (const juce::String& service, const Reply& reply)
{
    on (service, [reply] (const Request&) { return reply; });
}

void LoopbackServer::on (const juce::String& service, const Body& jsonBody)
{
    on (service, Reply { 200, jsonBody, Mode::normal });
}

void LoopbackServer::serveFixtures()
{
    on ("forecast", [this] (const Request& r)
    {
        // The hourly form of the request asks for forecast_days days of
        // hours (the service's own default is seven).
        if (r.parameter ("hourly").isNotEmpty())
        {
            const auto days = r.parameter ("forecast_days");
            return Reply { 200, Fixtures::hourlyForecast (days.isEmpty() ? 7 : juce::jlimit (1, 16, days.getIntValue())), Mode::normal };
        }
        return Reply { 200, Fixtures::forecast (10.0 + (forecastCount++ % 10)), Mode::normal };
    });
    on ("ip-api", Fixtures::ipApi);
    on ("ipwho", Fixtures::ipwho);
    on ("freeipapi", Fixtures::freeIpApi);
    on ("ipapi", Fixtures::ipapi);
    on ("reverse", [] (const Request& r)
    {
        return Reply { 200, r.parameter ("accept-language") == "ja" ? Fixtures::reverseJa : Fixtures::reverseEn, Mode::normal };
    });
    on ("lookup", Fixtures::lookup);
    on ("search", "[]");
}

std::vector<LoopbackServer::Request> LoopbackServer::requests() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return recorded;
}

std::vector<LoopbackServer::Request> LoopbackServer::requestsFor (const juce::String& service) const
{
    std::vector<Request> result;
    for (auto& r : requests())
        if (r.service == service)
            result.push_back (r);
    return result;
}

void LoopbackServer::clearRequests()
{
    const std::lock_guard<std::mutex> guard (lock);
    recorded.clear();
}

juce::String LoopbackServer::serviceFor (const juce::String& path, const juce::String& query)
{
    if (path.startsWith ("/v1/forecast"))
        return "forecast";
    if (path == "/json/")
        return query.contains ("fields=") ? "ip-api" : "ipapi";
    if (path == "/api/json/")
        return "freeipapi";
    if (path == "/")
        return "ipwho";
    if (path.startsWith ("/reverse"))
        return "reverse";
    if (path.startsWith ("/lookup"))
        return "lookup";
    if (path.startsWith ("/search"))
        return "search";
    return "unknown";
}

bool LoopbackServer::pause (int ms) const
{
    for (int waited = 0; waited < ms; waited += 10)
    {
        if (stopping)
            return false;
        juce::Thread::sleep (10);
    }
    return ! stopping;
}

void LoopbackServer::acceptLoop()
{
    while (! stopping)
    {
        if (listener.waitUntilReady (true, 20) != 1)
            continue;

        std::shared_ptr<juce::StreamingSocket> socket (listener.waitForNextConnection());
        if (socket == nullptr)
            continue;

        const std::lock_guard<std::mutex> guard (lock);
        workers.emplace_back ([this, socket] { serve (socket); });
    }
}

bool LoopbackServer::readRequest (juce::StreamingSocket& socket, Request& request)
{
    std::string head;
    char buffer[1024];

    for (int waited = 0; head.find ("\r\n\r\n") == std::string::npos; )
    {
        if (stopping || waited > 5000 || head.size() > 65536)
            return false;

        const int ready = socket.waitUntilReady (true, 20);
        if (ready < 0)
            return false;
        if (ready == 0)
        {
            waited += 20;
            continue;
        }

        const int n = socket.read (buffer, (int) sizeof (buffer), false);
        if (n <= 0)
            return false;

        // A TLS client hello: this server speaks plain HTTP only.
        if (head.empty() && (unsigned char) buffer[0] == 0x16)
        {
            ++tlsHandshakes;
            return false;
        }
        head.append (buffer, (size_t) n);
    }

    auto lines = juce::StringArray::fromLines (juce::String::fromUTF8 (head.data(), (int) head.find ("\r\n\r\n")));
    const auto requestLine = juce::StringArray::fromTokens (lines[0], " ", {});
    if (requestLine.size() < 2)
        return false;

    request.method = requestLine[0];
    const auto target = requestLine[1];
    request.path = target.upToFirstOccurrenceOf ("?", false, false);
    request.query = target.fromFirstOccurrenceOf ("?", false, false);
    request.service = serviceFor (request.path, request.query);

    for (int i = 1; i < lines.size(); ++i)
        if (lines[i].contains (":"))
            request.headers.set (lines[i].upToFirstOccurrenceOf (":", false, false).trim(),
                                 lines[i].fromFirstOccurrenceOf (":", false, false).trim());
    return true;
}

void LoopbackServer::answer (juce::StreamingSocket& socket, const Reply& reply)
{
    const auto send = [&socket] (const std::string& text)
    {
        // MSG_NOSIGNAL: a client that hung up must not raise SIGPIPE in the tests.
        return ::send (socket.getRawSocketHandle(), text.data(), text.size(), MSG_NOSIGNAL) == (ssize_t) text.size();
    };

    switch (reply.mode)
    {
        case Mode::closeAtOnce:
            return;

        case Mode::stall:
            // Keep the connection open and silent until the client gives up.
            while (! stopping && socket.isConnected())
            {
                if (socket.waitUntilReady (true, 20) == 1)
                {
                    char c;
                    if (socket.read (&c, 1, false) <= 0)
                        return;
                }
            }
            return;

        case Mode::trickle:
            if (! send ("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n["))
                return;
            // One byte at a time, for ever: only the client's deadline ends it.
            while (pause (20) && send (" "))
            {}
            return;

        case Mode::emptyBody:
        case Mode::normal:
            break;
    }

    const std::string body = reply.mode == Mode::emptyBody ? std::string() : (reply.body.isRaw ? reply.body.raw : reply.body.text.toStdString());
    std::string head = "HTTP/1.1 " + std::to_string (reply.status) + (reply.status < 300 ? " OK" : " Error") + "\r\n"
                     + "Content-Type: application/json; charset=utf-8\r\n"
                     + "Content-Length: " + std::to_string (body.size()) + "\r\n"
                     + "Connection: close\r\n\r\n";
    send (head + body);
}

void LoopbackServer::serve (std::shared_ptr<juce::StreamingSocket> socket)
{
    Request request;
    if (readRequest (*socket, request))
    {
        Handler handler;
        {
            const std::lock_guard<std::mutex> guard (lock);
            recorded.push_back (request);
            const auto it = handlers.find (request.service);
            if (it != handlers.end())
                handler = it->second;
        }
        answer (*socket, handler ? handler (request) : Reply { 404, R"({"error":"not found"})", Mode::normal });
    }
    socket->close();
}
