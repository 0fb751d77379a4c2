/*
 * Spawns a program with its output sent to /dev/null, times the spawn and the wait together, and
 * turns the exit status into those seconds or -1.
 */
#include "childprocess.h"

#include "samerunsamples.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

// posix_spawn, not QProcess: a fork of this large process would be timed as the child's.
double ChildProcess::run(const QByteArray &program, const std::vector<QByteArray> &arguments)
{
    // These pointers borrow the caller's byte arrays, which outlive the child's start.
    std::vector<char *> argv{const_cast<char *>(program.constData())};
    for (const QByteArray &argument : arguments)
        argv.push_back(const_cast<char *>(argument.constData()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Stays -1 if the spawn fails; its low seven bits are all set, so WIFEXITED is false and run
    // returns -1.
    int status = -1;
    const double seconds = SameRunSamples::seconds([&] {
        pid_t pid = -1;
        // Does not search PATH, so program must be a path.
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
            waitpid(pid, &status, 0);
    });
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}
