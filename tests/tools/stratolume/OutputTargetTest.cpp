#include "support/Fixtures.h"
#include "support/LoopbackServer.h"
#include "support/ToolProcess.h"
#include "support/ToolTestKit.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <functional>
#include <future>

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <termios.h>

namespace
{
    using FileStatus = struct stat;

    constexpr int kTimeoutMs = 120000;

    // The kind of what `path` names (S_IFREG, S_IFLNK, …), links not followed; 0 when nothing is there.
    mode_t kindOf (const juce::String& path)
    {
        FileStatus status {};
        return ::lstat (path.toRawUTF8(), &status) == 0 ? (status.st_mode & S_IFMT) : 0;
    }

    juce::MemoryBlock contentOf (const juce::String& path)
    {
        juce::MemoryBlock bytes;
        juce::File (path).loadFileAsData (bytes);
        return bytes;
    }

    juce::String linkTargetOf (const juce::String& path)
    {
        char target[4096];
        const auto length = ::readlink (path.toRawUTF8(), target, sizeof (target));
        return length > 0 ? juce::String::fromUTF8 (target, (int) length) : juce::String();
    }

    // The read end of a new FIFO, opened at once: what the tool writes
    // arrives once it opens the other end.
    int makeFifo (const juce::String& path)
    {
        ::mkfifo (path.toRawUTF8(), 0600);
        return ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }

    // A listening Unix socket at `path`; the descriptor of the one
    // connection it accepts comes out of the future.
    std::future<int> listenAt (const juce::String& path)
    {
        const int server = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy (address.sun_path, path.toRawUTF8(), sizeof (address.sun_path) - 1);
        ::bind (server, reinterpret_cast<const sockaddr*> (&address), sizeof (address));
        ::listen (server, 1);
        return std::async (std::launch::async, [server] {
            pollfd watch { server, POLLIN, 0 };
            const int connection = ::poll (&watch, 1, kTimeoutMs) > 0 ? ::accept4 (server, nullptr, nullptr, SOCK_CLOEXEC) : -1;
            ::close (server);
            return connection;
        });
    }

    // A pseudo-terminal in raw mode: its slave side is a character device
    // that passes every byte through to the master side unchanged, and that
    // nothing can be renamed over.
    struct RawTerminal
    {
        RawTerminal()
        {
            master = ::posix_openpt (O_RDWR | O_NOCTTY | O_CLOEXEC);
            ::grantpt (master);
            ::unlockpt (master);
            slavePath = ::ptsname (master);
            // Held open, so the master side never reads an end while the tool
            // opens and closes its own side.
            slave = ::open (slavePath.toRawUTF8(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            termios settings {};
            ::tcgetattr (slave, &settings);
            ::cfmakeraw (&settings);
            ::tcsetattr (slave, TCSANOW, &settings);
        }
        ~RawTerminal()
        {
            ::close (slave);
            ::close (master);
        }
        int master = -1, slave = -1;
        juce::String slavePath;
    };
}

class ToolOutput : public Tool
{
protected:
    // Every name in the folder, hidden ones too, in order.
    juce::String namesInFolder() const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());
        names.sort (false);
        return names.joinIntoString (" ");
    }

    void expectNoTemporaryFiles() { EXPECT_FALSE (namesInFolder().startsWith (".") || namesInFolder().contains (" .")) << namesInFolder(); }
};

// The same render into every kind of output: each receives exactly the bytes
// a regular file does, and what the path named is still what it was.
TEST_F (ToolOutput, EveryKindOfOutputReceivesTheWholeRender)
{
    const auto in = path ("in.wav");
    writeWav (in, 2, 40000, 48000.0);
    const auto renderTo = [&] (const juce::String& out) { return juce::StringArray { "render", in, out, "--weather", "storm", "--block", "256" }; };
    ASSERT_EQ (run (renderTo (path ("reference.wav"))).exitCode, 0);
    const auto reference = contentOf (path ("reference.wav"));
    folder.getChildFile ("elsewhere").createDirectory();
    folder.getChildFile ("links").createDirectory();

    // What a case sets up: OUT as the tool is given it, the test's end of a
    // stream (-1 when the result is a file, read at readBack), and the path
    // whose kind must be the same after the render.
    struct Prepared
    {
        juce::String out;
        int readEnd = -1;
        juce::String readBack, watched;
    };
    int toolStandardOutput = -1;
    std::future<int> accepted;
    std::unique_ptr<RawTerminal> terminal;
    struct Case
    {
        const char* what;
        std::function<Prepared()> prepare;
        mode_t kindAfter;
    };
    const Case cases[] {
        { "an existing file",
          [&] {
              juce::File (path ("existing.wav")).replaceWithText ("an earlier render");
              return Prepared { path ("existing.wav"), -1, path ("existing.wav"), path ("existing.wav") };
          },
          S_IFREG },
        { "a new path", [&] { return Prepared { path ("new.wav"), -1, path ("new.wav"), path ("new.wav") }; }, S_IFREG },
        { "a link to a file",
          [&] {
              juce::File (path ("real.wav")).replaceWithText ("an earlier render");
              ::symlink ("real.wav", path ("link.wav").toRawUTF8());
              return Prepared { path ("link.wav"), -1, path ("real.wav"), path ("link.wav") };
          },
          S_IFLNK },
        { "a chain of relative links into another folder",
          [&] {
              juce::File (path ("elsewhere/target.wav")).replaceWithText ("an earlier render");
              ::symlink ("../elsewhere/target.wav", path ("links/second.wav").toRawUTF8());
              ::symlink ("links/second.wav", path ("first.wav").toRawUTF8());
              return Prepared { path ("first.wav"), -1, path ("elsewhere/target.wav"), path ("first.wav") };
          },
          S_IFLNK },
        { "a link to a name that does not exist yet",
          [&] {
              ::symlink ("elsewhere/created.wav", path ("dangling.wav").toRawUTF8());
              return Prepared { path ("dangling.wav"), -1, path ("elsewhere/created.wav"), path ("dangling.wav") };
          },
          S_IFLNK },
        { "a FIFO", [&] { return Prepared { path ("fifo.wav"), makeFifo (path ("fifo.wav")), {}, path ("fifo.wav") }; }, S_IFIFO },
        { "a link to a FIFO",
          [&] {
              const int fd = makeFifo (path ("elsewhere/fifo"));
              ::symlink ("elsewhere/fifo", path ("fifo-link.wav").toRawUTF8());
              return Prepared { path ("fifo-link.wav"), fd, {}, path ("elsewhere/fifo") };
          },
          S_IFIFO },
        { "a socket",
          [&] {
              accepted = listenAt (path ("out.sock"));
              return Prepared { path ("out.sock"), -2, {}, path ("out.sock") };
          },
          S_IFSOCK },
        { "standard output",
          [&] {
              int ends[2];
              ::pipe2 (ends, O_CLOEXEC);
              toolStandardOutput = ends[1];
              return Prepared { "-", ends[0], {}, {} };
          },
          0 },
        { "a character device (a terminal)",
          [&] {
              terminal = std::make_unique<RawTerminal>();
              return Prepared { terminal->slavePath, ::dup (terminal->master), {}, terminal->slavePath };
          },
          S_IFCHR },
        // Last, once a device of the test's own has been written into and
        // left in place.
        { "/dev/null", [&] { return Prepared { "/dev/null", -1, {}, "/dev/null" }; }, S_IFCHR },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto prepared = c.prepare();
        FileStatus before {};
        ::lstat (prepared.watched.toRawUTF8(), &before);

        juce::File errors (path ("stderr.txt"));
        const int errorFd = ::open (errors.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ToolProcess tool (renderTo (prepared.out), toolStandardOutput, errorFd);
        ::close (errorFd);
        if (toolStandardOutput >= 0)
            ::close (toolStandardOutput);
        toolStandardOutput = -1;
        ASSERT_TRUE (tool.isStarted());

        juce::MemoryBlock received;
        if (prepared.readEnd == -2)
            prepared.readEnd = accepted.get();
        if (prepared.readEnd >= 0)
        {
            received = ToolStreams::readAll (prepared.readEnd, kTimeoutMs, terminal != nullptr ? reference.getSize() : 0);
            ::close (prepared.readEnd);
        }
        ASSERT_EQ (tool.waitForExit (kTimeoutMs), 0) << errors.loadFileAsString();
        if (prepared.readBack.isNotEmpty())
            received = contentOf (prepared.readBack);
        else if (prepared.out == "/dev/null")
            received = reference; // nothing to read back from there
        ASSERT_EQ (received, reference) << received.getSize() << " bytes, not " << reference.getSize() << "\n"
                                        << errors.loadFileAsString();

        if (prepared.watched.isNotEmpty())
        {
            FileStatus after {};
            ASSERT_EQ (::lstat (prepared.watched.toRawUTF8(), &after), 0);
            ASSERT_EQ (after.st_mode & S_IFMT, c.kindAfter);
            if (c.kindAfter == S_IFCHR)
            {
                EXPECT_EQ (after.st_rdev, before.st_rdev);
            }
            if (c.kindAfter == S_IFLNK)
            {
                EXPECT_EQ (contentOf (prepared.out), reference); // through the link
            }
        }
        // Standard output carries the audio alone: the summary goes to standard error.
        if (prepared.out == "-")
        {
            EXPECT_TRUE (errors.loadFileAsString().contains ("Rendered")) << errors.loadFileAsString();
        }
        terminal.reset();
    }
    EXPECT_EQ (linkTargetOf (path ("link.wav")), "real.wav");
    EXPECT_EQ (linkTargetOf (path ("first.wav")), "links/second.wav");
    expectNoTemporaryFiles();
}

// What every writing command does with a link, a FIFO and a folder.
class ToolOutputCommands : public ToolOutput
{
protected:
    LoopbackServer server;
};

TEST_F (ToolOutputCommands, EveryWritingCommandFollowsLinksFeedsFifosAndRefusesFolders)
{
    server.serveFixtures();
    const auto in = path ("in.wav");
    writeWav (in, 2, 20000, 48000.0);
    juce::File (path ("endpoints.json")).replaceWithText ("{\"all\": \"127.0.0.1:" + juce::String (server.getPort()) + "\"}");

    const auto isWav = [this] (juce::int64 frames) {
        return [this, frames] (const juce::MemoryBlock& bytes) {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
            return reader != nullptr && reader->lengthInSamples == frames && bytes.getSize() > 44 + (size_t) frames * 4;
        };
    };
    struct Command
    {
        const char* name;
        juce::StringArray before, after; // the words around OUT
        std::function<bool (const juce::MemoryBlock&)> isWhole;
    };
    const Command commands[] {
        { "render", { "render", in }, {}, isWav (20000) },
        { "generate", { "generate" }, { "--seconds", "0.5", "--rate", "32000" }, isWav (16000) },
        { "state make", { "state", "make", "--mix", "40" }, {}, [] (const juce::MemoryBlock& bytes) {
             return juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize()) != nullptr;
         } },
        { "screenshot", { "screenshot", "--width", "400" }, {}, [] (const juce::MemoryBlock& bytes) {
             return juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize()).getWidth() == 400;
         } },
        { "timeline", { "timeline", "--lat", "35", "--lon", "139", "--endpoints", path ("endpoints.json") }, {}, [] (const juce::MemoryBlock& bytes) { return bytes.toString() == Fixtures::hourlyForecast (1); } },
    };

    for (const auto& command : commands)
    {
        SCOPED_TRACE (command.name);
        const auto args = [&] (const juce::String& out) {
            auto words = command.before;
            words.add (out);
            words.addArray (command.after);
            return words;
        };
        const auto sub = folder.getChildFile (juce::String (command.name).replace (" ", "-"));
        sub.getChildFile ("target").createDirectory();
        const auto at = [&] (const char* name) { return sub.getChildFile (name).getFullPathName(); };

        // A link into another folder: its target is replaced there, the link stays.
        juce::File (at ("target/real")).replaceWithText ("earlier");
        ::symlink ("target/real", at ("link").toRawUTF8());
        auto r = run (args (at ("link")));
        ASSERT_EQ (r.exitCode, 0) << r.output;
        EXPECT_EQ (kindOf (at ("link")), (mode_t) S_IFLNK);
        EXPECT_EQ (linkTargetOf (at ("link")), "target/real");
        EXPECT_TRUE (command.isWhole (contentOf (at ("target/real"))));
        EXPECT_EQ (sub.getChildFile ("target").getNumberOfChildFiles (juce::File::findFiles), 1);

        // A FIFO: its reader gets the whole output, and the FIFO stays.
        const int readEnd = makeFifo (at ("fifo"));
        auto reader = std::async (std::launch::async, [readEnd] { return ToolStreams::readAll (readEnd, kTimeoutMs); });
        r = run (args (at ("fifo")));
        const auto received = reader.get();
        ::close (readEnd);
        ASSERT_EQ (r.exitCode, 0) << r.output;
        EXPECT_TRUE (command.isWhole (received)) << received.getSize() << " bytes";
        EXPECT_EQ (kindOf (at ("fifo")), (mode_t) S_IFIFO);

        // A folder: refused, and left empty.
        sub.getChildFile ("folder").createDirectory();
        r = run (args (at ("folder")));
        EXPECT_EQ (r.exitCode, 1) << r.output;
        EXPECT_TRUE (r.output.contains ("cannot write") && r.output.contains ("it is a folder")) << r.output;
        EXPECT_TRUE (sub.getChildFile ("folder").isDirectory());
        EXPECT_EQ (sub.getChildFile ("folder").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        for (const auto& f : sub.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
            EXPECT_FALSE (f.getFileName().startsWith (".")) << f.getFullPathName();

        // "-": standard output where the command writes there (render and
        // generate, tried with every kind of output elsewhere); refused
        // elsewhere rather than written as a file called "-", which "./-" asks for.
        if (juce::String (command.name) != "render" && juce::String (command.name) != "generate")
        {
            const auto previous = juce::File::getCurrentWorkingDirectory();
            sub.setAsCurrentWorkingDirectory();
            r = run (args ("-"));
            const auto asked = run (args ("./-"));
            previous.setAsCurrentWorkingDirectory();
            EXPECT_EQ (r.exitCode, 1) << r.output;
            EXPECT_TRUE (r.output.contains ("standard output") && r.output.contains ("./-")) << r.output;
            ASSERT_EQ (asked.exitCode, 0) << asked.output;
            EXPECT_TRUE (command.isWhole (contentOf (at ("-"))));
        }
    }
}

// OUT naming the input, however it is named, is refused before anything is
// written; so is OUT naming the state or timeline file the render reads.
TEST_F (ToolOutput, AnOutputThatIsWhatTheRenderReadsIsRefused)
{
    const auto in = path ("in.wav");
    writeWav (in, 2, 4000, 48000.0);
    folder.getChildFile ("sub").createDirectory();
    ::symlink ("in.wav", path ("link.wav").toRawUTF8());
    ::link (in.toRawUTF8(), path ("hard.wav").toRawUTF8());
    ASSERT_EQ (run ({ "state", "make", "--mix", "30", path ("mix.state") }).exitCode, 0);
    juce::File (path ("steps.json")).replaceWithText (R"([{"at": 0, "weather": "calm"}])");
    const auto names = namesInFolder();
    const auto originals = std::map<juce::String, juce::MemoryBlock> {
        { in, contentOf (in) }, { path ("mix.state"), contentOf (path ("mix.state")) }, { path ("steps.json"), contentOf (path ("steps.json")) }
    };

    struct Case
    {
        const char* what;
        juce::StringArray args;
        const char* names;
    };
    const Case cases[] {
        { "the same path", { "render", in, in }, "the input" },
        { "through ./", { "render", in, folder.getFullPathName() + "/./in.wav" }, "the input" },
        { "through ..", { "render", in, folder.getFullPathName() + "/sub/../in.wav" }, "the input" },
        { "a relative input", { "render", "in.wav", in }, "the input" },
        { "a link to the input", { "render", in, path ("link.wav") }, "the input" },
        { "a hard link to the input", { "render", path ("hard.wav"), in }, "the input" },
        { "the state it reads", { "render", in, path ("mix.state"), "--state", path ("mix.state") }, "the state" },
        { "the timeline it reads", { "render", in, path ("steps.json"), "--timeline", path ("steps.json") }, "the timeline" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Run from the folder, so that relative names are the folder's.
        const auto previous = juce::File::getCurrentWorkingDirectory();
        folder.setAsCurrentWorkingDirectory();
        const auto r = run (c.args);
        previous.setAsCurrentWorkingDirectory();
        EXPECT_EQ (r.exitCode, 1) << r.output;
        EXPECT_TRUE (r.output.contains ("itself") && r.output.contains (c.names)) << r.output;
        for (const auto& [file, bytes] : originals)
            EXPECT_EQ (contentOf (file), bytes) << file;
        EXPECT_EQ (kindOf (path ("link.wav")), (mode_t) S_IFLNK);
        EXPECT_EQ (namesInFolder(), names);
    }
}

// Outputs the tool cannot or must not write: a clear message, exit 1, and
// nothing changed.
TEST_F (ToolOutput, OutputsThatCannotBeWrittenAreRefusedAndLeftAlone)
{
    const auto in = path ("in.wav");
    writeWav (in, 2, 4000, 48000.0);
    folder.getChildFile ("folder").createDirectory();
    ::symlink ("folder", path ("folder-link").toRawUTF8());
    ::symlink ("loop-b", path ("loop-a").toRawUTF8());
    ::symlink ("loop-a", path ("loop-b").toRawUTF8());
    // A block device node of a disk that is not there: nothing could be
    // written into it, were it ever tried. Making one needs privileges.
    const bool haveBlockDevice = ::mknod (path ("disk").toRawUTF8(), S_IFBLK | 0600, makedev (7, 250)) == 0;
    const auto names = namesInFolder();

    struct Case
    {
        const char* what;
        juce::String out;
        const char* mentions;
    };
    std::vector<Case> cases {
        { "a folder", path ("folder"), "it is a folder" },
        { "a link to a folder", path ("folder-link"), "it is a folder" },
        { "a missing folder", path ("missing/out.wav"), "does not exist" },
        { "a loop of links", path ("loop-a"), "symbolic links" },
    };
    if (haveBlockDevice)
        cases.push_back ({ "a block device", path ("disk"), "block device" });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto r = run ({ "render", in, c.out });
        EXPECT_EQ (r.exitCode, 1) << r.output;
        EXPECT_TRUE (r.output.contains ("cannot write '" + c.out + "'") && r.output.contains (c.mentions)) << r.output;
        EXPECT_EQ (namesInFolder(), names);
        EXPECT_EQ (folder.getChildFile ("folder").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
    if (haveBlockDevice)
    {
        EXPECT_EQ (kindOf (path ("disk")), (mode_t) S_IFBLK);
    }

    // Standard output that is a terminal gets no binary audio.
    RawTerminal terminal;
    juce::File errors (path ("stderr.txt"));
    const int errorFd = ::open (errors.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ToolProcess tool ({ "render", in, "-" }, terminal.slave, errorFd);
    ::close (errorFd);
    EXPECT_EQ (tool.waitForExit (kTimeoutMs), 1);
    EXPECT_TRUE (errors.loadFileAsString().contains ("terminal")) << errors.loadFileAsString();
}

// SIGINT, SIGTERM and SIGHUP while a long output is being written: the
// temporary file goes, the earlier file stays, and the exit code says which.
TEST_F (ToolOutput, AnInterruptedCommandLeavesTheEarlierFileAndNoTemporary)
{
    const auto in = path ("in.wav");
    writeWav (in, 2, 1000, 48000.0);
    const auto out = path ("out.wav");
    juce::File (out).replaceWithText ("an earlier result");

    struct Case
    {
        int signal;
        juce::StringArray args;
    };
    const Case cases[] {
        { SIGINT, { "render", in, out, "--tail", "3600" } },
        { SIGTERM, { "render", in, out, "--tail", "3600", "--weather", "worst" } },
        { SIGHUP, { "render", in, out, "--tail", "3600" } },
        { SIGINT, { "generate", out, "--seconds", "600", "--rate", "192000" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" ") + " / signal " + juce::String (c.signal));
        ToolProcess tool (c.args);
        ASSERT_TRUE (tool.isStarted());

        // Signalled once the temporary file holds more than a megabyte.
        juce::File temporary;
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) kTimeoutMs;
        while (temporary == juce::File() && juce::Time::getMillisecondCounter() < until && tool.waitForExit (0) < 0)
        {
            for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
                if (f.getFileName() != "in.wav" && f.getFileName() != "out.wav" && f.getSize() > (1 << 20))
                    temporary = f;
            juce::Thread::sleep (5);
        }
        ASSERT_NE (temporary, juce::File());
        EXPECT_TRUE (temporary.getFileName().startsWith (".")) << temporary.getFileName();
        tool.signal (c.signal);

        EXPECT_EQ (tool.waitForExit (10000), 128 + c.signal);
        EXPECT_EQ (juce::File (out).loadFileAsString(), "an earlier result");
        EXPECT_EQ (namesInFolder(), "in.wav out.wav");
    }

    // A write that blocks, into a FIFO nobody reads, still ends at once.
    const int readEnd = makeFifo (path ("fifo.wav"));
    ToolProcess tool ({ "render", in, path ("fifo.wav"), "--tail", "3600" });
    pollfd watch { readEnd, POLLIN, 0 };
    ASSERT_EQ (::poll (&watch, 1, kTimeoutMs), 1);
    juce::Thread::sleep (200); // the pipe fills, and the tool waits in write()
    tool.signal (SIGTERM);
    EXPECT_EQ (tool.waitForExit (10000), 128 + SIGTERM);
    ::close (readEnd);
}
