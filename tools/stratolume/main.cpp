// stratolume: the command-line companion of the plug-in. It runs the same
// library as the plug-in, so what it prints and renders is what a host hears.

#include "GenerateCommand.h"
#include "HelpCommand.h"
#include "RenderCommand.h"
#include "ScreenshotCommand.h"
#include "StateCommand.h"
#include "TargetsCommand.h"
#include "TimelineCommand.h"
#include "WeatherCommand.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    // Message-thread machinery without a display: the processor and the
    // weather service expect it.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.isEmpty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help")
    {
        std::cout << HelpCommand::text();
        return args.isEmpty() ? 2 : 0;
    }

    const auto command = args[0];
    args.remove (0);

    if (command == "targets")
        return TargetsCommand::run (args, std::cout, std::cerr);
    if (command == "render")
        return RenderCommand::run (args, std::cout, std::cerr);
    if (command == "state")
        return StateCommand::run (args, std::cout, std::cerr);
    if (command == "weather")
        return WeatherCommand::run (args, std::cout, std::cerr);
    if (command == "generate")
        return GenerateCommand::run (args, std::cout, std::cerr);
    if (command == "timeline")
        return TimelineCommand::run (args, std::cout, std::cerr);
    if (command == "screenshot")
        return ScreenshotCommand::run (args, std::cout, std::cerr);

    std::cerr << "stratolume: unknown command '" << command << "'. Try 'stratolume --help'.\n";
    return 2;
}
