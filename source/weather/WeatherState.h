#pragma once

#include <array>
#include <atomic>
#include <cstring>
#include <type_traits>
#include <utility>

// The numeric weather record that flows through the whole system. The defaults
// stand for "no weather known": a mild, dry, lightly clouded day.
struct WeatherState
{
    float temperature = 20.0f; // degrees Celsius
    float rain = 0.0f;         // millimetres (rain plus showers)
    float snow = 0.0f;         // centimetres
    float wind = 2.0f;         // metres per second
    float gust = 3.0f;         // metres per second
    float humidity = 50.0f;    // percent
    float cloud = 20.0f;       // percent
    float pressure = 1013.0f;  // hectopascals at sea level
    bool isDay = true;
    int kind = 0; // 0 nothing special, 1 fog, 2 thunderstorm

    enum Kind
    {
        kindNone = 0,
        kindFog = 1,
        kindThunder = 2
    };
};

inline int limitKind (int kind) noexcept { return kind < 0 ? 0 : (kind > 2 ? 2 : kind); }

// The weather's fields, each written once, in the order the saved state and
// FreezeCore::Fields keep them. Every list of the fields (the atomic copy,
// the saved state's and the settings file's keys, the presets' JSON, the
// comparisons) is made from this table.
namespace WeatherFields
{
    struct Range
    {
        double low, high;
    };

    struct Field
    {
        const char* name;      // the member's name, and the field's in JSON (presets, the tool)
        const char* attribute; // its key in the saved state and the settings file
        // The member for the eight readings; null for isDay and kind, which
        // are codes, not readings.
        float WeatherState::*reading;
        // The weather's own range: what any weather may hold. A weather
        // restored from a freeze or read as a preset is limited to it.
        Range own;
        // The mapping's range: the span the sound is made for. A fetched
        // reading is limited to it before the service publishes it.
        Range live;
    };

    enum Index
    {
        temperature,
        rain,
        snow,
        wind,
        gust,
        humidity,
        cloud,
        pressure,
        isDay,
        kind,
        count
    };

    // The readings come first, then the two codes.
    inline constexpr int numReadings = 8;

    // clang-format off
    inline constexpr std::array<Field, count> all { {
        { "temperature", "t", &WeatherState::temperature, { -90.0, 60.0 },   { -20.0, 45.0 } },   // degrees Celsius
        { "rain",        "r", &WeatherState::rain,        { 0.0, 500.0 },    { 0.0, 30.0 } },     // millimetres
        { "snow",        "s", &WeatherState::snow,        { 0.0, 100.0 },    { 0.0, 5.0 } },      // centimetres
        { "wind",        "w", &WeatherState::wind,        { 0.0, 120.0 },    { 0.0, 30.0 } },     // metres per second
        { "gust",        "g", &WeatherState::gust,        { 0.0, 150.0 },    { 0.0, 45.0 } },     // metres per second, never below wind
        { "humidity",    "h", &WeatherState::humidity,    { 0.0, 100.0 },    { 0.0, 100.0 } },    // percent
        { "cloud",       "c", &WeatherState::cloud,       { 0.0, 100.0 },    { 0.0, 100.0 } },    // percent
        { "pressure",    "p", &WeatherState::pressure,    { 800.0, 1100.0 }, { 950.0, 1050.0 } }, // hectopascals
        { "isDay",       "d", nullptr,                    { 0.0, 1.0 },      { 0.0, 1.0 } },      // day above 0.5
        { "kind",        "k", nullptr,                    { 0.0, 2.0 },      { 0.0, 2.0 } },      // rounded half up
    } };
    // clang-format on

    // Calls visit (member, index) for each reading, the member a constant:
    // the audio thread's per-block copies and comparisons compile to what
    // they would be written out field by field.
    template <typename Visit, size_t... index>
    constexpr void forEachReadingOf (Visit&& visit, std::index_sequence<index...>)
    {
        (visit (std::integral_constant<float WeatherState::*, all[index].reading> {}, index), ...);
    }

    template <typename Visit>
    constexpr void forEachReading (Visit&& visit)
    {
        forEachReadingOf (visit, std::make_index_sequence<numReadings> {});
    }

    // The very same weather, bit for bit: each reading's bytes, then the codes.
    inline bool same (const WeatherState& a, const WeatherState& b) noexcept
    {
        bool equal = a.isDay == b.isDay && a.kind == b.kind;
        forEachReading ([&] (auto member, size_t) { equal = equal && std::memcmp (&(a.*member()), &(b.*member()), sizeof (float)) == 0; });
        return equal;
    }
}

// A WeatherState shared between threads without a lock: one 32-bit atomic per
// field. Readers accept a torn mix of two successive weathers.
class AtomicWeather
{
public:
    AtomicWeather() noexcept { store (WeatherState {}); }

    void store (const WeatherState& w) noexcept
    {
        WeatherFields::forEachReading ([&] (auto member, size_t i) { readings[i].store (w.*member(), std::memory_order_relaxed); });
        isDay.store (w.isDay ? 1 : 0, std::memory_order_relaxed);
        // Release so that a reader who acquires a flag set after this store
        // sees every field.
        kind.store (w.kind, std::memory_order_release);
    }

    // isDay is true for any non-zero stored value; kind is returned as stored.
    WeatherState load() const noexcept
    {
        WeatherState w;
        w.kind = kind.load (std::memory_order_acquire);
        WeatherFields::forEachReading ([&] (auto member, size_t i) { w.*member() = readings[i].load (std::memory_order_relaxed); });
        w.isDay = isDay.load (std::memory_order_relaxed) != 0;
        return w;
    }

private:
    std::array<std::atomic<float>, WeatherFields::numReadings> readings;
    std::atomic<int> isDay, kind;

    static_assert (std::atomic<float>::is_always_lock_free, "weather fields must be lock-free");
    static_assert (std::atomic<int>::is_always_lock_free, "weather fields must be lock-free");
};
