/*
 * Keeps the settings in a JSON file and moves them between that file, text and the Settings
 * structure. On the way in, load() reads a bounded number of bytes, fromBytes() decodes, parses
 * and inspects them, and fromJson() fills the structure, so a file judged damaged leaves the
 * caller's settings as they were. On the way out, save() writes the text to a temporary file,
 * checks it and puts it in the place of the old one. CrossProcessLock stands apart: neither load()
 * nor save() takes it, so a caller that reads, changes and saves must hold it throughout to keep
 * other processes out.
 */
#include "service/SettingsFile.h"

#include "net/JsonReaders.h"
#include "net/Utf8Text.h"
#include "places/Coordinates.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
    juce::String languageName (int language)
    {
        // Numbers other than 1 and 2 are written as "auto", and languageFromName() turns unknown
        // or missing names into 0, so the pair agrees on 0, 1 and 2.
        return language == 1 ? "en" : (language == 2 ? "ja" : "auto");
    }

    int languageFromName (const juce::String& name)
    {
        return name == "en" ? 1 : (name == "ja" ? 2 : 0);
    }

    juce::int64 readInt64 (const juce::var& object, const char* key, juce::int64 fallback)
    {
        double value = 0.0;
        if (! JsonReaders::readNumber (object, { key }, value) || ! std::isfinite (value))
            return fallback;
        // Truncated toward zero, held inside the 64-bit range.
        if (value >= 9.2e18)
            return std::numeric_limits<juce::int64>::max();
        // The limits sit just inside the type's range of about 9.22e18, because converting a
        // double beyond that range is undefined. Smaller values lose their fraction: -1.9 gives
        // -1.
        if (value <= -9.2e18)
            return std::numeric_limits<juce::int64>::min();
        return (juce::int64) value;
    }

    juce::String readText (const juce::var& object, const char* key, const juce::String& fallback)
    {
        // Cleaned as answers are, so that a file written by an older build
        // cannot bring control characters back.
        const auto& value = object[juce::Identifier (key)];
        return value.isString() ? JsonReaders::readText (value) : fallback;
    }

    // A number a float cannot hold (1e40, say) would become infinity and be
    // written back as text no reader accepts, so it counts as absent.
    bool readFiniteFloat (const juce::var& object, const char* key, float& result)
    {
        double value = 0.0;
        if (! JsonReaders::readNumber (object, { key }, value))
            return false;
        const auto narrowed = (float) value;
        if (! std::isfinite (narrowed))
            return false;
        result = narrowed;
        return true;
    }

    float readFloat (const juce::var& object, const char* key, float fallback)
    {
        float value = fallback;
        return readFiniteFloat (object, key, value) ? value : fallback;
    }

    void readLocation (const juce::var& json, SavedLocation& loc)
    {
        // loc is left as it was when either coordinate is missing or unusable. The place is
        // gathered in l and copied over whole at the end.
        double lat = 0.0, lon = 0.0;
        if (! JsonReaders::isObject (json) || ! JsonReaders::readNumber (json, { "lat" }, lat)
            || ! JsonReaders::readNumber (json, { "lon" }, lon) || ! Coordinates::areUsableCoordinates (lat, lon))
            return;

        SavedLocation l;
        l.valid = true;
        l.lat = lat;
        l.lon = lon;
        l.name = readText (json, "name", {});
        l.source = readText (json, "source", "auto");
        l.country = readText (json, "country", {});
        l.geoId = readInt64 (json, "geoId", 0);
        l.detail = readText (json, "detail", {});
        l.detailOsm = readText (json, "detailOsm", {});
        l.nameOk = JsonReaders::readBool (json, "nameOk", false);
        l.time = readInt64 (json, "time", 0);

        // detailOsm goes into a request of its own: anything but its one form
        // is treated as absent.
        if (! SettingsFile::isOsmReference (l.detailOsm))
            l.detailOsm = {};

        // Files written before coordinates had two decimals, or before names
        // followed the current rule, are named (and located) again.
        if (readInt64 (json, "coordDigits", 1) <= 1)
        {
            // A missing coordDigits counts as 1, so files without the key come here; toJson()
            // writes 2, and such files pass by.
            l.nameOk = false;
            if (l.source == "auto")
            {
                l.geoId = 0;
                l.time = 0;
            }
        }
        if (readInt64 (json, "nameRule", 1) <= 1)
            l.nameOk = false;
        // No id survives loading: a nonzero geoId is dropped and nameOk cleared with it, whichever
        // rule the file was written under.
        if (l.geoId != 0)
        {
            l.nameOk = false;
            l.geoId = 0;
        }
        loc = l;
    }

    // What keeps a parsed file from being the settings this program writes:
    // a field of another kind than it writes there, or a place or last
    // weather that could not be read back. The readers above would drop such
    // a part without a word and the next save would lose it for good, so the
    // file counts as damaged and is set aside whole. Absent fields take their
    // defaults; a number may be written as numeric text, as the readers take.
    juce::String damageIn (const juce::var& json)
    {
        // The answer is the first fault found, or an empty string when there is none. The tables
        // below follow the keys toJson() writes, so a key added there needs an entry here to be
        // checked.
        enum class Kind
        {
            flag,
            text,
            number,
            object
        };
        struct Field
        {
            const char* key;
            Kind kind;
            bool required = false;
        };
        // Keys that no table lists are passed over, so a file with extra members still loads.
        const auto check = [] (const juce::var& object, const juce::String& within, std::initializer_list<Field> fields) -> juce::String {
            for (const auto& field : fields)
            {
                const auto& value = object[juce::Identifier (field.key)];
                const auto name = "\"" + within + field.key + "\"";
                if (value.isVoid())
                {
                    if (field.required)
                        return name + " is missing";
                    continue;
                }
                double number = 0.0;
                // Flags may be whole numbers as well as true or false. A number is also tested for
                // being finite, because readInt64() and readFloat() replace one that is not by a
                // default.
                const bool fits = field.kind == Kind::flag     ? value.isBool() || value.isInt() || value.isInt64()
                                  : field.kind == Kind::text   ? value.isString()
                                  : field.kind == Kind::number ? JsonReaders::readNumberValue (value, number) && std::isfinite (number)
                                                               : JsonReaders::isObject (value);
                if (! fits)
                {
                    const char* kindName = field.kind == Kind::flag     ? "true or false"
                                           : field.kind == Kind::text   ? "text"
                                           : field.kind == Kind::number ? "a number"
                                                                        : "an object";
                    return name + " is not " + kindName;
                }
            }
            return {};
        };

        if (auto why = check (json, {}, { { "autoLocation", Kind::flag }, { "language", Kind::text }, { "loc", Kind::object }, { "lastWeather", Kind::object } });
            why.isNotEmpty())
            return why;

        const auto& loc = json["loc"];
        if (! loc.isVoid())
        {
            if (auto why = check (loc, "loc.", { { "lat", Kind::number, true }, { "lon", Kind::number, true }, { "name", Kind::text }, { "source", Kind::text }, { "country", Kind::text }, { "geoId", Kind::number }, { "detail", Kind::text }, { "detailOsm", Kind::text }, { "nameOk", Kind::flag }, { "time", Kind::number }, { "coordDigits", Kind::number }, { "nameRule", Kind::number } });
                why.isNotEmpty())
                return why;
            double lat = 0.0, lon = 0.0;
            JsonReaders::readNumber (loc, { "lat" }, lat);
            JsonReaders::readNumber (loc, { "lon" }, lon);
            // The same test as in readLocation(); the two must stay alike, or a place that passes
            // here is dropped there.
            if (! Coordinates::areUsableCoordinates (lat, lon))
                return "the saved place is at no usable coordinates";
        }

        const auto& last = json["lastWeather"];
        // Position and temperature are required because readLastWeather() gives up without them;
        // the other readings have defaults.
        if (! last.isVoid())
            if (auto why = check (last, "lastWeather.", { { "lat", Kind::number, true }, { "lon", Kind::number, true }, { "t", Kind::number, true }, { "r", Kind::number }, { "s", Kind::number }, { "w", Kind::number }, { "g", Kind::number }, { "h", Kind::number }, { "c", Kind::number }, { "p", Kind::number }, { "d", Kind::number }, { "k", Kind::number }, { "time", Kind::number } });
                why.isNotEmpty())
                return why;
        return {};
    }

    void readLastWeather (const juce::var& json, LastWeather& last)
    {
        double lat = 0.0, lon = 0.0;
        float temperature = 0.0f;
        if (! JsonReaders::isObject (json) || ! JsonReaders::readNumber (json, { "lat" }, lat)
            || ! JsonReaders::readNumber (json, { "lon" }, lon) || ! readFiniteFloat (json, WeatherFields::all[WeatherFields::temperature].attribute, temperature)
            || ! std::isfinite (lat) || ! std::isfinite (lon))
            return;

        LastWeather l;
        l.valid = true;
        l.lat = lat;
        l.lon = lon;
        const WeatherState defaults;
        l.weather.temperature = temperature;
        for (size_t i = 1; i < (size_t) WeatherFields::numReadings; ++i)
        {
            const auto& field = WeatherFields::all[i];
            l.weather.*field.reading = readFloat (json, field.attribute, defaults.*field.reading);
        }

        double value = 0.0;
        if (JsonReaders::readNumber (json, { WeatherFields::all[WeatherFields::isDay].attribute }, value))
            l.weather.isDay = value > 0.5;
        // Cut to a small range first, because converting a huge double to int is undefined: 1e12
        // becomes 1000, and limitKind() then settles the kind.
        if (JsonReaders::readNumber (json, { WeatherFields::all[WeatherFields::kind].attribute }, value) && std::isfinite (value))
            l.weather.kind = limitKind ((int) juce::jlimit (-1000.0, 1000.0, value));

        l.time = readInt64 (json, "time", 0);
        // A weather without a positive time is dropped: its age could not be told, and
        // ServiceClock::isRecent() asks for a time above 0.
        if (l.time <= 0)
            return;
        last = l;
    }
}

namespace
{
    // Puts source in the place of target in one step, so readers see the old
    // file or the new one and never a part. A few tries, because another
    // process may hold the file for a moment on some systems. Unlike
    // juce::File::replaceFileIn this never falls back to a copy (which is
    // not atomic) and never replaces a folder.
    bool replaceAtomically (const juce::File& source, const juce::File& target, juce::String& why)
    {
        if (target.isDirectory())
        {
            why = "it is a folder";
            return false;
        }

        // Each failed try is followed by a pause of 100 ms, the last one too, so a lasting failure
        // holds the calling thread for about half a second.
        for (int attempt = 0; attempt < 5; ++attempt)
        {
#if JUCE_WINDOWS
            if (source.replaceFileIn (target))
                return true;
            why = "the file is in use";
#else
            // rename() replaces an existing target in one step, but only within one file system,
            // which is why save() makes the temporary file beside the target.
            if (std::rename (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
                return true;
            why = std::strerror (errno);
#endif
            juce::Thread::sleep (100);
        }
        return false;
    }

    // The system's reason, as juce words it (strerror), sorted into the
    // kinds the settings panel can say in either language.
    SaveProblem problemFor (const juce::String& reason, SaveProblem otherwise)
    {
        // Only the message is at hand here, not the error number, so it is compared with the text
        // strerror() gives for each code. That works in whatever language the system words its
        // errors. A message that matches none gives the caller's own kind.
        for (int code : { EACCES, EPERM, EROFS })
            if (reason == std::strerror (code))
                return SaveProblem::notWritable;
        for (int code : { ENOSPC, EDQUOT })
            if (reason == std::strerror (code))
                return SaveProblem::diskFull;
        return otherwise;
    }
}

namespace SettingsFile
{
    juce::File defaultFolder()
    {
        auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#if JUCE_MAC
        // On macOS the special location is the Library folder itself, so the usual subfolder is
        // added.
        base = base.getChildFile ("Application Support");
#endif
        return base.getChildFile ("Stratolume");
    }

    juce::File fileIn (const juce::File& folder)
    {
        return folder.getChildFile ("settings.json");
    }

    bool isOsmReference (const juce::String& text)
    {
        // One letter N, W or R, then an optional minus and at least one digit: N123 and R-5 pass,
        // while N, N- and n123 do not.
        if (text.length() < 2 || text.length() > 22)
            return false;
        const auto type = text[0];
        if (type != 'N' && type != 'W' && type != 'R')
            return false;
        auto id = text.substring (1);
        if (id.startsWithChar ('-'))
            id = id.substring (1);
        return id.isNotEmpty() && id.containsOnly ("0123456789");
    }

    juce::var toJson (const Settings& s)
    {
        // Each object is reference counted and belongs to the var it is wrapped in; root gets its
        // owner in the return statement.
        auto* root = new juce::DynamicObject();
        root->setProperty ("autoLocation", s.autoLocation);
        root->setProperty ("language", languageName (s.language));

        if (s.loc.valid)
        {
            auto* loc = new juce::DynamicObject();
            loc->setProperty ("lat", s.loc.lat);
            loc->setProperty ("lon", s.loc.lon);
            loc->setProperty ("name", s.loc.name);
            loc->setProperty ("source", s.loc.source);
            loc->setProperty ("country", s.loc.country);
            loc->setProperty ("geoId", s.loc.geoId);
            loc->setProperty ("detail", s.loc.detail);
            loc->setProperty ("detailOsm", s.loc.detailOsm);
            loc->setProperty ("nameOk", s.loc.nameOk);
            loc->setProperty ("time", s.loc.time);
            // These two marks keep readLocation() from treating the place as one of an older form.
            // With a lower number nameOk would be cleared at each load.
            loc->setProperty ("coordDigits", 2);
            loc->setProperty ("nameRule", 2);
            root->setProperty ("loc", juce::var (loc));
        }

        if (s.lastWeather.valid)
        {
            const auto& w = s.lastWeather.weather;
            auto* last = new juce::DynamicObject();
            last->setProperty ("lat", s.lastWeather.lat);
            last->setProperty ("lon", s.lastWeather.lon);
            for (size_t i = 0; i < (size_t) WeatherFields::numReadings; ++i)
                last->setProperty (WeatherFields::all[i].attribute, (double) (w.*WeatherFields::all[i].reading));
            last->setProperty (WeatherFields::all[WeatherFields::isDay].attribute, w.isDay ? 1 : 0);
            last->setProperty (WeatherFields::all[WeatherFields::kind].attribute, w.kind);
            last->setProperty ("time", s.lastWeather.time);
            root->setProperty ("lastWeather", juce::var (last));
        }
        return juce::var (root);
    }

    juce::String toText (const Settings& settings)
    {
        // Line ends are first brought to a bare newline, then all made CRLF. Without the first
        // step an existing CRLF would end as CR CR LF. Line breaks inside texts are escaped in
        // JSON and are not affected.
        return juce::JSON::toString (toJson (settings)).replace ("\r\n", "\n").replace ("\n", "\r\n");
    }

    // Returns false only for something that is not an object. For an object, autoLocation and
    // language are set in any case, but loc and lastWeather keep what s held when the file has no
    // usable one, so pass a fresh Settings to get the file's content alone.
    bool fromJson (const juce::var& json, Settings& s)
    {
        if (! JsonReaders::isObject (json))
            return false;

        s.autoLocation = JsonReaders::readBool (json, "autoLocation", true);
        s.language = languageFromName (json["language"].toString());
        readLocation (json["loc"], s.loc);
        readLastWeather (json["lastWeather"], s.lastWeather);
        return true;
    }

    LoadResult load (const juce::File& file, Settings& settings)
    {
        LoadResult result;
        // A missing file is not damage: the result goes back in its initial state and settings is
        // not touched.
        if (! file.existsAsFile())
            return result;

        const auto damaged = [&result] (const char* why) {
            result.state = LoadState::damaged;
            result.why = why;
            return result;
        };

        if (file.getSize() > kMaxFileBytes)
            return damaged ("larger than 1 MiB");

        // Read at most one byte past the limit, in case it grew meanwhile.
        juce::MemoryBlock bytes;
        {
            // The inner scope closes the file before it is parsed, so it is no longer open if the
            // caller goes on to rename or replace it.
            juce::FileInputStream stream (file);
            if (! stream.openedOk())
                return damaged ("cannot be read");
            // With the extra byte a file that grew fails the size test in fromBytes(), instead of
            // being parsed cut short.
            stream.readIntoMemoryBlock (bytes, kMaxFileBytes + 1);
            if (stream.getStatus().failed())
                return damaged ("cannot be read");
        }
        return fromBytes (bytes.getData(), bytes.getSize(), settings);
    }

    LoadResult fromBytes (const void* bytes, size_t size, Settings& settings)
    {
        LoadResult result;
        const auto damaged = [&result] (const juce::String& why) {
            result.state = LoadState::damaged;
            result.why = why;
            return result;
        };

        if ((juce::int64) size > kMaxFileBytes)
            return damaged ("larger than 1 MiB");

        // Another program may have written anything into the file. A zero
        // byte (UTF-16 text, a disk that lost a block) would otherwise cut
        // the text short where it stands and might leave something readable.
        const auto* data = static_cast<const char*> (bytes);
        if (size >= 3 && std::memcmp (data, "\xEF\xBB\xBF", 3) == 0)
        {
            data += 3;
            size -= 3;
        }
        if (size > 0 && std::memchr (data, 0, size) != nullptr)
            return damaged ("not UTF-8 text (it holds zero bytes)");

        // A stray malformed byte (a hand edit in another encoding) costs one
        // character, not the saved place.
        const auto text = Utf8Text::fromUntrusted (data, size);
        if (JsonReaders::nestingDepth (text) > JsonReaders::kMaxNesting)
            return damaged ("nested too deeply");

        // Read as strictly as any JSON a user hands over: text after the
        // object, or a number no double holds, is damage too.
        juce::String notJson;
        const auto json = JsonReaders::parseDocument (text, notJson);
        if (json.isVoid())
            return damaged (notJson.startsWith ("not JSON") ? juce::String ("not JSON") : notJson); // the parser's place means little here
        if (! JsonReaders::isObject (json))
            return damaged ("not a JSON object");
        // Must run before fromJson(), which would fill the caller's settings and quietly leave out
        // what does not fit.
        if (const auto why = damageIn (json); why.isNotEmpty())
            return damaged ("not settings: " + why);
        // settings is first touched here, after the last check. The return value can be ignored,
        // because json is known to be an object.
        fromJson (json, settings);

        result.state = LoadState::loaded;
        result.text = text;
        return result;
    }

    bool tryLoad (const juce::File& file, Settings& settings, juce::String* textRead)
    {
        // A missing file and a damaged one both give false here; callers that must tell them apart
        // use load(). textRead may be null, and otherwise is overwritten even on failure.
        const auto result = load (file, settings);
        if (textRead != nullptr)
            *textRead = result.text;
        return result.state == LoadState::loaded;
    }

    juce::File damagedCopyOf (const juce::File& file)
    {
        return file.getSiblingFile (file.getFileName() + ".damaged");
    }

    bool keepDamaged (const juce::File& file, juce::String& problem)
    {
        // An earlier damaged copy is replaced, so only the latest one is kept.
        const auto copy = damagedCopyOf (file);
        if (copy.isDirectory())
        {
            problem = copy.getFullPathName() + " is a folder";
            return false;
        }
#if JUCE_WINDOWS
        if (file.moveFileTo (copy))
            return true;
        problem = "cannot rename it to " + copy.getFullPathName();
#else
        if (std::rename (file.getFullPathName().toRawUTF8(), copy.getFullPathName().toRawUTF8()) == 0)
            return true;
        problem = "cannot rename it to " + copy.getFullPathName() + ": " + juce::String (std::strerror (errno));
#endif
        return false;
    }

    SaveOutcome save (const juce::File& file, const Settings& settings)
    {
        const auto folder = file.getParentDirectory();
        if (file.isDirectory())
            return { SaveProblem::isFolder, file.getFullPathName() + " is a folder" };
        if (! folder.isDirectory())
        {
            const auto made = folder.createDirectory();
            if (made.failed())
                return { problemFor (made.getErrorMessage(), SaveProblem::folderNotCreatable),
                         "cannot create the folder " + folder.getFullPathName() + ": " + made.getErrorMessage() };
        }

        const auto text = toText (settings);
        const auto bytes = text.getNumBytesAsUTF8();

        // replaceWithText would ignore a failed write (a full disk) and still
        // replace the good file by a truncated one: write, check, then replace.
        juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
        // temporary lies beside the target and deletes its file when it goes out of scope, so the
        // failed returns below need no cleaning up of their own.
        const auto writeFailed = [&temporary] (const juce::String& why) {
            return SaveOutcome { problemFor (why, SaveProblem::other),
                                 "cannot write " + temporary.getFile().getFullPathName() + ": " + why };
        };
        {
            // The stream must be closed before the size is read and the file renamed, hence the
            // scope.
            juce::FileOutputStream stream (temporary.getFile());
            if (! stream.openedOk())
                return writeFailed (stream.getStatus().getErrorMessage());
            if (! stream.write (text.toRawUTF8(), bytes))
                return writeFailed (stream.getStatus().getErrorMessage());
            // The stream buffers, so a write that seemed to succeed can still fail here.
            stream.flush();
            if (stream.getStatus().failed())
                return writeFailed (stream.getStatus().getErrorMessage());
        }

        // A file of the wrong size is reported as a full disk, through the same text problemFor()
        // recognises.
        if (temporary.getFile().getSize() != (juce::int64) bytes)
            return writeFailed (std::strerror (ENOSPC));

        juce::String why;
        // Until this step the old settings file has not been touched, so each failure above leaves
        // it whole.
        if (! replaceAtomically (temporary.getFile(), file, why))
            return { problemFor (why, SaveProblem::other), "cannot replace " + file.getFullPathName() + ": " + why };
        return {};
    }

    juce::String describe (const SaveOutcome& outcome)
    {
        return outcome.ok() ? juce::String ("saved") : outcome.detail;
    }

    juce::int64 modificationTimeMs (const juce::File& file)
    {
#if JUCE_LINUX || JUCE_BSD
        struct stat info;
        if (stat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return 0;
        return (juce::int64) info.st_mtim.tv_sec * 1000 + info.st_mtim.tv_nsec / 1000000;
#else
        return file.exists() ? file.getLastModificationTime().toMilliseconds() : 0;
#endif
    }

    CrossProcessLock::CrossProcessLock (const juce::File& settingsFile)
    {
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
        // A file of its own is locked because save() puts another file in the place of
        // settings.json: a lock on the old one would not be seen by a process that opens the new.
        const auto lockFile = settingsFile.getSiblingFile ("settings.lock");
        if (! lockFile.getParentDirectory().createDirectory().wasOk())
            return;
        // O_CLOEXEC closes the descriptor in programs started from this process, which could
        // otherwise hold the lock on after this process has ended.
        descriptor = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // Waits for as long as another holder keeps the lock. The lock belongs to this opening of
        // the file, so a second object made on the same thread while the first lives would wait
        // forever. If locking fails, the descriptor is dropped and the caller goes on without a
        // lock.
        if (descriptor >= 0 && ::flock (descriptor, LOCK_EX) != 0)
        {
            ::close (descriptor);
            descriptor = -1;
        }
#else
        juce::ignoreUnused (settingsFile);
#endif
    }

    CrossProcessLock::~CrossProcessLock()
    {
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
        // A lock that was not obtained has nothing to release. The lock file stays on disk:
        // removing it would let two processes lock different files of the same name.
        if (descriptor >= 0)
        {
            ::flock (descriptor, LOCK_UN);
            ::close (descriptor);
        }
#endif
    }
}
