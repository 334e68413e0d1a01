/*
 * Classifies the output path once, in the constructor, then drives the write: open() gets a
 * descriptor suited to the kind found, the caller writes through stream(), and commit() finishes
 * the output, with a rename for a regular file. Failures are recorded by fail() as the text
 * problem() returns, and discard() releases whatever is still held. The signal handler sees none
 * of the object, only a static path and flag, so one temporary file at a time can be covered.
 */
#include "OutputTarget.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
    using SignalAction = struct sigaction;

    // Lower case because the text follows a colon in the message fail() builds.
    juce::String systemError (int error) { return juce::String (std::strerror (error)).toLowerCase(); }

    // Writes straight to a file descriptor: every chunk the commands hand over
    // is large already, and nothing may linger in a buffer when the output is
    // a pipe someone reads as it comes.
    class DescriptorStream : public juce::OutputStream
    {
    public:
        // The descriptor is borrowed: this stream never closes it, OutputTarget does.
        explicit DescriptorStream (int descriptor) : fd (descriptor) {}

        void flush() override {}

        // On a pipe or a socket lseek fails, and the tracked position stays as it was.
        bool setPosition (juce::int64 newPosition) override
        {
            if (::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
                return false;
            position = newPosition;
            return true;
        }

        juce::int64 getPosition() override { return position; }

        bool write (const void* data, size_t numBytes) override
        {
            auto* bytes = static_cast<const char*> (data);
            while (numBytes > 0)
            {
                // The system may take fewer bytes than asked, so the loop advances by what was
                // taken; a call interrupted before it wrote anything is repeated.
                const auto done = ::write (fd, bytes, numBytes);
                if (done < 0 && errno == EINTR)
                    continue;
                if (done <= 0)
                {
                    // A return of 0 sets no errno, so EIO stands for it: commit() recognises a
                    // failed write by a non-zero lastError.
                    lastError = done < 0 ? errno : EIO;
                    return false;
                }
                bytes += done;
                numBytes -= (size_t) done;
                position += done;
            }
            return true;
        }

        // Outlives the write that failed, so commit() notices the failure even when a caller
        // ignored the result.
        int lastError = 0;

    private:
        int fd;
        juce::int64 position = 0;
    };

    // What the signal handler may touch: a path in a fixed buffer and a flag,
    // both set before the temporary file exists and cleared after it is gone.
    char interruptedRemoves[PATH_MAX + 1];
    // The type guarantees that the handler reads the flag whole, whenever it interrupts.
    volatile sig_atomic_t removalArmed = 0;

    // Calls nothing but unlink and _exit, which POSIX allows in a signal handler; no destructor
    // runs and no stdio buffer is flushed. SIGINT (2) ends the program with 130.
    extern "C" void endOnSignal (int number)
    {
        if (removalArmed != 0)
            ::unlink (interruptedRemoves);
        ::_exit (128 + number);
    }

    // Installed once, when a first output opens; a signal the caller ignores
    // (nohup, a background job) stays ignored.
    void handleInterruptions()
    {
        static const bool installed = [] {
            for (int signal : { SIGINT, SIGTERM, SIGHUP })
            {
                SignalAction current {};
                if (::sigaction (signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
                    continue;
                SignalAction action {};
                action.sa_handler = endOnSignal;
                // Holds back other signals while the handler runs, so a second one cannot
                // interrupt it.
                sigfillset (&action.sa_mask);
                ::sigaction (signal, &action, nullptr);
            }
            return true;
        }();
        juce::ignoreUnused (installed);
    }

    bool armRemoval (const juce::String& path)
    {
        const auto utf8 = path.toStdString();
        // The buffer has PATH_MAX + 1 bytes, so a path of exactly PATH_MAX still fits with its
        // terminator.
        if (utf8.size() > PATH_MAX)
            return false;
        // The flag is down during the copy, so a signal arriving then cannot unlink a half-written
        // path.
        removalArmed = 0;
        std::memcpy (interruptedRemoves, utf8.c_str(), utf8.size() + 1);
        removalArmed = 1;
        return true;
    }

    void disarmRemoval() { removalArmed = 0; }

    juce::String folderOf (const juce::String& path)
    {
        const auto slash = path.lastIndexOfChar ('/');
        // "/a/out.wav" gives "/a"; "/out.wav", whose only slash is at 0, gives "/" rather than an
        // empty string.
        return slash <= 0 ? juce::String ("/") : path.substring (0, slash);
    }

    juce::String nameOf (const juce::String& path) { return path.fromLastOccurrenceOf ("/", false, false); }
}

OutputTarget::OutputTarget (const juce::String& argument, bool standardOutputAllowed)
{
    if (standardOutputAllowed && argument == "-")
    {
        kind = Kind::standardOutput;
        // If fstat fails, targetExists stays false and isSameFileAs() finds no match.
        targetExists = ::fstat (STDOUT_FILENO, &targetStatus) == 0;
        return;
    }

    given = juce::File::getCurrentWorkingDirectory().getChildFile (argument).getFullPathName();
    // "-" says standard output; where a command does not write there, a file
    // of that name is rarely what was meant, so it is asked for as "./-".
    if (argument == "-")
    {
        fail ("'-' means standard output, which this command does not write to (name a file, or './-' for a file called '-')");
        return;
    }
    auto path = given;
    // Links are followed one at a time, as the system follows them, so that a
    // link to a name that does not exist yet still says where to create it.
    for (int hops = 0;; ++hops)
    {
        // Forty links are followed and a forty-first is refused, which also ends a loop of links.
        if (hops > 40)
        {
            fail ("too many levels of symbolic links");
            return;
        }
        FileStatus status {};
        // lstat describes the link itself; stat would look through it and report a dangling link
        // merely as missing.
        if (::lstat (path.toRawUTF8(), &status) != 0)
        {
            if (errno != ENOENT)
            {
                fail (systemError (errno));
                return;
            }
            // ENOENT may mean a missing last name or a missing folder, and only the first can be
            // created.
            FileStatus folder {};
            if (::stat (folderOf (path).toRawUTF8(), &folder) != 0 || ! S_ISDIR (folder.st_mode))
            {
                fail ("the folder '" + folderOf (path) + "' does not exist");
                return;
            }
            resolved = path;
            kind = Kind::replacedFile;
            return;
        }
        if (S_ISLNK (status.st_mode))
        {
            char target[PATH_MAX + 1];
            // readlink adds no terminator, so the length it returns has to bound the conversion
            // below.
            const auto length = ::readlink (path.toRawUTF8(), target, PATH_MAX);
            if (length <= 0)
            {
                fail (systemError (length < 0 ? errno : ENOENT));
                return;
            }
            const auto next = juce::String::fromUTF8 (target, (int) length);
            // A relative target counts from the link's own folder: /a/link pointing to b/out.wav
            // becomes /a/b/out.wav.
            path = next.startsWithChar ('/') ? next : folderOf (path) + "/" + next;
            continue;
        }

        resolved = path;
        targetExists = true;
        targetStatus = status;
        if (S_ISREG (status.st_mode))
            kind = Kind::replacedFile;
        else if (S_ISCHR (status.st_mode) || S_ISFIFO (status.st_mode) || S_ISSOCK (status.st_mode))
            kind = Kind::stream;
        else if (S_ISDIR (status.st_mode))
            fail ("it is a folder");
        else if (S_ISBLK (status.st_mode))
            fail ("it is a block device (the tool writes files, pipes, sockets and character devices)");
        else
            fail ("it is neither a file, a pipe nor a device");
        return;
    }
}

OutputTarget::~OutputTarget() { discard(); }

juce::String OutputTarget::name() const { return kind == Kind::standardOutput ? juce::String ("standard output") : given; }

// Returns false so that callers can record the reason and leave in one statement; a later call
// replaces an earlier message.
bool OutputTarget::fail (const juce::String& why)
{
    problemText = "cannot write " + (kind == Kind::standardOutput ? name() : "'" + name() + "'") + ": " + why;
    return false;
}

bool OutputTarget::isSameFileAs (const juce::File& input) const
{
    // stat follows links on the input's side as the constructor did on the output's, so two final
    // files are compared. The output's identity is the one seen at construction.
    FileStatus inputStatus {};
    return targetExists && ::stat (input.getFullPathName().toRawUTF8(), &inputStatus) == 0
           && inputStatus.st_dev == targetStatus.st_dev && inputStatus.st_ino == targetStatus.st_ino;
}

bool OutputTarget::open()
{
    if (problemText.isNotEmpty())
        return false;
    // A target is opened once; a second call would lose the descriptor and temporary path of the
    // first.
    jassert (fd < 0 && output == nullptr);
    handleInterruptions();

    if (kind == Kind::standardOutput)
    {
        if (::isatty (STDOUT_FILENO))
            return fail ("it is a terminal (redirect it to a file or a pipe)");
        // fd stays -1 here, so discard() does not close the process's standard output.
        output = std::make_unique<DescriptorStream> (STDOUT_FILENO);
        return true;
    }

    if (kind == Kind::stream)
    {
        if (S_ISSOCK (targetStatus.st_mode))
        {
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            const auto utf8 = resolved.toStdString();
            // The terminator needs a byte too, so a path that fills sun_path exactly is refused.
            if (utf8.size() >= sizeof (address.sun_path))
                return fail ("the socket's path is too long");
            std::memcpy (address.sun_path, utf8.c_str(), utf8.size() + 1);
            fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd >= 0 && ::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
            {
                // close() may change errno, so the error from connect is carried past it to the
                // message below.
                const int error = errno;
                ::close (fd);
                fd = -1;
                errno = error;
            }
        }
        else
        {
            // A FIFO blocks here until its reader opens it.
            fd = ::open (resolved.toRawUTF8(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        }
        if (fd < 0)
            return fail (systemError (errno));
        output = std::make_unique<DescriptorStream> (fd);
        return true;
    }

    // Hidden, beside the target, so the rename never crosses a file system.
    const auto folder = folderOf (resolved);
    juce::Random random;
    // O_EXCL makes open fail with EEXIST instead of taking over an existing file, and then another
    // random name is tried; other errors end the loop at once. For out.wav a name looks like
    // .out.wav-1a2b3c4d.partial.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        temporaryPath = folder + "/." + nameOf (resolved) + "-" + juce::String::toHexString (random.nextInt()) + ".partial";
        if (! armRemoval (temporaryPath))
            return fail ("the path is too long");
        fd = ::open (temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
    {
        // Saved before the cleanup can change errno. With temporaryPath cleared, discard() will
        // not unlink a name this object did not create.
        const int error = errno;
        disarmRemoval();
        temporaryPath.clear();
        return fail (systemError (error));
    }
    // The replacement keeps the permissions of the file it replaces.
    if (targetExists)
        ::fchmod (fd, targetStatus.st_mode & 07777);
    output = std::make_unique<DescriptorStream> (fd);
    return true;
}

juce::OutputStream& OutputTarget::stream()
{
    jassert (output != nullptr);
    return *output;
}

bool OutputTarget::commit()
{
    // After a failed open() its own message is kept; this one is for a commit with no earlier
    // problem.
    if (output == nullptr)
        return problemText.isEmpty() ? fail ("it was never opened") : false;
    // Without this test an incomplete file could be renamed over the target.
    if (static_cast<DescriptorStream&> (*output).lastError != 0)
        return abandon();
    output.reset();
    if (kind == Kind::standardOutput)
        return true;

    // close() can be the first call to report a write error, so the rename waits for its result.
    // fd is cleared either way, or discard() would close it again.
    const int closed = ::close (fd);
    const int closeError = errno;
    fd = -1;
    if (closed != 0)
    {
        fail ("writing failed: " + systemError (closeError));
        discard();
        return false;
    }
    if (kind == Kind::replacedFile)
    {
        // The rename swaps the name in one step: whoever opens the target gets the old content or
        // the new, not a mixture.
        if (::rename (temporaryPath.toRawUTF8(), resolved.toRawUTF8()) != 0)
        {
            fail ("cannot move the result over it: " + systemError (errno));
            discard();
            return false;
        }
        // A signal between the rename and the disarming finds nothing under the temporary name, so
        // the finished result stays.
        temporaryPath.clear();
        disarmRemoval();
    }
    return true;
}

bool OutputTarget::writeWhole (const void* data, size_t size)
{
    if (! open())
        return false;
    if (! stream().write (data, size))
        return abandon();
    return commit();
}

bool OutputTarget::abandon()
{
    // Read first, because discard() destroys the stream that holds it.
    const int error = output != nullptr ? static_cast<DescriptorStream&> (*output).lastError : 0;
    if (problemText.isEmpty())
        fail ("writing failed" + (error != 0 ? ": " + systemError (error) : juce::String()));
    discard();
    return false;
}

// Each step clears what it released, so the destructor's call after commit() or abandon() finds
// nothing to do. Removal is disarmed after the unlink, so an interruption before it still takes
// the file away.
void OutputTarget::discard()
{
    output.reset();
    if (fd >= 0)
        ::close (fd);
    fd = -1;
    if (temporaryPath.isNotEmpty())
    {
        ::unlink (temporaryPath.toRawUTF8());
        temporaryPath.clear();
        disarmRemoval();
    }
}
