// SPDX-License-Identifier: MIT
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string_view>

#include "cli/interrupts.h"
#include "cli/spawn.h"

extern char** environ;

namespace {

// How long the wait for git sleeps at most between two looks at the end
// signals held meanwhile.
constexpr int kTickMs = 10;

bool dropped(const char* variable) {
  for (const char* name : kGitLocalVariables) {
    const size_t length = strlen(name);
    if (strncmp(variable, name, length) == 0 && variable[length] == '=') return true;
  }
  return false;
}

// The environment without kGitLocalVariables: an array of the C library's
// allocator, pointing into environ.
char** child_environment() {
  size_t count = 0;
  while (environ[count] != nullptr) ++count;
  auto** env = static_cast<char**>(malloc((count + 1) * sizeof(char*)));
  if (env == nullptr) return nullptr;
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i)
    if (!dropped(environ[i])) env[kept++] = environ[i];
  env[kept] = nullptr;
  return env;
}

void close_pipe(int (&fds)[2]) {
  for (int& fd : fds)
    if (fd >= 0) {
      close(fd);
      fd = -1;
    }
}

// Ends git and whatever it started in its process group, and reaps it.
void end_child(pid_t pid) {
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Reads both pipes to their end, whichever git writes first, and reaps git.
// An end signal held meanwhile, a failed read or no memory ends git at
// once rather than waiting for it: a git that hangs never holds dorvane.
GitRun wait_for(pid_t pid, int out, int err, ChildBytes* answer, ChildBytes* message,
                Interrupts& interrupts, int* status) {
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  ChildBytes* into[2] = {answer, message};
  int open = 2;
  bool reaped = false;
  GitRun read = GitRun::done;
  char buffer[65536];
  while ((open > 0 || !reaped) && read == GitRun::done) {
    if (interrupts.waiting()) {
      read = GitRun::system_error;
      break;
    }
    if (!reaped) {
      const pid_t got = waitpid(pid, status, WNOHANG);
      if (got == pid) {
        reaped = true;
        continue;
      }
      if (got < 0 && errno != EINTR) return GitRun::system_error;
    }
    // With both pipes at their end, a wait for git's exit of one tick.
    if (poll(fds, 2, kTickMs) < 0) {
      if (errno != EINTR) read = GitRun::system_error;
      continue;
    }
    for (int i = 0; i < 2 && read == GitRun::done; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        read = GitRun::system_error;
      } else if (got == 0) {
        fds[i].fd = -1;
        --open;
      } else if (!append_bytes(*into[i], buffer, static_cast<size_t>(got))) {
        read = GitRun::no_memory;
      }
    }
  }
  if (!reaped) end_child(pid);
  return read;
}

// Whether a folder of PATH holds an executable `git`, searched as
// posix_spawnp searches (without PATH, /bin and /usr/bin; an empty entry is
// the current folder). Asked first, so that a missing git is told apart
// however the child is run: where a failed exec cannot be reported back (a
// child run as a plain fork, as under valgrind or qemu-user), it shows only
// as exit status 127.
bool git_on_path() {
  const char* path = getenv("PATH");
  if (path == nullptr) path = "/bin:/usr/bin";
  char candidate[PATH_MAX];
  for (const char* at = path;;) {
    const char* end = strchr(at, ':');
    const size_t length = end == nullptr ? strlen(at) : static_cast<size_t>(end - at);
    const int n = length == 0 ? snprintf(candidate, sizeof candidate, "git")
                              : snprintf(candidate, sizeof candidate, "%.*s/git",
                                         static_cast<int>(length), at);
    if (n > 0 && static_cast<size_t>(n) < sizeof candidate && access(candidate, X_OK) == 0)
      return true;
    if (end == nullptr) return false;
    at = end + 1;
  }
}

// Starts git with `argv`, held end signals and all, and waits for it.
GitRun start_and_wait(const char* const* argv, ChildBytes* answer, ChildBytes* message,
                      Interrupts& interrupts) {
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    close_pipe(out);
    close_pipe(err);
    return GitRun::system_error;
  }
  char** env = child_environment();
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // The child reads nothing of ours (an archive may be coming on standard
  // input), writes into the pipes, and starts with no signal blocked and
  // SIGPIPE as the system has it, in a process group of its own, which an
  // end signal ends whole.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  sigset_t none;
  sigset_t defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  pid_t pid = 0;
  const int spawned = env == nullptr ? ENOMEM
                                     : posix_spawnp(&pid, "git", &actions, &attributes,
                                                    const_cast<char* const*>(argv), env);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  free(env);
  close(out[1]);
  close(err[1]);
  out[1] = err[1] = -1;
  if (spawned != 0) {
    close_pipe(out);
    close_pipe(err);
    return spawned == ENOENT   ? GitRun::not_found
           : spawned == ENOMEM ? GitRun::no_memory
                               : GitRun::system_error;
  }
  int status = 0;
  const GitRun read = wait_for(pid, out[0], err[0], answer, message, interrupts, &status);
  close_pipe(out);
  close_pipe(err);
  if (read != GitRun::done) return read;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? GitRun::done : GitRun::failed;
}

}  // namespace

GitRun run_git(const PathChar* dir, GitAsk ask, ChildBytes* answer, ChildBytes* message) {
  if (!git_on_path()) return GitRun::not_found;
  const char* const work_tree[] = {"git",
                                   "-C",
                                   dir,
                                   "rev-parse",
                                   "--is-inside-work-tree",
                                   "--is-bare-repository",
                                   "--is-inside-git-dir",
                                   "--absolute-git-dir",
                                   nullptr};
  const char* const listing[] = {"git", "-C", dir, "ls-files", "--stage", "-z", nullptr};
  // The end signals are held while git runs, so that one that comes ends
  // git first; it ends dorvane at the release.
  Interrupts& interrupts = system_interrupts();
  if (!interrupts.hold()) return GitRun::system_error;
  const GitRun run =
      start_and_wait(ask == GitAsk::work_tree ? work_tree : listing, answer, message, interrupts);
  interrupts.release();
  return run;
}
