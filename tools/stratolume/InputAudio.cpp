#include "InputAudio.h"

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
    auto* watch = new SeekWatch (new juce::BufferedInputStream (stream.release(), 1 << 17, true));
    input.reader.reset (format->createReaderFor (watch, true));
    if (input.reader == nullptr)
        return input;

    input.claimedLength = input.length = std::max<juce::int64> (0, input.reader->lengthInSamples);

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
