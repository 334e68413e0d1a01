#pragma once

#include <functional>
#include <string>
#include <vector>

// Host names turned into numeric addresses in a way the caller can walk away
// from. The system's resolver (getaddrinfo) cannot be cancelled and, when the
// network's name server does not answer, blocks for many seconds; a request
// that waited on it inside the transport would hold the service thread, and
// at unload the host, for as long. So each lookup runs on a detached thread
// of its own, and the caller waits only until its time-out or stop request.
namespace NameLookup
{
    // Polled while a lookup runs; true abandons it at once.
    using StopCheck = std::function<bool()>;

    // True for an IPv4 or IPv6 address written as numbers (an IPv6 one with
    // or without brackets): nothing to look up.
    bool isNumericAddress (const std::string& host);

    // The addresses of host as text (IPv6 ones in brackets), in the order
    // the resolver gave them, without repeats. Empty when the name does not
    // resolve, timeoutMs pass, shouldStop turns true, or an earlier lookup
    // that was given up is still unanswered: the resolver is then evidently
    // not answering, and asking it again would only cost another time-out.
    std::vector<std::string> resolve (const std::string& host, int timeoutMs, const StopCheck& shouldStop = {});

    // Lookups given up on whose thread is still waiting for the resolver.
    int unansweredLookups() noexcept;
}
