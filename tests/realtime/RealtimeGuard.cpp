/*
 * Replaces the allocation functions, operator new and delete, and the mutex lock calls for the
 * test binary, and counts the calls a thread makes while it is armed. The operators go through the
 * C functions here, which count and then forward to glibc, so one new counts once. Mutex calls
 * forward through pointers looked up with dlsym. The flag and counters are thread-local, so other
 * threads neither disturb a measurement nor show up in it.
 */
#include "RealtimeGuard.h"

#include <cstddef>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

// glibc's own entry points, so the replacements can forward without
// recursing into themselves.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void __libc_free (void*);
    void* __libc_memalign (size_t, size_t);
}

namespace
{
    // Plain thread-locals with constant initialisation live in static TLS,
    // so reading them never allocates.
    thread_local bool armed = false;
    thread_local long allocationCount = 0;
    thread_local long lockCount = 0;

    inline void noteAllocation() noexcept
    {
        if (armed)
            ++allocationCount;
    }

    using MutexFunction = int (*) (pthread_mutex_t*);

    MutexFunction realMutexLock() noexcept
    {
        // The first call does the lookup and later ones only read the static, so a mutex locked
        // before the constant below is initialised still finds its target.
        static MutexFunction fn = reinterpret_cast<MutexFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        return fn;
    }

    MutexFunction realMutexTryLock() noexcept
    {
        static MutexFunction fn = reinterpret_cast<MutexFunction> (dlsym (RTLD_NEXT, "pthread_mutex_trylock"));
        return fn;
    }

    // Resolve both before any test arms the guard.
    [[maybe_unused]] const bool resolved = realMutexLock() != nullptr && realMutexTryLock() != nullptr;
}

void RealtimeGuard::arm() noexcept
{
    // Counting starts from zero, so arming again discards what this thread has counted so far.
    allocationCount = 0;
    lockCount = 0;
    armed = true;
}

RealtimeGuard::Counts RealtimeGuard::disarm() noexcept
{
    // The counters keep their values until the next arm, so a second disarm returns the same
    // numbers.
    armed = false;
    return { allocationCount, lockCount };
}

extern "C"
{
    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, size_t size)
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }

    void free (void* p)
    {
        // Releasing memory enters the heap as well and so counts like an allocation; a null
        // pointer does no heap work and is left out.
        if (p != nullptr)
            noteAllocation();
        __libc_free (p);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** out, size_t alignment, size_t size)
    {
        noteAllocation();
        *out = __libc_memalign (alignment, size);
        return *out != nullptr ? 0 : 12; // ENOMEM
    }

    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        if (armed)
            ++lockCount;
        return realMutexLock() (m);
    }

    int pthread_mutex_trylock (pthread_mutex_t* m)
    {
        // Counted before the attempt, so a try that fails to get the mutex is counted as well.
        if (armed)
            ++lockCount;
        return realMutexTryLock() (m);
    }
}

void* operator new (std::size_t size)
{
    // Operator new must return a non-null pointer even for size zero, while malloc (0) may return
    // null. Asking for one byte makes null mean failure only.
    if (void* p = malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }

void* operator new (std::size_t size, std::align_val_t alignment)
{
    // In glibc, memory from memalign is released with plain free, so the aligned deletes below
    // need no path of their own.
    if (void* p = memalign ((size_t) alignment, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t alignment) { return operator new (size, alignment); }

void operator delete (void* p) noexcept { free (p); }
void operator delete[] (void* p) noexcept { free (p); }
void operator delete (void* p, std::size_t) noexcept { free (p); }
void operator delete[] (void* p, std::size_t) noexcept { free (p); }
void operator delete (void* p, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { free (p); }
