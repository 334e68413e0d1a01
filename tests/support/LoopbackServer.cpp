/*
 * Plays the outside weather and place services on a loopback port, speaking plain HTTP or TLS on
 * the same port and misbehaving on request. An acceptor thread gives each connection a worker,
 * which peeks at the first byte, runs a handshake if needed, reads one request head, records it
 * and sends the reply its handler chooses. Handlers, recorded requests, TLS credentials and the
 * worker list are shared between threads under one lock. Waits are cut into short slices that
 * check a stop flag, so destruction does not have to wait for a silent client.
 */
#include "support/LoopbackServer.h"

#include "support/Fixtures.h"

#include <gnutls/gnutls.h>

#include <sys/socket.h>

// The server's certificate and key, loaded once and shared by connections.
class LoopbackServer::TlsCredentials
{
public:
    // Leaves loaded false when allocation fails or the PEM files cannot be used; serveTls checks
    // it before installing the credentials.
    TlsCredentials (const juce::File& chain, const juce::File& key)
    {
        if (gnutls_certificate_allocate_credentials (&credentials) != GNUTLS_E_SUCCESS)
            return;
        loaded = gnutls_certificate_set_x509_key_file (credentials, chain.getFullPathName().toRawUTF8(),
                                                       key.getFullPathName().toRawUTF8(), GNUTLS_X509_FMT_PEM)
                 == GNUTLS_E_SUCCESS;
    }

    ~TlsCredentials()
    {
        if (credentials != nullptr)
            gnutls_certificate_free_credentials (credentials);
    }

    gnutls_certificate_credentials_t credentials = nullptr;
    bool loaded = false;
};

// One connection's byte stream, plain or inside TLS.
class LoopbackServer::Channel
{
public:
    explicit Channel (juce::StreamingSocket& s) : socket (s) {}

    ~Channel()
    {
        if (session != nullptr)
            gnutls_deinit (session);
    }

    // Runs the server side of a TLS handshake; false when it failed.
    bool startTls (const TlsCredentials& credentials)
    {
        if (gnutls_init (&session, GNUTLS_SERVER) != GNUTLS_E_SUCCESS
            || gnutls_set_default_priority (session) != GNUTLS_E_SUCCESS
            || gnutls_credentials_set (session, GNUTLS_CRD_CERTIFICATE, credentials.credentials) != GNUTLS_E_SUCCESS)
            return false;

        // GnuTLS keeps this pointer for its callbacks, so the Channel must stay at the same
        // address while the session lives.
        gnutls_transport_set_ptr (session, this);
        // Sending goes through sendRaw so that MSG_NOSIGNAL applies to TLS traffic as well.
        gnutls_transport_set_push_function (session, [] (gnutls_transport_ptr_t self, const void* data, size_t size) -> ssize_t {
            return static_cast<Channel*> (self)->sendRaw (data, size);
        });
        gnutls_transport_set_pull_function (session, [] (gnutls_transport_ptr_t self, void* data, size_t size) -> ssize_t {
            return ::recv (static_cast<Channel*> (self)->socket.getRawSocketHandle(), data, size, 0);
        });
        // With a custom pull function, GnuTLS needs this one too for the handshake timeout to
        // work. waitUntilReady already returns what it expects: positive for readable, 0 for a
        // timeout, -1 for an error.
        gnutls_transport_set_pull_timeout_function (session, [] (gnutls_transport_ptr_t self, unsigned int ms) -> int {
            return static_cast<Channel*> (self)->socket.waitUntilReady (true, (int) ms);
        });
        gnutls_handshake_set_timeout (session, 5000);

        int result;
        // Non-fatal results, such as an interrupted call or a warning alert, only mean that the
        // handshake has to be called again.
        do
            result = gnutls_handshake (session);
        while (result < 0 && gnutls_error_is_fatal (result) == 0);
        return result == GNUTLS_E_SUCCESS;
    }

    bool isTls() const noexcept { return session != nullptr; }

    // 1 readable, 0 not within ms, -1 closed or failed.
    int waitUntilReadable (int ms)
    {
        // GnuTLS may already hold decrypted bytes from an earlier record. The socket would not
        // report those as readable, so the wait could time out with data at hand.
        if (session != nullptr && gnutls_record_check_pending (session) > 0)
            return 1;
        return socket.waitUntilReady (true, ms);
    }

    int read (char* buffer, int size)
    {
        // The false argument returns whatever has arrived instead of blocking until the buffer is
        // full.
        if (session == nullptr)
            return socket.read (buffer, size, false);

        ssize_t n;
        do
            n = gnutls_record_recv (session, buffer, (size_t) size);
        while (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED);
        return n < 0 ? -1 : (int) n;
    }

    bool send (const std::string& text)
    {
        if (session == nullptr)
            return sendRaw (text.data(), text.size()) == (ssize_t) text.size();

        size_t sent = 0;
        while (sent < text.size())
        {
            // One call sends at most one record. With 16384-byte records, 40000 bytes go out as
            // 16384, 16384 and 7232. After an interruption sent is unchanged, so the retry repeats
            // the same arguments, as GnuTLS requires.
            const auto n = gnutls_record_send (session, text.data() + sent, text.size() - sent);
            if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED)
                continue;
            if (n < 0)
                return false;
            sent += (size_t) n;
        }
        return true;
    }

    // Ends the connection with a reset instead of an orderly close (and, over
    // TLS, without the closing alert).
    void reset()
    {
        // Lingering switched on with a time of zero makes close() drop unsent data and send a
        // reset.
        const linger abortive { 1, 0 };
        ::setsockopt (socket.getRawSocketHandle(), SOL_SOCKET, SO_LINGER, &abortive, sizeof (abortive));
        socket.close();
    }

    bool isConnected() const { return socket.isConnected(); }

private:
    ssize_t sendRaw (const void* data, size_t size)
    {
        // MSG_NOSIGNAL: a client that hung up must not raise SIGPIPE in the tests.
        return ::send (socket.getRawSocketHandle(), data, size, MSG_NOSIGNAL);
    }

    // Not owned: the socket must outlive the channel. serve() ensures this by holding a shared
    // pointer to it.
    juce::StreamingSocket& socket;
    // Null means a plain connection; the reading and sending methods choose their path by it. It
    // is set from the start of startTls, so isTls() is also true after a failed handshake.
    gnutls_session_t session = nullptr;
};

// Returns the unescaped value of the first parameter with exactly this name. A missing parameter
// and one with an empty value both give an empty string.
juce::String LoopbackServer::Request::parameter (const juce::String& name) const
{
    for (const auto& pair : juce::StringArray::fromTokens (query, "&", {}))
        if (pair.upToFirstOccurrenceOf ("=", false, false) == name)
            return juce::URL::removeEscapeChars (pair.fromFirstOccurrenceOf ("=", false, false));
    return {};
}

LoopbackServer::LoopbackServer()
{
    // Port 0 lets the system pick a free port, so servers in parallel tests do not collide. If
    // listening fails, no acceptor thread is started.
    if (! listener.createListener (0, "127.0.0.1"))
        return;
    port = listener.getBoundPort();
    acceptor = std::thread ([this] { acceptLoop(); });
}

LoopbackServer::~LoopbackServer()
{
    // The order matters: the flag ends the accept loop, and once the acceptor is joined no new
    // worker can be added to the list taken below.
    stopping = true;
    if (acceptor.joinable())
        acceptor.join();
    listener.close();

    std::vector<std::thread> finishing;
    {
        const std::lock_guard<std::mutex> guard (lock);
        finishing.swap (workers);
    }
    // Joined without the lock, because a worker still needs it to record its request and find its
    // handler; holding it here would deadlock.
    for (auto& worker : finishing)
        worker.join();
}

// Replaces any earlier handler for the service. Both other overloads end up here. A request whose
// handler has already been copied is still answered by the old one.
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
    on ("forecast", [this] (const Request& r) {
        // The hourly form of the request asks for forecast_days days of
        // hours (the service's own default is seven).
        if (r.parameter ("hourly").isNotEmpty())
        {
            const auto days = r.parameter ("forecast_days");
            // The upper limit matches the fixture, whose dates run out after 16 days. A request
            // for 20 days gets 16, and one for 0 or for text that is no number gets 1.
            return Reply { 200, Fixtures::hourlyForecast (days.isEmpty() ? 7 : juce::jlimit (1, 16, days.getIntValue())), Mode::normal };
        }
        // Successive answers step through ten temperatures from 10.0 to 19.0, so a test can tell a
        // fresh fetch from the one before.
        return Reply { 200, Fixtures::forecast (10.0 + (forecastCount++ % 10)), Mode::normal };
    });
    on ("ip-api", Fixtures::ipApi);
    on ("ipwho", Fixtures::ipwho);
    on ("freeipapi", Fixtures::freeIpApi);
    on ("ipapi", Fixtures::ipapi);
    on ("reverse", [] (const Request& r) {
        return Reply { 200, r.parameter ("accept-language") == "ja" ? Fixtures::reverseJa : Fixtures::reverseEn, Mode::normal };
    });
    on ("lookup", Fixtures::lookup);
    // An empty array means that the search found nothing; tests that need hits install their own
    // handler.
    on ("search", "[]");
}

// Returns a copy, so a test can walk through it while workers go on recording.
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

// Two location services share the path /json/, and only the query tells them apart: the one asked
// with fields= is ip-api.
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

// Sleeps in 10 ms steps and returns false as soon as the server is stopping, which also ends the
// trickle loop.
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
        // The short timeout lets the loop notice the stop flag; a blocking accept would keep the
        // destructor waiting for another client.
        if (listener.waitUntilReady (true, 20) != 1)
            continue;

        std::shared_ptr<juce::StreamingSocket> socket (listener.waitForNextConnection());
        if (socket == nullptr)
            continue;

        const std::lock_guard<std::mutex> guard (lock);
        workers.emplace_back ([this, socket] { serve (socket); });
    }
}

bool LoopbackServer::readRequest (Channel& channel, Request& request)
{
    std::string head;
    char buffer[1024];

    // Only silent waits count towards the 5000 ms, so a slow client that keeps sending is not cut
    // off by it. The size check bounds a head that never ends.
    for (int waited = 0; head.find ("\r\n\r\n") == std::string::npos;)
    {
        if (stopping || waited > 5000 || head.size() > 65536)
            return false;

        const int ready = channel.waitUntilReadable (20);
        if (ready < 0)
            return false;
        if (ready == 0)
        {
            waited += 20;
            continue;
        }

        const int n = channel.read (buffer, (int) sizeof (buffer));
        if (n <= 0)
            return false;
        head.append (buffer, (size_t) n);
    }

    // Only the part before the blank line is parsed. Any body bytes that came with the same read
    // are dropped.
    auto lines = juce::StringArray::fromLines (juce::String::fromUTF8 (head.data(), (int) head.find ("\r\n\r\n")));
    const auto requestLine = juce::StringArray::fromTokens (lines[0], " ", {});
    if (requestLine.size() < 2)
        return false;

    request.method = requestLine[0];
    const auto target = requestLine[1];
    request.path = target.upToFirstOccurrenceOf ("?", false, false);
    request.query = target.fromFirstOccurrenceOf ("?", false, false);
    request.service = serviceFor (request.path, request.query);
    request.overTls = channel.isTls();

    // Splits at the first colon only, so a Host value such as localhost:8080 keeps its port.
    for (int i = 1; i < lines.size(); ++i)
        if (lines[i].contains (":"))
            request.headers.set (lines[i].upToFirstOccurrenceOf (":", false, false).trim(),
                                 lines[i].fromFirstOccurrenceOf (":", false, false).trim());
    return true;
}

void LoopbackServer::answer (Channel& channel, const Reply& reply)
{
    // Keeps the connection open and silent until the client gives up.
    const auto holdSilently = [this, &channel] {
        while (! stopping && channel.isConnected())
        {
            const int ready = channel.waitUntilReadable (20);
            if (ready < 0)
                return;
            if (ready == 1)
            {
                char c;
                // Incoming bytes are thrown away. Reading them is also how a hang-up is noticed: a
                // closed socket reports readable, then the read returns 0.
                if (channel.read (&c, 1) <= 0)
                    return;
            }
        }
    };

    // A raw body is sent byte for byte, without passing through a juce::String. The length in the
    // header counts UTF-8 bytes, so three Japanese characters count as 9.
    const std::string body = reply.mode == Mode::emptyBody ? std::string() : (reply.body.isRaw ? reply.body.raw : reply.body.text.toStdString());
    const std::string head = "HTTP/1.1 " + std::to_string (reply.status) + (reply.status < 300 ? " OK" : " Error") + "\r\n"
                             + "Content-Type: application/json; charset=utf-8\r\n"
                             + "Content-Length: " + std::to_string (body.size()) + "\r\n"
                             + (reply.location.isEmpty() ? std::string() : "Location: " + reply.location.toStdString() + "\r\n")
                             + "Connection: close\r\n\r\n";

    switch (reply.mode)
    {
        case Mode::closeAtOnce:
            return;

        case Mode::stall:
            holdSilently();
            return;

        case Mode::stallAfterHeaders:
            // The header announces the full body length but no body follows, so the client is left
            // waiting in the middle of an answer.
            if (channel.send (head))
                holdSilently();
            return;

        case Mode::resetMidBody:
            // Announces the whole length but sends half: 50 bytes of a 100-byte body.
            if (channel.send (head + body.substr (0, body.size() / 2)))
            {
                // Gives the client time to read that half, since a reset can discard data it has
                // not read yet.
                pause (50);
                channel.reset();
            }
            return;

        case Mode::trickle:
            // Without a Content-Length the body ends only when the connection closes. The reply's
            // own status and body are not used in this mode.
            if (! channel.send ("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n["))
                return;
            // One byte at a time, for ever: only the client's deadline ends it.
            while (pause (20) && channel.send (" "))
            {
            }
            return;

        case Mode::emptyBody:
        case Mode::normal:
            break;
    }

    channel.send (head + body);
}

bool LoopbackServer::serveTls (const juce::File& certificateChain, const juce::File& key)
{
    auto credentials = std::make_shared<TlsCredentials> (certificateChain, key);
    // Files that fail to load leave the credentials in use as they were.
    if (! credentials->loaded)
        return false;
    const std::lock_guard<std::mutex> guard (lock);
    tls = std::move (credentials);
    return true;
}

void LoopbackServer::serve (std::shared_ptr<juce::StreamingSocket> socket)
{
    Channel channel (*socket);

    // The first byte tells a TLS client hello (0x16) from a plain request.
    unsigned char first = 0;
    // Waits about five seconds for the first byte. If none comes, first stays 0 and the connection
    // is closed without being recorded.
    for (int waited = 0; ! stopping && waited <= 5000; waited += 20)
    {
        const int ready = socket->waitUntilReady (true, 20);
        if (ready < 0)
            break;
        if (ready == 1)
        {
            // MSG_PEEK leaves the byte in the socket, because the handshake or the request parser
            // has to read it again.
            if (::recv (socket->getRawSocketHandle(), &first, 1, MSG_PEEK) != 1)
                first = 0;
            break;
        }
    }

    bool usable = first != 0;
    if (first == 0x16)
    {
        // Counts every client hello, including those refused or stalled below.
        ++tlsHandshakes;
        std::shared_ptr<TlsCredentials> credentials;
        {
            const std::lock_guard<std::mutex> guard (lock);
            // This copy keeps the credentials alive through the handshake even if serveTls
            // replaces them meanwhile.
            credentials = tls;
        }

        if (credentials == nullptr)
            usable = false; // a plain server: the handshake is refused
        else if (handshake == Handshake::stall)
        {
            // No session exists yet, so the client hello is read as raw bytes and discarded while
            // the client waits for an answer to it.
            answer (channel, Reply { 200, "", Mode::stall });
            usable = false;
        }
        else if (! channel.startTls (*credentials))
        {
            ++tlsHandshakeFailures;
            usable = false;
        }
    }

    Request request;
    const bool received = usable && readRequest (channel, request);
    // Under TLS 1.3 a client checks the certificate after the server's side
    // of the handshake is done, and refuses it with an alert instead of a
    // request.
    if (usable && ! received && channel.isTls())
        ++tlsHandshakeFailures;
    if (received)
    {
        Handler handler;
        {
            const std::lock_guard<std::mutex> guard (lock);
            // Recorded before the answer goes out, so a test that has its reply also finds the
            // request in the list.
            recorded.push_back (request);
            const auto it = handlers.find (request.service);
            if (it != handlers.end())
                handler = it->second;
        }
        // The handler runs on a copy and outside the lock, so it may be slow or call requests()
        // without a deadlock. Services with no handler get a 404.
        answer (channel, handler ? handler (request) : Reply { 404, R"({"error":"not found"})", Mode::normal });
    }
    socket->close();
}
