// Fontconfig keeps a few bytes from parsing its configuration that it never frees; Qt's font database
// triggers that once per process. Not ours to fix, so LeakSanitizer is told to pass over it.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
