/*
 * Holds the table of commands and builds each help text from it. A command added to the list can
 * be found by find and appears in the general help in list order. The usage lines come from the
 * commands themselves, while notes adds the shared explanation of P and W, with the element and
 * preset lists fetched from the code that owns them. That explanation closes the general help and
 * the help of commands whose takesWeather is set.
 */
#include "HelpCommand.h"

#include "DepthOption.h"
#include "GenerateCommand.h"
#include "RenderCommand.h"
#include "ScreenshotCommand.h"
#include "StateCommand.h"
#include "TargetsCommand.h"
#include "TimelineCommand.h"
#include "ToolArguments.h"
#include "WeatherCommand.h"

namespace
{
    std::string notes()
    {
        // The range 0..200 and the default are written out here, whereas DepthOption takes its
        // limits from Depths, so a change there needs this text changed too.
        const std::string beforeElements = "P is a percentage 0..100 (influence and mix default to 100).\n"
                                           "--depth ELEMENT=P[,ELEMENT=P...] sets how strongly each weather element acts, 0..200 %\n"
                                           "(default 100): ";
        const std::string afterElements = "; e.g.\n"
                                          "--depth cold=0,rain=150. Each element's intensity is multiplied by its depth, up to full.\n"
                                          "W is a preset name or a JSON object with any of the fields temperature (C), rain (mm),\n"
                                          "snow (cm), wind and gust (m/s), humidity and cloud (%), pressure (hPa), isDay (true or\n"
                                          "false) and kind (0 none, 1 fog, 2 thunderstorm); missing fields keep the calm values.\n"
                                          "\n"
                                          "Presets:\n";
        return beforeElements + DepthOption::elementList() + afterElements + ToolArguments::presetList();
    }

    constexpr const char* kHelpLine = "  stratolume COMMAND --help (or -h)\n"
                                      "      Print that command's usage.\n";
}

const std::vector<HelpCommand::Command>& HelpCommand::commands()
{
    // Built on the first call and constant afterwards, so the pointers find returns stay valid.
    // The lambdas capture nothing, which lets them convert to the plain function pointer that
    // usage is.
    static const std::vector<Command> list {
        { "targets", [] { return std::string (TargetsCommand::kUsage); }, true, TargetsCommand::run },
        { "render", [] { return std::string (RenderCommand::kUsage); }, true, RenderCommand::run },
        { "state", [] { return std::string (StateCommand::kUsage); }, true, StateCommand::run },
        { "generate", [] { return std::string (GenerateCommand::kUsage); }, false, GenerateCommand::run },
        { "screenshot", [] { return std::string (ScreenshotCommand::kUsage); }, true, ScreenshotCommand::run },
        { "weather", WeatherCommand::helpText, false, WeatherCommand::run },
        { "timeline", [] { return std::string (TimelineCommand::kUsage); }, false, TimelineCommand::run },
    };
    return list;
}

const HelpCommand::Command* HelpCommand::find (const juce::String& name)
{
    for (const auto& command : commands())
        if (name == command.name)
            return &command;
    return nullptr;
}

std::string HelpCommand::text()
{
    std::string all = "stratolume - the Stratolume weather effect on the command line\n"
                      "\n"
                      "Usage:\n";
    for (const auto& command : commands())
        all += command.usage();
    // The --help line describes every command, so it appears only in this general text.
    return all + kHelpLine + "\n" + notes();
}

std::string HelpCommand::text (const Command& command)
{
    // A command that takes no weather gets its usage alone. The empty std::string gives both arms
    // of the conditional the same type.
    return "Usage:\n" + command.usage() + (command.takesWeather ? "\n" + notes() : std::string());
}

bool HelpCommand::asksForHelp (const juce::String& word)
{
    return word == "--help" || word == "-h";
}
