// SPDX-License-Identifier: MIT
#include "cli/git.h"

#include <string_view>

#include "cli/messages.h"
#include "cli/spawn.h"
#include "cli/usage.h"
#include "cli/utf8.h"

namespace {

// git's listing, which the index points into for the whole run.
ChildBytes listing;

// What git wrote on its standard error, without its last line feeds, or
// `otherwise` where it wrote nothing.
std::string_view git_message(const ChildBytes& message, std::string_view otherwise) {
  std::string_view text(message.data == nullptr ? "" : message.data, message.length);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text.empty() ? otherwise : text;
}

}  // namespace

bool load_git_index(const PathChar* dir, GitIndex* index) {
  const std::string_view shown = argument_utf8(dir);
  ChildBytes message;
  const GitRun run = run_git_listing(dir, &listing, &message);
  std::string_view problem;
  switch (run) {
    case GitRun::done:
      break;
    case GitRun::not_found:
      problem = kGitNotFound;
      break;
    case GitRun::failed:
      problem = git_message(message, kGitNotRun);
      break;
    case GitRun::no_memory:
      problem = kGitNoMemory;
      break;
    case GitRun::system_error:
      problem = kGitNotRun;
      break;
  }
  if (run == GitRun::done) {
    const std::string_view text(listing.data == nullptr ? "" : listing.data, listing.length);
    const IndexRead read = read_git_index(text, index);
    if (read == IndexRead::malformed) problem = kGitUnreadable;
    if (read == IndexRead::no_memory) problem = kGitNoMemory;
  }
  if (!problem.empty()) {
    show_git_problem(shown, problem, nullptr, true);
    free_bytes(message);
    return false;
  }
  free_bytes(message);
  for (std::string_view path : index_conflicts(*index))
    show_git_problem(shown, kGitConflict, &path, false);
  return true;
}
