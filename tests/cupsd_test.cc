// A real CUPS scheduler and the label tools, end to end: a queue is added
// with lpadmin from the sample tape PPD, kxformatlpr adds a label format to
// it, CUPS's clients list the new PageSize choice (and take it as the
// queue's default), and the delete takes it away again.
//
// cupsd runs inside the test's private mount namespace: its ServerRoot
// /etc/cups is a tmpfs of this test's own, everything else it keeps (spool,
// cache, state, logs) lies in the sandbox's /tmp, and it listens on a local
// socket there only, no network port. Every wait is bounded.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kxtest_samples.h"
#include "tests/cups_checks.h"
#include "tests/sandbox.h"

namespace kxtest {
namespace {

const char kPrinter[] = "office";
const char kCupsRoot[] = "/etc/cups";
const char kCupsdFolder[] = "/tmp/cupsd";
const char kSocket[] = "/tmp/cupsd/cups.sock";
const char kErrorLog[] = "/tmp/cupsd/error_log";

// Longest wait for any one thing: the scheduler's start, its stop, one
// client command.
constexpr std::chrono::seconds kWaitLimit(30);
constexpr std::chrono::milliseconds kPollInterval(50);

// Everything the scheduler writes goes below the sandbox's /tmp; it may
// hand out the queue's file: device, and anyone may administer it, since
// only this test can reach its socket.
const char kCupsFilesConf[] =
    "SystemGroup root\n"
    "FileDevice Yes\n"
    "CacheDir /tmp/cupsd/cache\n"
    "StateDir /tmp/cupsd/state\n"
    "RequestRoot /tmp/cupsd/spool\n"
    "TempDir /tmp/cupsd/spool/tmp\n"
    "AccessLog /tmp/cupsd/access_log\n"
    "ErrorLog /tmp/cupsd/error_log\n"
    "PageLog /tmp/cupsd/page_log\n"
    "Printcap /tmp/cupsd/state/printcap\n";
const char kCupsdConf[] =
    "LogLevel info\n"
    "Listen /tmp/cupsd/cups.sock\n"
    "Browsing No\n"
    "BrowseLocalProtocols none\n"
    "DefaultShared No\n"
    "WebInterface No\n"
    "<Policy default>\n"
    "  <Limit All>\n"
    "    Order deny,allow\n"
    "  </Limit>\n"
    "</Policy>\n";

// True once something accepts connections on the scheduler's socket.
bool SocketAnswers() {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return false;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, kSocket, sizeof address.sun_path - 1);
  const bool answers =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return answers;
}

// Starts `cupsd -f` with its output on /dev/null. Returns its process id,
// or -1.
pid_t StartCupsd() {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, STDIN_FILENO);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    execl(KX_CUPSD, KX_CUPSD, "-f", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Waits for `pid` to end, at most kWaitLimit. True when it has ended.
bool Reap(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    const pid_t done = waitpid(pid, nullptr, WNOHANG);
    if (done == pid || (done < 0 && errno == ECHILD)) {
      return true;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  return false;
}

// Runs a CUPS client command, bounded by timeout(1).
RunResult RunClient(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> words = {std::to_string(kWaitLimit.count()), program};
  words.insert(words.end(), args.begin(), args.end());
  return RunProgram(KX_TIMEOUT, words);
}

// The line of `lpoptions -l` output that lists an option's choices, the
// default marked with "*".
std::string OptionLine(const std::string& listing, const std::string& option) {
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(option + "/", 0) == 0) {
      return line;
    }
  }
  return "";
}

class CupsdTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    for (const SampleFile& file : kLt7100ModelFiles) {
      WriteFile("/opt/kelvox/lt7100/bin/inf/" + std::string(file.name), file.content, 0666);
    }
    // The scheduler's ServerRoot must be /etc/cups: it gets a tmpfs of this
    // test's own (over the sandbox's /etc/cups/ppd), gone at the end.
    ASSERT_EQ(mount("kxcupsd", kCupsRoot, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755"), 0)
        << std::strerror(errno);
    root_mounted_ = true;
    WriteFile(std::string(kCupsRoot) + "/cups-files.conf", kCupsFilesConf);
    WriteFile(std::string(kCupsRoot) + "/cupsd.conf", kCupsdConf);
    for (const char* folder : {"/etc/cups/ppd", "/tmp/cupsd/spool/tmp", "/tmp/cupsd/cache",
                               "/tmp/cupsd/state", "/tmp/cupsd/home"}) {
      std::filesystem::create_directories(folder);
    }
    // The clients ask this scheduler, and no one's own lpoptions counts.
    if (const char* home = std::getenv("HOME"); home != nullptr) {
      home_ = home;
    }
    setenv("CUPS_SERVER", kSocket, 1);
    setenv("HOME", "/tmp/cupsd/home", 1);

    cupsd_ = StartCupsd();
    ASSERT_GT(cupsd_, 0) << std::strerror(errno);
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!SocketAnswers()) {
      ASSERT_EQ(waitpid(cupsd_, nullptr, WNOHANG), 0) << "cupsd ended early:\n"
                                                      << ReadFile(kErrorLog);
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "cupsd did not answer:\n"
                                                            << ReadFile(kErrorLog);
      std::this_thread::sleep_for(kPollInterval);
    }
  }

  void TearDown() override {
    if (cupsd_ > 0) {
      kill(cupsd_, SIGTERM);
      if (!Reap(cupsd_)) {
        ADD_FAILURE() << "cupsd did not stop; killing it";
        kill(cupsd_, SIGKILL);
        waitpid(cupsd_, nullptr, 0);
      }
    }
    if (HasFailure()) {
      std::fprintf(stderr, "cupsd's error log:\n%s\n", ReadFile(kErrorLog).c_str());
    }
    unsetenv("CUPS_SERVER");
    if (!home_.empty()) {
      setenv("HOME", home_.c_str(), 1);
    }
    if (root_mounted_) {
      EXPECT_EQ(umount2(kCupsRoot, MNT_DETACH), 0) << std::strerror(errno);
    }
  }

  static RunResult Lpr(const std::vector<std::string>& args) {
    return RunProgram(ToolPath("kxformatlpr", "lt7100"), args);
  }

  static std::string PageSizeLine() {
    const RunResult listing = RunClient(KX_LPOPTIONS, {"-p", kPrinter, "-l"});
    EXPECT_EQ(listing.status, 0) << listing.out << listing.err;
    return OptionLine(listing.out, "PageSize");
  }

  pid_t cupsd_ = -1;
  bool root_mounted_ = false;
  std::string home_;
};

TEST_F(CupsdTest, AddedFormatIsAChoiceOfTheQueueUntilItIsDeleted) {
  WriteFile(std::string(kCupsdFolder) + "/office-sample.ppd", kOfficePpd);
  const RunResult added =
      RunClient(KX_LPADMIN, {"-p", kPrinter, "-P", std::string(kCupsdFolder) + "/office-sample.ppd",
                             "-v", "file:/dev/null", "-E"});
  ASSERT_EQ(added.status, 0) << added.out << added.err;
  ASSERT_TRUE(Exists(PpdPath(kPrinter)));
  const std::string standard = "PageSize/Media Size: kxS9mm *kxS12mm kxS24mm";
  ASSERT_EQ(PageSizeLine(), standard);
  const mode_t ppd_mode = ModeOf(PpdPath(kPrinter));

  const RunResult add = Lpr({"-P", kPrinter, "-n", "Box A: 1/2", "-w", "12", "-h", "50"});
  ASSERT_EQ(add.status, 0) << add.out << add.err;
  EXPECT_EQ(add.out, "");
  const std::string func = ReadFile(FuncPath("lt7100"));
  const size_t line = func.find("/Box A: 1/2\n");
  ASSERT_NE(line, std::string::npos) << func;
  const std::string spec_id = func.substr(line - 25, 25);
  // The scheduler goes on reading the PPD with its own owner and mode.
  EXPECT_EQ(ModeOf(PpdPath(kPrinter)), ppd_mode);
  EXPECT_TRUE(PassesCupstestppd(PpdPath(kPrinter)));
  EXPECT_EQ(PageSizeLine(), standard + " " + spec_id);

  // CUPS takes the new choice as the queue's default, rewriting the PPD.
  const RunResult chosen = RunClient(KX_LPADMIN, {"-p", kPrinter, "-o", "PageSize=" + spec_id});
  ASSERT_EQ(chosen.status, 0) << chosen.out << chosen.err;
  EXPECT_EQ(PageSizeLine(), "PageSize/Media Size: kxS9mm kxS12mm kxS24mm *" + spec_id);
  EXPECT_TRUE(PassesCupstestppd(PpdPath(kPrinter)));

  // The delete takes the choice away and gives the queue the model's
  // default tape back.
  const RunResult del = Lpr({"-P", kPrinter, "-d", "Box A: 1/2"});
  ASSERT_EQ(del.status, 0) << del.out << del.err;
  EXPECT_EQ(del.out, "");
  EXPECT_EQ(PageSizeLine(), standard);
  EXPECT_EQ(ReadFile(PpdPath(kPrinter)).find(spec_id), std::string::npos);
  EXPECT_TRUE(PassesCupstestppd(PpdPath(kPrinter)));
}

}  // namespace
}  // namespace kxtest
