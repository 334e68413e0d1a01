#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A plain-HTTP server on 127.0.0.1 (ephemeral port) that stands in for the
// outside services in tests. It tells the services apart by path and query,
// records every request, and answers from fixtures or as told: an error
// status, an empty body, text that is not JSON, a slow endless trickle, or
// nothing at all. A TLS handshake is refused (the connection is closed), as a
// plain server would, and counted.
class LoopbackServer
{
public:
    struct Request
    {
        juce::String service;   // see serviceFor
        juce::String method;
        juce::String path;      // without the query
        juce::String query;     // raw, still percent-encoded
        juce::StringPairArray headers;

        // The decoded value of a query parameter.
        juce::String parameter (const juce::String& name) const;
    };

    enum class Mode { normal, emptyBody, trickle, stall, closeAtOnce };

    // An answer body; literals are taken as UTF-8, as the fixtures are written.
    struct Body
    {
        Body() = default;
        Body (const char* utf8) : text (juce::String::fromUTF8 (utf8)) {}
        Body (const juce::String& t) : text (t) {}

        // Exactly these bytes, valid UTF-8 or not.
        static Body bytes (std::string raw)
        {
            Body b;
            b.raw = std::move (raw);
            b.isRaw = true;
            return b;
        }

        juce::String text;
        std::string raw;
        bool isRaw = false;
    };

    struct Reply
    {
        int status = 200;
        Body body;
        Mode mode = Mode::normal;
    };

    using Handler = std::function<Reply (const Request&)>;

    LoopbackServer();
    ~LoopbackServer();

    int getPort() const noexcept { return port; }

    // Answers for one service: "forecast", "ip-api", "ipwho", "freeipapi",
    // "ipapi", "reverse", "lookup", "search". Unrouted services answer 404.
    void on (const juce::String& service, Handler handler);
    void on (const juce::String& service, const Reply& reply);
    void on (const juce::String& service, const Body& jsonBody);

    // The fixture answers of every service (the forecast's temperature steps
    // by one degree per request so that successive passes differ; its hourly
    // form answers forecast_days days of hours).
    void serveFixtures();

    std::vector<Request> requests() const;
    std::vector<Request> requestsFor (const juce::String& service) const;
    int tlsAttempts() const noexcept { return tlsHandshakes.load(); }
    void clearRequests();

    // Which service a request is for, from its path and query.
    static juce::String serviceFor (const juce::String& path, const juce::String& query);

private:
    void acceptLoop();
    void serve (std::shared_ptr<juce::StreamingSocket> socket);
    bool readRequest (juce::StreamingSocket& socket, Request& request);
    void answer (juce::StreamingSocket& socket, const Reply& reply);
    bool pause (int ms) const;

    juce::StreamingSocket listener;
    int port = 0;
    std::atomic<bool> stopping { false };
    std::atomic<int> tlsHandshakes { 0 };
    std::atomic<int> forecastCount { 0 };

    mutable std::mutex lock;
    std::map<juce::String, Handler> handlers;
    std::vector<Request> recorded;
    std::vector<std::shared_ptr<juce::StreamingSocket>> connections;
    std::vector<std::thread> workers;
    std::thread acceptor;
};
