/*
 * Spawns a program found on PATH, feeds it optional text through a pipe and waits for its exit
 * code. Redirections are first collected as file actions, which the child applies before the
 * program starts. The parent writes the whole input and closes the pipe before it waits, so a
 * child that reads to the end of its input can finish.
 */
#include "RunProgram.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace {

// The file actions of a spawn, released on every path.
class TFileActions {
public:
    TFileActions() { posix_spawn_file_actions_init(&actions_); }
    ~TFileActions() { posix_spawn_file_actions_destroy(&actions_); }
    TFileActions(const TFileActions&) = delete;
    TFileActions& operator=(const TFileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// Loops because one write may take only part of the text. An interrupted write is retried; any
// other failure drops the rest without a report.
void WriteAll(int fd, const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t written = write(fd, text.data() + at, text.size() - at);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        at += static_cast<std::size_t>(written);
    }
}

} // namespace

int RunProgram(std::vector<std::string> arguments, TDiscard discard,
               const std::optional<std::string>& input) {
    if (arguments.empty()) {
        return -1;
    }
    TFileActions actions;
    int pipeEnds[2] = {-1, -1};
    if (input) {
        // Close-on-exec keeps the child from inheriting the write end, which would stop it from
        // ever seeing the end of its input.
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
            return -1;
        }
        posix_spawn_file_actions_adddup2(actions.get(), pipeEnds[0], STDIN_FILENO);
    }
    if (discard != TDiscard::Nothing) {
        posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    if (discard == TDiscard::OutputAndErrors) {
        posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], actions.get(), nullptr, argv.data(), environ);
    if (input) {
        close(pipeEnds[0]);
        if (spawned == 0) {
            WriteAll(pipeEnds[1], *input);
        }
        // The child sees the end of its input.
        close(pipeEnds[1]);
    }
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    // Exit code 3 comes back as 3; death by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
