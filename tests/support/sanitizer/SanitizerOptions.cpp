// Run-time settings of the sanitizer runtimes, linked into every test program so that a test run
// by hand behaves as it does under ctest. The runtimes call these hooks at start-up when they are
// present; ASAN_OPTIONS, LSAN_OPTIONS, UBSAN_OPTIONS and TSAN_OPTIONS still override them.
// Unsanitized builds never call them.

#define HALVEK_SANITIZER_HOOK extern "C" __attribute__ ((visibility ("default"), used)) const char*

// Leaks are failures: LeakSanitizer runs at exit and makes the program fail on any leak.
HALVEK_SANITIZER_HOOK __asan_default_options()
{
    return "detect_leaks=1:strict_init_order=1:check_initialization_order=1";
}

HALVEK_SANITIZER_HOOK __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

// Only what a library keeps on purpose until the process ends; each line says why.
HALVEK_SANITIZER_HOOK __lsan_default_suppressions()
{
    return "";
}

HALVEK_SANITIZER_HOOK __tsan_default_options()
{
    return "second_deadlock_stack=1";
}

// glibc serialises the time-zone state that mktime and localtime share behind a lock of its own,
// which ThreadSanitizer cannot see: two threads converting times (a zip archive's entry times on a
// pool thread beside another) read as a race inside glibc.
// A test's own JACK client writes MIDI into a port buffer that the JACK server hands to the
// program's input client in the next step of its graph; the server orders the two process threads
// through its own futexes, which ThreadSanitizer cannot see either. The same holds for a test's
// own client that reads the program's audio output port after the program wrote it.
// JUCE's glyph cache, shared by every software renderer (the product skin's art is drawn on a pool
// thread while the windows paint), stamps a glyph's last use outside its lock while the drawing
// thread holds a reference to it; a thread looking for a glyph to reuse reads those stamps under the
// lock but takes only a glyph nobody holds, so the stamp it may read mid-write is never used.
HALVEK_SANITIZER_HOOK __tsan_default_suppressions()
{
    return "race:tzset_internal\n"
           "race:jack_midi_event_write\n"
           "race:halvek::test::JackOnsetRecorder::process\n"
           "race:RenderingHelpers::GlyphCache<*>::findLeastRecentlyUsedGlyph\n";
}
