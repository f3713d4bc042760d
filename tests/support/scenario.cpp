/*
 * Starts the mirt binary in a child process and watches it from the parent until it ends or the
 * time limit passes. Argument and environment lists are completed before the fork, so the child
 * only redirects its standard streams, changes folder and executes. The parent then loops over one
 * pipe, collecting standard error while it checks the deadline, the requested signal and the
 * child's exit. Once forked, the child is waited for on each path out, so no zombie stays behind.
 */
#include "support/scenario.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace mirt::test {

ScenarioResult RunMirt(const std::filesystem::path& game_dir, const ScenarioOptions& options) {
    ScenarioResult result;
    std::vector<std::string> argv_text{MIRT_BINARY};
    argv_text.insert(argv_text.end(), options.args.begin(), options.args.end());
    if (options.pass_game_dir) argv_text.push_back(game_dir.string());

    // The options' entries come first: the first of two equal names is the one seen.
    std::vector<std::string> env_text(options.env.begin(), options.env.end());
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
    env_text.emplace_back("SDL_VIDEODRIVER=dummy");
    env_text.emplace_back("SDL_AUDIODRIVER=dummy");

    // The pointers are taken only after the last string was added, because a growing vector moves
    // its strings and would leave them dangling.
    std::vector<char*> argv, envp;
    for (auto& s : argv_text) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : env_text) envp.push_back(s.data());
    envp.push_back(nullptr);

    int err_pipe[2];
    // Without a pipe or a child the result keeps its defaults: exit code -1, signal 0, not timed
    // out.
    if (pipe2(err_pipe, O_CLOEXEC) != 0) return result;
    std::string cwd = (options.working_dir.empty() ? game_dir : options.working_dir).string();

    pid_t pid = fork();
    if (pid == 0) {
        // The copy made by dup2 lacks the close-on-exec flag, so it survives execve while both
        // original pipe ends close.
        dup2(err_pipe[1], STDERR_FILENO);
        int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            dup2(null_fd, STDIN_FILENO);
            dup2(null_fd, STDOUT_FILENO);
        }
        // A failed chdir or execve shows up as exit code 127; _exit leaves the parent's copied
        // stdio buffers and exit handlers alone.
        if (chdir(cwd.c_str()) != 0) _exit(127);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // While the parent held its own write end, read could never report end of file.
    close(err_pipe[1]);
    if (pid < 0) {
        close(err_pipe[0]);
        return result;
    }

    auto deadline = std::chrono::steady_clock::now() + options.time_limit;
    char buf[4096];
    bool signal_sent = options.send_signal == 0;
    for (;;) {
        if (!signal_sent && (!options.signal_when || options.signal_when())) {
            kill(pid, options.send_signal);
            signal_sent = true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd pfd{err_pipe[0], POLLIN, 0};
        // Waits at most 100 ms so that signal_when is asked again; the check above keeps the
        // timeout from being negative, which poll takes as endless.
        int n = poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
        if (n > 0) {
            ssize_t got = read(err_pipe[0], buf, sizeof buf);
            if (got > 0) {
                result.stderr_text.append(buf, static_cast<size_t>(got));
                continue;
            }
            break;  // end of file: the program closed standard error
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // Drain what is left, then report.
            ssize_t got;
            while ((got = read(err_pipe[0], buf, sizeof buf)) > 0) result.stderr_text.append(buf, static_cast<size_t>(got));
            close(err_pipe[0]);
            if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
            if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
            return result;
        }
    }
    close(err_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // After a timeout the exit code stays -1, even if the program exited just before the kill.
    if (WIFEXITED(status) && !result.timed_out) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

}  // namespace mirt::test
