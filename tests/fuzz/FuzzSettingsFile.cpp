// Whatever is found in settings.json (another version, another process, a
// hand edit, a broken disk): reading it must never crash, and what it yields
// must write and read back unchanged.
#include "net/JsonReaders.h"
#include "net/Utf8Text.h"
#include "service/SettingsFile.h"

#include <cstdint>
#include <cstdlib>

// The entry point the fuzzing engine calls, declared for -Wmissing-prototypes.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The file's own reader: a verdict for any bytes, and a loaded file's
    // settings that write and read back unchanged.
    Settings fromFile;
    const auto verdict = SettingsFile::fromBytes (data, size, fromFile);
    if (verdict.state == SettingsFile::LoadState::loaded)
    {
        Settings again;
        if (SettingsFile::fromBytes (verdict.text.toRawUTF8(), verdict.text.getNumBytesAsUTF8(), again).state
                != SettingsFile::LoadState::loaded
            || SettingsFile::toText (again) != SettingsFile::toText (fromFile))
            std::abort();
    }
    else if (verdict.state != SettingsFile::LoadState::damaged || verdict.why.isEmpty())
        std::abort();

    const auto text = Utf8Text::fromUntrusted (data, size);

    Settings settings;
    if (! SettingsFile::fromJson (JsonReaders::parseJson (text), settings))
        return 0;

    const auto written = SettingsFile::toText (settings);
    // What this program writes is never taken for a damaged file.
    Settings loaded;
    if (SettingsFile::fromBytes (written.toRawUTF8(), written.getNumBytesAsUTF8(), loaded).state != SettingsFile::LoadState::loaded)
        std::abort();
    Settings reread;
    if (! SettingsFile::fromJson (JsonReaders::parseJson (written), reread))
        std::abort();
    if (SettingsFile::toText (reread) != written)
        std::abort();
    return 0;
}
