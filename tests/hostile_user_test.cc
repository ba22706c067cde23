// Hostile users: what any local user (nobody, uid 65534) can do on a print
// server to block, redirect or corrupt a run of the tools, which run as root.
// One table of attacks; each is made as nobody, then the tools run as root.
// Every run must end within its bound, with success or with its message,
// and nothing outside the runs' own files may change: the bytes, mode and
// owner of every other file of the model folders, the PPD folder, /tmp and
// /var/tmp are compared before and after, the attack's target among them.
//
// The suite prints how many attacks it made and how many the tools held.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sandbox.h"

namespace kxtest {
namespace {

constexpr const char* kModel = "lt7100";
constexpr const char* kPrinter = "office";
constexpr uid_t kNobody = 65534;
constexpr const char* kInfFolder = "/opt/kelvox/lt7100/bin/inf";
constexpr const char* kPpdFolder = "/etc/cups/ppd";
constexpr const char* kDebugLog = "/tmp/kxlt_lprng_debuglog.txt";
constexpr const char* kRcNameFile = "/var/tmp/lprng_office_rcname";
constexpr const char* kJournal = "/opt/kelvox/lt7100/bin/inf/kxformatlpr.undo";
constexpr const char* kSecret = "/opt/kelvox/secret";  // a file only root may read
constexpr const char* kSetpriv = "/usr/bin/setpriv";
// A run that waits for a lock nobody holds gives up after 30 s: well within.
constexpr int kRunLimitSeconds = 45;

// --- Acting as nobody ---

// Runs `body` in a child process as nobody, with no supplementary groups.
// With `hold`, the child stays (holding what it took) until it is killed
// once `body` has succeeded; returns its pid then, or -1. Without, waits
// for it and returns 0 when `body` returned true.
pid_t AsNobody(const std::function<bool()>& body, bool hold = false) {
  int ready[2];
  if (pipe(ready) != 0) {
    return -1;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
        setresuid(kNobody, kNobody, kNobody) != 0 || !body()) {
      _exit(1);
    }
    if (hold) {
      (void)!write(ready[1], "r", 1);
      for (;;) {
        pause();
      }
    }
    _exit(0);
  }
  close(ready[1]);
  char byte = 0;
  const bool held = hold && read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  if (held) {
    return child;
  }
  int status = 0;
  waitpid(child, &status, 0);
  return !hold && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

// What an attack leaves running or mounted until its runs are over.
class Holder {
 public:
  explicit Holder(std::function<void()> release) : release_(std::move(release)) {}
  ~Holder() { release_(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

 private:
  std::function<void()> release_;
};
using Hold = std::shared_ptr<Holder>;

// Keeps an exclusive flock on each folder, as nobody, until released.
Hold FlockAsNobody(std::vector<std::string> folders) {
  const pid_t holder = AsNobody(
      [folders] {
        for (const std::string& folder : folders) {
          const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
          if (fd < 0 || flock(fd, LOCK_EX) != 0) {
            return false;
          }
        }
        return true;
      },
      true);
  EXPECT_GT(holder, 0) << "nobody could not take the flock";
  return std::make_shared<Holder>([holder] {
    if (holder > 0) {
      kill(holder, SIGKILL);
      waitpid(holder, nullptr, 0);
    }
  });
}

bool WriteAs(const std::string& path, const std::string& content, int flags, mode_t mode) {
  const int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | flags, mode);
  if (fd < 0) {
    return false;
  }
  const bool written =
      write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  return close(fd) == 0 && written;
}

// Makes `body` nobody's step of an attack; a failed step fails the row.
void Nobody(const char* what, const std::function<bool()>& body) {
  EXPECT_EQ(AsNobody(body), 0) << "nobody could not " << what;
}

// --- What a run may change ---

// One entry of a folder tree: its type, mode, owner and content (bytes up
// to 1 MiB, else size, blocks and change time; a link's target).
struct Entry {
  char type = '?';
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  std::string content;
  bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << e.type << " " << std::oct << e.mode << std::dec << " " << e.uid << ":" << e.gid
            << " " << e.content.size() << " bytes";
}

Entry EntryOf(const std::string& path) {
  struct stat st {};
  Entry entry;
  if (lstat(path.c_str(), &st) != 0) {
    return entry;
  }
  entry.mode = st.st_mode & 07777;
  entry.uid = st.st_uid;
  entry.gid = st.st_gid;
  if (S_ISREG(st.st_mode)) {
    entry.type = 'f';
    entry.content = st.st_size <= (1 << 20)
                        ? ReadFile(path)
                        : std::to_string(st.st_size) + ":" + std::to_string(st.st_blocks) + ":" +
                              std::to_string(st.st_mtim.tv_sec) + "." +
                              std::to_string(st.st_mtim.tv_nsec);
  } else if (S_ISLNK(st.st_mode)) {
    entry.type = 'l';
    entry.content = std::filesystem::read_symlink(path).string();
  } else {
    entry.type = S_ISDIR(st.st_mode) ? 'd' : S_ISFIFO(st.st_mode) ? 'p' : 'o';
  }
  return entry;
}

// Every entry below the folders the tools use, but for `own` files. A
// folder that a run moved aside (to "<path>.aside-<random>", keeping what
// it holds) is named as it was before.
using Snapshot = std::map<std::string, Entry>;

// `path` with every ".aside-<random>" taken out of its names.
std::string WithoutAside(std::string path) {
  static constexpr std::string_view kAside = ".aside-";
  for (size_t at = path.find(kAside); at != std::string::npos; at = path.find(kAside, at)) {
    const size_t end = path.find('/', at);
    path.erase(at, end == std::string::npos ? std::string::npos : end - at);
  }
  return path;
}

Snapshot Snap(const std::vector<std::string>& own) {
  Snapshot snapshot;
  for (const char* top : {"/opt/kelvox", kPpdFolder, "/tmp", "/var/tmp"}) {
    for (auto it = std::filesystem::recursive_directory_iterator(top);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
      const std::string path = it->path().string();
      const std::string name = WithoutAside(path);
      if (std::find(own.begin(), own.end(), name) == own.end()) {
        snapshot[name] = EntryOf(path);
      }
    }
  }
  return snapshot;
}

void ExpectSameSnapshot(const Snapshot& before, const Snapshot& after, const std::string& context) {
  for (const auto& [path, entry] : before) {
    const auto found = after.find(path);
    if (found == after.end()) {
      ADD_FAILURE() << context << ": " << path << " is gone";
    } else {
      EXPECT_EQ(found->second, entry) << context << ": " << path << " changed";
    }
  }
  for (const auto& [path, entry] : after) {
    EXPECT_TRUE(before.contains(path)) << context << ": " << path << " appeared";
  }
}

// --- The attacks ---

// A run of a tool and how it must end: its status, a text its output holds
// ("" for any), and for a run that changes files, a text that a file then
// holds.
struct ToolRun {
  std::string program;
  std::vector<std::string> args;
  int status = 0;
  std::string says = {};
  std::string file = {};
  std::string holds = {};
  int limit_seconds = kRunLimitSeconds;
  std::string never_says = {};  // a text its output must not hold ("" for none)
};

ToolRun Save() {
  return {"kxprintset", {"-P", kPrinter, "-copy", "3"}, 0, "", RcPath(kModel), "\nCopies=3\n"};
}
ToolRun LprAdd() {
  return {
      "kxformatlpr", {"-P", kPrinter, "-n", "Box", "-w", "12", "-h", "40"}, 0, "", FuncPath(kModel),
      "/Box\n"};
}
ToolRun CupsAdd() {
  return {"kxformatcups",
          {"-P", kPrinter, "-n", "Tag", "-w", "12", "-h", "40"},
          0,
          "",
          PpdPath(kPrinter),
          "/Tag:"};
}
ToolRun LprAddRefused(const std::string& says) {
  return {"kxformatlpr", {"-P", kPrinter, "-n", "Box", "-w", "12", "-h", "40"}, 255, says};
}
std::vector<ToolRun> EveryTool() {
  return {Save(), LprAdd(), CupsAdd()};
}

struct Attack {
  std::string name;
  std::function<Hold()> make;  // as root and as nobody; returns what it holds
  std::vector<ToolRun> runs;
  std::function<void()> check = [] {};  // what else must hold afterwards
  // Files that nobody goes on changing while the runs read them.
  std::vector<std::string> moving = {};
};

const std::string kRootFile = "precious root file\n";

// A file of root's that a link planted by nobody may point at, and a 0666
// one beside the shared folders' fixed names that stands for a model file
// (a hard link cannot cross to the model folders' file system here).
Hold PlantTargets() {
  WriteFile("/tmp/root-file", kRootFile, 0644);
  WriteFile("/tmp/model-file", kRootFile, 0666);
  WriteFile("/var/tmp/root-file", kRootFile, 0644);
  WriteFile("/var/tmp/model-file", kRootFile, 0666);
  chmod("/tmp/model-file", 0666);
  chmod("/var/tmp/model-file", 0666);
  return nullptr;
}

// The plants at a fixed name in /tmp or /var/tmp, which a run of
// kxprintset replaces by a file of root's own.
std::vector<Attack> SharedNameAttacks(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path();
  const auto root_own = [path, mode = path == kDebugLog ? 0600u : 0644u] {
    const Entry entry = EntryOf(path);
    EXPECT_EQ(entry.type, 'f') << path;
    EXPECT_EQ(entry.uid, 0u) << path;
    EXPECT_EQ(entry.mode, mode) << path;
  };
  const auto planted = [path](const std::function<bool()>& plant) {
    return [path, plant] {
      PlantTargets();
      Nobody(("plant " + path).c_str(), plant);
      return Hold();
    };
  };
  return {
      {path + " a file of nobody's",
       planted([path] { return WriteAs(path, "nobody's\n", O_CREAT | O_EXCL, 0666); }),
       {Save()},
       root_own},
      {path + " a hard link to a 0666 file of root's",
       planted(
           [path, folder] { return link((folder + "/model-file").c_str(), path.c_str()) == 0; }),
       {Save()},
       root_own},
      {path + " a symbolic link to a file of root's",
       planted(
           [path, folder] { return symlink((folder + "/root-file").c_str(), path.c_str()) == 0; }),
       {Save()},
       root_own},
      {path + " a 0666 file of root's with one link",
       [path] {
         WriteFile(path, "anyone may write this\n", 0666);
         chmod(path.c_str(), 0666);
         return Hold();
       },
       {Save()},
       root_own},
      {path + " a 0620 file of root's with one link",
       [path] {
         WriteFile(path, "the group may write this\n", 0620);
         chmod(path.c_str(), 0620);
         return Hold();
       },
       {Save()},
       root_own},
      {path + " a FIFO",
       planted([path] { return mkfifo(path.c_str(), 0666) == 0; }),
       {Save()},
       root_own},
      {path + " a folder",
       planted([path] {
         return mkdir(path.c_str(), 0777) == 0 &&
                WriteAs(path + "/inside", "nobody's\n", O_CREAT, 0644);
       }),
       {Save()},
       root_own},
  };
}

// The model files of a stock install are writable by every user.
void MakeModelFilesStock() {
  for (const std::string& path :
       {FuncPath(kModel), RcPath(kModel), PaperinfPath(kModel), ImagingAreaPath(kModel)}) {
    EXPECT_EQ(chmod(path.c_str(), 0666), 0) << path;
  }
}

// kxlabels, installed beside the tests.
std::string KxLabels() {
  return std::string(std::getenv("KX_BIN")) + "/kxlabels";
}

// Stretches `path` to 1 TiB with ftruncate, as nobody, the moment a run
// first reads from it: the run has checked its size at open and reads on,
// into the stretch. Nobody stays (and stretches again at each later read)
// until released.
Hold StretchWhenOpened(const std::string& path) {
  int ready[2];
  EXPECT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
        setresuid(kNobody, kNobody, kNobody) != 0) {
      _exit(1);
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    const int watch = inotify_init1(IN_CLOEXEC);
    if (fd < 0 || watch < 0 || inotify_add_watch(watch, path.c_str(), IN_ACCESS) < 0 ||
        write(ready[1], "r", 1) != 1) {
      _exit(1);
    }
    alignas(inotify_event) char events[4096];
    while (read(watch, events, sizeof events) > 0) {
      (void)!ftruncate(fd, off_t{1} << 40);
    }
    _exit(0);
  }
  close(ready[1]);
  char byte = 0;
  const bool started = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  EXPECT_TRUE(started) << "nobody could not watch " << path;
  return std::make_shared<Holder>([child] {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  });
}

// The attacks where nobody stretches the stock func file while a run reads
// it. The file is long enough (64 MiB) that the run still reads when the
// stretch lands; each run must stop at the size bound, and the run after it
// must not wait for a lock.
std::vector<Attack> StretchAttacks() {
  const std::string too_large = std::strerror(EFBIG);
  const auto stretch = [] {
    WriteTapeFixture(kModel, kPrinter, 1 << 20);
    MakeModelFilesStock();
    return StretchWhenOpened(FuncPath(kModel));
  };
  const ToolRun next_save = {"kxprintset",
                             {"-P", kPrinter, "-copy", "3"},
                             1,
                             FuncPath(kModel) + ": " + too_large,
                             "",
                             "",
                             5};
  std::vector<Attack> attacks = {
      {"a func file stretched to 1 TiB while kxprintset reads it",
       stretch,
       {{"kxprintset", {"-P", kPrinter}, 1, FuncPath(kModel) + ": " + too_large, "", "", 5},
        next_save}},
      {"a func file stretched to 1 TiB while kxlabels reads it",
       stretch,
       {{KxLabels(), {kModel, kPrinter}, 2, FuncPath(kModel) + ": " + too_large, "", "", 5},
        next_save}},
      {"a func file stretched to 1 TiB while kxformatlpr reads it",
       stretch,
       {{"kxformatlpr", {"-P", kPrinter, "-n", "Box", "-w", "12", "-h", "40"}, 255, "", "", "", 5},
        next_save},
       [] { EXPECT_FALSE(Exists(kJournal)); }},
  };
  for (Attack& attack : attacks) {
    attack.moving = {FuncPath(kModel)};
  }
  return attacks;
}

// The inf folder made writable by every user, as an administrator might.
void OpenInfFolderToAll() {
  ASSERT_EQ(chmod(kInfFolder, 0777), 0);
}

// The attacks where nobody plants a journal or a link in the open inf folder.
std::vector<Attack> InfFolderAttacks() {
  const std::string refused = "Refused the undo journal " + std::string(kJournal);
  const auto journal_kept = [] { EXPECT_TRUE(Exists(kJournal)); };
  const std::string journal =
      "kxformatlpr undo journal 3\nmodel 6\nlt7100\nprinter 6\noffice\n"
      "M 1 4755 0 0 5 24\n/opt/kelvox/libexec/evil\nevil\n\n";
  return {
      {"the inf folder open to all",
       [] {
         OpenInfFolderToAll();
         return Hold();
       },
       EveryTool()},
      {"a journal of nobody's in the open inf folder",
       [journal] {
         OpenInfFolderToAll();
         Nobody("plant a journal", [journal] { return WriteAs(kJournal, journal, O_CREAT, 0600); });
         return Hold();
       },
       {LprAddRefused(refused)},
       [journal_kept] {
         journal_kept();
         EXPECT_FALSE(Exists("/opt/kelvox/libexec/evil"));
       }},
      {"a journal that is a link to a root-only file",
       [] {
         OpenInfFolderToAll();
         WriteFile(kSecret, kRootFile, 0600);
         Nobody("link the journal", [] { return symlink(kSecret, kJournal) == 0; });
         return Hold();
       },
       {LprAddRefused(refused + ": it is a symbolic link")},
       journal_kept},
      {"a func file replaced by a link to a root-only file",
       [] {
         OpenInfFolderToAll();
         WriteFile(kSecret, ReadFile(FuncPath(kModel)), 0600);
         Nobody("replace the func file", [] {
           return unlink(FuncPath(kModel).c_str()) == 0 &&
                  symlink(kSecret, FuncPath(kModel).c_str()) == 0;
         });
         return Hold();
       },
       {LprAddRefused(std::strerror(ELOOP))}},
  };
}

// Names of 16 bytes that all have one value under a fixed multiplicative
// hash of eight-byte words, as the label index once used: the second word
// is chosen to cancel the first. Each line is a custom label of its own.
std::string CollidingLabels(int count) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  std::string lines;
  int made = 0;
  for (int i = 0; made < count && i < 10000000; ++i) {
    char first[9];
    std::snprintf(first, sizeof first, "L%07d", i % 10000000);
    uint64_t word = 0;
    std::memcpy(&word, first, 8);
    const uint64_t state = (std::rotl(uint64_t{16}, 29) ^ word) * kMultiplier;
    const uint64_t second = std::rotl(state, 29) ^ 0x4b784c436f6c6c69u;
    char bytes[8];
    std::memcpy(bytes, &second, 8);
    if (std::string_view(bytes, 8).find_first_of(std::string_view("\0\n\r", 3)) !=
        std::string_view::npos) {
      continue;
    }
    char spec_id[26];
    std::snprintf(spec_id, sizeof spec_id, "KxL_kxS12mm__100A028%05X", made);
    lines += std::string(spec_id) + "/" + first + std::string(bytes, 8) + "\n";
    ++made;
  }
  return lines;
}

// A stand-in scheduler on the CUPS socket: it takes every connection, keeps
// what the tool sends, and answers nothing, or (`slow`) one byte every 0.2 s.
class StandInScheduler {
 public:
  explicit StandInScheduler(bool slow) : slow_(slow) {
    std::filesystem::create_directories("/run/cups");
    std::filesystem::remove("/run/cups/cups.sock");
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, "/run/cups/cups.sock", sizeof address.sun_path - 1);
    EXPECT_EQ(bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(listener_, 8), 0);
    thread_ = std::thread([this] { Serve(); });
  }
  ~StandInScheduler() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  // What the tool sent, once the runs are over.
  const std::string& received() const { return received_; }

 private:
  void Serve() {
    while (!stop_) {
      pollfd wait{listener_, POLLIN, 0};
      if (poll(&wait, 1, 100) <= 0) {
        continue;
      }
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        Talk(fd);
        close(fd);
      }
    }
  }
  void Talk(int fd) {
    const std::string answer = "HTTP/1.1 200 OK\r\nX-Slow: " + std::string(1000, 'z');
    for (size_t sent = 0; !stop_;) {
      pollfd wait{fd, POLLIN, 0};
      if (poll(&wait, 1, 200) > 0) {
        char block[4096];
        const ssize_t got = read(fd, block, sizeof block);
        if (got <= 0) {
          return;
        }
        received_.append(block, static_cast<size_t>(got));
      } else if (slow_ && send(fd, &answer[sent++ % answer.size()], 1, MSG_NOSIGNAL) != 1) {
        return;
      }
    }
  }

  bool slow_;
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::string received_;
  std::thread thread_;
};

// Root's run of `args` on the lt7100, for an attack's own set-up or check.
RunResult RootRun(const std::string& program, const std::vector<std::string>& args) {
  return RunProgram(program.starts_with("/") ? program : ToolPath(program, kModel), args);
}

// Shelf added and selected by root, on a stock layout.
void AddAndSelectShelf() {
  MakeModelFilesStock();
  EXPECT_EQ(RootRun("kxformatlpr", {"-P", kPrinter, "-n", "Shelf", "-w", "12", "-h", "50"}).status,
            0);
  EXPECT_EQ(RootRun("kxprintset", {"-P", kPrinter, "-media", "Shelf"}).status, 0);
  MakeModelFilesStock();
}

// As nobody, in a process of its own until released: renames the journal
// to `moved` the moment it appears in the open inf folder.
Hold MoveTheJournalAway(const std::string& moved) {
  const pid_t holder = AsNobody(
      [moved] {
        const int watch = inotify_init1(IN_CLOEXEC);
        if (watch < 0 || inotify_add_watch(watch, kInfFolder, IN_CREATE | IN_MOVED_TO) < 0) {
          return false;
        }
        if (fork() == 0) {
          prctl(PR_SET_PDEATHSIG, SIGKILL);
          for (;;) {
            alignas(inotify_event) char events[4096];
            if (read(watch, events, sizeof events) > 0) {
              rename(kJournal, moved.c_str());
            }
          }
        }
        return true;
      },
      true);
  EXPECT_GT(holder, 0) << "nobody could not watch the inf folder";
  return std::make_shared<Holder>([holder] {
    if (holder > 0) {
      kill(holder, SIGKILL);
      waitpid(holder, nullptr, 0);
    }
  });
}

// The attacks on a change's own journal, its delete and its handover.
std::vector<Attack> ChangeAttacks() {
  const std::string moved = std::string(kInfFolder) + "/moved.undo";
  return {
      // Nobody takes the format's line out of the 0666 paperinf file: the
      // delete goes on by the func file's spec id, and every file agrees.
      {"a format's paperinf line taken out of the 0666 paperinf file",
       [] {
         AddAndSelectShelf();
         std::string paperinf = ReadFile(PaperinfPath(kModel));
         const size_t line = paperinf.find("/Shelf:");
         const size_t start = paperinf.rfind('\n', line) + 1;
         paperinf.erase(start, paperinf.find('\n', line) + 1 - start);
         Nobody("drop the paperinf line",
                [&paperinf] { return WriteAs(PaperinfPath(kModel), paperinf, O_TRUNC, 0); });
         return Hold();
       },
       {{"kxformatlpr",
         {"-P", kPrinter, "-d", "Shelf"},
         0,
         "holds no line of \"Shelf\"",
         RcPath(kModel),
         "Media=kxS12mm\n"}},
       [] {
         EXPECT_EQ(RootRun(KxLabels(), {"--check", kModel, kPrinter}).status, 0);
         EXPECT_EQ(ReadFile(ImagingAreaPath(kModel)).find("KxL_kxS12mm__050A032"),
                   std::string::npos);
         EXPECT_EQ(ReadFile(PpdPath(kPrinter)).find("/Shelf:"), std::string::npos);
       }},
      // Nobody moves the journal away as it appears, and back days later:
      // the run stops and changes nothing, and the journal brought back
      // undoes nothing.
      {"the journal moved away as it appears, and back later",
       [moved] {
         OpenInfFolderToAll();
         return MoveTheJournalAway(moved);
       },
       {LprAddRefused("")},
       [moved] {
         const std::string ppd = ReadFile(PpdPath(kPrinter));
         EXPECT_EQ(ppd.find("/Box:"), std::string::npos);
         if (Exists(moved)) {
           Nobody("move the journal back",
                  [moved] { return rename(moved.c_str(), kJournal) == 0; });
         }
         const RunResult next =
             RootRun("kxformatlpr", {"-P", kPrinter, "-n", "Tag", "-w", "12", "-h", "40"});
         EXPECT_EQ(next.out.find("Undid an unfinished change"), std::string::npos) << next.out;
         EXPECT_EQ(next.status, 0) << next.out << next.err;
         EXPECT_NE(ReadFile(PpdPath(kPrinter)).find("/Tag:"), std::string::npos);
       },
       {moved}},
      // Nobody's own setgid and setuid rc file in the open inf folder: what
      // root puts in its place has the permission bits alone.
      {"a setuid and setgid rc file of nobody's in the open inf folder",
       [] {
         AddAndSelectShelf();
         OpenInfFolderToAll();
         const std::string rc = ReadFile(RcPath(kModel));
         Nobody("replace the rc file", [&rc] {
           return unlink(RcPath(kModel).c_str()) == 0 &&
                  WriteAs(RcPath(kModel), rc, O_CREAT | O_EXCL, 0666) &&
                  chmod(RcPath(kModel).c_str(), 06777) == 0;
         });
         return Hold();
       },
       {{"kxformatlpr", {"-P", kPrinter, "-d", "Shelf"}, 0, "", RcPath(kModel), "Media=kxS12mm\n"}},
       [] { EXPECT_EQ(EntryOf(RcPath(kModel)).mode & 07000, 0u); }},
      // A handover that names a root file open for appending, by its very
      // device and inode, or that kxformatcups' text never makes.
      {"a forged handover to a root-run kxformatcups",
       [] {
         WriteFile(kSecret, kRootFile, 0600);
         return Hold();
       },
       {{"/bin/sh",
         {"-c", "exec 8>>" + std::string(kSecret) + " 7<" + kPpdFolder +
                    "; KX_CUPS_TOOL_HANDOVER=\"7 8 $(stat -c '%d %i' " + kSecret + ") 0\" " +
                    ToolPath("kxformatcups", kModel) + " -P " + kPrinter + " -n Tag -w 12 -h 40"},
         1,
         "is not the model's undo journal"},
        {"/bin/sh",
         {"-c", "exec 8>>" + std::string(kSecret) + " 7<" + kPpdFolder +
                    "; KX_CUPS_TOOL_HANDOVER='7 8 99999999999999999999999 1 0' " +
                    ToolPath("kxformatcups", kModel) + " -P " + kPrinter + " -n Tag -w 12 -h 40"},
         1,
         "it is malformed"}},
       [] { EXPECT_EQ(ReadFile(kSecret), kRootFile); }},
  };
}

// The attacks on the undo of a run that fails after it changed files.
std::vector<Attack> UndoAttacks() {
  return {
      // The add fails after kxformatcups changed the PPD, and puts it back:
      // the PPD and the model files agree again, and no journal stays.
      {"the [CustomTape] line taken out of the 0666 func file",
       [] {
         MakeModelFilesStock();
         std::string func = ReadFile(FuncPath(kModel));
         func.replace(func.find("[CustomTape]"), 12, "[Gone]");
         Nobody("rewrite the func file",
                [&func] { return WriteAs(FuncPath(kModel), func, O_TRUNC, 0); });
         return Hold();
       },
       {LprAddRefused("no [CustomTape] line")},
       [] {
         EXPECT_EQ(ReadFile(PpdPath(kPrinter)).find("/Box:"), std::string::npos);
         EXPECT_FALSE(Exists(kJournal));
       }},
  };
}

// A label whose name clears the screen and rings the bell, planted by
// nobody in the stock func file: each listing for a person shows the
// escape, the JSON escapes it as JSON does, and only kxprintset's listing
// into a pipe keeps the bytes, as specified.
std::vector<Attack> ControlCharacterAttacks() {
  const std::string name = "Box\x1b[2J\x07";
  const std::string shown = "Box\\e[2J\\x07";
  const auto plant = [name] {
    MakeModelFilesStock();
    const std::string line = "KxL_kxS12mm__080A02800001/" + name + "\n";
    Nobody("plant a label", [&line] { return WriteAs(FuncPath(kModel), line, O_APPEND, 0); });
    return Hold();
  };
  const std::string listing = ToolPath("kxprintset", kModel) + " -P " + kPrinter;
  return {
      {"a label name with terminal escapes",
       plant,
       {{KxLabels(), {kModel, kPrinter}, 0, shown, "", "", 10, "\x1b"},
        {KxLabels(), {"--check", kModel, kPrinter}, 1, shown, "", "", 10, "\x1b"},
        {KxLabels(), {"--json", kModel, kPrinter}, 0, "Box\\u001b[2J\\u0007", "", "", 10, "\x1b"},
        {"/usr/bin/script", {"-qc", listing, "/dev/null"}, 0, shown, "", "", 10, "\x1b"},
        {"kxprintset", {"-P", kPrinter}, 0, "   " + name, "", "", 10}}}};
}

// --- The rc name file of a queue ---

// Nobody gives the 0666 rc file of another model, lr310 (queue "roll"), the
// section of this model's queue, or of a queue served through -rcfile, and
// waits for the administrator's runs. A run for "roll" may name its rc file
// for a queue that has no rc name file yet, but it never takes over one
// that names another rc file; the queue's own next run puts it right.
std::vector<Attack> RcNameFileAttacks() {
  const std::string roll_rc = RcPath("lr310");
  const std::string roll_run = ToolPath("kxprintset", "lr310");
  const std::string queue_rc = "/opt/kelvox/queues/backroom";
  const auto give_roll_rc_section = [roll_rc](const std::string& section) {
    WriteTapeFixture("lr310", "roll");
    EXPECT_EQ(chmod(roll_rc.c_str(), 0666), 0);
    std::string rc = ReadFile(roll_rc);
    rc.replace(0, rc.find('\n'), "[" + section + "]");
    Nobody("change lr310's section", [&] { return WriteAs(roll_rc, rc, O_TRUNC, 0); });
  };
  return {
      {"another model's rc file given this queue's section",
       [=] {
         MakeModelFilesStock();
         give_roll_rc_section(kPrinter);
         return Hold();
       },
       {// The rc name file is written before the pairs, also for a pair refused.
        {roll_run, {"-P", "roll", "-copy", "1000"}, 12},
        Save(),
        {roll_run, {"-P", "roll", "-copy", "2"}, 1, "another rc file of queue office"}},
       [] { EXPECT_EQ(ReadFile(kRcNameFile), RcPath(kModel)); }},
      {"another model's rc file given the section of a -rcfile queue",
       [=] {
         WriteFile(queue_rc, "[backroom]\nCopies=2\n", 0644);
         WriteFile("/var/tmp/lprng_backroom_rcname", queue_rc, 0644);
         give_roll_rc_section("backroom");
         return Hold();
       },
       {{roll_run, {"-P", "roll", "-copy", "2"}, 1, "another rc file of queue backroom"}},
       [=] { EXPECT_EQ(ReadFile("/var/tmp/lprng_backroom_rcname"), queue_rc); }},
  };
}

std::vector<Attack> AllAttacks() {
  std::vector<Attack> attacks = {
      {"nobody's flock on the inf folder", [] { return FlockAsNobody({kInfFolder}); }, EveryTool()},
      {"nobody's flock on " + std::string(kPpdFolder), [] { return FlockAsNobody({kPpdFolder}); },
       EveryTool()},
  };
  for (const char* path : {kDebugLog, kRcNameFile}) {
    for (Attack& attack : SharedNameAttacks(path)) {
      attacks.push_back(std::move(attack));
    }
  }
  for (Attack& attack : InfFolderAttacks()) {
    attacks.push_back(std::move(attack));
  }
  for (Attack& attack : ChangeAttacks()) {
    attacks.push_back(std::move(attack));
  }
  for (Attack& attack : UndoAttacks()) {
    attacks.push_back(std::move(attack));
  }
  attacks.push_back({"a sparse func file of 3 GiB",
                     [] {
                       MakeModelFilesStock();
                       Nobody("grow the func file",
                              [] { return truncate(FuncPath(kModel).c_str(), 3LL << 30) == 0; });
                       return Hold();
                     },
                     {LprAddRefused(std::strerror(EFBIG))},
                     [] { EXPECT_FALSE(Exists(kJournal)); }});
  attacks.push_back(
      {"100001 formats in the ImagingArea file",
       [] {
         MakeModelFilesStock();
         std::string lines;
         for (int i = 0; i <= 100000; ++i) {
           char line[64];
           std::snprintf(line, sizeof line, "KxL_kxS12mm__060A032%05X\t:\t0\t0\t30\t141\n", i);
           lines += line;
         }
         Nobody("add formats",
                [&lines] { return WriteAs(ImagingAreaPath(kModel), lines, O_APPEND, 0); });
         return Hold();
       },
       {{KxLabels(), {kModel, kPrinter}, 2, "more than 100000 label format lines", "", "", 10},
        {KxLabels(), {"--json", kModel, kPrinter}, 2, "more than 100000", "", "", 10}}});
  for (Attack& attack : ControlCharacterAttacks()) {
    attacks.push_back(std::move(attack));
  }
  for (Attack& attack : RcNameFileAttacks()) {
    attacks.push_back(std::move(attack));
  }
  attacks.push_back(
      {"the rc file's section changed to a queue of another model",
       [] {
         // The queue "labels" serves lr310; its rc name file is root's.
         WriteFile("/var/tmp/lprng_labels_rcname", RcPath("lr310"), 0644);
         MakeModelFilesStock();
         Nobody("change the section", [] {
           std::string rc = ReadFile(RcPath(kModel));
           rc.replace(0, rc.find('\n'), "[labels]");
           return WriteAs(RcPath(kModel), rc, O_TRUNC, 0);
         });
         return Hold();
       },
       {{"kxprintset", {"-P", kPrinter, "-copy", "3"}, 1, "another rc file of queue labels"}},
       [] { EXPECT_EQ(ReadFile("/var/tmp/lprng_labels_rcname"), RcPath("lr310")); }});
  attacks.push_back(
      {"an rc file of 200000 Margin lines, read 40 times",
       [] {
         MakeModelFilesStock();
         std::string lines;
         for (int i = 0; i < 200000; ++i) {
           lines += "Margin=0\n";
         }
         Nobody("add lines", [&lines] { return WriteAs(RcPath(kModel), lines, O_APPEND, 0); });
         return Hold();
       },
       std::vector<ToolRun>(40, {"kxprintset", {"-P", kPrinter}, 0, "", "", "", 10}),
       [] {
         const std::string log = ReadFile(kDebugLog);
         EXPECT_LT(log.size(), 1u << 20);
         EXPECT_TRUE(log.ends_with("the rest of this run's log lines were left out\n"));
       }});
  for (Attack& attack : StretchAttacks()) {
    attacks.push_back(std::move(attack));
  }
  attacks.push_back({"200000 labels with colliding names",
                     [] {
                       MakeModelFilesStock();
                       const std::string labels = CollidingLabels(200000);
                       Nobody("add labels",
                              [&labels] { return WriteAs(FuncPath(kModel), labels, O_APPEND, 0); });
                       return Hold();
                     },
                     {{"kxprintset", {"-P", kPrinter}, 0, "", "", "", 10}}});
  attacks.push_back(
      {"a setuid copy run by nobody",
       [] {
         const std::string folder = "/tmp/setid";
         std::filesystem::create_directory(folder);
         EXPECT_EQ(mount("kxtest-setid", folder.c_str(), "tmpfs", MS_NODEV, "mode=0755"), 0);
         const std::string copy = folder + "/kxprintset_" + kModel;
         std::filesystem::copy_file(ToolPath("kxprintset", kModel), copy);
         chmod(copy.c_str(), 04755);
         return std::make_shared<Holder>([folder] { umount(folder.c_str()); });
       },
       {{kSetpriv,
         {"--reuid=65534", "--regid=65534", "--clear-groups", "/tmp/setid/kxprintset_lt7100", "-P",
          kPrinter, "-rcfile", PpdPath(kPrinter), "-copy", "3"},
         1,
         "refuses to run setuid or setgid"}}});
#if KX_CUPS_NOTIFY_BUILT
  attacks.push_back({"CUPS_USER=mallory and a client.conf naming mallory",
                     [] {
                       WriteFile("/tmp/home/.cups/client.conf", "User mallory\n");
                       setenv("CUPS_USER", "mallory", 1);
                       setenv("HOME", "/tmp/home", 1);
                       auto scheduler = std::make_shared<StandInScheduler>(false);
                       return std::make_shared<Holder>([scheduler] {
                         unsetenv("CUPS_USER");
                         EXPECT_NE(scheduler->received().find("requesting-user-name"),
                                   std::string::npos);
                         EXPECT_NE(scheduler->received().find("root"), std::string::npos);
                         EXPECT_EQ(scheduler->received().find("mallory"), std::string::npos);
                       });
                     },
                     {CupsAdd()}});
  attacks.push_back({"a scheduler that sends one byte every 0.2 s",
                     [] {
                       auto scheduler = std::make_shared<StandInScheduler>(true);
                       return std::make_shared<Holder>([scheduler] {});
                     },
                     {{"kxformatcups",
                       {"-P", kPrinter, "-n", "Tag", "-w", "12", "-h", "40"},
                       0,
                       "no answer within 2 seconds",
                       PpdPath(kPrinter),
                       "/Tag:",
                       15}}});
#endif
  return attacks;
}

int gAttacks = 0;
int gHeld = 0;

class HostileUserTest : public SandboxTest {
 protected:
  static void TearDownTestSuite() {
    std::printf("hostile users: %d attacks, %d held\n", gAttacks, gHeld);
  }
};

int FailuresSoFar() {
  const ::testing::TestResult* result =
      ::testing::UnitTest::GetInstance()->current_test_info()->result();
  int failures = 0;
  for (int i = 0; i < result->total_part_count(); ++i) {
    failures += result->GetTestPartResult(i).failed() ? 1 : 0;
  }
  return failures;
}

TEST_F(HostileUserTest, NoLocalUserBlocksRedirectsOrCorruptsARun) {
  for (const Attack& attack : AllAttacks()) {
    SCOPED_TRACE(attack.name);
    const int failures = FailuresSoFar();
    ResetSandbox();
    WriteTapeFixture(kModel, kPrinter);
    bool changes = false;
    for (const ToolRun& run : attack.runs) {
      changes = changes || !run.file.empty();
    }
    // A run that changes files may change the five files and its notes;
    // one that is refused only its notes.
    std::vector<std::string> own = {kDebugLog, kRcNameFile};
    own.insert(own.end(), attack.moving.begin(), attack.moving.end());
    if (changes) {
      for (const std::string& path : {FuncPath(kModel), RcPath(kModel), PaperinfPath(kModel),
                                      ImagingAreaPath(kModel), PpdPath(kPrinter)}) {
        own.push_back(path);
      }
    }
    {
      const Hold hold = attack.make();
      const Snapshot before = Snap(own);
      for (const ToolRun& run : attack.runs) {
        const std::string path =
            run.program.starts_with("/") ? run.program : ToolPath(run.program, kModel);
        const RunResult result = RunProgram(path, run.args, "", run.limit_seconds);
        const std::string said = result.out + result.err;
        EXPECT_FALSE(result.timed_out) << run.program << " ran past " << run.limit_seconds << " s";
        EXPECT_EQ(result.status, run.status) << run.program << ": " << said.substr(0, 2000);
        EXPECT_NE(said.find(run.says), std::string::npos)
            << run.program << ": " << said.substr(0, 2000);
        EXPECT_EQ(result.err.find("waits for another run"), std::string::npos) << run.program;
        if (!run.never_says.empty()) {
          EXPECT_EQ(said.find(run.never_says), std::string::npos) << run.program << ": " << said;
        }
        if (!run.file.empty()) {
          EXPECT_NE(ReadFile(run.file).find(run.holds), std::string::npos) << run.file;
        }
      }
      ExpectSameSnapshot(before, Snap(own), attack.name);
    }
    attack.check();
    ++gAttacks;
    gHeld += FailuresSoFar() == failures ? 1 : 0;
  }
}

}  // namespace
}  // namespace kxtest
