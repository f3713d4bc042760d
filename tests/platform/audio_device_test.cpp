// The audio output opens on the driver named by SDL_AUDIODRIVER, fails without one that
// works, and opens on the silent dummy driver when asked to; each case runs in a child so
// that the driver choice does not leak into other tests.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/audio_device.h"
#include "platform/clock.h"

namespace mirt::platform {
namespace {

int InChild(const char* driver, int (*body)()) {
    const pid_t child = fork();
    if (child == 0) {
        setenv("SDL_AUDIODRIVER", driver, 1);
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(AudioDeviceTest, OpensTheNamedDriverAndMixesIntoIt) {
    EXPECT_EQ(InChild("dummy",
                      [] {
                          AudioMixer mixer;
                          if (!OpenAudioDevice(mixer, false) || !AudioDeviceOpen()) return 1;
                          if (std::string(AudioDriverName()) != "dummy") return 2;
                          if (OpenAudioDevice(mixer, false)) return 3;  // one output at a time
                          SleepMs(100);
                          CloseAudioDevice();
                          return AudioDeviceOpen() ? 4 : 0;
                      }),
              0);
}

TEST(AudioDeviceTest, NoWorkingDriverFailsAndTheDummyDriverStandsIn) {
    EXPECT_EQ(InChild("no-such-driver",
                      [] {
                          AudioMixer mixer;
                          if (OpenAudioDevice(mixer, false) || AudioDeviceOpen()) return 1;
                          if (!OpenAudioDevice(mixer, true)) return 2;
                          if (std::string(AudioDriverName()) != "dummy") return 3;
                          CloseAudioDevice();
                          return 0;
                      }),
              0);
}

}  // namespace
}  // namespace mirt::platform
