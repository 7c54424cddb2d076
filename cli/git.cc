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

// The problem of a run of git that did not end in GitRun::done.
std::string_view run_problem(GitRun run, const ChildBytes& message) {
  switch (run) {
    case GitRun::done:
      break;
    case GitRun::not_found:
      return kGitNotFound;
    case GitRun::failed:
      return git_message(message, kGitNotRun);
    case GitRun::no_memory:
      return kGitNoMemory;
    case GitRun::system_error:
      return kGitNotRun;
  }
  return {};
}

// The next line of `rest`, without its line end (git for Windows may end
// it in CR LF), and `rest` moved past it.
std::string_view next_line(std::string_view& rest) {
  const size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// What rev-parse told of DIR (GitAsk::work_tree): whether it lies in a
// work tree, else why not.
struct WorkTree {
  bool read = false;  // the answer had its four lines
  bool inside = false;
  bool bare = false;
  bool in_git_folder = false;
  std::string_view git_folder;  // absolute
};

WorkTree read_work_tree(std::string_view answer) {
  WorkTree tree;
  bool flags[3] = {};
  for (bool& flag : flags) {
    const std::string_view line = next_line(answer);
    if (line != "true" && line != "false") return tree;
    flag = line == "true";
  }
  tree.git_folder = next_line(answer);
  tree.read = !tree.git_folder.empty();
  tree.inside = flags[0];
  tree.bare = flags[1];
  tree.in_git_folder = flags[2];
  return tree;
}

// The work tree whose git folder is `git_folder`, as git lays one out: the
// folder that holds it as ".git"; empty where it is named otherwise (a
// linked work tree's or a submodule's, kept elsewhere).
std::string_view work_tree_of(std::string_view git_folder) {
  while (git_folder.size() > 1 && (git_folder.back() == '/' || git_folder.back() == '\\'))
    git_folder.remove_suffix(1);
  const size_t slash = git_folder.find_last_of("/\\");
  // Not substr(), whose range check would need the C++ runtime library.
  if (slash == std::string_view::npos ||
      std::string_view(git_folder.data() + slash + 1, git_folder.size() - slash - 1) != ".git")
    return {};
  // "/.git" is held by the root, "C:/.git" by "C:/".
  const bool root = slash == 0 || (slash == 2 && git_folder[1] == ':');
  return git_folder.substr(0, root ? slash + 1 : slash);
}

// Whether `dir` lies in a work tree: false, with the error shown, where it
// does not or git cannot tell.
bool in_work_tree(const PathChar* dir, std::string_view shown, NameEscape escape) {
  ChildBytes answer;
  ChildBytes message;
  const GitRun run = run_git(dir, GitAsk::work_tree, &answer, &message);
  const WorkTree tree =
      read_work_tree(std::string_view(answer.data == nullptr ? "" : answer.data, answer.length));
  bool inside = false;
  if (run != GitRun::done) {
    show_git_problem(shown, run_problem(run, message), {}, false, escape);
  } else if (!tree.read) {
    show_git_problem(shown, kGitUnreadable, {}, false, escape);
  } else if (tree.inside) {
    inside = true;
  } else if (tree.bare) {
    show_git_problem(shown, kGitBare, {}, false, escape);
  } else if (!tree.in_git_folder) {
    show_git_problem(shown, kGitNoWorkTree, {}, false, escape);
  } else if (const std::string_view work_tree = work_tree_of(tree.git_folder); !work_tree.empty()) {
    show_git_problem(shown, kGitInGitFolder, work_tree, true, escape);
  } else {
    show_git_problem(shown, kGitInOtherGitFolder, tree.git_folder, true, escape);
  }
  free_bytes(answer);
  free_bytes(message);
  return inside;
}

}  // namespace

bool load_git_index(const PathChar* dir, GitIndex* index, NameEscape escape) {
  const std::string_view shown = argument_utf8(dir);
  if (!in_work_tree(dir, shown, escape)) return false;
  ChildBytes message;
  const GitRun run = run_git(dir, GitAsk::listing, &listing, &message);
  std::string_view problem = run_problem(run, message);
  if (run == GitRun::done) {
    const std::string_view text(listing.data == nullptr ? "" : listing.data, listing.length);
    const IndexRead read = read_git_index(text, index);
    if (read == IndexRead::malformed) problem = kGitUnreadable;
    if (read == IndexRead::no_memory) problem = kGitNoMemory;
  }
  if (!problem.empty()) {
    show_git_problem(shown, problem, {}, false, escape);
    free_bytes(message);
    return false;
  }
  free_bytes(message);
  for (std::string_view path : index_conflicts(*index))
    show_git_problem(shown, kGitConflict, path, true, escape);
  return true;
}
