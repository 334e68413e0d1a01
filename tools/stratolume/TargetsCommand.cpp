/*
 * Computes the modulation targets for one weather, influence and set of depths, and prints them as
 * a JSON object. It calls ModEngine directly, with no processor or audio, so the values are those
 * of the computation itself with no crossfade.
 */
#include "TargetsCommand.h"

#include "DepthOption.h"
#include "JsonOutput.h"
#include "ToolArguments.h"

#include "weather/ModEngine.h"

int TargetsCommand::run (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    const auto parsed = ToolArguments::parseArgs (args, { "--weather", "--influence", "--depth" });
    if (parsed.error.isNotEmpty() || ! parsed.positional.isEmpty())
    {
        err << "stratolume targets: " << (parsed.error.isNotEmpty() ? parsed.error : "unexpected '" + parsed.positional[0] + "'")
            << ". Usage: stratolume targets --weather W [--influence P] " << DepthOption::kUsage << "\n";
        return 2;
    }

    const auto weather = ToolArguments::weatherOption (parsed, "targets", err);
    float influence = 100.0f;
    ElementDepths depths;
    // The checks stop at the first failure, so one message is printed, and weather is known to
    // hold a value when it is dereferenced below.
    if (! weather || ! ToolArguments::numberOption (parsed, NumberOption::percent ("--influence"), influence, "targets", err)
        || ! DepthOption::read (parsed, depths, "targets", err))
        return 2;

    // The option is in percent and the engine takes a fraction: 50 becomes 0.5, and the default of
    // 100 becomes 1.
    const auto targets = ModEngine::compute (*weather, influence / 100.0f, depths);
    auto* object = new juce::DynamicObject();
    // Names and values are paired by index, so fieldNames() must keep the order in which
    // targets[i] counts the fields.
    for (int i = 0; i < ModTargets::numFields; ++i)
        object->setProperty (ModTargets::fieldNames()[(size_t) i], targets[i]);

    out << JsonOutput::toText (juce::var (object), false, 9) << "\n";
    return 0;
}
