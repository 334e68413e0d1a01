#include "editor/panels/SkyCompositor.h"

#include "editor/panels/FrameBlit.h"
#include "editor/panels/WeatherPanelLayout.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <tuple>
#include <type_traits>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

using namespace WeatherScene;

namespace
{
    // Blends an opaque brush into an opaque frame of the same size where an
    // edge table covers it, at an opacity: the software renderer's own
    // image fill, without a clip to intersect or a tiled source to wrap.
    // The frame's pixels have 3 or 4 bytes (a window's own buffer), the
    // brushes' 3; the first three are the colour in both.
    struct BrushFill
    {
        BrushFill (const juce::Image::BitmapData& frameData, const juce::Image::BitmapData& brushData, juce::uint8 alpha)
            : frame (frameData), brush (brushData), extraAlpha (alpha + 1)
        {
        }

        void setEdgeTableYPos (int y) noexcept
        {
            line = frame.getLinePointer (y);
            source = brush.getLinePointer (y);
        }

        static juce::PixelRGB& at (juce::uint8* row, int x, int stride) noexcept
        {
            return *reinterpret_cast<juce::PixelRGB*> (row + x * stride);
        }

        void blendRun (int x, int width, int alpha) const noexcept
        {
            auto* to = line + x * frame.pixelStride;
            const auto* from = source + x * brush.pixelStride;
            if (alpha >= 0xfe)
            {
                FrameBlit::copyRow (to, frame.pixelStride, from, brush.pixelStride, width);
                return;
            }
            // (An opaque alpha byte blended so stays 0xff.)
            if (frame.pixelStride == brush.pixelStride)
            {
                blendBytes (to, from, width * frame.pixelStride, (juce::uint32) alpha);
                return;
            }
            for (int i = 0; i < width; ++i, to += frame.pixelStride, from += brush.pixelStride)
                reinterpret_cast<juce::PixelRGB*> (to)->blend (*reinterpret_cast<const juce::PixelRGB*> (from), (juce::uint32) alpha);
        }

        // PixelRGB::blend's arithmetic with an opaque source, channel by
        // channel: the same bytes, but a loop the compiler turns into vector
        // code (a cloud's or the flash's long runs are most of their cost).
        static void blendBytes (juce::uint8* to, const juce::uint8* from, int count, juce::uint32 alpha) noexcept
        {
            const auto take = (juce::uint16) alpha;
            const auto keep = (juce::uint16) (0x100 - ((alpha * 0xff) >> 8));
            for (int i = 0; i < count; ++i)
            {
                const auto sum = (juce::uint16) (((juce::uint16) (take * from[i]) >> 8) + ((juce::uint16) (keep * to[i]) >> 8));
                to[i] = (juce::uint8) (sum > 0xff ? 0xff : sum);
            }
        }

        void handleEdgeTablePixel (int x, int level) const noexcept
        {
            at (line, x, frame.pixelStride).blend (at (source, x, brush.pixelStride), (juce::uint32) ((level * extraAlpha) >> 8));
        }
        void handleEdgeTablePixelFull (int x) const noexcept
        {
            at (line, x, frame.pixelStride).blend (at (source, x, brush.pixelStride), (juce::uint32) extraAlpha);
        }
        void handleEdgeTableLine (int x, int width, int level) const noexcept { blendRun (x, width, (level * extraAlpha) >> 8); }
        void handleEdgeTableLineFull (int x, int width) const noexcept { blendRun (x, width, extraAlpha); }

        const juce::Image::BitmapData& frame;
        const juce::Image::BitmapData& brush;
        const int extraAlpha;
        juce::uint8* line = nullptr;
        juce::uint8* source = nullptr;
    };
}

namespace
{
    // Writes an edge table's coverage into a block of bytes.
    struct CoverageWriter
    {
        juce::Rectangle<int> area;
        juce::uint8* block;
        juce::uint8* row = nullptr;

        void setEdgeTableYPos (int y) noexcept { row = block + (y - area.getY()) * area.getWidth() - area.getX(); }
        void handleEdgeTablePixel (int x, int level) const noexcept { row[x] = (juce::uint8) level; }
        void handleEdgeTablePixelFull (int x) const noexcept { row[x] = 0xff; }
        void handleEdgeTableLine (int x, int width, int level) const noexcept { std::memset (row + x, level, (size_t) width); }
        void handleEdgeTableLineFull (int x, int width) const noexcept { std::memset (row + x, 0xff, (size_t) width); }
    };

    // An opaque brush pixel blended into an opaque frame pixel at an
    // opacity, with PixelRGB::blend's arithmetic. Its clamp to 0xff is left
    // out: the two halves floor (alpha * from + keep * to) / 256 apart, and
    // alpha + keep is at most 257, so they never add up past 0xff.
    inline void blendPixel (juce::uint8* to, const juce::uint8* from, juce::uint32 alpha) noexcept
    {
        const auto keep = 0x100 - ((alpha * 0xff) >> 8);
        for (int c = 0; c < 3; ++c)
            to[c] = (juce::uint8) (((alpha * from[c]) >> 8) + ((keep * to[c]) >> 8));
    }

    // For each level of a sprite's coverage, how much of the brush and of
    // the pixel below make the blended pixel at a layer's opacity
    // (extraAlpha is its alpha plus one, as in BrushFill): PixelRGB::blend's
    // arithmetic with an opaque source (as blendPixel), worked out once a
    // layer rather than for every pixel. Without coverage a pixel keeps its
    // bytes (take 0, keep 0x100), so uncovered pixels need no test.
    struct CoverageWeights
    {
        juce::uint16 take[256], keep[256];

        explicit CoverageWeights (juce::uint32 extraAlpha) noexcept
        {
            for (juce::uint32 c = 0; c < 256; ++c)
            {
                take[c] = (juce::uint16) ((c * extraAlpha) >> 8);
                keep[c] = (juce::uint16) (0x100 - ((take[c] * 0xffu) >> 8));
            }
        }
    };

    // Blends count pixels from the brush into the frame at their coverage.
    // Both hold opaque pixels whose first three bytes are the colour, at
    // their own strides; the rest of a frame pixel is left as it is.
    template <int toStride, int fromStride>
    inline void blendPixels (juce::uint8* to, const juce::uint8* from, const juce::uint8* cover, int count,
                             const CoverageWeights& weights) noexcept
    {
        for (int i = 0; i < count; ++i, to += toStride, from += fromStride)
        {
            const juce::uint32 take = weights.take[cover[i]], keep = weights.keep[cover[i]];
            for (int c = 0; c < 3; ++c)
                to[c] = (juce::uint8) (((take * from[c]) >> 8) + ((keep * to[c]) >> 8));
        }
    }

    // The same from a brush of one colour.
    template <int toStride>
    inline void blendFlatPixels (juce::uint8* to, const juce::uint8* bytes, const juce::uint8* cover, int count,
                                 const CoverageWeights& weights) noexcept
    {
        const juce::uint32 b0 = bytes[0], b1 = bytes[1], b2 = bytes[2];
        for (int i = 0; i < count; ++i, to += toStride)
        {
            const juce::uint32 take = weights.take[cover[i]], keep = weights.keep[cover[i]];
            to[0] = (juce::uint8) (((take * b0) >> 8) + ((keep * to[0]) >> 8));
            to[1] = (juce::uint8) (((take * b1) >> 8) + ((keep * to[1]) >> 8));
            to[2] = (juce::uint8) (((take * b2) >> 8) + ((keep * to[2]) >> 8));
        }
    }

    // Columns [x1, x2) of a row: before, inside and after the row's run of
    // one colour in the brush, so that no pixel asks where its colour comes
    // from. cover is indexed by the frame's columns.
    template <int toStride, int fromStride>
    inline void blendSpan (juce::uint8* to, const juce::uint8* from, const juce::uint8* cover, int x1, int x2,
                           const CoverageWeights& weights, int flatStart, int flatEnd, const juce::uint8* flatBytes) noexcept
    {
        const int flatFrom = juce::jlimit (x1, x2, flatStart), flatTo = juce::jlimit (flatFrom, x2, flatEnd);
        blendPixels<toStride, fromStride> (to + x1 * toStride, from + x1 * fromStride, cover + x1, flatFrom - x1, weights);
        blendFlatPixels<toStride> (to + flatFrom * toStride, flatBytes, cover + flatFrom, flatTo - flatFrom, weights);
        blendPixels<toStride, fromStride> (to + flatTo * toStride, from + flatTo * fromStride, cover + flatTo, x2 - flatTo, weights);
    }

    // The text boxes that lie on one row of device pixels, as column ranges.
    struct RowKeepOff
    {
        int start[32], end[32];
        size_t count = 0;

        RowKeepOff (const juce::Rectangle<int>* const* boxes, size_t numBoxes, int y) noexcept
        {
            for (size_t i = 0; i < numBoxes; ++i)
                if (y >= boxes[i]->getY() && y < boxes[i]->getBottom())
                {
                    start[count] = boxes[i]->getX();
                    end[count++] = boxes[i]->getRight();
                }
        }

        // Calls blend (start, end) for each run of [x1, x2) outside the boxes.
        template <typename Blend>
        void forRunsOutside (int x1, int x2, Blend&& blend) const noexcept
        {
            for (int x = x1; x < x2;)
            {
                int runEnd = x2;
                bool inBox = false;
                for (size_t i = 0; i < count && ! inBox; ++i)
                {
                    if (x >= start[i] && x < end[i])
                    {
                        x = end[i];
                        inBox = true;
                    }
                    else if (start[i] > x)
                    {
                        runEnd = juce::jmin (runEnd, start[i]);
                    }
                }
                if (inBox)
                    continue;
                blend (x, runEnd);
                x = runEnd;
            }
        }
    };

    // Blends a row's columns one pixel at a time.
    template <int frameStride, int brushStride>
    struct PixelSpans
    {
        const CoverageWeights& weights;

        template <typename Run>
        void operator() (juce::uint8* to, const juce::uint8* from, const juce::uint8* cover, int x1, int x2,
                         const Run& run) const noexcept
        {
            blendSpan<frameStride, brushStride> (to, from, cover, x1, x2, weights, run.start, run.end, run.bytes);
        }
    };

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    // The same arithmetic on sixteen bytes of the frame at a time (five
    // 3-byte pixels or four 4-byte ones; four where the brush's stride is
    // the other). Byte shuffles spread each pixel's coverage and the brush's
    // colour bytes over lanes of 16 bits laid out as the frame's bytes (none
    // to the bytes between), and a byte without coverage keeps its value.
    // A row's last pixels, whose sixteen bytes would reach past the row, are
    // left to PixelSpans. The coverage is read eight bytes at a time, into
    // the sprite sheet's padding at its end.
    template <int toStride, int fromStride>
    struct ShuffledSpans
    {
        static_assert ((toStride == 3 || toStride == 4) && (fromStride == 3 || fromStride == 4));
        static constexpr int perChunk = 16 / juce::jmax (toStride, fromStride);

        // For the frame's bytes [8 * half, 8 * half + 8) of a chunk, each as
        // a lane of 16 bits: the byte of a source it takes (a chunk's
        // coverage, the brush's bytes, or one colour's three bytes), or none.
        enum class Source
        {
            coverage,
            brush,
            colour
        };
        static constexpr std::array<char, 16> lanes (Source source, int half) noexcept
        {
            std::array<char, 16> picks {};
            for (int lane = 0; lane < 8; ++lane)
            {
                const int byte = 8 * half + lane, pixel = byte / toStride, channel = byte % toStride;
                const bool colour = channel < 3 && pixel < perChunk;
                const int from = source == Source::coverage ? pixel : source == Source::brush ? pixel * fromStride + channel
                                                                                              : channel;
                picks[(size_t) (2 * lane)] = colour ? (char) from : (char) -1;
                picks[(size_t) (2 * lane + 1)] = (char) -1;
            }
            return picks;
        }
        __attribute__ ((target ("ssse3"))) static __m128i picks (const std::array<char, 16>& p) noexcept
        {
            return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p.data()));
        }
        static constexpr std::array<char, 16> coverageLow = lanes (Source::coverage, 0), coverageHigh = lanes (Source::coverage, 1);
        static constexpr std::array<char, 16> brushLow = lanes (Source::brush, 0), brushHigh = lanes (Source::brush, 1);
        static constexpr std::array<char, 16> colourLow = lanes (Source::colour, 0), colourHigh = lanes (Source::colour, 1);

        const CoverageWeights& weights;
        const juce::uint32 extraAlpha;
        // The row's pixels: no chunk reaches past them in the frame or the brush.
        const int width;

        template <typename Run>
        __attribute__ ((target ("ssse3"))) void operator() (juce::uint8* to, const juce::uint8* from, const juce::uint8* cover,
                                                            int x1, int x2, const Run& run) const noexcept
        {
            const int flatFrom = juce::jlimit (x1, x2, run.start), flatTo = juce::jlimit (flatFrom, x2, run.end);
            if (x1 < flatFrom)
                blendFrom (to, from, cover, x1, flatFrom);
            if (flatFrom < flatTo)
            {
                const auto colour = _mm_cvtsi32_si128 (run.bytes[0] | (run.bytes[1] << 8) | (run.bytes[2] << 16));
                blendFlat (to, cover, flatFrom, flatTo, _mm_shuffle_epi8 (colour, picks (colourLow)),
                           _mm_shuffle_epi8 (colour, picks (colourHigh)), run.bytes);
            }
            if (flatTo < x2)
                blendFrom (to, from, cover, flatTo, x2);
        }

    private:
        // The last pixel from which a chunk stays inside the row.
        int lastChunkStart() const noexcept
        {
            return width - (16 + juce::jmin (toStride, fromStride) - 1) / juce::jmin (toStride, fromStride);
        }

        // Each frame byte's share of the brush and of the pixel below for
        // the pixels from x (up to count of them; the chunk's others get
        // none), as CoverageWeights has them.
        __attribute__ ((target ("ssse3"))) void weightsAt (const juce::uint8* cover, int x, int count, __m128i& takeLow,
                                                           __m128i& takeHigh, __m128i& keepLow, __m128i& keepHigh) const noexcept
        {
            const auto index = _mm_setr_epi8 (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
            const auto levels = _mm_and_si128 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (cover + x)),
                                               _mm_cmpgt_epi8 (_mm_set1_epi8 ((char) juce::jmin (count, 16)), index));
            const auto alpha = _mm_set1_epi16 ((short) extraAlpha);
            takeLow = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_shuffle_epi8 (levels, picks (coverageLow)), alpha), 8);
            takeHigh = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_shuffle_epi8 (levels, picks (coverageHigh)), alpha), 8);
            const auto full = _mm_set1_epi16 (0x100), opaque = _mm_set1_epi16 (0xff);
            keepLow = _mm_sub_epi16 (full, _mm_srli_epi16 (_mm_mullo_epi16 (takeLow, opaque), 8));
            keepHigh = _mm_sub_epi16 (full, _mm_srli_epi16 (_mm_mullo_epi16 (takeHigh, opaque), 8));
        }

        // ((take * from) >> 8) + ((keep * to) >> 8) in each lane, stored.
        __attribute__ ((target ("ssse3"))) void blendChunk (juce::uint8* to, const juce::uint8* cover, int x, int count,
                                                            __m128i fromLow, __m128i fromHigh) const noexcept
        {
            __m128i takeLow, takeHigh, keepLow, keepHigh;
            weightsAt (cover, x, count, takeLow, takeHigh, keepLow, keepHigh);
            auto* at = reinterpret_cast<__m128i*> (to + x * toStride);
            const auto below = _mm_loadu_si128 (at), zero = _mm_setzero_si128();
            const auto low = _mm_add_epi16 (_mm_srli_epi16 (_mm_mullo_epi16 (takeLow, fromLow), 8),
                                            _mm_srli_epi16 (_mm_mullo_epi16 (keepLow, _mm_unpacklo_epi8 (below, zero)), 8));
            const auto high = _mm_add_epi16 (_mm_srli_epi16 (_mm_mullo_epi16 (takeHigh, fromHigh), 8),
                                             _mm_srli_epi16 (_mm_mullo_epi16 (keepHigh, _mm_unpackhi_epi8 (below, zero)), 8));
            _mm_storeu_si128 (at, _mm_packus_epi16 (low, high));
        }

        __attribute__ ((target ("ssse3"))) void blendFrom (juce::uint8* to, const juce::uint8* from, const juce::uint8* cover,
                                                           int x, int end) const noexcept
        {
            const int last = juce::jmin (end - 1, lastChunkStart());
            for (; x <= last; x += perChunk)
            {
                const auto source = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (from + x * fromStride));
                blendChunk (to, cover, x, end - x, _mm_shuffle_epi8 (source, picks (brushLow)),
                            _mm_shuffle_epi8 (source, picks (brushHigh)));
            }
            if (x < end)
                blendPixels<toStride, fromStride> (to + x * toStride, from + x * fromStride, cover + x, end - x, weights);
        }

        __attribute__ ((target ("ssse3"))) void blendFlat (juce::uint8* to, const juce::uint8* cover, int x, int end,
                                                           __m128i colourLow16, __m128i colourHigh16,
                                                           const juce::uint8* bytes) const noexcept
        {
            const int last = juce::jmin (end - 1, lastChunkStart());
            for (; x <= last; x += perChunk)
                blendChunk (to, cover, x, end - x, colourLow16, colourHigh16);
            if (x < end)
                blendFlatPixels<toStride> (to + x * toStride, bytes, cover + x, end - x, weights);
        }
    };
#endif

    // Blends placed sprites into the frame one by one, in their order, as
    // the renderer would draw them, off the text boxes: spans blends the
    // covered columns of each row. flat holds each row's run of one colour
    // in the brush, or is null.
    template <int frameStride, int brushStride, typename Placed, typename Run, typename Spans>
    void blendEachSprite (const juce::Image::BitmapData& frameData, const juce::Image::BitmapData& brushData, const Placed* placed,
                          size_t numPlaced, const juce::Array<juce::Rectangle<int>>& keepOff, const Run* flat, const Spans& spans)
    {
        jassert (frameData.pixelStride == frameStride && brushData.pixelStride == brushStride);
        const Run none {};
        for (size_t i = 0; i < numPlaced; ++i)
        {
            const auto& [coverage, rowSpans, area, visible] = placed[i];

            // Kept in locals: the pixels written could alias any of them.
            const int top = visible.getY(), bottom = visible.getBottom(), left = visible.getX(), right = visible.getRight();
            const int areaLeft = area.getX(), width = area.getWidth();
            const auto frameLine = frameData.lineStride, brushLine = brushData.lineStride;

            // The text boxes this sprite crosses; most cross none, and their
            // rows need no looking for boxes. (Plain arrays: filling them
            // with zeros for every row cost more than the blending.)
            const juce::Rectangle<int>* near[32];
            size_t numNear = 0;
            for (const auto& r : keepOff)
                if (r.getX() < right && r.getRight() > left && r.getY() < bottom && r.getBottom() > top && numNear < 32)
                    near[numNear++] = &r;

            // Row by row down the visible part, each row's pointers stepped
            // on from the last. A row's coverage is indexed by the frame's
            // columns.
            const int firstRow = top - area.getY();
            auto* to = frameData.getLinePointer (top);
            const auto* from = brushData.getLinePointer (top);
            const auto* cover = coverage + firstRow * width - areaLeft;
            const auto* span = rowSpans + firstRow;
            const auto* run = flat != nullptr ? flat + top : &none;
            const size_t runStep = flat != nullptr ? 1 : 0;
            for (int y = top; y < bottom; ++y, to += frameLine, from += brushLine, cover += width, ++span, run += runStep)
            {
                const int x1 = juce::jmax (left, areaLeft + span->first), x2 = juce::jmin (right, areaLeft + span->second);
                if (x1 >= x2)
                    continue;
                if (numNear == 0)
                    spans (to, from, cover, x1, x2, *run);
                else
                    RowKeepOff (near, numNear, y).forRunsOutside (x1, x2, [&] (int a, int b) { spans (to, from, cover, a, b, *run); });
            }
        }
    }

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    // Flattened, so that the generic loop and the shuffling spans compile
    // into one function with the byte shuffles.
    template <int frameStride, int brushStride, typename Placed, typename Run>
    __attribute__ ((target ("ssse3"), flatten)) void blendEachSpriteShuffled (const juce::Image::BitmapData& frameData,
                                                                              const juce::Image::BitmapData& brushData,
                                                                              const Placed* placed, size_t numPlaced,
                                                                              const juce::Array<juce::Rectangle<int>>& keepOff,
                                                                              const Run* flat, const CoverageWeights& weights,
                                                                              juce::uint32 extraAlpha)
    {
        jassert (brushData.width >= frameData.width);
        blendEachSprite<frameStride, brushStride> (frameData, brushData, placed, numPlaced, keepOff, flat,
                                                   ShuffledSpans<frameStride, brushStride> { weights, extraAlpha, frameData.width });
    }

    const bool canShuffle = __builtin_cpu_supports ("ssse3");
#else
    const bool canShuffle = false;
#endif
}

namespace
{
    // Where a run of one coverage value that starts at x ends, before end;
    // eight bytes at a time over a cloud's inside and the gaps between.
    inline int endOfRun (const juce::uint8* cover, int x, int end, juce::uint8 value) noexcept
    {
        const juce::uint64 same = value == 0 ? 0 : ~(juce::uint64) 0;
        for (++x; x + 8 <= end; x += 8)
        {
            juce::uint64 word;
            std::memcpy (&word, cover + x, sizeof (word));
            if (word != same)
                break;
        }
        while (x < end && cover[x] == value)
            ++x;
        return x;
    }

    // Pixels copied between images whose pixels may differ in size: the
    // colour bytes (blue, green, red first in both formats) of each, the
    // target's opaque alpha, if any, kept.
    inline void copyPixels (juce::uint8* to, int toStride, const juce::uint8* from, int fromStride, int count) noexcept
    {
        if (toStride == fromStride)
        {
            std::memcpy (to, from, (size_t) (count * toStride));
            return;
        }
        for (int i = 0; i < count; ++i, to += toStride, from += fromStride)
            std::memcpy (to, from, 3);
    }

    // One image's row as the cloud blending reads or writes it.
    struct CloudRow
    {
        juce::uint8* pixels;
        int stride;
        juce::uint8* at (int x) const noexcept { return pixels + x * stride; }
    };

    // Columns [x1, x2) of one row of the full clouds, from their merged
    // coverage: wholly covered pixels are the picture under a whole cloud
    // (whole), the edges the brush blended at coverage times the clouds'
    // opacity, with the renderer's arithmetic.
    inline void blendFullCloudPixels (CloudRow to, CloudRow brush, CloudRow whole, const juce::uint8* cover, int x1, int x2,
                                      juce::uint32 extraAlpha) noexcept
    {
        for (int x = x1; x < x2;)
        {
            const auto c = cover[x];
            if (c == 0 || c == 0xff)
            {
                const int end = endOfRun (cover, x, x2, c);
                if (c == 0xff)
                    copyPixels (to.at (x), to.stride, whole.at (x), whole.stride, end - x);
                x = end;
                continue;
            }
            blendPixel (to.at (x), brush.at (x), (c * extraAlpha) >> 8);
            ++x;
        }
    }

    // Columns of a row, first and past the last.
    struct Columns
    {
        int x1, x2;
    };

    // The same over a row whose columns in the runs inside (in order, apart)
    // are known to be wholly covered: those are copied as they stand.
    inline void blendFullCloudRow (CloudRow to, CloudRow brush, CloudRow whole, const juce::uint8* cover, int x1, int x2,
                                   const Columns* inside, size_t numInside, juce::uint32 extraAlpha) noexcept
    {
        for (size_t i = 0; i < numInside; ++i)
        {
            blendFullCloudPixels (to, brush, whole, cover, x1, inside[i].x1, extraAlpha);
            copyPixels (to.at (inside[i].x1), to.stride, whole.at (inside[i].x1), whole.stride, inside[i].x2 - inside[i].x1);
            x1 = inside[i].x2;
        }
        blendFullCloudPixels (to, brush, whole, cover, x1, x2, extraAlpha);
    }
}

bool SkyCompositor::paint (juce::Graphics& g, const juce::Component& panel, const SkyModel& model,
                           const std::vector<SkyText>& texts)
{
    // Once the veil has gone, the layers that do not move are composed into
    // images of device pixels, and a frame is one copy plus the moving
    // shapes.
    if (model.levels[loading] > 0.001f)
        return false;

    const float w = (float) panel.getWidth(), h = (float) panel.getHeight();
    const SkyPainter painter (model, panel);
    const auto key = pictureKeyFor (g, panel, model, texts);
    if (key != still.key && key == pendingKey)
        composeStillPicture (key, painter, model, texts, w, h);
    if (key == still.key)
    {
        // The frame is brought up to date here when the panel's tick has
        // not done it (a paint without a tick, or a frame not kept).
        // Where rain or snow changes the whole frame every tick and the
        // window's buffer can take it, the frame is composed there: one
        // copy of the still picture, as a plain window fills its area, and
        // the moving shapes, with no kept frame to copy again.
        const auto fromDevice = DeviceGrid { still.key.scale, still.key.offset }.fromDevice();
        if (changesWholeFrame (model))
            if (auto view = FrameBlit::directTarget (g, still.picture.getBounds(), fromDevice); view.isValid())
            {
                updateFrame (painter, model, false, &view);
                return true;
            }

        const bool whole = frameComposition != stillCompositions || frame.getBounds() != still.picture.getBounds();
        if (whole || frameClock != model.clock)
            updateFrame (painter, model, whole);

        // The frame lies on the device's pixels: copied, never resampled;
        // only the part inside the clip is.
        FrameBlit::draw (g, frame, fromDevice);
        return true;
    }
    pendingKey = key;
    return false;
}

bool SkyCompositor::PictureKey::operator== (const PictureKey& other) const
{
    return scale == other.scale && offset == other.offset && bounds == other.bounds && parentBounds == other.parentBounds
           && levels == other.levels && meterLevels == other.meterLevels && texts == other.texts && strikes == other.strikes;
}

SkyCompositor::PictureKey SkyCompositor::pictureKeyFor (juce::Graphics& g, const juce::Component& panel,
                                                        const SkyModel& model, const std::vector<SkyText>& texts) const
{
    PictureKey key;
    const auto grid = DeviceGrid::of (g, panel);
    key.scale = grid.scale;
    key.offset = grid.offset;

    key.bounds = panel.getBounds();
    key.parentBounds = panel.getParentComponent()->getLocalBounds();
    key.levels = model.levels;
    key.meterLevels = model.meterLevels;
    for (const auto& item : texts)
        key.texts.add (item.text);
    key.strikes = model.strikesAbout();
    return key;
}

void SkyCompositor::composeStillPicture (const PictureKey& key, const SkyPainter& painter, const SkyModel& model,
                                         const std::vector<SkyText>& texts, float w, float h)
{
    const auto& levels = model.levels;
    const int width = juce::jmax (1, (int) std::ceil (key.offset.x + w * key.scale));
    const int height = juce::jmax (1, (int) std::ceil (key.offset.y + h * key.scale));
    const auto toDevice = juce::AffineTransform::scale (key.scale).translated (key.offset);

    // The images are kept from one composition to the next, so that a new
    // text (once a minute) touches no fresh memory.
    const auto ready = [&] (juce::Image& image, juce::Image::PixelFormat format) -> juce::Image& {
        if (image.getWidth() != width || image.getHeight() != height || image.getFormat() != format)
            image = juce::Image (format, width, height, true, juce::SoftwareImageType());
        else if (format == juce::Image::ARGB)
            image.clear (image.getBounds());
        return image;
    };

    // One still layer, painted in panel coordinates on clear device pixels,
    // with the composed layers above it laid over it.
    const auto layer = [&] (juce::Image& image, const std::function<void (juce::Graphics&)>& paintLayer,
                            const juce::Image* above) -> const juce::Image* {
        juce::Graphics lg (ready (image, juce::Image::ARGB));
        {
            const juce::Graphics::ScopedSaveState saved (lg);
            lg.addTransform (toDevice);
            paintLayer (lg);
        }
        if (above != nullptr)
            lg.drawImageAt (*above, 0, 0);
        return &image;
    };

    // A colour seen through the layers above it, with the renderer's own
    // pixel arithmetic.
    const auto brush = [&] (juce::Image& image, juce::Colour colour, const juce::Image& above) {
        const juce::Image::BitmapData from (above, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (ready (image, kFormat), juce::Image::BitmapData::writeOnly);
        const juce::PixelARGB solid (255, colour.getRed(), colour.getGreen(), colour.getBlue());
        for (int y = 0; y < to.height; ++y)
        {
            auto* out = to.getLinePointer (y);
            const auto* in = from.getLinePointer (y);
            for (int x = 0; x < to.width; ++x, out += to.pixelStride, in += from.pixelStride)
            {
                // Opaque over opaque stays opaque: the alpha byte stays 0xff.
                auto& pixel = *reinterpret_cast<juce::PixelARGB*> (out);
                pixel.set (solid);
                pixel.blend (*reinterpret_cast<const juce::PixelARGB*> (in));
            }
        }
    };

    still.key = key;
    still.keepOff = SkyPainter::keepOffPixels (texts, { key.scale, key.offset });
    ++stillCompositions;

    // From the top down: shades, meters, texts and corners; the tints; the
    // fog; the sun or moon; and the sky under all of them.
    auto& layers = still.layers;
    const auto* top = layer (
        layers[0], [&] (juce::Graphics& lg) {
            painter.paintShades (lg);
            painter.paintMeters (lg);
            painter.paintTexts (lg, texts);
            painter.paintCorners (lg);
        },
        nullptr);
    const bool tinted = levels[cold] > 0.02f || levels[heat] > 0.02f;
    const auto* underTints = tinted ? layer (
                                 layers[1], [&] (juce::Graphics& lg) { painter.paintTints (lg); }, top)
                                    : top;
    const auto* underFog = levels[fog] >= 0.02f
                               ? layer (
                                   layers[2], [&] (juce::Graphics& lg) { painter.paintFog (lg); }, underTints)
                               : underTints;
    const auto* underBodies = skyVisibility (levels) > 0.02f
                                  ? layer (
                                      layers[3], [&] (juce::Graphics& lg) { painter.paintBodies (lg); }, underFog)
                                  : underFog;

    {
        juce::Graphics pg (ready (still.picture, kFormat));
        // Opaque everywhere, as an RGB image is, whatever the sky covers.
        pg.fillAll (juce::Colours::black);
        {
            const juce::Graphics::ScopedSaveState saved (pg);
            pg.addTransform (toDevice);
            painter.paintSky (pg);
        }
        pg.drawImageAt (*underBodies, 0, 0);
    }

    // A brush only for what this weather moves; the others are let go.
    const auto brushIf = [&] (bool needed, juce::Image& image, juce::Colour colour, const juce::Image& above) {
        if (needed)
            brush (image, colour, above);
        else
            image = {};
    };
    brushIf (model.starsVisible(), still.stars, juce::Colours::white, *underBodies);
    brushIf (model.cloudsVisible(), still.clouds, painter.cloudColour(), *underFog);
    brushIf (model.numStreaks() > 0 || model.numFlakes() > 0, still.whiteUnderTints, juce::Colours::white, *underTints);
    brushIf (model.numDrops() > 0, still.rainUnderTints, SkyPainter::kRainColour, *underTints);
    brushIf (key.strikes, still.whiteOverTints, juce::Colours::white, *top);
    brushIf (key.strikes, still.glowOverTints, SkyPainter::kBoltGlow, *top);
    // The still picture under a whole cloud, for the inside of the full
    // clouds (see BrushFill).
    if (still.clouds.isValid())
    {
        still.cloudy = still.picture.createCopy();
        const juce::Image::BitmapData from (still.clouds, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (still.cloudy, juce::Image::BitmapData::readWrite);
        for (int y = 0; y < to.height; ++y)
            BrushFill::blendBytes (to.getLinePointer (y), from.getLinePointer (y), to.width * to.pixelStride, kCloudAlpha + 1u);
    }
    else
    {
        still.cloudy = {};
    }
    still.whiteFlat = flatRunsOf (still.whiteUnderTints);
    still.rainFlat = flatRunsOf (still.rainUnderTints);
}

void SkyCompositor::Brush::fill (const juce::Path& shape, juce::Colour colour, bool offTexts)
{
    compositor.fillFromBrush (target, shape, colour, brush, offTexts);
}

void SkyCompositor::fillFromBrush (juce::Image& target, const juce::Path& shape, juce::Colour colour,
                                   const juce::Image& brush, bool offTexts)
{
    if (! brush.isValid() || ! target.isValid())
        return;

    // Into the image being composed, on the device's pixels, exactly as the
    // renderer rasterises the shape; the table spans the shape's rows only.
    const auto toDevice = juce::AffineTransform::scale (still.key.scale).translated (still.key.offset);
    const auto area = shape.getBoundsTransformed (toDevice).getSmallestIntegerContainer().expanded (1).getIntersection (target.getBounds());
    if (area.isEmpty())
        return;
    juce::EdgeTable coverage (area, shape, toDevice);
    if (offTexts)
        for (const auto& r : still.keepOff)
            coverage.excludeRectangle (r);

    const juce::Image::BitmapData frameData (target, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData brushData (brush, juce::Image::BitmapData::readOnly);
    BrushFill fill (frameData, brushData, colour.getAlpha());
    coverage.iterate (fill);
}

void SkyCompositor::Tiles::reset (juce::Rectangle<int> area, const DeviceGrid& deviceGrid)
{
    grid = deviceGrid;
    bounds = area;
    columns = (area.getWidth() + kSize - 1) / kSize;
    rows = (area.getHeight() + kSize - 1) / kSize;
    marked.assign ((size_t) (columns * rows), 0);
    merged.clear();
}

void SkyCompositor::Tiles::add (juce::Rectangle<int> deviceArea)
{
    // The panel pixels that the device area touches.
    const auto toPanel = [this] (int v, float offset, bool up) {
        const float p = ((float) v - offset) / grid.scale;
        return up ? (int) std::ceil (p) : (int) std::floor (p);
    };
    const int x1 = toPanel (deviceArea.getX(), grid.offset.x, false), x2 = toPanel (deviceArea.getRight(), grid.offset.x, true);
    const int y1 = toPanel (deviceArea.getY(), grid.offset.y, false), y2 = toPanel (deviceArea.getBottom(), grid.offset.y, true);
    const auto area = juce::Rectangle<int>::leftTopRightBottom (x1, y1, x2, y2).getIntersection (bounds);
    if (area.isEmpty())
        return;
    const int c0 = area.getX() / kSize, c1 = (area.getRight() - 1) / kSize;
    const int r0 = area.getY() / kSize, r1 = (area.getBottom() - 1) / kSize;
    for (int r = r0; r <= r1; ++r)
        std::memset (marked.data() + r * columns + c0, 1, (size_t) (c1 - c0 + 1));
}

const std::vector<juce::Rectangle<int>>& SkyCompositor::Tiles::rectangles()
{
    merged.clear();
    // The runs of the row above that may still grow downward.
    size_t open = 0;
    for (int r = 0; r < rows; ++r)
    {
        const size_t rowStart = merged.size();
        const auto* row = marked.data() + r * columns;
        for (int c = 0; c < columns;)
        {
            if (row[c] == 0)
            {
                ++c;
                continue;
            }
            const int start = c;
            while (c < columns && row[c] != 0)
                ++c;
            const juce::Rectangle<int> run (start * kSize, r * kSize, (c - start) * kSize, kSize);
            bool joined = false;
            for (size_t i = open; i < rowStart && ! joined; ++i)
                if (merged[i].getX() == run.getX() && merged[i].getWidth() == run.getWidth()
                    && merged[i].getBottom() == run.getY())
                {
                    merged[i].setHeight (merged[i].getHeight() + kSize);
                    joined = true;
                }
            if (! joined)
                merged.push_back (run);
        }
        // Runs that did not reach this row are closed.
        while (open < merged.size() && merged[open].getBottom() < (r + 1) * kSize)
            ++open;
    }
    for (auto& m : merged)
        m = m.getIntersection (bounds);
    return merged;
}

std::vector<juce::Rectangle<int>> SkyCompositor::Tiles::onDevice (juce::Rectangle<int> frameBounds)
{
    std::vector<juce::Rectangle<int>> areas;
    for (const auto& r : rectangles())
        if (const auto a = r.toFloat().transformedBy (grid.toDevice()).getSmallestIntegerContainer().getIntersection (frameBounds);
            ! a.isEmpty())
            areas.push_back (a);
    return areas;
}

std::vector<juce::Rectangle<int>> SkyCompositor::deviceAreas (const std::vector<juce::Rectangle<float>>& inPanel) const
{
    // Two pixels more on each side take in the anti-aliased edges.
    const auto toDevice = DeviceGrid { still.key.scale, still.key.offset }.toDevice();
    std::vector<juce::Rectangle<int>> areas;
    areas.reserve (inPanel.size());
    for (const auto& r : inPanel)
        areas.push_back (r.transformedBy (toDevice).getSmallestIntegerContainer().expanded (2));
    return areas;
}

void SkyCompositor::updateFrame (const SkyPainter& painter, const SkyModel& model, bool whole, juce::Image* direct)
{
    const auto bounds = still.picture.getBounds();
    const float w = (float) painter.width(), h = (float) painter.height();
    const auto ready = [&] (juce::Image& image) {
        if (image.getBounds() != bounds)
            image = juce::Image (kFormat, bounds.getWidth(), bounds.getHeight(), false, juce::SoftwareImageType());
    };
    if (direct == nullptr)
        ready (frame);
    auto& into = direct != nullptr ? *direct : frame;
    if (sky.image.getBounds() != bounds || sky.composition != stillCompositions)
        whole = true;
    ready (sky.image);
    sky.composition = stillCompositions;
    // Heavy rain or snow changes tiles all over the frame every tick: the
    // whole frame is redrawn without keeping count of them (the sky layer
    // still only where it changed). So is a frame composed straight into
    // the window's buffer, which holds nothing of the last one.
    const bool wholeFrame = whole || direct != nullptr || changesWholeFrame (model);

    const auto copyAreas = [] (const juce::Image& source, juce::Image& target, const std::vector<juce::Rectangle<int>>& areas) {
        const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (target, juce::Image::BitmapData::readWrite);
        for (const auto& a : areas)
            for (int y = a.getY(); y < a.getBottom(); ++y)
                FrameBlit::copyRow (to.getLinePointer (y) + a.getX() * to.pixelStride, to.pixelStride,
                                    from.getLinePointer (y) + a.getX() * from.pixelStride, from.pixelStride, a.getWidth());
    };
    const std::vector<juce::Rectangle<int>> everything { bounds };

    // The graphics the layers are handed: the brushes draw into the images
    // themselves, so it is never drawn into.
    if (! unused.isValid())
        unused = juce::Image (juce::Image::RGB, 1, 1, false, juce::SoftwareImageType());
    juce::Graphics g (unused);

    const DeviceGrid grid { still.key.scale, still.key.offset };
    const juce::Rectangle<int> panelArea (0, 0, juce::roundToInt (w), juce::roundToInt (h));
    frameTiles.reset (panelArea, grid);

    // The stars and clouds, where they were and are, when the sky clock
    // has moved on. Where they move every frame they are drawn straight
    // into the frame; otherwise they are kept drawn in an image of their
    // own, from which the frames between restore the sky.
    const bool skyInFrame = model.skyEveryFrame;
    if (whole || skyInFrame || sky.clock != model.skyClock || ! sky.valid)
    {
        std::vector<juce::Rectangle<float>> areas;
        painter.addStarAreas (areas);
        painter.addCloudAreas (areas);
        auto now = deviceAreas (areas);
        if (! whole)
        {
            frameTiles.addAll (sky.drawn);
            frameTiles.addAll (now);
        }
        if (! skyInFrame)
        {
            auto restore = everything;
            if (! whole && sky.valid)
            {
                skyTiles.reset (panelArea, grid);
                skyTiles.addAll (sky.drawn);
                skyTiles.addAll (now);
                restore = skyTiles.onDevice (bounds);
            }
            copyAreas (still.picture, sky.image, restore);
            Brush stars (*this, sky.image, still.stars);
            painter.paintStars (g, &stars);
            blendClouds (sky.image, painter);
        }
        sky.valid = ! skyInFrame;
        sky.drawn = std::move (now);
        sky.clock = model.skyClock;
    }

    // The shapes that move every tick, where they were and are (in areas
    // kept from frame to frame: hundreds of particles would otherwise grow
    // a new list every frame).
    std::vector<juce::Rectangle<float>> areas;
    painter.addBoltArea (areas);
    auto& now = movingNow;
    now.clear();
    for (const auto& a : deviceAreas (areas))
        now.push_back (a);
    const int numStreaks = still.whiteUnderTints.isValid() ? model.numStreaks() : 0;
    const int numDrops = still.rainUnderTints.isValid() ? model.numDrops() : 0;
    const int numFlakes = still.whiteUnderTints.isValid() ? model.numFlakes() : 0;
    placeStreaks (painter, numStreaks);
    placeRain (model, painter, numDrops, w, h);
    placeSnow (model, painter, numFlakes);
    for (const auto* placed : { &placedStreaks, &placedDrops, &placedFlakes })
        for (const auto& p : *placed)
            now.push_back (p.visible);
    const bool flashing = model.flash > 0.01f;
    if (flashing)
        now.push_back (bounds);

    const auto& under = skyInFrame ? still.picture : sky.image;
    if (wholeFrame)
    {
        copyAreas (under, into, everything);
        lastChanged = { panelArea };
    }
    else
    {
        frameTiles.addAll (drawnMoving);
        frameTiles.addAll (now);
        lastChanged = frameTiles.rectangles();
        // Over most of the frame, one copy of whole rows is cheaper than
        // a copy for each tile.
        int area = 0;
        for (const auto& r : lastChanged)
            area += r.getWidth() * r.getHeight();
        if (area * 5 > panelArea.getWidth() * panelArea.getHeight() * 3)
            copyAreas (under, into, everything);
        else
            copyAreas (under, into, frameTiles.onDevice (bounds));
    }
    if (skyInFrame)
    {
        Brush stars (*this, into, still.stars);
        painter.paintStars (g, &stars);
        blendClouds (into, painter);
    }

    if (! placedStreaks.empty())
        blendSprites (into, placedStreaks.data(), placedStreaks.size(), painter.streakColour().getAlpha(), still.keepOff,
                      still.whiteUnderTints, still.whiteFlat);
    if (! placedDrops.empty())
        blendSprites (into, placedDrops.data(), placedDrops.size(), SkyPainter::kRainColour.getAlpha(), still.keepOff,
                      still.rainUnderTints, still.rainFlat);
    if (! placedFlakes.empty())
        blendSprites (into, placedFlakes.data(), placedFlakes.size(), SkyPainter::kSnowColour.getAlpha(), still.keepOff,
                      still.whiteUnderTints, still.whiteFlat);
    if (flashing)
    {
        juce::Path all;
        all.addRectangle (bounds.toFloat().transformedBy (DeviceGrid { still.key.scale, still.key.offset }.fromDevice()));
        fillFromBrush (into, all, painter.flashColour(), still.whiteOverTints, false);
    }
    Brush glow (*this, into, still.glowOverTints), core (*this, into, still.whiteOverTints);
    painter.paintLightning (g, {}, &glow, &core);

    drawnMoving.swap (now);
    // The kept frame shows this moment only when it was drawn into.
    frameComposition = direct != nullptr ? -1 : stillCompositions;
    frameClock = model.clock;
}

bool SkyCompositor::advanceFrame (const juce::Component& panel, const SkyModel& model, const std::vector<SkyText>& texts,
                                  juce::RectangleList<int>& changed)
{
    changed.clear();
    if (frameComposition != stillCompositions || ! frame.isValid() || model.levels[loading] > 0.001f)
        return false;

    // The still picture must still be the one the key describes, on the
    // device grid of the last paint.
    PictureKey key;
    key.scale = still.key.scale;
    key.offset = still.key.offset;
    key.bounds = panel.getBounds();
    key.parentBounds = panel.getParentComponent() != nullptr ? panel.getParentComponent()->getLocalBounds() : juce::Rectangle<int>();
    key.levels = model.levels;
    key.meterLevels = model.meterLevels;
    for (const auto& item : texts)
        key.texts.add (item.text);
    key.strikes = model.strikesAbout();
    if (key != still.key)
        return false;

    if (frameClock != model.clock)
        updateFrame (SkyPainter (model, panel), model, false);
    else
        lastChanged.clear();

    // The changed tiles, in the panel's units: the window's repaint of each
    // takes in every device pixel of it. Each rectangle costs the window
    // its own clearing, clipping and copy to the screen: past a few dozen,
    // or over most of the panel, one rectangle around them all is cheaper.
    int area = 0;
    for (const auto& r : lastChanged)
        area += r.getWidth() * r.getHeight();
    const int panelArea = panel.getWidth() * panel.getHeight();
    if ((int) lastChanged.size() > kMostRepaintAreas || area > panelArea / 2)
    {
        juce::Rectangle<int> around;
        for (const auto& r : lastChanged)
            around = around.isEmpty() ? r : around.getUnion (r);
        changed.add (around);
        return true;
    }
    for (const auto& r : lastChanged)
        changed.addWithoutMerging (r);
    return true;
}

std::vector<SkyCompositor::FlatRun> SkyCompositor::flatRunsOf (const juce::Image& brush)
{
    if (! brush.isValid())
        return {};
    const juce::Image::BitmapData data (brush, juce::Image::BitmapData::readOnly);
    const int stride = data.pixelStride;
    std::vector<FlatRun> runs ((size_t) data.height);
    for (int y = 0; y < data.height; ++y)
    {
        const auto* row = data.getLinePointer (y);
        auto& longest = runs[(size_t) y];
        for (int x = 0; x < data.width;)
        {
            int end = x + 1;
            while (end < data.width && std::memcmp (row + stride * end, row + stride * x, 3) == 0)
                ++end;
            if (end - x > longest.end - longest.start)
            {
                longest.start = x;
                longest.end = end;
                std::memcpy (longest.bytes, row + stride * x, 3);
            }
            x = end;
        }
    }
    return runs;
}

void SkyCompositor::SpriteSheet::clear() noexcept
{
    entries.clear();
    coverage.clear();
    spans.clear();
}

namespace
{
    // The device pixels a shape may cover, with a pixel to spare around.
    juce::Rectangle<int> coverageArea (const juce::Path& shape, const juce::AffineTransform& toDevice)
    {
        return shape.getBoundsTransformed (toDevice).getSmallestIntegerContainer().expanded (1);
    }

    // A shape's coverage of its area as the renderer rasterises it with
    // toDevice, into zeroed pixels (a row after another), and each row's
    // covered columns (first, past the last), so that a frame visits only
    // those.
    void rasterise (const juce::Path& shape, const juce::AffineTransform& toDevice, juce::Rectangle<int> area,
                    juce::uint8* pixels, std::pair<int, int>* rows)
    {
        // With the area's corner at the device's origin: an edge table's
        // pixels lie at positive places.
        const auto block = area.withZeroOrigin();
        const juce::EdgeTable table (block, shape, toDevice.translated (-area.getPosition().toFloat()));
        CoverageWriter writer { block, pixels };
        table.iterate (writer);

        const int width = area.getWidth();
        for (int y = 0; y < area.getHeight(); ++y)
        {
            const auto* row = pixels + y * width;
            int first = 0, last = width;
            while (first < width && row[first] == 0)
                ++first;
            while (last > first && row[last - 1] == 0)
                --last;
            rows[y] = { first, last };
        }
    }
}

SkyCompositor::Sprite SkyCompositor::Sprite::of (const juce::Path& shape, const juce::AffineTransform& toDevice)
{
    Sprite sprite;
    sprite.area = coverageArea (shape, toDevice);
    sprite.coverage.assign ((size_t) (sprite.area.getWidth() * sprite.area.getHeight()), 0);
    sprite.spans.resize ((size_t) sprite.area.getHeight());
    rasterise (shape, toDevice, sprite.area, sprite.coverage.data(), sprite.spans.data());
    return sprite;
}

void SkyCompositor::SpriteSheet::add (const juce::Path& shape, const juce::AffineTransform& toDevice)
{
    const auto area = coverageArea (shape, toDevice);
    // The block ends in kPadding bytes of no coverage, which a frame may
    // read past the last row (each new sprite starts on them).
    const Entry entry { area, coverage.empty() ? 0 : coverage.size() - kPadding, spans.size() };
    coverage.resize (entry.coverage + (size_t) (area.getWidth() * area.getHeight()) + kPadding, 0);
    spans.resize (entry.spans + (size_t) area.getHeight());
    entries.push_back (entry);
    rasterise (shape, toDevice, area, coverage.data() + entry.coverage, spans.data() + entry.spans);
}

void SkyCompositor::placeRain (const SkyModel& model, const SkyPainter& painter, int numDrops, float w, float h)
{
    const auto& drops = model.drops;
    const float slant = painter.rainSlant();
    const float scale = still.key.scale;
    const DeviceGrid grid { scale, still.key.offset };

    // The streaks' coverage, rasterised again only when their shape changes
    // (the wind's slant, the panel's height or the scale).
    if (rainSprites.scale != scale || rainSprites.slant != slant || rainSprites.height != h)
    {
        rainSprites.scale = scale;
        rainSprites.slant = slant;
        rainSprites.height = h;
        rainSprites.drops.clear();
        for (const auto& d : drops)
            rainSprites.drops.add (SkyPainter::dropStreak (d, h, slant, scale), juce::AffineTransform::scale (scale));
    }

    const auto frameArea = still.picture.getBounds();
    placedDrops.clear();
    for (int i = 0; i < numDrops; ++i)
    {
        const auto& d = drops[(size_t) i];
        const auto placed = PlacedSprite::at (rainSprites.drops[(size_t) i], grid.nearestPixel ({ d.x * w, d.y * h }), frameArea);
        if (! placed.visible.isEmpty())
            placedDrops.push_back (placed);
    }
}

void SkyCompositor::placeSnow (const SkyModel& model, const SkyPainter& painter, int numFlakes)
{
    const auto& flakes = model.flakes;
    const float scale = still.key.scale;
    const DeviceGrid grid { scale, still.key.offset };
    constexpr int phases = kPhases;

    // Every place of every size of flake showing, rasterised at once: a
    // flake drifts through all of them within seconds. (Before any is
    // placed: the sheet may move as it grows.)
    auto& sheet = snowSprites.phases;
    auto& firstOfSize = snowSprites.firstOfSize;
    if (snowSprites.scale != scale)
    {
        snowSprites.scale = scale;
        firstOfSize.clear();
        sheet.clear();
    }
    for (int i = 0; i < numFlakes; ++i)
    {
        const int eighths = SkyPainter::flakeEighths (flakes[(size_t) i]);
        if ((size_t) eighths >= firstOfSize.size())
            firstOfSize.resize ((size_t) eighths + 1, -1);
        if (firstOfSize[(size_t) eighths] >= 0)
            continue;
        firstOfSize[(size_t) eighths] = (int) sheet.size();
        const float size = (float) eighths / 8.0f;
        juce::Path dot;
        dot.addEllipse (0.0f, 0.0f, size, size);
        for (int py = 0; py < phases; ++py)
            for (int px = 0; px < phases; ++px)
                sheet.add (dot, juce::AffineTransform::scale (scale).translated ((float) px / phases, (float) py / phases));
    }

    const auto frameArea = still.picture.getBounds();
    placedFlakes.clear();
    for (int i = 0; i < numFlakes; ++i)
    {
        const auto quarters = grid.nearestQuarterPixel (painter.flakeCorner (flakes[(size_t) i]));
        const int px = quarters.x & (phases - 1), py = quarters.y & (phases - 1);
        const auto first = (size_t) firstOfSize[(size_t) SkyPainter::flakeEighths (flakes[(size_t) i])];
        const auto sprite = sheet[first + (size_t) (py * phases + px)];
        const auto placed = PlacedSprite::at (sprite, { (quarters.x - px) / phases, (quarters.y - py) / phases }, frameArea);
        if (! placed.visible.isEmpty())
            placedFlakes.push_back (placed);
    }
}

void SkyCompositor::placeStreaks (const SkyPainter& painter, int numStreaks)
{
    const float scale = still.key.scale;
    const DeviceGrid grid { scale, still.key.offset };
    constexpr int phases = kPhases;
    const float length = painter.streakLength();

    // Each streak at its own height and at each quarter-pixel place across,
    // as the layers draw it (see SkyPainter::paintWind).
    auto& sheet = streakSprites.phases;
    if (streakSprites.scale != scale || streakSprites.offsetY != grid.offset.y || streakSprites.height != painter.height()
        || streakSprites.length != length || streakSprites.numStreaks < numStreaks)
    {
        streakSprites.scale = scale;
        streakSprites.offsetY = grid.offset.y;
        streakSprites.height = painter.height();
        streakSprites.length = length;
        streakSprites.numStreaks = numStreaks;
        sheet.clear();
        const auto streak = SkyPainter::windStreak (length);
        for (int i = 0; i < numStreaks; ++i)
            for (int p = 0; p < phases; ++p)
                sheet.add (streak, juce::AffineTransform::translation (0.0f, painter.streakStart (i).y)
                                       .scaled (scale)
                                       .translated ((float) p / phases, grid.offset.y));
    }

    const auto frameArea = still.picture.getBounds();
    placedStreaks.clear();
    for (int i = 0; i < numStreaks; ++i)
    {
        const int quarters = grid.nearestQuarterPixel (painter.streakStart (i)).x;
        const int p = quarters & (phases - 1);
        const auto placed = PlacedSprite::at (sheet[(size_t) (i * phases + p)], { (quarters - p) / phases, 0 }, frameArea);
        if (! placed.visible.isEmpty())
            placedStreaks.push_back (placed);
    }
}

void SkyCompositor::blendSprites (juce::Image& into, const PlacedSprite* placed, size_t numPlaced, juce::uint8 alpha,
                                  const juce::Array<juce::Rectangle<int>>& keepOff, const juce::Image& brush,
                                  const std::vector<FlatRun>& flat) const
{
    const juce::Image::BitmapData frameData (into, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData brushData (brush, juce::Image::BitmapData::readOnly);
    const auto extraAlpha = (juce::uint32) alpha + 1;
    const CoverageWeights weights (extraAlpha);
    const auto* runs = flat.size() == (size_t) brushData.height ? flat.data() : nullptr;
    const auto each = [&] (auto frameStride, auto brushStride) {
        constexpr int f = decltype (frameStride)::value, b = decltype (brushStride)::value;
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
        if (canShuffle)
            return blendEachSpriteShuffled<f, b> (frameData, brushData, placed, numPlaced, keepOff, runs, weights, extraAlpha);
#endif
        blendEachSprite<f, b> (frameData, brushData, placed, numPlaced, keepOff, runs, PixelSpans<f, b> { weights });
    };
    using Three = std::integral_constant<int, 3>;
    using Four = std::integral_constant<int, 4>;

    const int strides = frameData.pixelStride * 8 + brushData.pixelStride;
    if (strides == 4 * 8 + 4)
        each (Four {}, Four {});
    else if (strides == 3 * 8 + 4)
        each (Three {}, Four {});
    else if (strides == 3 * 8 + 3)
        each (Three {}, Three {});
    else if (strides == 4 * 8 + 3)
        each (Four {}, Three {});
    else
        jassertfalse; // Only opaque RGB and ARGB images are composed.
}

const SkyCompositor::CloudSprite& SkyCompositor::cloudSprite (const SkyPainter::Cloud& cloud)
{
    auto& kept = cloudSprites[cloud.slot];
    const DeviceGrid grid { still.key.scale, still.key.offset };
    if (kept.scale != grid.scale || kept.offset != grid.offset || kept.radius != cloud.radius || kept.centreY != cloud.centre.y)
    {
        kept.scale = grid.scale;
        kept.offset = grid.offset;
        kept.radius = cloud.radius;
        kept.centreY = cloud.centre.y;
        // Its centre on device column 0: placed on its column, it covers
        // the pixels the renderer's edge table of it there would.
        kept.sprite = Sprite::of (SkyPainter::cloudShape ({ grid.toPanel ({ 0, 0 }).x, cloud.centre.y }, cloud.radius),
                                  grid.toDevice());
        const auto& sprite = kept.sprite;
        const int width = sprite.area.getWidth();
        kept.whole.assign ((size_t) sprite.area.getHeight(), { 0, 0 });
        for (int y = 0; y < sprite.area.getHeight(); ++y)
        {
            const auto* row = sprite.coverage.data() + y * width;
            auto& longest = kept.whole[(size_t) y];
            for (int x = sprite.spans[(size_t) y].first; x < sprite.spans[(size_t) y].second;)
            {
                int end = x;
                while (end < width && row[end] == 0xff)
                    ++end;
                if (end - x > longest.second - longest.first)
                    longest = { x, end };
                x = end + 1;
            }
        }
    }
    return kept;
}

void SkyCompositor::blendClouds (juce::Image& target, const SkyPainter& painter)
{
    if (! still.clouds.isValid() || ! still.cloudy.isValid() || ! target.isValid())
        return;

    const auto bounds = target.getBounds();
    const juce::Image::BitmapData to (target, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData brush (still.clouds, juce::Image::BitmapData::readOnly);
    std::array<PlacedCloud, SkyPainter::kCloudSlotCount> full {};
    size_t numFull = 0;
    for (const auto& cloud : painter.cloudsOn ({ still.key.scale, still.key.offset }))
    {
        const auto& kept = cloudSprite (cloud);
        const auto& sprite = kept.sprite;
        const auto area = sprite.area + juce::Point<int> (cloud.deviceX, 0);
        const auto visible = area.getIntersection (bounds);
        if (visible.isEmpty())
            continue;
        if (cloud.full)
        {
            full[numFull++] = { &kept, area, visible };
            continue;
        }

        // Coming in: alone at its own opacity, as the renderer fills it
        // (a whole pixel at the opacity itself, an edge at its share).
        const auto extraAlpha = (juce::uint32) cloud.colour.getAlpha() + 1;
        for (int y = visible.getY(); y < visible.getBottom(); ++y)
        {
            const auto span = sprite.spans[(size_t) (y - area.getY())];
            const int x1 = juce::jmax (visible.getX(), area.getX() + span.first);
            const int x2 = juce::jmin (visible.getRight(), area.getX() + span.second);
            const auto* cover = sprite.coverage.data() + (y - area.getY()) * area.getWidth() - area.getX();
            const CloudRow line { to.getLinePointer (y), to.pixelStride }, from { brush.getLinePointer (y), brush.pixelStride };
            for (int x = x1; x < x2; ++x)
                if (const juce::uint32 c = cover[x]; c != 0)
                    blendPixel (line.at (x), from.at (x), c == 0xff ? extraAlpha : (c * extraAlpha) >> 8);
        }
    }
    if (numFull > 0)
        blendFullClouds (to, full.data(), numFull);
}

void SkyCompositor::blendFullClouds (const juce::Image::BitmapData& to, const PlacedCloud* placed, size_t numPlaced)
{
    const juce::Image::BitmapData brush (still.clouds, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData whole (still.cloudy, juce::Image::BitmapData::readOnly);
    if (cloudRow.size() < (size_t) to.width)
        cloudRow.resize ((size_t) to.width);
    const auto extraAlpha = (juce::uint32) kCloudAlpha + 1;

    int top = to.height, bottom = 0;
    for (size_t i = 0; i < numPlaced; ++i)
    {
        top = juce::jmin (top, placed[i].visible.getY());
        bottom = juce::jmax (bottom, placed[i].visible.getBottom());
    }

    // One shape: at each pixel of a row the most that one of the clouds
    // covers. That is the union's own coverage but where two outlines
    // cross inside one pixel, and overlaps are never blended twice.
    struct Part
    {
        const juce::uint8* cover;
        Columns covered, inside;
    };
    for (int y = top; y < bottom; ++y)
    {
        std::array<Part, SkyPainter::kCloudSlotCount> parts;
        std::array<Columns, SkyPainter::kCloudSlotCount> inside;
        size_t numParts = 0, numInside = 0;
        int x1 = to.width, x2 = 0;
        for (size_t i = 0; i < numPlaced; ++i)
        {
            const auto& [cloud, area, visible] = placed[i];
            if (y < visible.getY() || y >= visible.getBottom())
                continue;
            const auto row = (size_t) (y - area.getY());
            const auto span = cloud->sprite.spans[row];
            const Columns covered { juce::jmax (visible.getX(), area.getX() + span.first),
                                    juce::jmin (visible.getRight(), area.getX() + span.second) };
            if (covered.x1 >= covered.x2)
                continue;
            const auto run = cloud->whole[row];
            const Columns wholly { juce::jmax (covered.x1, area.getX() + run.first), juce::jmin (covered.x2, area.getX() + run.second) };
            parts[numParts++] = { cloud->sprite.coverage.data() + (int) row * area.getWidth() - area.getX(), covered,
                                  wholly.x1 < wholly.x2 ? wholly : Columns { covered.x1, covered.x1 } };
            x1 = juce::jmin (x1, covered.x1);
            x2 = juce::jmax (x2, covered.x2);

            // The wholly covered runs in order, those that meet joined.
            if (wholly.x1 >= wholly.x2)
                continue;
            size_t at = numInside;
            while (at > 0 && inside[at - 1].x1 > wholly.x1)
                --at;
            for (size_t k = numInside; k > at; --k)
                inside[k] = inside[k - 1];
            inside[at] = wholly;
            ++numInside;
        }
        if (numParts == 0)
            continue;
        size_t joined = 0;
        for (size_t k = 1; k < numInside; ++k)
        {
            if (inside[k].x1 <= inside[joined].x2)
                inside[joined].x2 = juce::jmax (inside[joined].x2, inside[k].x2);
            else
                inside[++joined] = inside[k];
        }
        numInside = numInside > 0 ? joined + 1 : 0;

        // Only the columns outside the wholly covered runs are read.
        const juce::uint8* cover = parts[0].cover;
        if (numParts > 1)
        {
            auto* merged = cloudRow.data();
            std::memset (merged + x1, 0, (size_t) (x2 - x1));
            for (size_t i = 0; i < numParts; ++i)
            {
                const auto& part = parts[i];
                for (int x = part.covered.x1; x < part.inside.x1; ++x)
                    merged[x] = juce::jmax (merged[x], part.cover[x]);
                for (int x = juce::jmax (part.inside.x2, part.covered.x1); x < part.covered.x2; ++x)
                    merged[x] = juce::jmax (merged[x], part.cover[x]);
            }
            cover = merged;
        }
        blendFullCloudRow ({ to.getLinePointer (y), to.pixelStride }, { brush.getLinePointer (y), brush.pixelStride },
                           { whole.getLinePointer (y), whole.pixelStride }, cover, x1, x2, inside.data(), numInside,
                           extraAlpha);
    }
}
