#include "InputAudio.h"

#include <cstring>

namespace
{
    // A stream that remembers where it was last asked to go. A reader of
    // plain frames (WAV, AIFF) goes to a frame's byte offset before reading
    // it, and keeps that offset to itself.
    class SeekWatch : public juce::InputStream
    {
    public:
        explicit SeekWatch (juce::InputStream* source) : in (source) {}

        juce::int64 getTotalLength() override { return in->getTotalLength(); }
        bool isExhausted() override { return in->isExhausted(); }
        int read (void* destBuffer, int maxBytesToRead) override { return in->read (destBuffer, maxBytesToRead); }
        juce::int64 getPosition() override { return in->getPosition(); }
        bool setPosition (juce::int64 newPosition) override
        {
            lastSeek = newPosition;
            return in->setPosition (newPosition);
        }

        juce::int64 lastSeek = -1;

    private:
        std::unique_ptr<juce::InputStream> in;
    };

    // A FLAC stream as its reader sees it, but with the sample count of its
    // STREAMINFO block read as 0 ("not stated"): the framework's reader then
    // counts the samples by decoding every frame, so a file cut short, or one
    // whose header claims more than it holds, is measured by what decodes.
    class UnstatedFlacLength : public juce::InputStream
    {
    public:
        // The stream starts "fLaC" and its first block is STREAMINFO (it must
        // be); the count lies in the low 4 bits of byte 21 and bytes 22 to 25.
        static constexpr juce::int64 kCountStart = 21, kCountEnd = 26;

        explicit UnstatedFlacLength (juce::InputStream* source) : in (source) {}

        juce::int64 getTotalLength() override { return in->getTotalLength(); }
        bool isExhausted() override { return in->isExhausted(); }
        juce::int64 getPosition() override { return in->getPosition(); }
        bool setPosition (juce::int64 newPosition) override { return in->setPosition (newPosition); }
        int read (void* destBuffer, int maxBytesToRead) override
        {
            const auto start = in->getPosition();
            const int got = in->read (destBuffer, maxBytesToRead);
            auto* bytes = static_cast<juce::uint8*> (destBuffer);
            for (auto at = juce::jmax (start, kCountStart); at < juce::jmin (start + got, kCountEnd); ++at)
                bytes[at - start] = at == kCountStart ? (juce::uint8) (bytes[at - start] & 0xf0) : (juce::uint8) 0;
            return got;
        }

    private:
        std::unique_ptr<juce::InputStream> in;
    };

    // The sample count a FLAC file's STREAMINFO states (0: none stated, or
    // not a plain FLAC stream), as the framework's reader keeps it.
    juce::int64 statedFlacLength (const juce::File& file)
    {
        juce::uint8 head[UnstatedFlacLength::kCountEnd] {};
        juce::FileInputStream in (file);
        if (! in.openedOk() || in.read (head, (int) sizeof (head)) != (int) sizeof (head) || std::memcmp (head, "fLaC", 4) != 0
            || (head[4] & 0x7f) != 0)
            return 0;
        const auto count = ((juce::uint64) (head[21] & 0x0f) << 32) | ((juce::uint64) head[22] << 24) | ((juce::uint64) head[23] << 16)
                           | ((juce::uint64) head[24] << 8) | (juce::uint64) head[25];
        return (juce::int64) (juce::uint32) count;
    }

    // Whether an Ogg file ends with the page that closes its stream: the last
    // page that checks out (capture pattern, size within the file, CRC) from
    // the end carries the end-of-stream flag. A file cut short ends without it.
    bool oggEndsWithItsLastPage (const juce::File& file)
    {
        constexpr juce::int64 kLargestPage = 27 + 255 + 255 * 255;
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return false;
        const auto size = in.getTotalLength();
        const auto from = juce::jmax<juce::int64> (0, size - 2 * kLargestPage);
        in.setPosition (from);
        juce::MemoryBlock tail;
        in.readIntoMemoryBlock (tail);
        const auto* bytes = static_cast<const juce::uint8*> (tail.getData());
        const auto length = (juce::int64) tail.getSize();

        const auto crcOf = [] (const juce::uint8* page, juce::int64 count) {
            juce::uint32 crc = 0;
            for (juce::int64 i = 0; i < count; ++i)
            {
                crc ^= (juce::uint32) (i >= 22 && i < 26 ? 0 : page[i]) << 24;
                for (int bit = 0; bit < 8; ++bit)
                    crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
            }
            return crc;
        };

        for (auto at = length - 27; at >= 0; --at)
        {
            const auto* page = bytes + at;
            if (std::memcmp (page, "OggS", 4) != 0 || page[4] != 0)
                continue;
            const int segments = page[26];
            if (at + 27 + segments > length)
                continue;
            juce::int64 pageLength = 27 + segments;
            for (int s = 0; s < segments; ++s)
                pageLength += page[27 + s];
            if (at + pageLength > length)
                continue;
            const auto stated = (juce::uint32) page[22] | ((juce::uint32) page[23] << 8) | ((juce::uint32) page[24] << 16)
                                | ((juce::uint32) page[25] << 24);
            if (crcOf (page, pageLength) == stated)
                return (page[5] & 0x04) != 0;
        }
        return false;
    }

    // The byte offset at which the reader finds frame `frame`, or -1.
    juce::int64 offsetOfFrame (juce::AudioFormatReader& reader, SeekWatch& watch, juce::int64 frame)
    {
        juce::AudioBuffer<float> one ((int) reader.numChannels, 1);
        watch.lastSeek = -1;
        reader.read (&one, 0, 1, frame, true, true);
        return watch.lastSeek;
    }
}

InputAudio InputAudio::open (const juce::File& file)
{
    InputAudio input;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    if (format == nullptr || ! file.existsAsFile())
        return input;
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return input;

    // The format that claims the file's extension, as the manager picks it,
    // but reading through a buffer: the WAV reader asks for a few kilobytes
    // at a time, and a system call for each cost more than the copy.
    auto* buffered = new juce::BufferedInputStream (stream.release(), 1 << 17, true);
    const bool flac = dynamic_cast<juce::FlacAudioFormat*> (format) != nullptr;
    const auto flacClaim = flac ? statedFlacLength (file) : 0;
    if (flacClaim > 0)
    {
        input.reader.reset (format->createReaderFor (new UnstatedFlacLength (buffered), true));
        if (input.reader == nullptr)
            return input;
        input.claimedLength = flacClaim;
        input.length = juce::jlimit<juce::int64> (0, flacClaim, input.reader->lengthInSamples);
        return input;
    }

    auto* watch = new SeekWatch (buffered);
    input.reader.reset (format->createReaderFor (watch, true));
    if (input.reader == nullptr)
        return input;

    input.claimedLength = input.length = std::max<juce::int64> (0, input.reader->lengthInSamples);
    if (dynamic_cast<juce::OggVorbisAudioFormat*> (format) != nullptr)
        input.endMissing = ! oggEndsWithItsLastPage (file);

    // Frames of WAV and AIFF lie one after another from where the first one
    // is found: what the file holds from there is all there is. (The
    // compressed formats know their length from what they decode.)
    const bool plainFrames = dynamic_cast<juce::WavAudioFormat*> (format) != nullptr
                             || dynamic_cast<juce::AiffAudioFormat*> (format) != nullptr;
    if (plainFrames && input.claimedLength >= 1)
    {
        const auto first = offsetOfFrame (*input.reader, *watch, 0);
        const auto frameBytes = input.claimedLength >= 2 ? offsetOfFrame (*input.reader, *watch, 1) - first
                                                         : (juce::int64) (input.reader->numChannels * input.reader->bitsPerSample / 8);
        if (first >= 0 && frameBytes > 0)
            input.length = juce::jlimit<juce::int64> (0, input.claimedLength, (file.getSize() - first) / frameBytes);
    }
    return input;
}
