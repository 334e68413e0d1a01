#include "net/NameLookup.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

// Plain C++ and POSIX only (no framework), so that the tests can also build
// it into a small module of its own and unload that.
#if defined(__unix__) || defined(__APPLE__)
#define STRATOLUME_POSIX_LOOKUP 1
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <sys/socket.h>
#endif

namespace
{
    // How often a waiting caller looks at its stop check.
    constexpr int kPollSliceMs = 25;

    // Plain global so that a lookup thread finishing while the process exits
    // never meets a destroyed object.
    std::atomic<int> unanswered { 0 };

    // One lookup, shared by its thread and the caller; whichever lets go last
    // frees it, so the caller may leave at any time.
    struct Pending
    {
        std::mutex lock;
        std::condition_variable finished;
        bool done = false;
        bool abandoned = false;
        std::vector<std::string> addresses;
    };

    std::string withoutBrackets (const std::string& host)
    {
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
            return host.substr (1, host.size() - 2);
        return host;
    }

#if STRATOLUME_POSIX_LOOKUP
    // A host may unload the plug-in's module as soon as its last instance is
    // gone, while a lookup thread still waits in the resolver; when that
    // thread comes back it must find its code (and the libraries it uses)
    // still mapped. So before the first lookup thread exists, the module that
    // holds this code is marked never to be unloaded.
    void keepThisModuleLoaded()
    {
        static std::once_flag once;
        std::call_once (once, [] {
            Dl_info info {};
            if (dladdr (reinterpret_cast<void*> (&keepThisModuleLoaded), &info) != 0 && info.dli_fname != nullptr)
                dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        });
    }

    std::vector<std::string> lookUp (const std::string& host)
    {
        addrinfo hints {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        std::vector<std::string> addresses;
        if (getaddrinfo (host.c_str(), nullptr, &hints, &found) != 0)
            return addresses;

        for (auto* entry = found; entry != nullptr; entry = entry->ai_next)
        {
            char text[INET6_ADDRSTRLEN] {};
            std::string address;
            if (entry->ai_family == AF_INET
                && inet_ntop (AF_INET, &reinterpret_cast<sockaddr_in*> (entry->ai_addr)->sin_addr, text, sizeof (text)) != nullptr)
                address = text;
            else if (entry->ai_family == AF_INET6
                     && inet_ntop (AF_INET6, &reinterpret_cast<sockaddr_in6*> (entry->ai_addr)->sin6_addr, text, sizeof (text)) != nullptr)
                address = std::string ("[") + text + "]";

            if (! address.empty() && std::find (addresses.begin(), addresses.end(), address) == addresses.end())
                addresses.push_back (address);
        }
        freeaddrinfo (found);
        return addresses;
    }
#endif
}

namespace NameLookup
{
    bool isNumericAddress (const std::string& host)
    {
#if STRATOLUME_POSIX_LOOKUP
        unsigned char buffer[sizeof (in6_addr)];
        const auto bare = withoutBrackets (host);
        return inet_pton (AF_INET, bare.c_str(), buffer) == 1 || inet_pton (AF_INET6, bare.c_str(), buffer) == 1;
#else
        return false;
#endif
    }

    int unansweredLookups() noexcept
    {
        return unanswered.load();
    }

    std::vector<std::string> resolve (const std::string& host, int timeoutMs, const StopCheck& shouldStop)
    {
        if (host.empty() || unanswered.load() > 0)
            return {};

#if STRATOLUME_POSIX_LOOKUP
        keepThisModuleLoaded();

        auto pending = std::make_shared<Pending>();
        try
        {
            std::thread ([pending, host] {
                auto addresses = lookUp (host);
                const std::lock_guard<std::mutex> guard (pending->lock);
                pending->addresses = std::move (addresses);
                pending->done = true;
                if (pending->abandoned)
                    unanswered.fetch_sub (1);
                pending->finished.notify_all();
            }).detach();
        }
        catch (const std::system_error&)
        {
            return {}; // no thread to spare: as if the name did not resolve
        }

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (std::max (0, timeoutMs));
        std::unique_lock<std::mutex> guard (pending->lock);
        while (! pending->done)
        {
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline || (shouldStop && shouldStop()))
            {
                pending->abandoned = true;
                unanswered.fetch_add (1);
                return {};
            }
            pending->finished.wait_for (guard, std::min<std::chrono::steady_clock::duration> (deadline - now, std::chrono::milliseconds (kPollSliceMs)));
        }
        return std::move (pending->addresses);
#else
        (void) timeoutMs;
        (void) shouldStop;
        return { host };
#endif
    }
}
