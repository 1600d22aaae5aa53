#pragma once

// A child process that works until it is killed, telling the parent how far
// it got through a pipe: the crash tests start one, wait for some progress,
// and kill it at a random moment.

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>

#include "platform/userdefaults.h"

struct WorkingChild {
    pid_t pid = -1;
    int progress = -1;  // the read end of the child's pipe
};

// Forks a child running work(write end of the pipe); work never returns.
inline WorkingChild startWorkingChild(const std::function<void(int)>& work)
{
    UserDefaults::resetStandardUserDefaults();  // no open database across the fork
    WorkingChild c;
    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "no pipe";
        return c;
    }
    c.pid = fork();
    if (c.pid == 0) {
        close(fds[0]);
        work(fds[1]);
        _exit(3);
    }
    close(fds[1]);
    c.progress = fds[0];
    if (c.pid < 0)
        ADD_FAILURE() << "no fork";
    return c;
}

// Kills the child a random moment (under 15 ms) from now and reaps it; true
// when it died of the kill rather than ending on its own.
inline bool killAtRandom(const WorkingChild& c, std::mt19937& rng)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(rng() % 15000);
    while (std::chrono::steady_clock::now() < until)
        sched_yield();
    kill(c.pid, SIGKILL);
    int status = 0;
    waitpid(c.pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}
