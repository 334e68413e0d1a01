#include "realtime/RealtimeGuard.h"

// ThreadSanitizer owns the allocation and mutex functions of its binaries, so
// this build cannot replace them to count calls: here the guard counts
// nothing. The realtime test binary proves the audio path allocation- and
// lock-free; this build looks for races along the same path.
void RealtimeGuard::arm() noexcept {}

RealtimeGuard::Counts RealtimeGuard::disarm() noexcept
{
    return {};
}
