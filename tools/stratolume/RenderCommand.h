/*
 * Declares the entry point of the render subcommand, which takes an argument list and two streams
 * and answers with an exit code, together with its help text. The text describes three forms that
 * differ in where the weather comes from: one fixed weather, a saved state block, or a timeline
 * that changes as the audio plays.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

// stratolume render: an audio file through the processor, with a weather,
// a saved state or a timeline of weathers frozen in.
namespace RenderCommand
{
    // The process exit code: 0 success, 1 failure, 2 bad usage.
    int run (const juce::StringArray& args, std::ostream& out, std::ostream& err);

    // Inline, so that several sources can include the header and still share one definition. The
    // limits and defaults are spelled out as plain text, so changing one in the command needs the
    // same change here. For example, with --hour-seconds left at 60 a 24-hour forecast spans 1440
    // seconds of audio.
    inline constexpr const char* kUsage =
        "  stratolume render IN OUT [--weather W] [--influence P] [--mix P] [--depth ...] [--block N] [--tail S]\n"
        "      Run an audio file (WAV, AIFF, FLAC, Ogg; mono or stereo) through the effect with\n"
        "      weather W frozen in, in host blocks of N samples (1 to 65536, default 512), and write\n"
        "      a 32-bit float WAV of the same length, plus S seconds of ringing tail (0 to 3600).\n"
        "      An input that holds less audio than its header claims is rendered for what it\n"
        "      holds, with a warning. OUT is replaced whole (a link's target, the link kept); a\n"
        "      FIFO or a device is written into, and '-' is standard output.\n"
        "  stratolume render IN OUT --state FILE [--influence P] [--mix P] [--depth ...] [--block N] [--tail S]\n"
        "      The same, starting the processor from a saved plug-in state block (parameters, depths\n"
        "      and frozen weather) instead of --weather; --influence, --mix and --depth override it.\n"
        "  stratolume render IN OUT --timeline FILE [--hour-seconds N] [--influence P] [--mix P] [--depth ...]\n"
        "                    [--block N] [--tail S]\n"
        "      The same with the weather changing over time, each change crossfaded over 15 s as a\n"
        "      live change is. FILE is a JSON list of steps [{\"at\": 0, \"weather\": \"calm\"},\n"
        "      {\"at\": 30, \"weather\": {\"rain\": 8}}] (seconds from the start, increasing, W as\n"
        "      --weather takes it; the first weather plays from the start) or an hourly forecast\n"
        "      answer, as 'stratolume timeline' writes it, each hour lasting N seconds of audio\n"
        "      (above 0, up to 86400, default 60). Steps at or past the end of the render are not\n"
        "      heard, and a note says so.\n";
}
