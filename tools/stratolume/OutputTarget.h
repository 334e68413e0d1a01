#pragma once

#include <juce_core/juce_core.h>

#include <memory>

#include <sys/stat.h>

// Where a command writes its result, decided by what the output path names:
//  - a regular file, or a name nothing has yet: written to a temporary file
//    beside it and renamed over it when whole, so a failed or interrupted
//    command leaves what was there before;
//  - a symbolic link: followed to its target, which is replaced the same way
//    in the target's own folder; the link stays;
//  - a character device, a FIFO or a socket: written into directly (there is
//    nothing to replace, and a reader is waiting on it);
//  - "-", where the command allows it: standard output (elsewhere refused:
//    a file of that name is written as "./-");
//  - a folder, a block device or a path through a missing folder: refused.
// While the target is open, SIGINT, SIGTERM and SIGHUP remove the temporary
// file and end the program with 128 + the signal's number.
class OutputTarget
{
public:
    // Looks at `argument` (relative to the working folder) without touching it.
    OutputTarget (const juce::String& argument, bool standardOutputAllowed);
    ~OutputTarget(); // removes the temporary file of a result never committed

    OutputTarget (const OutputTarget&) = delete;
    OutputTarget& operator= (const OutputTarget&) = delete;

    // Why the output cannot be written ("cannot write '…': …"); empty while
    // nothing has gone wrong.
    const juce::String& problem() const { return problemText; }

    // The output as a user named it: its full path, or "standard output".
    juce::String name() const;

    bool isStandardOutput() const { return kind == Kind::standardOutput; }

    // Whether bytes written here could be read back from the start later:
    // only a temporary file can; a WAV header must then be right the first time.
    bool isSeekable() const { return kind == Kind::replacedFile; }

    // True when the output is the very file `input` is (same device and
    // inode, however either is named: links, "..", hard links).
    bool isSameFileAs (const juce::File& input) const;

    // Creates the temporary file or opens the stream; false (with problem())
    // when it cannot. stream() is valid from then until commit().
    bool open();
    juce::OutputStream& stream();

    // Ends the output: the temporary file is closed and moved over the target;
    // a stream is closed. False, with problem(), when any of it failed.
    bool commit();

    // Gives up after a failed write: the temporary file goes, the target
    // stays as it was, and problem() says why. Always false.
    bool abandon();

    // open(), the whole of `data`, commit().
    bool writeWhole (const void* data, size_t size);

private:
    using FileStatus = struct stat;
    enum class Kind
    {
        refused,
        replacedFile,
        stream,
        standardOutput
    };

    bool fail (const juce::String& why);
    void discard();

    juce::String given;    // the full path as named
    juce::String resolved; // links followed: the file replaced or opened
    Kind kind = Kind::refused;
    bool targetExists = false;
    FileStatus targetStatus {};
    juce::String temporaryPath;
    int fd = -1;
    std::unique_ptr<juce::OutputStream> output;
    juce::String problemText;
};
