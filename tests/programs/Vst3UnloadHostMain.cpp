// A minimal VST3 host of its own, built on the SDK's interface headers only
// (not on the framework's hosting): it loads the built module, creates one
// instance, processes a few blocks, releases the instance, unloads the module
// and then lives on a while, as a host does after closing a session, before
// exiting. The tests run it under the hanging resolver, so the instance's
// weather service is waiting on a name lookup the whole time.
//
//   stratolume_vst3_unload_host MODULE.so LINGER_MS
//
// Prints the name of every program the instance publishes ("program NAME"),
// "release-ms N" and "unload-ms N"; exits 0 when every step worked.
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>
#include <vector>

using namespace Steinberg;

namespace
{
    using Clock = std::chrono::steady_clock;

    double msSince (Clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    }

    // The programs a host lists, as it finds them through the unit info.
    void printPrograms (Vst::IComponent& component)
    {
        Vst::IUnitInfo* units = nullptr;
        if (component.queryInterface (Vst::IUnitInfo_iid, reinterpret_cast<void**> (&units)) != kResultOk || units == nullptr)
            return;

        for (int32 i = 0; i < units->getProgramListCount(); ++i)
        {
            Vst::ProgramListInfo list {};
            if (units->getProgramListInfo (i, list) != kResultOk)
                continue;
            for (int32 p = 0; p < list.programCount; ++p)
            {
                Vst::String128 name {};
                std::string text;
                if (units->getProgramName (list.id, p, name) == kResultOk)
                    for (int c = 0; c < 128 && name[c] != 0; ++c)
                        text += name[c] < 128 ? (char) name[c] : '?';
                std::cout << "program " << text << std::endl;
            }
        }
        units->release();
    }

    int failWith (const char* what)
    {
        std::cerr << "FAIL: " << what << std::endl;
        return 1;
    }

    // Creates, prepares, runs and releases one instance of the module's
    // effect. Returns 0 on success.
    int runOneInstance (IPluginFactory& factory)
    {
        PClassInfo info {};
        bool found = false;
        for (int32 i = 0; i < factory.countClasses() && ! found; ++i)
            found = factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0;
        if (! found)
            return failWith ("no audio effect class in the factory");

        Vst::IComponent* component = nullptr;
        if (factory.createInstance (info.cid, Vst::IComponent_iid, reinterpret_cast<void**> (&component)) != kResultOk || component == nullptr)
            return failWith ("createInstance");
        if (component->initialize (nullptr) != kResultOk)
            return failWith ("initialize");
        printPrograms (*component);

        Vst::IAudioProcessor* processor = nullptr;
        if (component->queryInterface (Vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processor)) != kResultOk || processor == nullptr)
            return failWith ("no IAudioProcessor");

        Vst::SpeakerArrangement stereoIn = Vst::SpeakerArr::kStereo, stereoOut = Vst::SpeakerArr::kStereo;
        processor->setBusArrangements (&stereoIn, 1, &stereoOut, 1);
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);

        constexpr int32 blockSize = 512;
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, 48000.0 };
        if (processor->setupProcessing (setup) != kResultOk)
            return failWith ("setupProcessing");
        // Activation prepares the processor, which starts the weather service.
        if (component->setActive (true) != kResultOk)
            return failWith ("setActive");
        processor->setProcessing (true);

        std::vector<float> left (blockSize), right (blockSize), outLeft (blockSize), outRight (blockSize);
        float* inputs[] { left.data(), right.data() };
        float* outputs[] { outLeft.data(), outRight.data() };
        Vst::AudioBusBuffers inBus, outBus;
        inBus.numChannels = outBus.numChannels = 2;
        inBus.channelBuffers32 = inputs;
        outBus.channelBuffers32 = outputs;

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;

        // About a quarter of a second of audio, in real time, so that the
        // service is well into its first request when the instance goes.
        for (int block = 0; block < 24; ++block)
        {
            for (int i = 0; i < blockSize; ++i)
                left[(size_t) i] = right[(size_t) i] = 0.25f * (float) std::sin (0.05 * (block * blockSize + i));
            if (processor->process (data) != kResultOk)
                return failWith ("process");
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        const auto start = Clock::now();
        processor->setProcessing (false);
        component->setActive (false);
        component->terminate();
        processor->release();
        component->release();
        std::cout << "release-ms " << msSince (start) << std::endl;
        return 0;
    }
}

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: stratolume_vst3_unload_host MODULE.so LINGER_MS\n";
        return 2;
    }

    void* module = dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        return failWith (dlerror());

    using EntryFunction = bool (*) (void*);
    using ExitFunction = bool (*)();
    using FactoryFunction = IPluginFactory* (*) ();
    auto* moduleEntry = reinterpret_cast<EntryFunction> (dlsym (module, "ModuleEntry"));
    auto* moduleExit = reinterpret_cast<ExitFunction> (dlsym (module, "ModuleExit"));
    auto* getFactory = reinterpret_cast<FactoryFunction> (dlsym (module, "GetPluginFactory"));
    if (moduleEntry == nullptr || moduleExit == nullptr || getFactory == nullptr)
        return failWith ("module entry points missing");
    if (! moduleEntry (module))
        return failWith ("ModuleEntry");

    auto* factory = getFactory();
    if (factory == nullptr)
        return failWith ("GetPluginFactory");
    const int result = runOneInstance (*factory);
    factory->release();
    if (result != 0)
        return result;

    const auto start = Clock::now();
    if (! moduleExit())
        return failWith ("ModuleExit");
    if (dlclose (module) != 0)
        return failWith ("dlclose");
    std::cout << "unload-ms " << msSince (start) << std::endl;

    // A host goes on after closing a session; meanwhile any lookup the
    // instance left behind may come back.
    std::this_thread::sleep_for (std::chrono::milliseconds (std::atoi (argv[2])));
    return 0;
}
