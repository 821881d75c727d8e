// Loads libkolbrin.so the given number of times in a row (load, unload, load, ...) in the
// current directory, so that a test can read the log that loading leaves. With "use", each load
// also makes a capture object, asks it for a pin name and an error text (the library's per-thread
// texts) and releases it. After each unload the library must be gone from the process (exit 6
// otherwise); between two loads the probe appends the line "between loads" to Kolbrin.log.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The exported members called through their symbols, with the object as the first argument.
bool use_library(void* library) {
    using create_fn = void* (*)();
    using pinname_fn = char* (*)(void*, void*);
    using error_fn = char* (*)(void*);
    using release_fn = void (*)(void*);
    auto create = reinterpret_cast<create_fn>(dlsym(library, "_ZN6CVIDEO6createEv"));
    auto pinname = reinterpret_cast<pinname_fn>(dlsym(library, "_ZN6CVIDEO7pinnameEP4IPin"));
    auto error = reinterpret_cast<error_fn>(dlsym(library, "_ZN6CVIDEO9get_errorEv"));
    auto release = reinterpret_cast<release_fn>(dlsym(library, "_ZN6CVIDEO7releaseEv"));
    if (!create || !pinname || !error || !release) return false;
    void* video = create();
    pinname(video, nullptr);
    error(video);
    release(video);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int times = argc > 1 ? std::atoi(argv[1]) : 1;
    bool use = argc > 2 && std::strcmp(argv[2], "use") == 0;
    for (int i = 0; i < times; ++i) {
        if (i > 0) {
            if (FILE* log = std::fopen("Kolbrin.log", "a")) {
                std::fputs("between loads\n", log);
                std::fclose(log);
            }
        }
        void* library = dlopen(KOLBRIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::fprintf(stderr, "%s\n", dlerror());
            return 2;
        }
        if (use && !use_library(library)) {
            std::fprintf(stderr, "the capture object's members are not exported\n");
            return 7;
        }
        dlclose(library);
        if (void* still = dlopen(KOLBRIN_LIBRARY, RTLD_NOW | RTLD_NOLOAD)) {
            dlclose(still);
            std::fprintf(stderr, "the library stayed loaded after dlclose\n");
            return 6;
        }
    }
    return 0;
}
