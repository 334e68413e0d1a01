/*
 * Produces a WAV stream in one forward pass, with every size worked out from the frame count
 * promised at construction. The constructor prepares the header, write sends it together with the
 * first samples, and finish sends it alone if no write did, then adds the pad byte. Calls have to
 * come in that order, and the frames written must add up to exactly the promised number. One
 * failed write makes the later ones and finish fail too.
 */
#include "WavWriter.h"

#include <cstdint>

namespace
{
    constexpr int kFloatFormat = 3, kPcmFormat = 1;

    // dataBytes leaves out the pad byte, while riffBytes counts it.
    struct Layout
    {
        juce::uint64 dataBytes, riffBytes;
        bool isFloat, isRf64;
        juce::uint32 fmtBytes;
    };

    // Two channels of 16 bits and 48000 frames give 192000 data bytes. The parts before them take
    // 4 + 8 + 16 + 8 = 36, so riffBytes is 192036 and plain RIFF is enough. With 32-bit floats
    // those parts take 4 + 8 + 18 + 12 + 8 = 50.
    Layout layoutOf (int channels, int bitsPerSample, juce::int64 frames)
    {
        Layout layout {};
        layout.isFloat = bitsPerSample == 32;
        layout.fmtBytes = layout.isFloat ? 18 : 16; // cbSize follows a non-PCM format
        // Each factor is widened before multiplying, so a long file does not overflow 32 bits.
        layout.dataBytes = (juce::uint64) frames * (juce::uint64) channels * (juce::uint64) (bitsPerSample / 8);
        const juce::uint64 chunksBeforeData = 4 /* WAVE */ + 8 + layout.fmtBytes + (layout.isFloat ? 8 + 4 : 0) + 8;
        // Chunks start on even offsets, so odd data is followed by one byte that counts here but
        // not in dataBytes. One mono 24-bit frame has 3 data bytes and a riffBytes of 36 + 3 + 1 =
        // 40.
        layout.riffBytes = chunksBeforeData + layout.dataBytes + (layout.dataBytes & 1);
        layout.isRf64 = layout.riffBytes > 0xffffffffu;
        if (layout.isRf64)
            layout.riffBytes += 8 + 28; // the ds64 chunk
        return layout;
    }

    void writeTag (juce::MemoryOutputStream& out, const char* tag) { out.write (tag, 4); }
}

juce::MemoryBlock WavWriter::header (double sampleRate, int channels, int bitsPerSample, juce::int64 frames)
{
    const auto layout = layoutOf (channels, bitsPerSample, frames);
    const int bytesPerFrame = channels * bitsPerSample / 8;
    juce::MemoryOutputStream out;

    writeTag (out, layout.isRf64 ? "RF64" : "RIFF");
    // In RF64 a 32-bit size of -1, all bits set, sends the reader to ds64. Otherwise the cast
    // through uint32 keeps the bits of sizes above 2 GiB. The size leaves out the tag and this
    // field itself.
    out.writeInt (layout.isRf64 ? -1 : (int) (juce::uint32) layout.riffBytes);
    writeTag (out, "WAVE");
    if (layout.isRf64)
    {
        writeTag (out, "ds64");
        out.writeInt (28);
        out.writeInt64 ((juce::int64) layout.riffBytes);
        out.writeInt64 ((juce::int64) layout.dataBytes);
        out.writeInt64 (frames);
        out.writeInt (0); // no table of other chunk sizes
    }

    writeTag (out, "fmt ");
    out.writeInt ((int) layout.fmtBytes);
    out.writeShort ((short) (layout.isFloat ? kFloatFormat : kPcmFormat));
    out.writeShort ((short) channels);
    out.writeInt ((int) sampleRate);
    out.writeInt ((int) ((double) bytesPerFrame * sampleRate));
    out.writeShort ((short) bytesPerFrame);
    out.writeShort ((short) bitsPerSample);
    if (layout.isFloat)
    {
        out.writeShort (0); // no extension

        writeTag (out, "fact");
        out.writeInt (4);
        out.writeInt (layout.isRf64 ? -1 : (int) (juce::uint32) frames); // RF64 keeps the count in ds64
    }

    writeTag (out, "data");
    out.writeInt (layout.isRf64 ? -1 : (int) (juce::uint32) layout.dataBytes);
    return out.getMemoryBlock();
}

WavWriter::WavWriter (juce::OutputStream& out, double rate, int channels, int bits, juce::int64 frames)
    : juce::AudioFormatWriter (&out, "WAV file", rate, (unsigned int) channels, (unsigned int) bits), declaredFrames (frames)
{
    jassert (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    // Tells the framework that the ints handed to write carry the bit patterns of floats.
    usesFloatingPointData = bits == 32;
    pendingHeader = header (rate, channels, bits, frames);
}

WavWriter::~WavWriter()
{
    // Must happen here, as the base class's destructor deletes whatever output still points to.
    output = nullptr; // the stream belongs to the caller
}

bool WavWriter::write (const int** samples, int numSamples)
{
    // Refuses a block that would pass the promised length before any of it is sent: with 100
    // frames declared and 90 written, a block of 20 fails. The failure is permanent.
    if (failed || numSamples < 0 || framesWritten + numSamples > declaredFrames)
    {
        failed = true;
        return false;
    }

    // The header goes out with the first samples, in one write: a reader of
    // a pipe that guesses the format from its first read sees a whole header.
    const auto headerBytes = pendingHeader.getSize();
    // headerBytes is zero from the second call on, so the samples then start at the front of the
    // buffer. A first call with no samples sends the header alone.
    const auto bytes = headerBytes + (size_t) numChannels * (size_t) numSamples * bitsPerSample / 8;
    interleaved.ensureSize (bytes, false);
    interleaved.copyFrom (pendingHeader.getData(), 0, headerBytes);
    pendingHeader.reset();
    auto* dest = static_cast<char*> (interleaved.getData()) + headerBytes;
    const int channels = (int) numChannels;
    // Samples arrive as 32-bit ints using the full range, and each case narrows them to the file's
    // width. The default case is 32 bits to 32 bits, so float patterns pass through unchanged.
    switch (bitsPerSample)
    {
        case 8: WriteHelper<juce::AudioData::UInt8, juce::AudioData::Int32, juce::AudioData::LittleEndian>::write (dest, channels, samples, numSamples); break;
        case 16: WriteHelper<juce::AudioData::Int16, juce::AudioData::Int32, juce::AudioData::LittleEndian>::write (dest, channels, samples, numSamples); break;
        case 24: WriteHelper<juce::AudioData::Int24, juce::AudioData::Int32, juce::AudioData::LittleEndian>::write (dest, channels, samples, numSamples); break;
        default: WriteHelper<juce::AudioData::Int32, juce::AudioData::Int32, juce::AudioData::LittleEndian>::write (dest, channels, samples, numSamples); break;
    }

    if (! output->write (interleaved.getData(), bytes))
    {
        failed = true;
        return false;
    }
    framesWritten += numSamples;
    return true;
}

bool WavWriter::finish()
{
    if (failed || framesWritten != declaredFrames)
        return false;
    // Still pending only when write was never called successfully, which after the check above
    // means a file of zero frames.
    if (! pendingHeader.isEmpty() && ! output->write (pendingHeader.getData(), pendingHeader.getSize()))
        return false;
    pendingHeader.reset();
    const auto dataBytes = (juce::uint64) declaredFrames * numChannels * (bitsPerSample / 8);
    // Supplies the pad byte that layoutOf counted: three mono 24-bit frames make 9 bytes, so one
    // zero follows.
    if ((dataBytes & 1) != 0 && ! output->writeByte (0))
        return false;
    output->flush();
    return true;
}
