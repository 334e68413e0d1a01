#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// An HTTP server on 127.0.0.1 (ephemeral port) that stands in for the
// outside services in tests. It tells the services apart by path and query,
// records every request, and answers from fixtures or as told: an error
// status, an empty body, text that is not JSON, a slow endless trickle, a
// stall before or after the headers, a reset in mid-body, or nothing at all.
// Until serveTls is called a TLS handshake is refused (the connection is
// closed), as a plain server would, and counted; after it, a connection that
// opens with a TLS handshake is served over TLS and one that does not is
// still served as plain HTTP, on the same port.
class LoopbackServer
{
public:
    struct Request
    {
        juce::String service; // see serviceFor
        juce::String method;
        juce::String path;  // without the query
        juce::String query; // raw, still percent-encoded
        juce::StringPairArray headers;
        bool overTls = false;

        // The decoded value of a query parameter.
        juce::String parameter (const juce::String& name) const;
    };

    enum class Mode
    {
        normal,
        emptyBody,
        trickle,
        stall,
        stallAfterHeaders,
        resetMidBody,
        closeAtOnce
    };

    // What a TLS connection meets before any request: a completed handshake,
    // or a server that reads the client's hello and never answers it.
    enum class Handshake
    {
        complete,
        stall
    };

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
        Reply() {}
        Reply (int s, Body b, Mode m = Mode::normal) : status (s), body (std::move (b)), mode (m) {}
        Reply (int s, Body b, Mode m, juce::String to) : status (s), body (std::move (b)), mode (m), location (std::move (to)) {}

        int status = 200;
        Body body;
        Mode mode = Mode::normal;
        juce::String location; // sent as a Location header when not empty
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
    // TLS connections that ended before a request: the handshake failed, or
    // the client refused our certificate after it.
    int tlsFailures() const noexcept { return tlsHandshakeFailures.load(); }

    // Serves TLS from now on with this certificate chain and key (PEM files).
    // False when they cannot be read.
    bool serveTls (const juce::File& certificateChain, const juce::File& key);
    void setHandshake (Handshake h) noexcept { handshake = h; }
    void clearRequests();

    // Which service a request is for, from its path and query.
    static juce::String serviceFor (const juce::String& path, const juce::String& query);

    class Channel;
    class TlsCredentials;

private:
    void acceptLoop();
    void serve (std::shared_ptr<juce::StreamingSocket> socket);
    bool readRequest (Channel& channel, Request& request);
    void answer (Channel& channel, const Reply& reply);
    bool pause (int ms) const;

    juce::StreamingSocket listener;
    int port = 0;
    std::atomic<bool> stopping { false };
    std::atomic<int> tlsHandshakes { 0 };
    std::atomic<int> tlsHandshakeFailures { 0 };
    std::atomic<Handshake> handshake { Handshake::complete };
    std::shared_ptr<TlsCredentials> tls;
    std::atomic<int> forecastCount { 0 };

    mutable std::mutex lock;
    std::map<juce::String, Handler> handlers;
    std::vector<Request> recorded;
    std::vector<std::shared_ptr<juce::StreamingSocket>> connections;
    std::vector<std::thread> workers;
    std::thread acceptor;
};
