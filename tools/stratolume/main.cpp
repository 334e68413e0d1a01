// stratolume: the command-line companion of the plug-in. It runs the same
// library as the plug-in, so what it prints and renders is what a host hears.

#include "HelpCommand.h"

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

    // Asked for, the usage is the answer (standard output, success); given
    // in place of a command, it says what was missing.
    if (args.isEmpty())
    {
        std::cerr << HelpCommand::text();
        return 2;
    }
    if (HelpCommand::asksForHelp (args[0]) || args[0] == "help")
    {
        const auto* command = args.size() > 1 ? HelpCommand::find (args[1]) : nullptr;
        std::cout << (command != nullptr ? HelpCommand::text (*command) : HelpCommand::text());
        return 0;
    }

    const auto* command = HelpCommand::find (args[0]);
    if (command == nullptr)
    {
        std::cerr << "stratolume: unknown command '" << args[0] << "'. Try 'stratolume --help'.\n";
        return 2;
    }

    args.remove (0);
    // CMD --help anywhere among its words: nothing is run.
    for (const auto& word : args)
        if (HelpCommand::asksForHelp (word))
        {
            std::cout << HelpCommand::text (*command);
            return 0;
        }
    return command->run (args, std::cout, std::cerr);
}
