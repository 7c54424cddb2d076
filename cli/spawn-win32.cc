// SPDX-License-Identifier: MIT
#include <windows.h>

#include <cwchar>
#include <cwctype>

#include "cli/spawn.h"

namespace {

// Room for a path of git.exe and a command line: the longest a path may be
// on Windows, and the command line's own limit.
constexpr size_t kPathRoom = 32768;

// Wide characters held with the C library's allocator.
struct Wide {
  wchar_t* text = nullptr;
  size_t length = 0;
  size_t capacity = 0;
};

bool add(Wide& to, const wchar_t* text, size_t count) {
  if (to.capacity - to.length < count + 1) {
    size_t capacity = to.capacity < 256 ? 256 : to.capacity;
    while (capacity - to.length < count + 1) capacity *= 2;
    auto* grown = static_cast<wchar_t*>(realloc(to.text, capacity * sizeof(wchar_t)));
    if (grown == nullptr) return false;
    to.text = grown;
    to.capacity = capacity;
  }
  wmemcpy(to.text + to.length, text, count);
  to.length += count;
  to.text[to.length] = L'\0';
  return true;
}

bool add(Wide& to, const wchar_t* text) { return add(to, text, wcslen(text)); }

// Appends `arg` quoted as the C runtime's parser splits a command line
// (backslashes doubled before a quote and at the end).
bool add_quoted(Wide& to, const wchar_t* arg) {
  if (!add(to, L"\"")) return false;
  size_t backslashes = 0;
  for (const wchar_t* c = arg;; ++c) {
    if (*c == L'\\') {
      ++backslashes;
      continue;
    }
    const bool quote = *c == L'"';
    const size_t doubled = *c == L'\0' || quote ? backslashes * 2 : backslashes;
    for (size_t i = 0; i < doubled; ++i)
      if (!add(to, L"\\")) return false;
    backslashes = 0;
    if (*c == L'\0') break;
    if (quote && !add(to, L"\\")) return false;
    if (!add(to, c, 1)) return false;
  }
  return add(to, L"\"");
}

// Whether `folder` (of `length` characters) is absolute: a drive's root and
// beyond ("C:\..."), or a UNC path. A relative PATH entry names a folder
// under the current one, where no git.exe is ever taken from.
bool is_absolute(const wchar_t* folder, size_t length) {
  if (length >= 3 && std::iswalpha(folder[0]) && folder[1] == L':' &&
      (folder[2] == L'\\' || folder[2] == L'/'))
    return true;
  return length >= 2 && (folder[0] == L'\\' || folder[0] == L'/') &&
         (folder[1] == L'\\' || folder[1] == L'/');
}

// The full path of git.exe in the first absolute folder of PATH that holds
// one, into `found`: false where none does. The PATH is searched here, not
// by CreateProcessW, which looks in dorvane's own folder and the current
// one first.
bool find_git(Wide& found) {
  const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (size == 0) return false;
  auto* path = static_cast<wchar_t*>(malloc(size * sizeof(wchar_t)));
  if (path == nullptr) return false;
  const DWORD got = GetEnvironmentVariableW(L"PATH", path, size);
  bool ok = false;
  for (size_t start = 0; got > 0 && got < size && start <= got && !ok;) {
    size_t end = start;
    while (end < got && path[end] != L';') ++end;
    const wchar_t* folder = path + start;
    size_t length = end - start;
    if (length >= 2 && folder[0] == L'"' && folder[length - 1] == L'"') {
      ++folder;
      length -= 2;
    }
    while (length > 0 && (folder[length - 1] == L'\\' || folder[length - 1] == L'/')) --length;
    if (length > 0 && length < kPathRoom && is_absolute(folder, length)) {
      found.length = 0;
      if (add(found, folder, length) && add(found, L"\\git.exe")) {
        const DWORD attributes = GetFileAttributesW(found.text);
        ok = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
      }
    }
    start = end + 1;
  }
  free(path);
  return ok;
}

// Whether the variable at `entry` ("NAME=value") is one of
// kGitLocalVariables; names compare without case.
bool dropped(const wchar_t* entry) {
  for (const char* name : kGitLocalVariables) {
    size_t i = 0;
    while (name[i] != '\0' && std::towupper(entry[i]) == static_cast<wchar_t>(name[i])) ++i;
    if (name[i] == '\0' && entry[i] == L'=') return true;
  }
  return false;
}

// A job object that ends its processes when its last handle closes: when
// dorvane ends, however it ends. nullptr where none can be made; git then
// runs without one.
HANDLE ending_job() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits))
    return job;
  CloseHandle(job);
  return nullptr;
}

// The environment block without those variables.
bool child_environment(Wide& block) {
  wchar_t* strings = GetEnvironmentStringsW();
  if (strings == nullptr) return false;
  bool ok = true;
  for (const wchar_t* entry = strings; *entry != L'\0' && ok; entry += wcslen(entry) + 1)
    if (!dropped(entry)) ok = add(block, entry, wcslen(entry) + 1);
  // The block ends in an empty string; add() keeps one more NUL after it.
  ok = ok && add(block, L"", 1);
  FreeEnvironmentStringsW(strings);
  return ok;
}

bool read_to_end(HANDLE pipe, ChildBytes* into, bool* no_memory) {
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(pipe, buffer, sizeof buffer, &got, nullptr))
      return GetLastError() == ERROR_BROKEN_PIPE;
    if (got == 0) return true;
    if (!append_bytes(*into, buffer, got)) {
      *no_memory = true;
      return false;
    }
  }
}

void close_handle(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = nullptr;
}

}  // namespace

GitRun run_git(const PathChar* dir, GitAsk ask, ChildBytes* answer, ChildBytes* message) {
  Wide git;
  Wide command;
  Wide env;
  if (!find_git(git)) {
    free(git.text);
    return GitRun::not_found;
  }
  const bool made = add_quoted(command, git.text) && add(command, L" -C ") &&
                    add_quoted(command, dir) &&
                    add(command, ask == GitAsk::work_tree
                                     ? L" rev-parse --is-inside-work-tree --is-bare-repository"
                                       L" --is-inside-git-dir --absolute-git-dir"
                                     : L" ls-files --stage -z") &&
                    child_environment(env);
  if (!made) {
    free(git.text);
    free(command.text);
    free(env.text);
    return GitRun::no_memory;
  }
  // The write ends and the null device are inherited; the read ends not.
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
  HANDLE null_input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherited, OPEN_EXISTING, 0, nullptr);
  // git's error pipe holds 64 KiB: its messages are read after its
  // listing, and a refusal is a line or two.
  bool ok = null_input != INVALID_HANDLE_VALUE &&
            CreatePipe(&out_read, &out_write, &inherited, 0) &&
            CreatePipe(&err_read, &err_write, &inherited, 65536) &&
            SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0) &&
            SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  PROCESS_INFORMATION process = {};
  HANDLE job = ok ? ending_job() : nullptr;
  if (ok) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_input;
    startup.hStdOutput = out_write;
    startup.hStdError = err_write;
    // Started suspended, so that it is in the job before it can start
    // anything of its own.
    ok = CreateProcessW(git.text, command.text, nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED, env.text, nullptr, &startup,
                        &process) != 0;
    if (ok && job != nullptr) AssignProcessToJobObject(job, process.hProcess);
    if (ok) ResumeThread(process.hThread);
  }
  free(git.text);
  free(command.text);
  free(env.text);
  close_handle(null_input);
  close_handle(out_write);
  close_handle(err_write);
  GitRun outcome = GitRun::system_error;
  if (ok) {
    bool no_memory = false;
    const bool read =
        read_to_end(out_read, answer, &no_memory) && read_to_end(err_read, message, &no_memory);
    // Reading stops only at the pipes' end or a failure: then git is ended,
    // not waited for.
    if (!read) TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    const bool exited = GetExitCodeProcess(process.hProcess, &status) != 0;
    outcome = no_memory          ? GitRun::no_memory
              : !read || !exited ? GitRun::system_error
              : status == 0      ? GitRun::done
                                 : GitRun::failed;
    close_handle(process.hProcess);
    close_handle(process.hThread);
  }
  close_handle(out_read);
  close_handle(err_read);
  close_handle(job);
  return outcome;
}
