#pragma once

// Counts heap allocations and mutex locks made by the calling thread while a
// guard is armed. The allocation functions and pthread_mutex_lock of this
// test binary are replaced (see RealtimeGuard.cpp), so anything that reaches
// malloc, operator new or a mutex on the audio path is seen.
namespace RealtimeGuard
{
    struct Counts
    {
        long allocations = 0;
        long locks = 0;
    };

    void arm() noexcept;
    Counts disarm() noexcept;

    class Scope
    {
    public:
        Scope() noexcept { arm(); }
        ~Scope() noexcept
        {
            if (! done)
                disarm();
        }
        Counts finish() noexcept
        {
            done = true;
            return disarm();
        }

    private:
        bool done = false;
    };
}
