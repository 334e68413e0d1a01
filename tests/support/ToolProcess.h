#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// The built `stratolume` tool as a child process whose id the test holds, so
// it can be signalled, with its standard output and error sent where the
// test says. The child starts with the interruption signals at their default
// and unblocked, whatever the test runner ignores.
class ToolProcess
{
public:
    // A descriptor of -1 sends that stream to /dev/null.
    explicit ToolProcess (const juce::StringArray& args, int standardOutput = -1, int standardError = -1)
    {
        std::vector<std::string> words { STRATOLUME_TOOL_PATH };
        for (const auto& a : args)
            words.push_back (a.toStdString());
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back (w.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        for (const auto& [from, to] : { std::pair (standardOutput, STDOUT_FILENO), std::pair (standardError, STDERR_FILENO) })
        {
            if (from >= 0)
                posix_spawn_file_actions_adddup2 (&actions, from, to);
            else
                posix_spawn_file_actions_addopen (&actions, to, "/dev/null", O_WRONLY, 0);
        }
        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        sigset_t signals;
        sigemptyset (&signals);
        for (int s : { SIGINT, SIGTERM, SIGHUP, SIGPIPE })
            sigaddset (&signals, s);
        posix_spawnattr_setsigdefault (&attributes, &signals);
        sigemptyset (&signals);
        posix_spawnattr_setsigmask (&attributes, &signals);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

        started = posix_spawn (&pid, argv[0], &actions, &attributes, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy (&actions);
        posix_spawnattr_destroy (&attributes);
    }

    ~ToolProcess()
    {
        if (started && status < 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    ToolProcess (const ToolProcess&) = delete;
    ToolProcess& operator= (const ToolProcess&) = delete;

    bool isStarted() const { return started; }
    void signal (int number) { ::kill (pid, number); }

    // How the process ended: its exit code, or 1000 + the number of the
    // signal that killed it; -1 while it still runs after timeoutMs.
    int waitForExit (int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (started && status < 0)
        {
            int raw = 0;
            const auto done = ::waitpid (pid, &raw, WNOHANG);
            if (done == pid)
                status = WIFEXITED (raw) ? WEXITSTATUS (raw) : 1000 + WTERMSIG (raw);
            else if (std::chrono::steady_clock::now() > end)
                return -1;
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return status;
    }

private:
    pid_t pid = -1;
    bool started = false;
    int status = -1;
};

namespace ToolStreams
{
    // Reads `fd` until its writer has gone (or `upTo` bytes came, when
    // given), waiting at most timeoutMs for each piece. A FIFO's read end
    // opened without blocking reports nothing until a writer has come, so a
    // reader may start before the tool opens the FIFO.
    inline juce::MemoryBlock readAll (int fd, int timeoutMs, size_t upTo = 0)
    {
        juce::MemoryBlock bytes;
        char piece[65536];
        while (upTo == 0 || bytes.getSize() < upTo)
        {
            pollfd watch { fd, POLLIN, 0 };
            if (::poll (&watch, 1, timeoutMs) <= 0)
                break;
            const auto got = ::read (fd, piece, sizeof (piece));
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (got <= 0)
                break;
            bytes.append (piece, (size_t) got);
        }
        return bytes;
    }
}
