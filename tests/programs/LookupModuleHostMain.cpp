// Loads the lookup module, starts a lookup that it gives up on, unloads the
// module and lives on while the abandoned lookup comes back.
//
//   stratolume_lookup_module_host MODULE.so HOST LINGER_MS
//
// Prints "module-resident yes|no" after the unload; exits 0 unless something
// failed (a lookup thread returning into unloaded code ends the process).
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::cerr << "usage: stratolume_lookup_module_host MODULE.so HOST LINGER_MS\n";
        return 2;
    }

    void* module = dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        std::cerr << dlerror() << std::endl;
        return 1;
    }

    using LookUp = int (*) (const char*, int);
    auto* lookUp = reinterpret_cast<LookUp> (dlsym (module, "stratolume_look_up"));
    if (lookUp == nullptr)
        return 1;

    const int found = lookUp (argv[2], 100);
    dlclose (module);

    void* again = dlopen (argv[1], RTLD_NOW | RTLD_NOLOAD);
    std::cout << "found " << found << "\nmodule-resident " << (again != nullptr ? "yes" : "no") << std::endl;
    if (again != nullptr)
        dlclose (again);

    std::this_thread::sleep_for (std::chrono::milliseconds (std::atoi (argv[3])));
    return 0;
}
