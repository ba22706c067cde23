/*
 * Gives the tests a private set of mounted folders, files to put in them and ways to run the
 * printer tools there. A test binary outside replaces itself with tools/sandbox.sh through
 * RerunInSandbox; inside, CheckIsolation confirms from the kernel's own data that the folders
 * really are separate mounts, which has to happen before anything writes to them. ResetSandbox
 * then restores the folders through one long-lived script process that all resets share. Programs
 * run through RunProgram, which collects both outputs by way of Drain, and RunUnderStrace is built
 * on top of it. Failures are mostly handed back as text or false, with an empty string meaning
 * success.
 */
#include "tests/sandbox.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "common/models.h"
#include "modelfiles/spec_id_layout.h"

namespace kxtest {
namespace {

namespace fs = std::filesystem;

// What tools/sandbox.sh names its tmpfs mounts.
constexpr const char* kSandboxMountSource = "kxsandbox";

// Reads errno as the last failed call left it, so call it before any cleanup that could change
// errno.
std::string Errno(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// The mounts of this process's namespace, from /proc/self/mountinfo: the
// type and source of the one on top at each mount point, and whether any is
// shared, which would pass what is mounted on it back to another namespace.
struct MountTable {
  std::map<std::string, std::pair<std::string, std::string>> top;  // type, source
  bool any_shared = false;
};
// The number of tags between the options and the lone "-" varies and may be zero, so they are read
// up to the "-" rather than by position. For example "36 25 0:31 / /tmp rw - tmpfs kxsandbox rw"
// gives top["/tmp"] = {"tmpfs", "kxsandbox"}.
MountTable ReadMountTable() {
  MountTable table;
  std::ifstream file("/proc/self/mountinfo");
  // "ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [TAG...] - TYPE SOURCE ..."
  for (std::string line; std::getline(file, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point, options, type, source;
    fields >> id >> parent >> device >> root >> point >> options;
    for (std::string tag; fields >> tag && tag != "-";) {
      table.any_shared = table.any_shared || tag.starts_with("shared:");
    }
    fields >> type >> source;
    table.top[point] = {type, source};  // a later line is mounted over an earlier one
  }
  return table;
}

// Empty when `folder` is a tmpfs that tools/sandbox.sh mounted, on a device
// of its own; otherwise what is wrong.
std::string FolderIsolation(const std::string& folder, const MountTable& mounts) {
  struct statfs fs_info {};
  if (statfs(folder.c_str(), &fs_info) != 0) {
    return Errno(folder);
  }
  if (fs_info.f_type != TMPFS_MAGIC) {
    return folder + " is not a tmpfs";
  }
  struct stat own {};
  struct stat parent {};
  if (stat(folder.c_str(), &own) != 0 ||
      stat(fs::path(folder).parent_path().c_str(), &parent) != 0) {
    return Errno(folder);
  }
  if (own.st_dev == parent.st_dev) {
    return folder + " is not a file system of its own";
  }
  const auto mount = mounts.top.find(folder);
  if (mount == mounts.top.end() ||
      mount->second != std::pair<std::string, std::string>("tmpfs", kSandboxMountSource)) {
    return folder + " is not a tmpfs of tools/sandbox.sh";
  }
  return "";
}

// The reset step of tools/sandbox.sh, started once and then asked again for
// each reset over a socket ("--reset-loop"): starting the script for each of
// the many resets of the fault and hostile-input suites would cost more than
// the tests themselves.
class ResetLoop {
 public:
  ResetLoop() = default;
  ResetLoop(const ResetLoop&) = delete;
  ResetLoop& operator=(const ResetLoop&) = delete;
  ~ResetLoop() { Stop(""); }

  // Empty when the reset was done; otherwise what went wrong. A loop that
  // ended is started anew for the next reset.
  std::string Reset() {
    if (socket_ < 0) {
      const std::string why = Start();
      if (!why.empty()) {
        return why;
      }
    }
    constexpr char kRequest[] = "reset\n";
    // The size less one leaves out the terminating zero, so 6 bytes are sent. MSG_NOSIGNAL turns a
    // script that has gone away into a failed send; otherwise SIGPIPE would kill the test process.
    if (send(socket_, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) !=
        static_cast<ssize_t>(sizeof kRequest - 1)) {
      return Stop(Errno("asking for a reset"));
    }
    std::string answer;
    char c = 0;
    // Reads byte by byte up to the newline, so nothing after the answer is taken from the socket.
    // An interrupted read is repeated; end of input or another error ends the answer, and anything
    // but "done" then goes to Stop, which leaves socket_ at -1 so that the next Reset starts a new
    // script.
    for (;;) {
      const ssize_t n = read(socket_, &c, 1);
      if (n == 1 && c != '\n') {
        answer += c;
      } else if (n == 1 || (n < 0 && errno != EINTR) || n == 0) {
        break;
      }
    }
    return answer == "done" ? "" : Stop("no answer");
  }

 private:
  std::string Start() {
    const char* project = std::getenv("KX_SRC");
    script_ = std::string(project != nullptr ? project : "") + "/tools/sandbox.sh";
    int ends[2];
    // Both ends close on exec, and only the copies dup2 makes on stdin and stdout survive in the
    // script. Programs the tests start later therefore don't inherit the parent's end, which would
    // keep the script from seeing end of input when Stop closes it.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      return Errno("socketpair");
    }
    std::string argv1 = "--reset-loop";
    char* const argv[] = {script_.data(), argv1.data(), nullptr};
    pid_ = fork();
    if (pid_ == 0) {
      dup2(ends[1], STDIN_FILENO);
      dup2(ends[1], STDOUT_FILENO);
      execv(argv[0], argv);
      // Reached only if execv failed. _exit skips the exit handlers and the stdio buffers copied
      // from the parent, which exit would run and write a second time.
      _exit(127);
    }
    // With the parent's copy of the script's end closed, a script that dies shows up as end of
    // input in Reset instead of a read that never returns.
    close(ends[1]);
    if (pid_ < 0) {
      close(ends[0]);
      return Errno("fork");
    }
    socket_ = ends[0];
    return "";
  }

  // Ends the loop; returns `what` with how the loop ended.
  std::string Stop(const std::string& what) {
    if (socket_ >= 0) {
      close(socket_);
      socket_ = -1;
    }
    // No child to wait for. waitpid with -1 would collect any child of this process.
    if (pid_ <= 0) {
      return what;
    }
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return what + ": " + script_ + " --reset-loop ended with status " +
           std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) +
           " (its message is above)";
  }

  std::string script_;
  pid_t pid_ = -1;
  int socket_ = -1;
};

// Created at the first call and destroyed at normal process exit, where the destructor ends the
// script and waits for it.
ResetLoop& TheResetLoop() {
  static ResetLoop loop;
  return loop;
}

// Milliseconds left until `deadline`, at least 0.
int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // poll takes a negative timeout as "wait forever", so a deadline already passed must give 0.
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Reads everything from two pipes until both are closed. With a time limit
// (seconds above 0), kills `pid` when the limit passes and returns true;
// what the program's own children still hold open is read a little longer.
bool Drain(int out_fd, int err_fd, std::string* out, std::string* err, pid_t pid, int seconds) {
  using Clock = std::chrono::steady_clock;
  const bool limited = seconds > 0;
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
  bool killed = false;
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {out, err};
  int open_count = 2;
  char buffer[65536];
  while (open_count > 0) {
    const int ready = poll(fds, 2, limited ? MillisecondsUntil(deadline) : -1);
    // Only a limited run gets here, as poll without a limit never returns 0. The first expiry
    // kills the program and allows 5 more seconds; the second gives up on what is still open. With
    // a limit of 120, reading stops at about 125 seconds at the latest.
    if (ready == 0) {
      if (killed) {
        break;
      }
      kill(pid, SIGKILL);
      killed = true;
      deadline = Clock::now() + std::chrono::seconds(5);
      continue;
    }
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Tests for any event, not just POLLIN: a pipe whose writers are gone may report only
      // POLLHUP, and the read that returns 0 is what closes it here. poll skips entries with a
      // negative descriptor, so a finished pipe stays in the array as -1.
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) {
      close(fd.fd);
    }
  }
  return killed;
}

// Where strace writes its report: in the sandbox's own /tmp.
constexpr const char* kStraceReport = "/tmp/kxtest-strace.txt";

// The installed strace.
std::string StracePath() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace"}) {
    if (access(path, X_OK) == 0) {
      return path;
    }
  }
  return "/usr/bin/strace";
}

// The sanitizer options of a traced program: this process's, with
// LeakSanitizer off.
std::string TracedAsanOptions() {
  const char* inherited = std::getenv("ASAN_OPTIONS");
  std::string options = inherited != nullptr ? inherited : "";
  if (!options.empty()) {
    options += ':';
  }
  return options + "detect_leaks=0";
}

// `count` comment lines of 64 bytes each, starting with `mark`. Made once
// for each mark and count: the fault tests lay long files out many times.
const std::string& Padding(const std::string& mark, size_t count) {
  static std::map<std::pair<std::string, size_t>, std::string> made;
  // An empty entry means not made yet. The returned reference stays valid because later insertions
  // into a std::map don't move its elements.
  std::string& text = made[{mark, count}];
  if (!text.empty() || count == 0) {
    return text;
  }
  constexpr size_t kLineLength = 64;
  text.reserve(count * kLineLength);
  for (size_t i = 0; i < count; ++i) {
    std::string line = mark + " padding line " + std::to_string(i) + " ";
    // 63 characters and the newline make 64; a longer line would be cut to fit, so the size is
    // `count` times 64 whatever the mark.
    line.resize(kLineLength - 1, '.');
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace

const std::vector<std::string>& AllModels() {
  static const std::vector<std::string> models = [] {
    std::vector<std::string> ids;
    for (const ModelInfo& model : AllModelInfos()) {
      ids.emplace_back(model.pszId);
    }
    return ids;
  }();
  return models;
}

// CheckIsolation requires each of these to be a mount point of its own, so a folder added here
// must also be mounted by tools/sandbox.sh.
const std::vector<std::string>& IsolatedFolders() {
  static const std::vector<std::string> folders = {"/opt/kelvox", "/etc/cups/ppd", "/run/cups",
                                                   "/run/kelvox", "/var/tmp", "/tmp"};
  return folders;
}

// Tells only what the environment claims, and only the exact value "1" counts; CheckIsolation
// looks at the mounts themselves.
bool InSandbox() {
  const char* inside = std::getenv("KX_IN_SANDBOX");
  return inside != nullptr && std::string_view(inside) == "1";
}

// Returns only on failure, since a successful execv replaces this process. `argv` is main's: its
// first entry is skipped in favour of the path from /proc/self/exe, which holds whatever the
// current folder is, and a null pointer ends it.
std::string RerunInSandbox(char* const* argv) {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) {
    return "/proc/self/exe: " + error.message();
  }
  const std::string script = std::string(KX_SOURCE_DIR) + "/tools/sandbox.sh";
  std::vector<std::string> words = {script, KX_BUILD_BIN_DIR, self.string()};
  for (char* const* arg = argv + 1; *arg != nullptr; ++arg) {
    words.emplace_back(*arg);
  }
  // The pointers go into the strings of `words`, so `words` must be complete by now: growing it
  // could move them.
  std::vector<char*> args;
  for (std::string& word : words) {
    args.push_back(word.data());
  }
  args.push_back(nullptr);
  // exec discards whatever stdio still has buffered.
  std::fflush(nullptr);
  execv(script.c_str(), args.data());
  return Errno("cannot run " + script);
}

// `why` must not be null. On success it ends up empty, as the last folder's check leaves it.
bool CheckIsolation(std::string* why) {
  if (!InSandbox()) {
    *why = "not started by tools/sandbox.sh (KX_IN_SANDBOX is not 1)";
    return false;
  }
  const MountTable mounts = ReadMountTable();
  if (mounts.any_shared) {
    *why = "the mount namespace is not private: a mount is shared";
    return false;
  }
  for (const std::string& folder : IsolatedFolders()) {
    *why = FolderIsolation(folder, mounts);
    if (!why->empty()) {
      return false;
    }
  }
  return true;
}

// Only the first call in the process named by KX_SANDBOX_FRESH is skipped. Comparing the pid
// matters because child processes inherit the variable but have another pid. A failed reset is
// recorded as a non-fatal test failure, so the calling test goes on.
void ResetSandbox() {
  // tools/sandbox.sh ends its set-up with the same reset step: the first
  // reset of the process it started is done already.
  static bool fresh = [] {
    const char* fresh_pid = std::getenv("KX_SANDBOX_FRESH");
    return fresh_pid != nullptr && std::to_string(getpid()) == fresh_pid;
  }();
  if (std::exchange(fresh, false)) {
    return;
  }
  const std::string why = TheResetLoop().Reset();
  if (!why.empty()) {
    ADD_FAILURE() << "the sandbox could not be reset: " << why;
  }
}

// Meant to be called with the same `key` on both sides of RerunInSandbox: outside it opens the
// file and leaves the descriptor's number in the environment, inside it picks that descriptor up,
// even where a mount now hides the path. `flags` must not contain O_CREAT, as no mode is passed.
// The caller owns the descriptor.
int OpenBeforeSandbox(const std::string& key, const char* path, int flags) {
  const std::string variable = "KX_HELD_FD_" + key;
  if (!InSandbox()) {
    // Kept open across exec, for this binary inside.
    const int fd = open(path, flags & ~O_CLOEXEC);
    if (fd >= 0) {
      setenv(variable.c_str(), std::to_string(fd).c_str(), 1);
    }
    return fd;
  }
  if (const char* held = std::getenv(variable.c_str()); held != nullptr) {
    const std::string_view text = held;
    int fd = -1;
    // The whole text must be a number: "12x" stops early and is refused. Empty or overflowing text
    // passes that test but leaves fd at -1, which the next condition catches. fcntl fails on a
    // descriptor that isn't open, and otherwise keeps it from the programs the tests start. Any
    // refusal falls back to opening the path.
    if (std::from_chars(text.data(), text.data() + text.size(), fd).ptr ==
            text.data() + text.size() &&
        fd >= 0 && fcntl(fd, F_SETFD, FD_CLOEXEC) == 0) {
      return fd;
    }
  }
  return open(path, flags);
}

// For example kxprintset and lt7100 give /opt/kelvox/lt7100/bin/kxprintset_lt7100, while
// kxformatcups lies one folder deeper, in lpd.
std::string ToolPath(const std::string& program, const std::string& model) {
  const std::string bin = "/opt/kelvox/" + model + "/bin/";
  if (program == "kxformatcups") {
    return bin + "lpd/" + program + "_" + model;
  }
  return bin + program + "_" + model;
}

// For lt7100 this is /opt/kelvox/lt7100/bin/inf/kxlt7100func: the model appears in both the folder
// and the file name.
std::string FuncPath(const std::string& model) {
  return "/opt/kelvox/" + model + "/bin/inf/kx" + model + "func";
}
std::string RcPath(const std::string& model) {
  return "/opt/kelvox/" + model + "/bin/inf/kx" + model + "rc";
}
std::string PaperinfPath(const std::string& model) {
  return "/opt/kelvox/" + model + "/bin/inf/paperinf" + model;
}
std::string ImagingAreaPath(const std::string& model) {
  return "/opt/kelvox/" + model + "/bin/inf/ImagingArea";
}
std::string PpdPath(const std::string& printer) {
  return "/etc/cups/ppd/" + printer + ".ppd";
}

// Runs `path` with an empty stdin and waits for it. An `argv0` that isn't empty changes only the
// name the program sees, not which file runs. A `timeout_seconds` of 0 or less means no limit.
// Status 127 can also mean that the program could not be executed.
RunResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                     const std::string& argv0, int timeout_seconds) {
  RunResult result;
  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps the original pipe ends out of the program, which gets only the copies made
  // by dup2.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    result.err = Errno("pipe");
    return result;
  }
  std::vector<std::string> words;
  words.push_back(argv0.empty() ? path : argv0);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  // Drain reads until no writer is left, so the parent's own write ends must be closed first or it
  // would never see the end.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (pid < 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    result.err = Errno("fork");
    return result;
  }
  // Reading comes before waiting: a program with more output than a pipe holds can't exit until
  // someone reads it.
  result.timed_out =
      Drain(out_pipe[0], err_pipe[0], &result.out, &result.err, pid, timeout_seconds);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // A program killed by the time limit gets 128 + 9 = 137, with timed_out set as well.
    result.status = 128 + WTERMSIG(status);
  }
  return result;
}

void WriteFile(const std::string& path, const std::string& content, mode_t mode) {
  std::error_code ignored;
  fs::create_directories(fs::path(path).parent_path(), ignored);
  // Removing the old file first makes this a new one: a symbolic link at `path` is replaced rather
  // than written through, and other hard links keep their content.
  fs::remove(path, ignored);
  std::ofstream(path, std::ios::binary) << content;
  // Set separately because the umask cuts the mode at creation: with umask 022, a requested 0666
  // would end up as 0644. The temporary stream above is already closed by now.
  chmod(path.c_str(), mode);
}

// A file that can't be opened gives the same empty string as an empty file; use Exists to tell
// them apart.
std::string ReadFile(const std::string& path) {
  // Plain reads in large blocks: the fault tests read long files after
  // every run, also in the sanitizer build.
  std::string content;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return content;
  }
  struct stat st {};
  // The size is only a hint for the allocation. Reading goes on to the end of the file, so one
  // that reports size 0, as in /proc, is still read in full.
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    content.reserve(static_cast<size_t>(st.st_size));
  }
  char block[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, block, sizeof block);
    if (n > 0) {
      content.append(block, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fd);
  return content;
}

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat doesn't follow links, so a symbolic link counts even if its target is gone.
  return lstat(path.c_str(), &st) == 0;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    return 0;
  }
  // Keeps the permission bits with setuid, setgid and sticky, and drops the file type. The 0 for a
  // missing file looks the same as a file of mode 0.
  return st.st_mode & 07777;
}

// Sorted because the iterator's order is unspecified. "." and ".." are not included, and a folder
// that can't be opened gives an empty list.
std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

RunResult RunUnderStrace(const std::vector<std::string>& strace_options, const std::string& path,
                         const std::vector<std::string>& args, std::string* trace) {
  // Without this, a strace that fails to start would leave an earlier run's report to be returned
  // as this one's.
  std::remove(kStraceReport);
  // No --seccomp-bpf: with it, strace cannot deliver an injected signal
  // before the call runs.
  std::vector<std::string> words = {"-f", "-o", kStraceReport, "-E",
                                    "ASAN_OPTIONS=" + TracedAsanOptions()};
  words.insert(words.end(), strace_options.begin(), strace_options.end());
  // Ends strace's own options, so that none of the program's arguments can be taken for one.
  words.push_back("--");
  words.push_back(path);
  words.insert(words.end(), args.begin(), args.end());
  // A run that a fault leaves stuck is ended rather than waited for.
  constexpr int kTimeLimitSeconds = 120;
  const RunResult result = RunProgram(StracePath(), words, "", kTimeLimitSeconds);
  *trace = ReadFile(kStraceReport);
  std::remove(kStraceReport);
  return result;
}

FolderMount::~FolderMount() {
  Unmount();
}

// One object holds at most one mount, so an earlier one is undone first. folder_ is set only after
// mount succeeded; otherwise Unmount could detach a mount this object didn't make.
bool FolderMount::MountTmpfs(const std::string& folder, size_t bytes) {
  Unmount();
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (mount("kxtest-small", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    return false;
  }
  folder_ = folder;
  return true;
}

bool FolderMount::MakeReadOnly(const std::string& folder) {
  Unmount();
  // Linux ignores the read-only flag in the call that creates a bind mount, so it takes two:
  // binding the folder onto itself makes it a mount of its own, and the remount then makes just
  // that mount read-only. The content stays visible.
  if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    return false;
  }
  // Set between the two calls so that Unmount undoes the bind if the remount fails.
  folder_ = folder;
  if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    // umount2 may change errno, and the caller should find the reason the remount failed.
    const int saved = errno;
    Unmount();
    errno = saved;
    return false;
  }
  return true;
}

// Call it after MountTmpfs has succeeded, since the path is built from folder_. The filler file
// stays until the mount goes.
bool FolderMount::FillUp() const {
  const int fd =
      open((folder_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    return false;
  }
  const std::string block(4096, 'f');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  // The last page may still take a few bytes.
  while (write(fd, "f", 1) == 1) {
  }
  // errno is from the write that ended the loop above and must be read before close. A write that
  // failed for another reason does not count as full.
  const bool full = errno == ENOSPC;
  close(fd);
  return full;
}

// MNT_DETACH takes the mount out of the tree at once even if a file on it is still open, where a
// plain unmount would fail with EBUSY. Clearing folder_ makes a second call, such as the
// destructor's, do nothing.
void FolderMount::Unmount() {
  if (!folder_.empty()) {
    umount2(folder_.c_str(), MNT_DETACH);
    folder_.clear();
  }
}

// Moves on by one character after each match, so overlapping matches count: "aa" occurs twice in
// "aaa".
int Occurrences(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// The two hex digits at offset 13 give the name's length in bytes:
// "KxL_kxS12mm__050A0327E240/Shelf" has "05", so five bytes after the slash are taken, and "20"
// would mean 32. Text after the name is allowed and ignored. On false, neither output is changed.
bool ReadSpecIdAndName(std::string_view text, std::string* spec_id, std::string* name) {
  constexpr size_t kLengthOffset = 13;
  if (text.size() <= kSpecIdLength || !text.starts_with(kSpecIdMark) ||
      text[kSpecIdLength] != '/') {
    return false;
  }
  const std::string_view field = text.substr(kLengthOffset, 2);
  size_t length = 0;
  // The end pointer shows whether both characters were hex digits; "5x" stops after one and is
  // refused. A length of 0 or one that runs past the end of the text is refused too.
  if (std::from_chars(field.data(), field.data() + field.size(), length, 16).ptr !=
          field.data() + field.size() ||
      length == 0 || text.size() < kSpecIdLength + 1 + length) {
    return false;
  }
  *spec_id = text.substr(0, kSpecIdLength);
  *name = text.substr(kSpecIdLength + 1, length);
  return true;
}

// Searches for the slash, the whole name and the newline, so "Shel" doesn't match "/Shelf" and a
// last line without a newline isn't found. The first match wins. The spec id is the fixed number
// of characters before the slash; with fewer than that the result is empty, which also keeps the
// subtraction from wrapping around.
std::string SpecIdOfName(const std::string& func, const std::string& name) {
  const size_t at = func.find("/" + name + "\n");
  return at == std::string::npos || at < kSpecIdLength
             ? ""
             : func.substr(at - kSpecIdLength, kSpecIdLength);
}

// Reads the func file anew at each call, so it sees what a tool has just written. A missing file
// gives an empty result.
std::string CustomLabelSpecId(const std::string& model, const std::string& name) {
  return SpecIdOfName(ReadFile(FuncPath(model)), name);
}

// Replaces the end of each spec id, so that texts differing only there compare equal:
// "KxL_kxS12mm__050A0327E240" becomes "KxL_kxS12mm__050A032#####". A spec id cut off by the end of
// the text is left as it is.
std::string MaskSpecIdClocks(std::string text) {
  constexpr size_t kClockOffset = 20;
  for (size_t at = text.find(kSpecIdMark); at != std::string::npos;
       at = text.find(kSpecIdMark, at + 1)) {
    if (at + kSpecIdLength <= text.size()) {
      text.replace(at + kClockOffset, kSpecIdLength - kClockOffset, "#####");
    }
  }
  return text;
}

// The "05" after the double underscore is the length of "Shelf", the name WriteTapeFixture gives
// it. A name of another length needs other digits, or ReadSpecIdAndName would cut it wrongly.
const char kFixtureShelfSpecId[] = "KxL_kxS12mm__050A0327E240";

// Writes five files that agree with each other: the label Shelf stands in all of them under the
// same spec id, and is the selected Media in the rc file and the default page size in the PPD. A
// change to the label in one file has to be made in the others. `padding_lines` lengthens only the
// func file and the PPD, by 64 bytes a line, so 1000 adds 64000 bytes to each; 0 adds nothing.
void WriteTapeFixture(const std::string& model, const std::string& printer, size_t padding_lines) {
  const std::string shelf = kFixtureShelfSpecId;
  WriteFile(FuncPath(model),
            "# " + model +
                ": what the print settings may be\n"
                "[SelectionItem]\n"
                "Collate = {OFF,ON}\n"
                "Copies = {\"1~999\"}\n"
                "Chain = {OFF,ON}\n"
                "Brightness = {\"-20~20\"}\n"
                "Contrast = {\"-20~20\"}\n"
                "Halftone = {ErrorDiffusion,Binary,Dither}\n"
                "HalfCut = {OFF,ON}\n"
                "NoCut = {OFF,ON}\n"
                "TrimTape = {OFF,ON}\n"
                "AutoTypeCut = {OFF,ON}\n"
                "CutLabel = {\"0~99\"}\n"
                "Mirror = {OFF,ON}\n"
                "Resolution = {360,720}\n"
                "Margin = {\"0~50\"}\n"
                "Media = {kxS3.5mm,kxS6mm,kxS9mm,kxS12mm,kxS18mm,kxS24mm,kxS36mm,kxHS6mm,kxHS9mm,"
                "kxHS12mm,kxHS18mm,kxHS24mm}\n" +
                Padding("#", padding_lines) + "[CustomTape]\n" + shelf + "/Shelf\n");
  // The section is named after `printer`, so tests must pass the same name to the tools.
  WriteFile(RcPath(model), "[" + printer +
                               "]\nCollate=OFF\nCopies=1\nChain=OFF\nBrightness=0\nContrast=0\n"
                               "Halftone=ErrorDiffusion\nHalfCut=ON\nNoCut=ON\nTrimTape=OFF\n"
                               "AutoTypeCut=OFF\nCutLabel=0\nMirror=OFF\nResolution=360\n"
                               "Margin=0\nMedia=" +
                               shelf + "\n");
  WriteFile(PaperinfPath(model),
            "kxS9mm/9 mm:\t106\t0\nkxS12mm/12 mm:\t150\t0\n" + shelf + "/Shelf:\t150\t707\n");
  WriteFile(ImagingAreaPath(model),
            "kxS9mm\t:\t0.00\t0.00\t21.20\t0.00\nkxS12mm\t:\t0.00\t0.00\t30.00\t0.00\n" + shelf +
                "\t:\t0.00\t0.00\t30.00\t141.52\n");
  // The padding uses "*%", which starts a comment in a PPD, and stands before the page size
  // entries, so these move further into the file as it grows.
  WriteFile(PpdPath(printer),
            "*PPD-Adobe: \"4.3\"\n"
            "*Manufacturer: \"Kelvox\"\n" +
                Padding("*%", padding_lines) +
                "*OpenUI *PageSize/Media Size: PickOne\n"
                "*DefaultPageSize: " +
                shelf +
                "\n"
                "*PageSize kxS12mm/12 mm: \"<</PageSize[34 283]>>setpagedevice\"\n"
                "*PageSize " +
                shelf +
                "/Shelf:\t\"          \"\n"
                "*CloseUI: *PageSize\n"
                "*OpenUI *PageRegion: PickOne\n"
                "*DefaultPageRegion: kxS12mm\n"
                "*PageRegion kxS12mm/12 mm: \"<</PageSize[34 283]>>setpagedevice\"\n"
                "*PageRegion " +
                shelf +
                "/Shelf:\t\t\"          \"\n"
                "*CloseUI: *PageRegion\n"
                "*DefaultImageableArea: kxS12mm\n"
                "*ImageableArea " +
                shelf +
                "/Shelf:\t\"0.00 0.00 30.00 141.52\"\n"
                "*ImageableArea kxS12mm/12 mm: \"0 0 30 283\"\n"
                "*DefaultPaperDimension: kxS12mm\n"
                "*PaperDimension " +
                shelf +
                "/Shelf:\t\"34.00 141.52\"\n"
                "*PaperDimension kxS12mm/12 mm: \"34 283\"\n"
                "*% End of " +
                printer + ".ppd\n");
}

}  // namespace kxtest
