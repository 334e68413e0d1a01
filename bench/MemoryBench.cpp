// Heap held by a prepared StratolumeAudioProcessor, per sample rate, and by
// each effect unit at 48 kHz. A separate executable: it replaces the C
// allocation functions (which operator new and JUCE's HeapBlock both use)
// with counting ones, and counts only the calling thread, so that the shared
// weather service's thread does not blur the figures.
//
// Usage: stratolume_memory  (prints a table; exits 1 when 48 kHz exceeds 2.5 MiB)

#include "dsp/ColdFx.h"
#include "dsp/GustGate.h"
#include "dsp/OttComp.h"
#include "dsp/PitchWobble.h"
#include "dsp/RainEcho.h"
#include "dsp/ThunderFx.h"
#include "dsp/ToneEq.h"
#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <functional>

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace
{
    thread_local bool counting = false;
    long long liveBytes = 0;

    // Blocks allocated while counting, so that freeing an older block does
    // not subtract what was never added. Open addressing, no allocation.
    constexpr size_t kSlots = 1 << 18;
    void* slots[kSlots];

    size_t slotFor (void* p) { return (size_t) (((uintptr_t) p >> 4) * 0x9E3779B97F4A7C15ull >> 46) & (kSlots - 1); }

    void remember (void* p)
    {
        if (p == nullptr)
            return;
        for (size_t i = slotFor (p);; i = (i + 1) & (kSlots - 1))
            if (slots[i] == nullptr || slots[i] == (void*) 1)
            {
                slots[i] = p;
                liveBytes += (long long) malloc_usable_size (p);
                return;
            }
    }

    void forget (void* p)
    {
        if (p == nullptr)
            return;
        for (size_t i = slotFor (p); slots[i] != nullptr; i = (i + 1) & (kSlots - 1))
            if (slots[i] == p)
            {
                liveBytes -= (long long) malloc_usable_size (p);
                slots[i] = (void*) 1; // tombstone
                return;
            }
    }

    void* counted (void* p)
    {
        if (counting)
        {
            counting = false;
            remember (p);
            counting = true;
        }
        return p;
    }
}

extern "C"
{
    void* malloc (size_t n) { return counted (__libc_malloc (n)); }
    void* calloc (size_t n, size_t size) { return counted (__libc_calloc (n, size)); }
    void* memalign (size_t alignment, size_t n) { return counted (__libc_memalign (alignment, n)); }
    void* aligned_alloc (size_t alignment, size_t n) { return counted (__libc_memalign (alignment, n)); }

    int posix_memalign (void** out, size_t alignment, size_t n)
    {
        *out = counted (__libc_memalign (alignment, n));
        return *out != nullptr ? 0 : 12; // ENOMEM
    }

    void free (void* p)
    {
        forget (p);
        __libc_free (p);
    }

    void* realloc (void* p, size_t n)
    {
        forget (p);
        return counted (__libc_realloc (p, n));
    }
}

namespace
{
    // Bytes still held after make() returns, by what make() allocated.
    long long heldBy (const std::function<void()>& make)
    {
        liveBytes = 0;
        counting = true;
        make();
        counting = false;
        return liveBytes;
    }

    double mib (long long bytes) { return (double) bytes / (1024.0 * 1024.0); }

    template <typename Unit>
    void reportUnit (const char* name, double rate)
    {
        Unit* unit = nullptr;
        const auto bytes = heldBy ([&] {
            unit = new Unit();
            unit->prepare ({ rate, 512, 2 });
        });
        std::printf ("  %-14s %10lld bytes  (%zu in the object)\n", name, bytes, sizeof (Unit));
        delete unit;
    }
}

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;

    // The first processor creates the shared weather service and JUCE's
    // lazily made singletons; keep it alive so that the measured ones hold
    // only what is theirs.
    auto first = std::make_unique<StratolumeAudioProcessor>();
    first->prepareToPlay (48000.0, 512);

    {
        // As a host holds one it has only scanned or loaded, before any
        // prepareToPlay.
        StratolumeAudioProcessor* p = nullptr;
        const auto bytes = heldBy ([&] { p = new StratolumeAudioProcessor(); });
        delete p;
        std::printf ("Heap held by a StratolumeAudioProcessor not yet prepared: %lld bytes = %.3f MiB\n\n", bytes, mib (bytes));
    }

    std::printf ("Heap held by a prepared StratolumeAudioProcessor (stereo, 512-sample blocks):\n");
    long long at48k = 0;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        StratolumeAudioProcessor* p = nullptr;
        const auto bytes = heldBy ([&] {
            p = new StratolumeAudioProcessor();
            p->setRateAndBufferSizeDetails (rate, 512);
            p->prepareToPlay (rate, 512);
        });
        delete p;
        std::printf ("  %6.0f Hz: %10lld bytes = %.3f MiB\n", rate, bytes, mib (bytes));
        if (rate == 48000.0)
            at48k = bytes;
    }

    std::printf ("\nPer unit at 48 kHz, stereo (object plus its own buffers):\n");
    reportUnit<ColdFx> ("ColdFx", 48000.0);
    reportUnit<PitchWobble> ("PitchWobble", 48000.0);
    reportUnit<OttComp> ("OttComp", 48000.0);
    reportUnit<GustGate> ("GustGate", 48000.0);
    reportUnit<ThunderFx> ("ThunderFx", 48000.0);
    reportUnit<RainEcho> ("RainEcho", 48000.0);
    reportUnit<ToneEq> ("ToneEq", 48000.0);
    {
        juce::Reverb* reverb = nullptr;
        const auto bytes = heldBy ([&] {
            reverb = new juce::Reverb();
            reverb->setSampleRate (48000.0);
        });
        std::printf ("  %-14s %10lld bytes\n", "juce::Reverb", bytes);
        delete reverb;
    }

    first.reset();
    const bool withinTarget = mib (at48k) < 2.5;
    std::printf ("\n48 kHz target under 2.5 MiB: %s\n", withinTarget ? "met" : "MISSED");
    return withinTarget ? 0 : 1;
}
