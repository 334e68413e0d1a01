#include "support/ToolProcess.h"
#include "support/ToolTestKit.h"

#include <gtest/gtest.h>

#include <map>

#include <sys/stat.h>

namespace
{
    // The chunks of a RIFF WAVE file: each one's offset of its body and size.
    struct Chunk
    {
        size_t body;
        juce::uint64 size;
    };
    struct Riff
    {
        juce::String form; // "RIFF" or "RF64"
        juce::uint64 declaredSize = 0;
        std::vector<std::pair<juce::String, Chunk>> chunks;
        juce::String error;

        const Chunk* find (const char* id) const
        {
            for (const auto& [name, chunk] : chunks)
                if (name == id)
                    return &chunk;
            return nullptr;
        }
    };

    juce::uint32 u32 (const juce::MemoryBlock& b, size_t at) { return juce::ByteOrder::littleEndianInt (b.begin() + at); }
    juce::uint16 u16 (const juce::MemoryBlock& b, size_t at) { return juce::ByteOrder::littleEndianShort (b.begin() + at); }
    juce::uint64 u64 (const juce::MemoryBlock& b, size_t at) { return juce::ByteOrder::littleEndianInt64 (b.begin() + at); }

    // Reads the chunk list strictly: every chunk must lie within the bytes
    // (the data chunk may run past `bytes` when only a head was read).
    Riff parseRiff (const juce::MemoryBlock& bytes)
    {
        Riff riff;
        if (bytes.getSize() < 12 || juce::String (bytes.begin() + 8, 4) != "WAVE")
        {
            riff.error = "no WAVE header";
            return riff;
        }
        riff.form = juce::String (bytes.begin(), 4);
        riff.declaredSize = u32 (bytes, 4);
        for (size_t at = 12; at + 8 <= bytes.getSize();)
        {
            const juce::String id (bytes.begin() + at, 4);
            juce::uint64 size = u32 (bytes, at + 4);
            if (riff.form == "RF64" && id == "data" && size == 0xffffffffu)
                size = u64 (bytes, riff.find ("ds64")->body + 8);
            riff.chunks.push_back ({ id, { at + 8, size } });
            at += 8 + (size_t) size + (size & 1);
        }
        return riff;
    }

    // What a strict reader says of a file: its exit code and everything it printed.
    ToolRunner::Result askSox (const juce::StringArray& args)
    {
        juce::ChildProcess child;
        ToolRunner::Result r;
        if (child.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        {
            r.output = child.readAllProcessOutput();
            child.waitForProcessToFinish (60000);
            r.exitCode = (int) child.getExitCode();
        }
        return r;
    }
}

// Every WAV the tool writes is whole by the book: a fmt chunk of the size its
// format calls for, a fact chunk for float samples, sizes that add up to the
// file, and readers (the framework's and sox, which warns of any of it
// missing) open it without a word.
TEST_F (Tool, WavOutputsAreCompleteForStrictReaders)
{
    ASSERT_EQ (askSox ({ "sox", "--version" }).exitCode, 0) << "sox is missing (scripts/install-deps.sh --tests installs it)";
    writeWav (path ("stereo.wav"), 2, 30000, 44100.0);
    writeWav (path ("mono.wav"), 1, 12345, 96000.0);
    writeWav (path ("empty.wav"), 1, 0, 48000.0);

    struct Case
    {
        const char* what;
        juce::StringArray args;
        juce::String out;
        int format, channels, bits;
        juce::int64 frames;
        double rate;
    };
    const Case cases[] {
        { "a stereo render", { "render", path ("stereo.wav"), path ("a.wav"), "--tail", "0.5" }, path ("a.wav"), 3, 2, 32, 30000 + 22050, 44100.0 },
        { "a mono render", { "render", path ("mono.wav"), path ("b.wav") }, path ("b.wav"), 3, 1, 32, 12345, 96000.0 },
        { "an empty render", { "render", path ("empty.wav"), path ("c.wav") }, path ("c.wav"), 3, 1, 32, 0, 48000.0 },
        { "a generated clip", { "generate", path ("d.wav"), "--seconds", "0.25", "--rate", "44100" }, path ("d.wav"), 1, 2, 24, 11025, 44100.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto r = run (c.args);
        ASSERT_EQ (r.exitCode, 0) << r.output;
        juce::MemoryBlock bytes;
        juce::File (c.out).loadFileAsData (bytes);
        const auto riff = parseRiff (bytes);
        ASSERT_TRUE (riff.error.isEmpty()) << riff.error;
        EXPECT_EQ (riff.form, "RIFF");
        EXPECT_EQ (riff.declaredSize, bytes.getSize() - 8);

        const auto* fmt = riff.find ("fmt ");
        const auto* data = riff.find ("data");
        ASSERT_TRUE (fmt != nullptr && data != nullptr);
        const int blockAlign = c.channels * c.bits / 8;
        EXPECT_EQ (fmt->size, c.format == 1 ? 16u : 18u);
        EXPECT_EQ (u16 (bytes, fmt->body), c.format);
        EXPECT_EQ (u16 (bytes, fmt->body + 2), c.channels);
        EXPECT_EQ (u32 (bytes, fmt->body + 4), (juce::uint32) c.rate);
        EXPECT_EQ (u32 (bytes, fmt->body + 8), (juce::uint32) (c.rate * blockAlign));
        EXPECT_EQ (u16 (bytes, fmt->body + 12), blockAlign);
        EXPECT_EQ (u16 (bytes, fmt->body + 14), c.bits);
        if (c.format == 3)
        {
            EXPECT_EQ (u16 (bytes, fmt->body + 16), 0); // no further extension
            const auto* fact = riff.find ("fact");
            ASSERT_NE (fact, nullptr);
            EXPECT_EQ (fact->size, 4u);
            EXPECT_EQ (u32 (bytes, fact->body), (juce::uint32) c.frames);
        }
        EXPECT_EQ (data->size, (juce::uint64) c.frames * (juce::uint64) blockAlign);
        EXPECT_EQ (data->body + data->size + (data->size & 1), bytes.getSize()); // the data runs to the end

        auto reader = open (c.out);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, c.frames);
        EXPECT_EQ (reader->usesFloatingPointData, c.format == 3);

        const auto sox = askSox ({ "sox", "-V3", c.out, "-n" });
        EXPECT_EQ (sox.exitCode, 0) << sox.output;
        EXPECT_FALSE (sox.output.contains ("WARN") || sox.output.contains ("FAIL")) << sox.output;
        EXPECT_EQ (askSox ({ "soxi", "-s", c.out }).output.trim(), juce::String (c.frames));
    }
}

// A render past 4 GiB goes out as RF64, its sizes in the ds64 chunk, with
// the header written before any sample: read here from the head of a FIFO.
TEST_F (Tool, AnOutputPastFourGigabytesIsRf64FromItsFirstByte)
{
    writeWav (path ("in.wav"), 1, 1000, 384000.0);
    const auto fifo = path ("out.wav");
    ::mkfifo (fifo.toRawUTF8(), 0600);
    const int readEnd = ::open (fifo.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ToolProcess tool ({ "render", path ("in.wav"), fifo, "--tail", "3000" });
    const auto head = ToolStreams::readAll (readEnd, 120000, 4096);
    tool.signal (SIGTERM);
    EXPECT_EQ (tool.waitForExit (10000), 128 + SIGTERM);
    ::close (readEnd);

    const juce::uint64 frames = 1000 + 3000ull * 384000;
    ASSERT_GE (head.getSize(), 4096u);
    const auto riff = parseRiff (head);
    ASSERT_TRUE (riff.error.isEmpty()) << riff.error;
    EXPECT_EQ (riff.form, "RF64");
    EXPECT_EQ (riff.declaredSize, 0xffffffffu);
    ASSERT_FALSE (riff.chunks.empty());
    EXPECT_EQ (riff.chunks.front().first, "ds64"); // first, as RF64 readers expect it
    const auto* ds64 = riff.find ("ds64");
    const auto* data = riff.find ("data");
    ASSERT_TRUE (ds64 != nullptr && data != nullptr && riff.find ("fact") != nullptr);
    EXPECT_EQ (u64 (head, ds64->body + 8), frames * 4);              // data size
    EXPECT_EQ (u64 (head, ds64->body), data->body - 8 + frames * 4); // RF64 size: everything after its 8 bytes
    EXPECT_EQ (u64 (head, ds64->body + 16), frames);                 // sample count

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (head, false), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, (juce::int64) frames);
    EXPECT_TRUE (reader->usesFloatingPointData);
}
