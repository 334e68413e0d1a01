#pragma once

#include <array>
#include <atomic>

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

// A WeatherState shared between threads without a lock: one 32-bit atomic per
// field. Readers accept a torn mix of two successive weathers.
class AtomicWeather
{
public:
    AtomicWeather() noexcept { store (WeatherState {}); }

    void store (const WeatherState& w) noexcept
    {
        temperature.store (w.temperature, std::memory_order_relaxed);
        rain.store (w.rain, std::memory_order_relaxed);
        snow.store (w.snow, std::memory_order_relaxed);
        wind.store (w.wind, std::memory_order_relaxed);
        gust.store (w.gust, std::memory_order_relaxed);
        humidity.store (w.humidity, std::memory_order_relaxed);
        cloud.store (w.cloud, std::memory_order_relaxed);
        pressure.store (w.pressure, std::memory_order_relaxed);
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
        w.temperature = temperature.load (std::memory_order_relaxed);
        w.rain = rain.load (std::memory_order_relaxed);
        w.snow = snow.load (std::memory_order_relaxed);
        w.wind = wind.load (std::memory_order_relaxed);
        w.gust = gust.load (std::memory_order_relaxed);
        w.humidity = humidity.load (std::memory_order_relaxed);
        w.cloud = cloud.load (std::memory_order_relaxed);
        w.pressure = pressure.load (std::memory_order_relaxed);
        w.isDay = isDay.load (std::memory_order_relaxed) != 0;
        return w;
    }

private:
    std::atomic<float> temperature, rain, snow, wind, gust, humidity, cloud, pressure;
    std::atomic<int> isDay, kind;

    static_assert (std::atomic<float>::is_always_lock_free, "weather fields must be lock-free");
    static_assert (std::atomic<int>::is_always_lock_free, "weather fields must be lock-free");
};
