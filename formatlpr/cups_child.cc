#include "formatlpr/cups_child.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

}  // namespace

int RunCupsTool(const std::string& path, const std::vector<std::string>& args) {
  std::vector<std::string> words;
  words.reserve(args.size() + 1);
  words.push_back(path);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);

  // The child writes to the same standard output; what this process has
  // buffered must come out before it.
  std::fflush(stdout);
  pid_t pid = 0;
  // posix_spawn gives its error number as its result, not in errno.
  const int error = posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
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
