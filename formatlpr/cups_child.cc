#include "formatlpr/cups_child.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace {

// Says why the tool could not be run, and gives the result of a tool that
// failed.
int Unrun(int error, FILE* out) {
  std::fprintf(out, "%s\n", std::strerror(error));
  std::fflush(out);
  return -2;
}

}  // namespace

int RunCupsTool(const std::string& path, const std::vector<std::string>& args, FILE* out) {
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
    return Unrun(error, out);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return Unrun(errno, out);
    }
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -2;
}
