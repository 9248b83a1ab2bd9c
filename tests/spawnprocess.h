#pragma once
// Runs a command for a test and waits for it. Spawned rather than forked: a test that
// forks beside its threads confuses ThreadSanitizer (the child of Qt's fork runs the
// sanitizer's code in the parent's memory before it executes the command).
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QTemporaryFile>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace spawn {

// Runs `command` (looked up on PATH) with `args`; answers its exit code, or -1 when it
// could not be run or did not exit normally. Its standard output goes to `output`
// when given, else with its standard error to /dev/null.
inline int run(const QString &command, const QStringList &args, QByteArray *output = nullptr)
{
    QTemporaryFile capture;
    if (output && !capture.open())
        return -1;
    QList<QByteArray> bytes{QFile::encodeName(command)};
    for (const QString &arg : args)
        bytes << QFile::encodeName(arg);
    std::vector<char *> argv;
    for (QByteArray &arg : bytes)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray target = output ? QFile::encodeName(capture.fileName()) : QByteArray("/dev/null");
    posix_spawn_file_actions_addopen(&actions, 1, target.constData(), O_WRONLY | O_TRUNC, 0);
    if (!output)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    if (output) {
        capture.seek(0);
        *output = capture.readAll();
    }
    return WEXITSTATUS(status);
}

}  // namespace spawn
