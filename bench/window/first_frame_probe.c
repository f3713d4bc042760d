// Preloaded into a program (LD_PRELOAD) by figures.sh: the program's first picture handed
// to the display (SDL's present calls) writes the milliseconds since MIRT_PROBE_T0_NS
// (CLOCK_REALTIME nanoseconds, taken just before the program was started) to the file
// named by MIRT_PROBE_OUT and ends the process at once.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static void ReportAndExit(void) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const char* t0_text = getenv("MIRT_PROBE_T0_NS");
    const char* out = getenv("MIRT_PROBE_OUT");
    if (t0_text != NULL && out != NULL) {
        const long long t0 = atoll(t0_text);
        const long long elapsed_ns = (long long)now.tv_sec * 1000000000LL + now.tv_nsec - t0;
        char line[64];
        const int n = snprintf(line, sizeof line, "%.1f\n", elapsed_ns / 1e6);
        const int fd = open(out, O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            if (write(fd, line, (size_t)n) < 0) {
            }
            close(fd);
        }
    }
    _exit(0);
}

void SDL_RenderPresent(void* renderer) {
    (void)renderer;
    ReportAndExit();
}

int SDL_UpdateWindowSurface(void* window) {
    (void)window;
    ReportAndExit();
    return 0;
}

int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count) {
    (void)window;
    (void)rects;
    (void)count;
    ReportAndExit();
    return 0;
}

void SDL_GL_SwapWindow(void* window) {
    (void)window;
    ReportAndExit();
}
