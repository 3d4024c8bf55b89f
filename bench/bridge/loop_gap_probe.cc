// Loaded into the desktop program with LD_PRELOAD by the bridge benchmark: a timer on
// GLib's default main context, which GTK's main loop runs, notes every gap between
// its ticks longer than 20 ms. While the main loop is held up (a command running, a
// large message being received) the window neither repaints nor answers input, so
// the gaps are how long the window stays unresponsive. Each gap is appended to the
// file named by TRELVO_LOOP_GAP_LOG as "<end> <length>", both in milliseconds of
// CLOCK_MONOTONIC, the clock of Python's time.monotonic().
#include <glib.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr gint64 kReportedGapUs = 20000;

FILE* g_log = nullptr;
gint64 g_last_tick = 0;

gboolean tick(gpointer)
{
    gint64 now = g_get_monotonic_time();
    if (now - g_last_tick > kReportedGapUs) {
        std::fprintf(g_log, "%.3f %.3f\n", double(now) / 1000.0, double(now - g_last_tick) / 1000.0);
        std::fflush(g_log);
    }
    g_last_tick = now;
    return G_SOURCE_CONTINUE;
}

__attribute__((constructor)) void start_probe()
{
    const char* path = std::getenv("TRELVO_LOOP_GAP_LOG");
    if (!path || !*path)
        return;
    g_log = std::fopen(path, "a");
    if (!g_log)
        return;
    g_last_tick = g_get_monotonic_time();
    // Ticks every 5 ms; a tick that comes late by more than the reported gap is a stall.
    g_timeout_add_full(G_PRIORITY_HIGH, 5, tick, nullptr, nullptr);
}

} // namespace
