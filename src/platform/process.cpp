/*
 * Flushes stdio by hand because _exit skips the flush at exit.
 */
#include "platform/process.h"

#include <unistd.h>

#include <cstdio>

namespace mirt::platform {

void EndProcess(int exit_code) {
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(exit_code);
}

}  // namespace mirt::platform
