#include "editor/panels/FrameBlit.h"

#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace
{
    using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;
    using StackContext = juce::RenderingHelpers::StackBasedLowLevelGraphicsContext<SavedState>;
    using RectangleRegion = juce::RenderingHelpers::ClipRegions<SavedState>::RectangleListRegion;

    // The renderer keeps its current state (image, clip, transform, fill)
    // in a protected stack; a pointer to that member, taken in a class
    // derived from it, reads it from any renderer.
    struct StateAccess : juce::LowLevelGraphicsSoftwareRenderer
    {
        static SavedState* currentState (juce::LowLevelGraphicsSoftwareRenderer& renderer)
        {
            constexpr auto member = &StateAccess::stack;
            return (renderer.*member).operator->();
        }
    };

    // One row of opaque RGB pixels into ARGB ones, as PixelARGB::set
    // (PixelRGB) writes them: two pixels at a time from one word of eight
    // bytes (the last two pixels' word would reach past the row), each
    // with its alpha byte set.
    void expandRowByWords (juce::uint8* to, const juce::uint8* from, int count) noexcept
    {
        static_assert (juce::PixelARGB::indexA == 3 && juce::PixelARGB::indexB == 0 && juce::PixelRGB::indexB == 0,
                       "the byte order of little-endian pixels");
        int x = 0;
        for (; x + 3 <= count; x += 2)
        {
            juce::uint64 in;
            std::memcpy (&in, from + 3 * x, sizeof (in));
            const juce::uint64 out = (in & 0xffffffu) | ((in << 8) & 0xffffff00000000u) | 0xff000000ff000000u;
            std::memcpy (to + 4 * x, &out, sizeof (out));
        }
        for (; x < count; ++x)
        {
            to[4 * x] = from[3 * x];
            to[4 * x + 1] = from[3 * x + 1];
            to[4 * x + 2] = from[3 * x + 2];
            to[4 * x + 3] = 0xff;
        }
    }

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    // The same bytes four pixels at a time: one byte shuffle spreads twelve
    // bytes of RGB over sixteen of ARGB, a quarter of the word loop's
    // instructions on the copy a whole animated frame takes. The load of
    // sixteen bytes reads past the four pixels, so the last pixels (whose
    // load would reach past the row) are left to the word loop.
    __attribute__ ((target ("ssse3"))) void expandRowByShuffles (juce::uint8* to, const juce::uint8* from, int count) noexcept
    {
        const auto spread = _mm_setr_epi8 (0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
        const auto alpha = _mm_set1_epi32 ((int) 0xff000000u);
        int x = 0;
        for (; x + 6 <= count; x += 4)
        {
            const auto in = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (from + 3 * x));
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (to + 4 * x), _mm_or_si128 (_mm_shuffle_epi8 (in, spread), alpha));
        }
        expandRowByWords (to + 4 * x, from + 3 * x, count - x);
    }

    void expandRow (juce::uint8* to, const juce::uint8* from, int count) noexcept
    {
        static const bool shuffles = __builtin_cpu_supports ("ssse3");
        if (shuffles)
            expandRowByShuffles (to, from, count);
        else
            expandRowByWords (to, from, count);
    }
#else
    void expandRow (juce::uint8* to, const juce::uint8* from, int count) noexcept
    {
        expandRowByWords (to, from, count);
    }
#endif
}

namespace
{
    // Where the renderer behind g would copy a frame placed by fromDevice:
    // its state, the whole-pixel offset of the frame in its image, and its
    // clip's rectangles. Null where the plain copy does not apply.
    struct Placement
    {
        SavedState* state = nullptr;
        const RectangleRegion* rectangles = nullptr;
        int tx = 0, ty = 0;
        bool clippedAway = false;
    };

    Placement placementIn (juce::Graphics& g, const juce::AffineTransform& fromDevice)
    {
        Placement p;
        auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
        if (renderer == nullptr)
            return p;
        auto* state = StateAccess::currentState (*renderer);
        if (state == nullptr || state->fillType.colour.getAlpha() != 0xff)
            return p;
        // Clipped away entirely: the renderer would draw nothing.
        if (state->clip == nullptr)
        {
            p.state = state;
            p.clippedAway = true;
            return p;
        }
        const auto* rectangles = dynamic_cast<const RectangleRegion*> (state->clip.get());
        if (rectangles == nullptr)
            return p;

        // Placed as the renderer's own blit places an image at low resampling
        // quality: only a translation, rounded to whole pixels.
        const auto t = state->transform.getTransformWith (fromDevice);
        if (! (std::abs (t.mat00 - 1.0f) < 0.002f && std::abs (t.mat11 - 1.0f) < 0.002f && std::abs (t.mat01) < 0.002f
               && std::abs (t.mat10) < 0.002f))
            return p;
        const auto format = state->image.getFormat();
        if (format != juce::Image::RGB && format != juce::Image::ARGB)
            return p;
        p.state = state;
        p.rectangles = rectangles;
        p.tx = (((int) (t.getTranslationX() * 256.0f)) + 128) >> 8;
        p.ty = (((int) (t.getTranslationY() * 256.0f)) + 128) >> 8;
        return p;
    }
}

void FrameBlit::copyRow (juce::uint8* to, int toStride, const juce::uint8* from, int fromStride, int count) noexcept
{
    if (toStride == fromStride)
        std::memcpy (to, from, (size_t) (count * toStride));
    else if (toStride == 4 && fromStride == 3)
        expandRow (to, from, count);
    else
        for (int x = 0; x < count; ++x, to += toStride, from += fromStride)
        {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            if (toStride == 4)
                to[3] = 0xff;
        }
}

bool FrameBlit::copy (juce::Graphics& g, const juce::Image& frame, const juce::AffineTransform& fromDevice)
{
    // An RGB frame, or an ARGB one that is opaque all over (the renderer
    // blends that as a copy).
    if (frame.getFormat() != juce::Image::RGB && frame.getFormat() != juce::Image::ARGB)
        return false;
    const auto p = placementIn (g, fromDevice);
    if (p.clippedAway)
        return true;
    if (p.state == nullptr)
        return false;

    auto& target = p.state->image;
    const auto placed = juce::Rectangle<int> (p.tx, p.ty, frame.getWidth(), frame.getHeight()).getIntersection (target.getBounds());
    if (placed.isEmpty())
        return true;

    const juce::Image::BitmapData from (frame, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (target, placed.getX(), placed.getY(), placed.getWidth(), placed.getHeight(),
                                      juce::Image::BitmapData::readWrite);
    if ((from.pixelStride != 3 && from.pixelStride != 4) || (to.pixelStride != 3 && to.pixelStride != 4))
        return false;
    for (auto r : p.rectangles->clip)
    {
        r = r.getIntersection (placed);
        if (r.isEmpty())
            continue;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            copyRow (to.getLinePointer (y - placed.getY()) + (r.getX() - placed.getX()) * to.pixelStride, to.pixelStride,
                     from.getLinePointer (y - p.ty) + (r.getX() - p.tx) * from.pixelStride, from.pixelStride, r.getWidth());
    }
    return true;
}

juce::Image FrameBlit::directTarget (juce::Graphics& g, juce::Rectangle<int> frameBounds, const juce::AffineTransform& fromDevice)
{
    const auto p = placementIn (g, fromDevice);
    if (p.state == nullptr || p.clippedAway)
        return {};
    auto& target = p.state->image;
    const auto placed = frameBounds + juce::Point<int> (p.tx, p.ty);
    if (placed.isEmpty() || ! target.getBounds().contains (placed))
        return {};
    // The clip's rectangles do not overlap: the frame is inside the clip
    // when the parts of them inside it cover all of its pixels.
    juce::int64 covered = 0;
    for (const auto& r : p.rectangles->clip)
        covered += (juce::int64) r.getIntersection (placed).getWidth() * r.getIntersection (placed).getHeight();
    if (covered != (juce::int64) placed.getWidth() * placed.getHeight())
        return {};
    auto view = target.getClippedImage (placed);
    const juce::Image::BitmapData data (view, juce::Image::BitmapData::readOnly);
    return data.pixelStride == 3 || data.pixelStride == 4 ? view : juce::Image();
}

void FrameBlit::draw (juce::Graphics& g, const juce::Image& frame, const juce::AffineTransform& fromDevice)
{
    if (copy (g, frame, fromDevice))
        return;
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (frame, fromDevice);
}
