// World programs exit through exit codes that tests assert on. A sanitizer leak report at exit
// would change that code, so leak checking is switched off inside them; the test processes
// themselves keep it. (The hook overrides ASAN_OPTIONS, unlike __asan_default_options.)
extern "C" int __lsan_is_turned_off() {
    return 1;
}

extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
