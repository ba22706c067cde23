#include "tests/sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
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
#include <set>
#include <utility>

#include "common/models.h"
#include "common/spec_id_layout.h"

namespace kxtest {
namespace {

namespace fs = std::filesystem;

// The folders that the programs use by fixed path; each gets a tmpfs.
struct CoveredFolder {
  const char* path;
  const char* mode;
};
constexpr CoveredFolder kCoveredFolders[] = {
    {"/opt/kelvox", "0755"},
    {"/etc/cups/ppd", "0755"},
    // The local CUPS scheduler's socket: no test may reach this machine's
    // own scheduler, and a test's private one listens here.
    {"/run/cups", "0755"},
    {"/var/tmp", "1777"},
    {"/tmp", "1777"},  // last: the build folder may live below it
};

constexpr const char* kPrograms[] = {"kxprintset", "kxformatlpr", "kxformatcups"};

// The programs' bytes, read from the build folder before /tmp is covered.
std::map<std::string, std::string>& ProgramBytes() {
  static std::map<std::string, std::string> bytes;
  return bytes;
}

std::string Errno(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// Installs each program under its per-model names; one that is already in
// place whole is only given its mode back.
void InstallPrograms() {
  for (const std::string& model : AllModels()) {
    fs::create_directories("/opt/kelvox/" + model + "/bin/lpd");
    fs::create_directories("/opt/kelvox/" + model + "/bin/inf");
    for (const auto& [program, bytes] : ProgramBytes()) {
      const std::string path = ToolPath(program, model);
      std::error_code error;
      if (fs::is_regular_file(fs::symlink_status(path)) &&
          fs::file_size(path, error) == bytes.size()) {
        chmod(path.c_str(), 0755);
      } else {
        WriteFile(path, bytes, 0755);
      }
    }
  }
}

// Removes everything below /opt/kelvox but the installed programs and the
// folders that hold them.
void EmptyModelFolders() {
  std::set<std::string> keep;
  for (const std::string& model : AllModels()) {
    for (const char* program : kPrograms) {
      for (fs::path path = ToolPath(program, model); path != "/opt/kelvox";
           path = path.parent_path()) {
        keep.insert(path.string());
      }
    }
  }
  std::vector<fs::path> doomed;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator("/opt/kelvox", ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (keep.count(it->path().string()) == 0) {
      doomed.push_back(it->path());
      it.disable_recursion_pending();
    }
  }
  for (const fs::path& path : doomed) {
    fs::remove_all(path, ignored);
  }
}

void EmptyFolder(const std::string& folder) {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    fs::remove_all(entry.path(), ignored);
  }
}

// Milliseconds left until `deadline`, at least 0.
int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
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
  std::string& text = made[{mark, count}];
  if (!text.empty() || count == 0) {
    return text;
  }
  constexpr size_t kLineLength = 64;
  text.reserve(count * kLineLength);
  for (size_t i = 0; i < count; ++i) {
    std::string line = mark + " padding line " + std::to_string(i) + " ";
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

bool EnterSandbox(std::string* why) {
  if (geteuid() != 0) {
    *why = "black-box tests must run as root to make a private mount namespace";
    return false;
  }
  for (const char* program : kPrograms) {
    const std::string built = std::string(KX_BUILD_BIN_DIR) + "/" + program;
    if (Exists(built)) {
      ProgramBytes()[program] = ReadFile(built);
    }
  }
  if (unshare(CLONE_NEWNS) != 0) {
    *why = Errno("unshare(CLONE_NEWNS)");
    return false;
  }
  // Nothing mounted from here on may reach the machine's own namespace.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    *why = Errno("making / private");
    return false;
  }
  for (const CoveredFolder& folder : kCoveredFolders) {
    std::error_code error;
    fs::create_directories(folder.path, error);
    const std::string options = std::string("mode=") + folder.mode;
    if (mount("kxtest", folder.path, "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      *why = Errno(std::string("mounting tmpfs on ") + folder.path);
      return false;
    }
  }
  InstallPrograms();
  return true;
}

void ResetSandbox() {
  EmptyModelFolders();
  for (const CoveredFolder& folder : kCoveredFolders) {
    if (std::string(folder.path) != "/opt/kelvox") {
      EmptyFolder(folder.path);
    }
  }
  InstallPrograms();
}

std::string ToolPath(const std::string& program, const std::string& model) {
  const std::string bin = "/opt/kelvox/" + model + "/bin/";
  if (program == "kxformatcups") {
    return bin + "lpd/" + program + "_" + model;
  }
  return bin + program + "_" + model;
}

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

RunResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                     const std::string& argv0, int timeout_seconds) {
  RunResult result;
  int out_pipe[2];
  int err_pipe[2];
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
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (pid < 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    result.err = Errno("fork");
    return result;
  }
  result.timed_out =
      Drain(out_pipe[0], err_pipe[0], &result.out, &result.err, pid, timeout_seconds);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.status = 128 + WTERMSIG(status);
  }
  return result;
}

void WriteFile(const std::string& path, const std::string& content, mode_t mode) {
  std::error_code ignored;
  fs::create_directories(fs::path(path).parent_path(), ignored);
  fs::remove(path, ignored);
  std::ofstream(path, std::ios::binary) << content;
  chmod(path.c_str(), mode);
}

std::string ReadFile(const std::string& path) {
  // Plain reads in large blocks: the fault tests read long files after
  // every run, also in the sanitizer build.
  std::string content;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return content;
  }
  struct stat st {};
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
  return lstat(path.c_str(), &st) == 0;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    return 0;
  }
  return st.st_mode & 07777;
}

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
  std::remove(kStraceReport);
  // No --seccomp-bpf: with it, strace cannot deliver an injected signal
  // before the call runs.
  std::vector<std::string> words = {"-f", "-o", kStraceReport, "-E",
                                    "ASAN_OPTIONS=" + TracedAsanOptions()};
  words.insert(words.end(), strace_options.begin(), strace_options.end());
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
  if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    return false;
  }
  folder_ = folder;
  if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    const int saved = errno;
    Unmount();
    errno = saved;
    return false;
  }
  return true;
}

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
  const bool full = errno == ENOSPC;
  close(fd);
  return full;
}

void FolderMount::Unmount() {
  if (!folder_.empty()) {
    umount2(folder_.c_str(), MNT_DETACH);
    folder_.clear();
  }
}

int Occurrences(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

bool ReadSpecIdAndName(std::string_view text, std::string* spec_id, std::string* name) {
  constexpr size_t kLengthOffset = 13;
  if (text.size() <= kSpecIdLength || !text.starts_with(kSpecIdMark) ||
      text[kSpecIdLength] != '/') {
    return false;
  }
  const std::string_view field = text.substr(kLengthOffset, 2);
  size_t length = 0;
  if (std::from_chars(field.data(), field.data() + field.size(), length, 16).ptr !=
          field.data() + field.size() ||
      length == 0 || text.size() < kSpecIdLength + 1 + length) {
    return false;
  }
  *spec_id = text.substr(0, kSpecIdLength);
  *name = text.substr(kSpecIdLength + 1, length);
  return true;
}

std::string SpecIdOfName(const std::string& func, const std::string& name) {
  const size_t at = func.find("/" + name + "\n");
  return at == std::string::npos || at < kSpecIdLength
             ? ""
             : func.substr(at - kSpecIdLength, kSpecIdLength);
}

std::string CustomLabelSpecId(const std::string& model, const std::string& name) {
  return SpecIdOfName(ReadFile(FuncPath(model)), name);
}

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

const char kFixtureShelfSpecId[] = "KxL_kxS12mm__050A0327E240";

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
