// Helpers for running the real dorvane binary in tests: in a new session
// without a terminal, and on a pseudo-terminal as its controlling terminal.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

// Whether the binary under test is the Windows build, run under Wine. Its
// standard output is given back as written before the CR LF translation.
extern const bool kUnderWine;

// The bytes of a message written as hexadecimal pairs ("45 72 0A").
std::string from_hex(std::string_view hex);

// The console texts, byte for byte.
extern const std::string kUsageText;
extern const std::string kNotFoundText;
extern const std::string kReadFailedText;
extern const std::string kNameTooLongText;
extern const std::string kBrokenText;
extern const std::string kWriteFailedText;
extern const std::string kDoneText;
extern const std::string kPromptText;
std::string too_large_text(const std::string& length);

// The same texts as a terminal or console in UTF-8 shows them.
extern const std::string kNotFoundUtf8;
extern const std::string kBrokenUtf8;
extern const std::string kDoneUtf8;
extern const std::string kPromptUtf8;

// An archive of nothing: the end of central directory record alone.
extern const std::string kEndOnly;

// Makes `name` in `dir`: an archive of one entry whose name holds control
// bytes, "x\x1b[2J\x01\x7f.txt". Returns whether it was made.
bool make_control_name_zip(const std::string& dir, const std::string& name);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);                       // without following a final link
std::vector<std::string> list_dir(const std::string& dir);  // sorted, no . and ..

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end of the scope.
struct Workdir {
  Workdir();
  ~Workdir();
  std::string path;
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// Runs a shell command in `cwd`; returns its exit status (-1 when it did not
// exit normally).
int shell(const std::string& cwd, const std::string& command);
bool have_command(const std::string& name);

struct Options {
  std::string cwd;
  std::string locale = "C";  // LC_ALL for the run: the machine's own never counts
  mode_t umask = 022;
  std::string stdin_path = "/dev/null";
  bool close_stdout_early = false;  // the reader of stdout goes away at once
  std::string stdout_path = {};     // on a pseudo-terminal: stdout to this file instead
};

struct Result {
  int exit_code = -1;  // the exit code, or -1 when ended by a signal
  int signal = 0;      // the signal that ended it
  std::string out;     // standard output, byte for byte
  std::string err;     // standard error (sanitizer reports land here)
};

// Runs dorvane with `args` (its own name is added) in a new session, so that
// it has no controlling terminal.
Result run_dorvane(const std::vector<std::string>& args, const Options& options);

// Starts dorvane in a new session; returns its pid. Standard output and
// error go to /dev/null.
pid_t start_dorvane(const std::vector<std::string>& args, const Options& options);
Result wait_dorvane(pid_t pid);

// dorvane on a pseudo-terminal. A supervising process, the session leader
// with the terminal as its controlling terminal, runs dorvane and afterwards
// reports what it found on the terminal.
struct Pty {
  pid_t supervisor = -1;
  int master = -1;
  std::string seen;  // everything read from the terminal so far
};

struct PtyReport {
  int exit_code = -1;
  int signal = 0;
  bool mode_restored = false;  // terminal mode after the run equals the one before
  int left = -1;               // bytes of input left unread on the terminal
  long stdin_offset = -1;      // offset of standard input after the run
  pid_t dorvane = -1;
};

Pty start_on_pty(const std::vector<std::string>& args, const Options& options);
// Reads until `text` has been seen, for at most `ms` milliseconds.
bool read_until(Pty& pty, std::string_view text, int ms);
// Waits until dorvane has put the terminal in raw mode (echo off).
bool wait_raw_mode(Pty& pty, int ms);
void send(Pty& pty, std::string_view keys);
// The pid of dorvane, announced by the supervisor when it starts it.
pid_t dorvane_pid(Pty& pty);
// Reads the supervisor's report and reaps it.
PtyReport finish(Pty& pty);
