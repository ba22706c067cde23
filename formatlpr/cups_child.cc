#include "formatlpr/cups_child.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/cups_tool_handover.h"
#include "common/diagnostics.h"

extern char** environ;

namespace {

// Says how the tool ended when it failed, and gives the result of a tool
// that failed.
int Ended(const std::string& path, int status) {
  if (WIFEXITED(status)) {
    Diagnose("%s: ended with status %d", path.c_str(), WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    Diagnose("%s: killed by signal %d (%s)", path.c_str(), WTERMSIG(status),
             strsignal(WTERMSIG(status)));
  }
  return -2;
}

// Says on standard error why the tool could not be run, naming it, and
// gives the result of a tool that failed.
int Unrun(const std::string& path, int error) {
  errno = error;
  DiagnoseFile(path.c_str());
  return -2;
}

// Destroys the spawn's file actions when it goes.
class SpawnActions {
 public:
  explicit SpawnActions(posix_spawn_file_actions_t* actions) : actions_(actions) {}
  ~SpawnActions() { posix_spawn_file_actions_destroy(actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;

 private:
  posix_spawn_file_actions_t* actions_;
};

// This process's environment for the child, with the handover of the
// change under way, if any, in place of any that was there.
std::vector<std::string> ChildEnvironment(const CupsToolHandover& handover) {
  const std::string name = std::string(kCupsToolHandover) + "=";
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::strncmp(*variable, name.c_str(), name.size()) != 0) {
      variables.emplace_back(*variable);
    }
  }
  if (handover.lock_fd >= 0) {
    variables.push_back(name + HandoverText(handover));
  }
  return variables;
}

// Pointers to the strings, ending in nullptr, as exec takes them.
std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) {
    pointers.push_back(word.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

int RunCupsTool(const std::string& path, const std::vector<std::string>& args,
                const CupsToolHandover& handover) {
  std::vector<std::string> words;
  words.reserve(args.size() + 1);
  words.push_back(path);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv = Pointers(words);

  // During a change, the child works under the PPD folder's lock that this
  // process holds, and notes what it installs in the journal: it inherits
  // both. (A dup2 of a descriptor onto itself clears its close-on-exec in
  // the child alone.)
  std::vector<std::string> variables = ChildEnvironment(handover);
  std::vector<char*> envp = Pointers(variables);
  posix_spawn_file_actions_t actions;
  if (const int error = posix_spawn_file_actions_init(&actions); error != 0) {
    return Unrun(path, error);
  }
  const SpawnActions destroy(&actions);
  for (const int fd : {handover.lock_fd, handover.journal_fd}) {
    if (const int error = fd < 0 ? 0 : posix_spawn_file_actions_adddup2(&actions, fd, fd);
        error != 0) {
      return Unrun(path, error);
    }
  }

  // The child writes to the same standard output; what this process has
  // buffered must come out before it.
  std::fflush(stdout);
  pid_t pid = 0;
  // posix_spawn gives its error number as its result, not in errno.
  const int error = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  if (error != 0) {
    return Unrun(path, error);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return Unrun(path, errno);
    }
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : Ended(path, status);
}
