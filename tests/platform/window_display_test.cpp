// The window system on a real X server reached through a display of the test's own,
// which turns connections away as an X server does while it resets (when its last client
// has left, it drops whoever connects meanwhile): video comes up on the display once it
// answers, and a display that never answers is reported, not run on in silence.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/system_info.h"
#include "platform/ui.h"
#include "platform/window.h"

extern char** environ;

namespace mirt::platform {
namespace {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

// Xvfb on a display it picks itself; display() is -1 when it could not be started.
class XServer {
public:
    XServer() {
        int pipe_fds[2];
        if (pipe2(pipe_fds, O_CLOEXEC) != 0) return;
        fcntl(pipe_fds[1], F_SETFD, 0);  // the server writes its display number here
        const std::string fd = std::to_string(pipe_fds[1]);
        const std::string screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-nolisten", "tcp", "-screen", "0", screen};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const bool spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(pipe_fds[1]);
        if (!spawned) pid_ = -1;
        // The number comes once the server takes connections; a server that fails closes
        // the pipe without it.
        std::string number;
        char c = 0;
        while (spawned && read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(pipe_fds[0]);
        if (!number.empty()) display_ = std::atoi(number.c_str());
    }
    ~XServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    int display() const { return display_; }

private:
    pid_t pid_ = -1;
    int display_ = -1;
};

// A display of its own (an abstract socket in X's naming, on a number no server uses) in
// front of a real server (or of none: -1): the first `refusals` connections are closed
// once the client has sent its greeting, unread (so it reads a reset connection); the
// bytes of every later one go to the server and back.
class RefusingDisplay {
public:
    RefusingDisplay(int server_display, int refusals)
        : server_path_("/tmp/.X11-unix/X" + std::to_string(server_display)), refusals_(refusals) {
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0 || pipe2(stop_, O_CLOEXEC) != 0) return;
        for (int n = 2000; n < 3000 && number_ < 0; ++n) {
            if (Bind(n)) number_ = n;
        }
        if (number_ < 0 || listen(listener_, 16) != 0) {
            number_ = -1;
            return;
        }
        thread_ = std::thread([this] { Run(); });
    }
    ~RefusingDisplay() {
        if (thread_.joinable()) {
            const char stop = 1;
            if (write(stop_[1], &stop, 1) == 1) thread_.join();
            else thread_.detach();
        }
        for (int fd : {listener_, stop_[0], stop_[1]})
            if (fd >= 0) close(fd);
    }
    int number() const { return number_; }
    int refused() const { return refused_.load(); }
    int passed() const { return passed_.load(); }

private:
    // The same abstract name an X server takes for the number: a number in use is refused.
    bool Bind(int n) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
        name.copy(address.sun_path + 1, sizeof address.sun_path - 2);
        const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        return bind(listener_, reinterpret_cast<const sockaddr*>(&address), size) == 0;
    }

    int ConnectToServer() const {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        server_path_.copy(address.sun_path, sizeof address.sun_path - 1);
        if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
        if (fd >= 0) close(fd);
        return -1;
    }

    // Passes what `from` has to `to`; false when the connection is over.
    static bool Pass(short revents, int from, int to) {
        if ((revents & (POLLIN | POLLHUP | POLLERR)) == 0) return true;
        char buffer[65536];
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got <= 0) return false;
        for (ssize_t sent = 0; sent < got;) {
            const ssize_t n = send(to, buffer + sent, static_cast<size_t>(got - sent), MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += n;
        }
        return true;
    }

    void Run() {
        std::vector<int> refusing;                // clients whose greeting is awaited
        std::vector<std::pair<int, int>> links;  // client, server
        for (;;) {
            std::vector<pollfd> fds = {{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
            for (const int client : refusing) fds.push_back({client, POLLIN, 0});
            for (const auto& [client, server] : links) {
                fds.push_back({client, POLLIN, 0});
                fds.push_back({server, POLLIN, 0});
            }
            if (poll(fds.data(), fds.size(), -1) < 0) continue;
            if (fds[0].revents != 0) break;
            std::vector<int> waiting;
            for (size_t i = 0; i < refusing.size(); ++i) {
                if (fds[2 + i].revents != 0) close(refusing[i]);
                else waiting.push_back(refusing[i]);
            }
            const size_t first_link = 2 + refusing.size();
            refusing.swap(waiting);
            std::vector<std::pair<int, int>> open;
            for (size_t i = 0; i < links.size(); ++i) {
                const auto [client, server] = links[i];
                if (Pass(fds[first_link + 2 * i].revents, client, server) &&
                    Pass(fds[first_link + 2 * i + 1].revents, server, client)) {
                    open.push_back(links[i]);
                } else {
                    close(client);
                    close(server);
                }
            }
            links.swap(open);
            if ((fds[1].revents & POLLIN) == 0) continue;
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            if (refused_.load() < refusals_) {
                refused_.fetch_add(1);
                refusing.push_back(client);
            } else if (const int server = ConnectToServer(); server >= 0) {
                passed_.fetch_add(1);
                links.emplace_back(client, server);
            } else {
                close(client);
            }
        }
        for (const int client : refusing) close(client);
        for (const auto& [client, server] : links) {
            close(client);
            close(server);
        }
    }

    std::string server_path_;
    int refusals_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    int number_ = -1;
    std::atomic<int> refused_{0};
    std::atomic<int> passed_{0};
    std::thread thread_;
};

// Sets (a value) or unsets (nullopt) environment variables; the old values come back
// with the object.
class EnvironmentChange {
public:
    explicit EnvironmentChange(std::vector<std::pair<std::string, std::optional<std::string>>> changes) {
        for (auto& [name, value] : changes) {
            const char* old = std::getenv(name.c_str());
            saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }
    ~EnvironmentChange() {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct WhatTheGameSees {
    bool video = false;
    bool boxes_shown = false;
    DisplayMode desktop;
    std::string standard_error;
};

// Starts the window system with no driver asked for and the display named as `display`.
// SDL looks for a session bus as it starts: the address given says there is none, so that
// D-Bus does not try to start one on the display (it cannot here, and leaks when it fails).
WhatTheGameSees StartOn(int display) {
    EnvironmentChange environment({{"DISPLAY", ":" + std::to_string(display)},
                                   {"WAYLAND_DISPLAY", std::nullopt},
                                   {"SDL_VIDEODRIVER", std::nullopt},
                                   {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}});
    WhatTheGameSees seen;
    testing::internal::CaptureStderr();
    seen.video = InitWindowSystem();
    seen.boxes_shown = DisplayCanShowBoxes();
    seen.desktop = DesktopMode();
    ShutdownWindowSystem();
    seen.standard_error = testing::internal::GetCapturedStderr();
    return seen;
}

TEST(WindowDisplayTest, VideoComesUpOnADisplayThatTurnedTheFirstConnectionAway) {
    XServer server;
    if (server.display() < 0) GTEST_SKIP() << "Xvfb is needed (tools/install-deps.sh --tests)";
    RefusingDisplay display(server.display(), 1);
    ASSERT_GE(display.number(), 0);
    const WhatTheGameSees seen = StartOn(display.number());
    EXPECT_EQ(display.refused(), 1);
    EXPECT_GE(display.passed(), 1) << "the display was never asked again";
    EXPECT_TRUE(seen.video);
    EXPECT_TRUE(seen.boxes_shown) << "video came up on a driver that shows nothing";
    EXPECT_EQ(seen.desktop.width, kScreenWidth);
    EXPECT_EQ(seen.desktop.height, kScreenHeight);
    EXPECT_EQ(seen.standard_error.find("mirt:"), std::string::npos) << seen.standard_error;
}

TEST(WindowDisplayTest, ADisplayThatNeverAnswersIsReportedAndTheGameGoesOn) {
    RefusingDisplay display(-1, 1 << 30);
    ASSERT_GE(display.number(), 0);
    const WhatTheGameSees seen = StartOn(display.number());
    EXPECT_GT(display.refused(), 1) << "the display was not asked again";
    EXPECT_EQ(display.passed(), 0);
    EXPECT_TRUE(seen.video);
    EXPECT_FALSE(seen.boxes_shown);
    const std::string line = "mirt: cannot open the display :" + std::to_string(display.number()) +
                             "; running without a visible window\n";
    EXPECT_NE(seen.standard_error.find(line), std::string::npos) << seen.standard_error;
}

}  // namespace
}  // namespace mirt::platform
