/*
 * Runs the dorvane binary for the tests and reports what it did, beside file, folder and shell
 * helpers and the expected console texts. run_dorvane forks a child in its own session with
 * standard output and error on two pipes, polls both until they close or the run limit passes,
 * then reaps the child through wait_dorvane. start_on_pty forks a supervisor on a new
 * pseudo-terminal that runs dorvane, writes "@@pid=N@@", later an "@@exit=...@@" report, and waits
 * for one key. dorvane_pid and finish read these markers from the master side, and finish sends
 * that key. Under Wine the launch goes through the Wine loader and standard output is turned back
 * from CR LF.
 */
#include "tests/harness.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifdef DORVANE_WINE
const bool kUnderWine = true;
#else
const bool kUnderWine = false;
#endif

// Reads whitespace-separated hexadecimal numbers and appends one byte for each, so "45 72 0A"
// gives three bytes; reading stops at the first token that is not hexadecimal, and everything
// after it is dropped.
std::string from_hex(std::string_view hex) {
  std::string bytes;
  std::istringstream in{std::string(hex)};
  unsigned value;
  while (in >> std::hex >> value) bytes += static_cast<char>(value);
  return bytes;
}

const std::string kUsageText = "Usage: dorvane filename\n";
// Spelled as hex pairs, these texts hold their exact bytes whatever encoding the source file is
// read in.
const std::string kNotFoundText = from_hex(
    "45 72 72 6F 72 3A 20 83 74 83 40 83 43 83 8B 82 AA 8C A9 82 C2 82 A9 82 E8 82 DC "
    "82 B9 82 F1 0A");
const std::string kReadFailedText = from_hex(
    "45 72 72 6F 72 3A 20 83 74 83 40 83 43 83 8B 82 F0 93 C7 82 DD 8D 9E 82 DF 82 DC "
    "82 B9 82 F1 0A");
const std::string kNameTooLongText = from_hex(
    "45 72 72 6F 72 3A 20 83 74 83 40 83 43 83 8B 96 BC 82 AA 92 B7 89 DF 82 AC 82 DC "
    "82 B7 0A");
const std::string kBrokenText = from_hex(
    "45 72 72 6F 72 3A 20 7A 69 70 83 74 83 40 83 43 83 8B 82 AA 88 D9 8F ED 82 C5 82 "
    "B7 20 28 8F 88 97 9D 82 F0 92 86 92 66 82 B5 82 DC 82 B5 82 BD 29 0A");
const std::string kWriteFailedText = from_hex(
    "45 72 72 6F 72 3A 20 8F 6F 97 CD 83 74 83 40 83 43 83 8B 82 F0 8F 91 82 AB 8D 9E "
    "82 DF 82 DC 82 B9 82 F1 0A");
const std::string kDoneText = from_hex("8F 49 97 B9 82 B5 82 DC 82 B5 82 BD 0A");
// Four bytes from hex followed by 18 zero bytes, 22 bytes in all.
const std::string kEndOnly = from_hex("50 4B 05 06") + std::string(18, '\0');
const std::string kPromptText =
    from_hex("5B 20 89 BD 82 A9 83 4C 81 5B 82 F0 89 9F 82 B5 82 C4 89 BA 82 B3 82 A2 20 5D 0A");

const std::string kNotFoundUtf8 = "Error: ファイルが見つかりません\n";
const std::string kBrokenUtf8 = "Error: zipファイルが異常です (処理を中断しました)\n";
const std::string kDoneUtf8 = "終了しました\n";
const std::string kPromptUtf8 = "[ 何かキーを押して下さい ]\n";

// The length goes in verbatim after the hex head, so too_large_text("70000") ends in "70000)" and
// a line feed.
std::string too_large_text(const std::string& length) {
  // "Error: ファイルが大き過ぎです (%d)\n" with the length in place of %d.
  return from_hex(
             "45 72 72 6F 72 3A 20 83 74 83 40 83 43 83 8B 82 AA 91 E5 82 AB 89 DF 82 AC 82 C5 "
             "82 B7 20 28") +
         length + ")\n";
}

// Reads in 64 KiB chunks until read gives 0 or fails; a file that cannot be opened gives an empty
// string, the same as an empty file, and a failing read keeps what came before it.
std::string read_file(const std::string& path) {
  std::string bytes;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buffer[1 << 16];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
  close(fd);
  return bytes;
}

// The stream is a temporary, so it is flushed and closed at the end of the statement; binary mode
// keeps the bytes unchanged and trunc replaces any earlier content.
void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// lstat rather than stat, so a link whose target is missing still counts as existing.
bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// directory_iterator throws std::filesystem::filesystem_error when the folder cannot be opened;
// names are sorted by std::string's byte order.
std::vector<std::string> list_dir(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// TMPDIR is used only when set and not empty; mkdtemp fills in the XXXXXX of the pattern in place
// and makes the folder with mode 0700. On failure path stays empty and the destructor removes
// nothing.
Workdir::Workdir() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/dorvane-test-XXXXXX";
  char* made = mkdtemp(pattern.data());
  if (made) path = made;
}

// The error_code overload keeps a failed removal from throwing out of the destructor.
Workdir::~Workdir() {
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

// The command runs through /bin/sh after a cd, so a folder that cannot be entered gives the cd's
// failing status and the command never runs; a shell ended by a signal gives -1.
int shell(const std::string& cwd, const std::string& command) {
  std::string line = "cd '" + cwd + "' && " + command;
  int status = system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool have_command(const std::string& name) {
  // command -v is the shell's own lookup; its output is discarded and only the status counts.
  return shell("/", "command -v '" + name + "' >/dev/null 2>&1") == 0;
}

// The C++ text writes "\\x1b" and the like, so Python, not C++ or the shell, turns them into the
// control bytes of the entry name; python3 must be installed.
bool make_control_name_zip(const std::string& dir, const std::string& name) {
  return shell(dir,
               "python3 -c 'import zipfile\n"
               "zipfile.ZipFile(\"" +
                   name + "\",\"w\").writestr(\"x\\x1b[2J\\x01\\x7f.txt\",b\"x\")'") == 0;
}

namespace {

// No test run may take longer than this: a hang fails the test.
constexpr int kRunLimitMs = 120 * 1000;

std::string binary() { return DORVANE_BINARY; }

#ifdef DORVANE_WINE
// The Windows build runs under Wine, in one prefix that the tests share, and
// writes each line feed of its standard output as CR LF.
void prepare_launch(std::vector<std::string>& words) {
  // Called only in the forked child, so these variables never change the test process's own
  // environment.
  setenv("WINEPREFIX", DORVANE_WINEPREFIX, 1);
  setenv("WINEDEBUG", "-all", 1);
  // The Wine loader becomes argv[0] and the binary its first argument; WINEDEBUG=-all keeps Wine's
  // own messages off standard error.
  words.insert(words.begin(), DORVANE_WINE);
}

// Gives back the text as written before the translation; a line feed that
// came without its CR is marked, so that no comparison can pass.
std::string from_text_mode(const std::string& out) {
  std::string text;
  for (size_t i = 0; i < out.size(); ++i) {
    // A CR directly before an LF is dropped; a CR elsewhere is kept. For "a\r\nb\n" the result is
    // "a\nb[LF without CR]\n".
    if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') continue;
    if (out[i] == '\n' && (i == 0 || out[i - 1] != '\r')) text += "[LF without CR]";
    text += out[i];
  }
  return text;
}
#else
// Outside Wine nothing is added to the command and standard output is compared as written.
void prepare_launch(std::vector<std::string>&) {}
std::string from_text_mode(const std::string& out) { return out; }
#endif

// The pointers point into the strings of `words`, which must outlive argv and stay unchanged until
// execv; the final nullptr ends the list as execv requires.
std::vector<char*> argv_of(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return argv;
}

// In a child: takes the options, then runs dorvane.
[[noreturn]] void exec_dorvane(std::vector<std::string> args, const Options& options, int in) {
  // Under Wine prepare_launch puts the loader in front, so argv[0] and thus the program execv runs
  // is the loader, not the binary.
  std::vector<std::string> words{binary()};
  words.insert(words.end(), args.begin(), args.end());
  prepare_launch(words);
  std::vector<char*> argv = argv_of(words);
  // The child ends with 126 when the folder cannot be entered and 127 when execv fails, the
  // shell's usual codes for these cases.
  if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
  umask(options.umask);
  // Overwrites any LC_ALL inherited from the test process, so the run's locale comes from options
  // alone.
  setenv("LC_ALL", options.locale.c_str(), 1);
  // A negative `in`, as when stdin_path cannot be opened, leaves standard input as inherited.
  if (in >= 0) dup2(in, STDIN_FILENO);
  execv(argv[0], argv.data());
  _exit(127);
}

// Only one of the two outputs is set; the other keeps the caller's value, -1 for the exit code or
// 0 for the signal in Result.
void decode_status(int status, int* exit_code, int* signal) {
  if (WIFEXITED(status)) *exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) *signal = WTERMSIG(status);
}

// A monotonic clock, so a change of the wall clock cannot move the deadlines built from it.
long now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

Result run_dorvane(const std::vector<std::string>& args, const Options& options) {
  Result result;
  int out[2], err[2];
  // When a pipe cannot be made nothing is run and the default Result, exit code -1, comes back.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    // The pipes are O_CLOEXEC, but dup2 gives the new descriptors 1 and 2 no close-on-exec flag,
    // so dorvane keeps them while the original pipe ends close at exec.
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    exec_dorvane(args, options, open(options.stdin_path.c_str(), O_RDONLY));
  }
  // The parent must drop its write ends, or read would never see the end of a stream and the loop
  // would run until the deadline.
  close(out[1]);
  close(err[1]);
  if (options.close_stdout_early) {
    // With no reader left, dorvane's writes to standard output meet a closed pipe: SIGPIPE, or
    // EPIPE where that signal is ignored.
    close(out[0]);
    out[0] = -1;
  }
  const long deadline = now_ms() + kRunLimitMs;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&result.out, &result.err};
  while ((fds[0].fd >= 0 || fds[1].fd >= 0) && now_ms() < deadline) {
    // The 100 ms poll timeout lets the deadline be checked at least that often while the child is
    // silent.
    if (poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
  }
  for (pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  // Killing first lets wait_dorvane return for a hung child, which then shows signal 9.
  if (now_ms() >= deadline) kill(pid, SIGKILL);
  Result ended = wait_dorvane(pid);
  // Only standard output goes through the CR LF translation; standard error is kept as written.
  ended.out = from_text_mode(result.out);
  ended.err = std::move(result.err);
  return ended;
}

// The caller must reap the child with wait_dorvane.
pid_t start_dorvane(const std::vector<std::string>& args, const Options& options) {
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    exec_dorvane(args, options, open(options.stdin_path.c_str(), O_RDONLY));
  }
  return pid;
}

Result wait_dorvane(pid_t pid) {
  Result result;
  int status = 0;
  // Blocks until the child ends; out and err stay empty.
  waitpid(pid, &status, 0);
  decode_status(status, &result.exit_code, &result.signal);
  return result;
}

namespace {

// Two modes count as equal when the four flag words and every control character match; no other
// termios field is compared.
bool same_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The session leader on the terminal: runs dorvane, then reports.
[[noreturn]] void supervise(const std::vector<std::string>& args, const Options& options) {
  // forkpty made the pseudo-terminal this process's controlling terminal, so /dev/tty is its slave
  // side; `before` is taken before dorvane starts.
  int tty = open("/dev/tty", O_RDWR);
  termios before, after;
  tcgetattr(tty, &before);
  // Opened here, before the fork, so dorvane shares this open file and its offset, which lseek
  // later reads to show how far dorvane read. With an empty stdin_path dorvane reads the terminal
  // itself; Options defaults to /dev/null, so terminal input needs an explicit empty path.
  int in = options.stdin_path.empty() ? -1 : open(options.stdin_path.c_str(), O_RDONLY);
  pid_t pid = fork();
  if (pid == 0) {
    if (!options.stdout_path.empty()) {
      // Created or truncated with mode 0644; without stdout_path dorvane writes to the terminal.
      int out = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, STDOUT_FILENO);
    }
    exec_dorvane(args, options, in);
  }
  // A Ctrl+C that the terminal turns into SIGINT is meant for dorvane (Wine's
  // console leaves the terminal's signal keys on): the report must survive it.
  signal(SIGINT, SIG_IGN);
  // Written after the fork, so a test can read the pid and signal dorvane while it runs.
  dprintf(tty, "@@pid=%d@@", static_cast<int>(pid));
  int status = 0;
  waitpid(pid, &status, 0);
  int exit_code = -1, sig = 0;
  decode_status(status, &exit_code, &sig);
  // Taken after dorvane has ended, so `restored` compares the mode it left against the one it
  // found.
  tcgetattr(tty, &after);
  const bool restored = same_mode(before, after);

  // Count what is left unread on the terminal.
  termios drain = after;
  // Non-canonical with VMIN 0 and VTIME 1: each read waits at most a tenth of a second, so the
  // loop counts and consumes the bytes dorvane left unread and stops after that long with nothing
  // new.
  drain.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  drain.c_cc[VMIN] = 0;
  drain.c_cc[VTIME] = 1;
  tcsetattr(tty, TCSANOW, &drain);
  int left = 0;
  char c;
  while (read(tty, &c, 1) == 1) ++left;
  // -1 when dorvane read the terminal rather than a file.
  long offset = in >= 0 ? lseek(in, 0, SEEK_CUR) : -1;
  dprintf(tty, "@@exit=%d signal=%d restored=%d left=%d stdin=%ld@@", exit_code, sig,
          restored ? 1 : 0, left, offset);
  // Stay until the report has been read, so that none of it is lost.
  drain.c_cc[VMIN] = 1;
  drain.c_cc[VTIME] = 0;
  tcsetattr(tty, TCSANOW, &drain);
  read(tty, &c, 1);
  // _exit skips the atexit handlers and stdio buffers this forked copy of the test process
  // inherited.
  _exit(0);
}

}  // namespace

Pty start_on_pty(const std::vector<std::string>& args, const Options& options) {
  Pty pty;
  // The supervisor gets the slave as its controlling terminal and as standard input, output and
  // error; the test keeps the master.
  pty.supervisor = forkpty(&pty.master, nullptr, nullptr, nullptr);
  if (pty.supervisor == 0) supervise(args, options);
  return pty;
}

namespace {

// Reads until `text` appears at or after `from` in what was seen.
size_t read_until_from(Pty& pty, size_t from, std::string_view text, int ms) {
  // The search always covers seen from `from` onward, and seen is never trimmed, so text read
  // during an earlier call matches again at once.
  const long deadline = now_ms() + ms;
  size_t at;
  while ((at = pty.seen.find(text, from)) == std::string::npos) {
    long remaining = deadline - now_ms();
    if (remaining <= 0) return std::string::npos;
    pollfd p = {pty.master, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the search and the deadline check.
    if (poll(&p, 1, static_cast<int>(remaining)) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(pty.master, buffer, sizeof buffer);
    // A read of 0 bytes or an error gives up at once instead of waiting for the deadline.
    if (n <= 0) return std::string::npos;
    pty.seen.append(buffer, static_cast<size_t>(n));
  }
  return at;
}

// The text of a supervisor's marker "@@name=...@@", after the name.
std::string read_marker(Pty& pty, std::string_view name) {
  // The first marker of that name wins; for "@@pid=4242@@" the result is "4242". An empty string
  // means the marker or its closing "@@" did not arrive within the run limit.
  size_t at = read_until_from(pty, 0, name, kRunLimitMs);
  if (at == std::string::npos) return "";
  size_t end = read_until_from(pty, at + name.size(), "@@", kRunLimitMs);
  if (end == std::string::npos) return "";
  return pty.seen.substr(at + name.size(), end - at - name.size());
}

}  // namespace

bool read_until(Pty& pty, std::string_view text, int ms) {
  // Searches from the start of seen, so text that arrived before this call also counts.
  return read_until_from(pty, 0, text, ms) != std::string::npos;
}

bool wait_raw_mode(Pty& pty, int ms) {
  const long deadline = now_ms() + ms;
  while (now_ms() < deadline) {
    termios mode;
    // Reads the mode through the master every 2 ms and checks only that echo is off; the
    // supervisor's own draining mode also has echo off, so this returns true after dorvane has
    // ended as well.
    if (tcgetattr(pty.master, &mode) == 0 && (mode.c_lflag & ECHO) == 0) return true;
    usleep(2000);
  }
  return false;
}

void send(Pty& pty, std::string_view keys) {
  // A short or failed write is only reported through perror, never retried.
  if (write(pty.master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    perror("write to pty");
}

pid_t dorvane_pid(Pty& pty) {
  std::string pid = read_marker(pty, "@@pid=");
  // -1 when the marker did not arrive within the run limit.
  return pid.empty() ? -1 : static_cast<pid_t>(atol(pid.c_str()));
}

PtyReport finish(Pty& pty) {
  PtyReport report;
  // report.dorvane is not filled in here and stays -1.
  std::string text = read_marker(pty, "@@exit=");
  int restored = 0;
  if (sscanf(text.c_str(), "%d signal=%d restored=%d left=%d stdin=%ld", &report.exit_code,
             &report.signal, &restored, &report.left, &report.stdin_offset) == 5)
    send(pty, "!");  // lets the supervisor go
  report.mode_restored = restored == 1;
  close(pty.master);
  int status = 0;
  // Blocks until the supervisor has ended.
  waitpid(pty.supervisor, &status, 0);
  return report;
}
