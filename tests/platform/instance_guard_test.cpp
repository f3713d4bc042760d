#include "platform/instance_guard.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace mirt::platform {
namespace {

// Runs Acquire in a child process; true when the child got the token.
bool ChildAcquires(const std::string& token) {
    const pid_t child = fork();
    if (child == 0) {
        InstanceGuard guard;
        _exit(guard.Acquire(token) == InstanceAcquire::kAcquired ? 1 : 0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return false;
    return WEXITSTATUS(status) == 1;
}

TEST(InstanceGuardTest, SecondProcessFailsUntilReleased) {
    const std::string token = "Global\\MirtSystemRunning-test-" + std::to_string(getpid());
    InstanceGuard guard;
    ASSERT_EQ(guard.Acquire(token), InstanceAcquire::kAcquired);
    EXPECT_EQ(guard.Acquire(token), InstanceAcquire::kAcquired);  // again while held
    EXPECT_TRUE(guard.IsHeld());
    EXPECT_FALSE(ChildAcquires(token));
    EXPECT_TRUE(ChildAcquires(token + "-other"));  // another folder, another name

    InstanceGuard second;
    EXPECT_EQ(second.Acquire(token), InstanceAcquire::kHeldElsewhere);  // also a second holder in this process

    guard.Release();
    EXPECT_FALSE(guard.IsHeld());
    EXPECT_TRUE(ChildAcquires(token));  // the child's token went with the child
    EXPECT_EQ(second.Acquire(token), InstanceAcquire::kAcquired);
}

// A lock file that cannot be made is no second start: the caller is told apart.
TEST(InstanceGuardTest, UnopenableLockFileIsUnavailableNotHeld) {
    const char* old_tmp = std::getenv("TMPDIR");
    const std::string saved = old_tmp ? old_tmp : "";
    ASSERT_EQ(setenv("TMPDIR", "/nonexistent-mirt-lock-folder", 1), 0);
    InstanceGuard guard;
    EXPECT_EQ(guard.Acquire("Global\\MirtSystemRunning-unavailable"), InstanceAcquire::kUnavailable);
    EXPECT_FALSE(guard.IsHeld());
    if (old_tmp) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
}

TEST(InstanceGuardTest, LockFileNameIsAHashOfTheToken) {
    EXPECT_EQ(Fnv1a64(""), 0xCBF29CE484222325ull);
    EXPECT_EQ(Fnv1a64("a"), 0xAF63DC4C8601EC8Cull);
    const std::string path = InstanceLockPath("x\\y");
    EXPECT_NE(path.find("mirt-"), std::string::npos);
    EXPECT_EQ(path.find('\\'), std::string::npos);
    EXPECT_NE(InstanceLockPath("x\\y"), InstanceLockPath("x\\z"));
}

}  // namespace
}  // namespace mirt::platform
