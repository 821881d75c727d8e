// Loads libkolbrin.so the given number of times in a row (load, unload, load, ...) in the
// current directory, so that a test can read the log that loading leaves.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    int times = argc > 1 ? std::atoi(argv[1]) : 1;
    for (int i = 0; i < times; ++i) {
        void* library = dlopen(KOLBRIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::fprintf(stderr, "%s\n", dlerror());
            return 2;
        }
        dlclose(library);
    }
    return 0;
}
