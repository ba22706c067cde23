// A real CUPS scheduler and the label tools, end to end: a queue is added
// with lpadmin from the sample tape PPD, kxformatlpr adds a label format to
// it, CUPS's clients list the new PageSize choice (and take it as the
// queue's default), and the delete takes it away again. The scheduler's own
// IPP attributes, which print dialogs read, follow each change at once,
// since kxformatcups uploads the changed PPD to it; when it does not run, or
// refuses, or does not answer, the change stands and the tools say no more
// than the one line that a refusal earns.
//
// cupsd runs inside the test's private mount namespace: its ServerRoot
// /etc/cups is a tmpfs of this test's own, its socket and state are in the
// sandbox's /run/cups (where the tools look for it, as on a real machine),
// everything else it keeps (spool, cache, logs) lies in the sandbox's /tmp,
// and it listens on that local socket only, no network port. The
// administration policy is Debian's: root is authorised by its peer
// credentials. Every wait is bounded.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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
const char kSocket[] = "/run/cups/cups.sock";
const char kErrorLog[] = "/tmp/cupsd/error_log";
const char kDeviceFile[] = "/tmp/cupsd/office.prn";
// ipptool reaches the local socket through a host name that is its path.
const char kIppQueueUri[] = "ipp://%2Frun%2Fcups%2Fcups.sock/printers/office";
const char kMediaTest[] = "/tmp/cupsd/media.test";

// Longest wait for any one thing: the scheduler's start, its stop, one
// client command.
constexpr std::chrono::seconds kWaitLimit(30);
constexpr std::chrono::milliseconds kPollInterval(50);

// Everything the scheduler writes goes below the sandbox's /tmp, but its
// state (the local certificates) in /run/cups, where libcups looks; it may
// hand out the queue's file: device.
const char kCupsFilesConf[] =
    "SystemGroup root\n"
    "FileDevice Yes\n"
    "CacheDir /tmp/cupsd/cache\n"
    "RequestRoot /tmp/cupsd/spool\n"
    "TempDir /tmp/cupsd/spool/tmp\n"
    "AccessLog /tmp/cupsd/access_log\n"
    "ErrorLog /tmp/cupsd/error_log\n"
    "PageLog /tmp/cupsd/page_log\n"
    "Printcap /tmp/cupsd/printcap\n";
const char kCupsdHead[] =
    "LogLevel info\n"
    "Listen /run/cups/cups.sock\n"
    "Browsing No\n"
    "BrowseLocalProtocols none\n"
    "DefaultShared No\n"
    "WebInterface No\n"
    "DefaultAuthType Basic\n"
    "<Location />\n"
    "  Order allow,deny\n"
    "</Location>\n"
    "<Location /admin>\n"
    "  Order allow,deny\n"
    "</Location>\n";
// Debian's administration policy: only an administrator changes a queue.
const char kAdminPolicy[] =
    "<Policy default>\n"
    "  <Limit CUPS-Add-Modify-Printer CUPS-Delete-Printer CUPS-Add-Modify-Class "
    "CUPS-Delete-Class CUPS-Set-Default CUPS-Get-Devices>\n"
    "    AuthType Default\n"
    "    Require user @SYSTEM\n"
    "    Order deny,allow\n"
    "  </Limit>\n"
    "  <Limit All>\n"
    "    Order deny,allow\n"
    "  </Limit>\n"
    "</Policy>\n";
// A scheduler that lets no one but "nobody" change a queue.
const char kRefusingPolicy[] =
    "<Policy default>\n"
    "  <Limit CUPS-Add-Modify-Printer>\n"
    "    AuthType Default\n"
    "    Require user nobody\n"
    "    Order deny,allow\n"
    "  </Limit>\n"
    "  <Limit All>\n"
    "    Order deny,allow\n"
    "  </Limit>\n"
    "</Policy>\n";

// The request that print dialogs make for a queue's media.
const char kMediaTestFile[] =
    "{\n"
    "  OPERATION Get-Printer-Attributes\n"
    "  GROUP operation-attributes-tag\n"
    "  ATTR charset attributes-charset utf-8\n"
    "  ATTR naturalLanguage attributes-natural-language en\n"
    "  ATTR uri printer-uri $uri\n"
    "  ATTR keyword requested-attributes media-supported,media-col-database,media-default\n"
    "  STATUS successful-ok\n"
    "}\n";

// A PostScript job of one empty page.
const char kJob[] = "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\nshowpage\n%%EOF\n";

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

// The x and y dimensions (hundredths of a millimetre) that CUPS gives the
// size of a PaperDimension entry, rounded as CUPS rounds points.
std::string MediaSizeOf(const std::string& ppd, const std::string& spec_id) {
  const size_t entry = ppd.find("*PaperDimension " + spec_id + "/");
  const size_t quote = ppd.find('"', entry);
  double width = 0;
  double length = 0;
  if (entry == std::string::npos || quote == std::string::npos ||
      std::sscanf(ppd.c_str() + quote + 1, "%lf %lf", &width, &length) != 2) {
    return "no PaperDimension of " + spec_id;
  }
  const auto hundredths = [](double points) {
    return std::to_string(static_cast<int>((points * 2540 + 36) / 72));
  };
  return "media-size={x-dimension=" + hundredths(width) + " y-dimension=" + hundredths(length) +
         "}";
}

// The media attributes of the queue, as the scheduler gives them over IPP.
struct QueueMedia {
  std::string supported;  // media-supported
  std::string database;   // media-col-database
  std::string fault;      // what went wrong, if anything
};

// The value of one attribute in ipptool's verbose listing.
std::string AttributeValue(const std::string& listing, const std::string& name) {
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(name + " (");
    const size_t equals = line.find(" = ", at);
    if (at != std::string::npos && equals != std::string::npos) {
      return line.substr(equals + 3);
    }
  }
  return "";
}

// The media-supported names that `after` lists and `before` did not.
std::vector<std::string> NewMediaNames(const std::string& before, const std::string& after) {
  std::vector<std::string> names;
  std::istringstream list(after);
  for (std::string name; std::getline(list, name, ',');) {
    if (("," + before + ",").find("," + name + ",") == std::string::npos) {
      names.push_back(name);
    }
  }
  return names;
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
    for (const char* folder :
         {"/etc/cups/ppd", "/tmp/cupsd/spool/tmp", "/tmp/cupsd/cache", "/tmp/cupsd/home"}) {
      std::filesystem::create_directories(folder);
    }
    WriteFile(kMediaTest, kMediaTestFile);
    // The clients ask this scheduler, and no one's own lpoptions counts.
    if (const char* home = std::getenv("HOME"); home != nullptr) {
      home_ = home;
    }
    setenv("CUPS_SERVER", kSocket, 1);
    setenv("HOME", "/tmp/cupsd/home", 1);
    StartScheduler(kAdminPolicy);
  }

  void TearDown() override {
    StopScheduler();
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

  // Starts cupsd with the policy given and waits until it answers.
  void StartScheduler(const char* policy) {
    WriteFile(std::string(kCupsRoot) + "/cupsd.conf", std::string(kCupsdHead) + policy);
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

  // Stops cupsd; it saves its queues as it ends.
  void StopScheduler() {
    if (cupsd_ > 0) {
      kill(cupsd_, SIGTERM);
      if (!Reap(cupsd_)) {
        ADD_FAILURE() << "cupsd did not stop; killing it";
        kill(cupsd_, SIGKILL);
        waitpid(cupsd_, nullptr, 0);
      }
      cupsd_ = -1;
    }
  }

  // The queue office on the sample PPD, printing into kDeviceFile.
  static void AddQueue() {
    WriteFile(std::string(kCupsdFolder) + "/office-sample.ppd", kOfficePpd);
    const RunResult added = RunClient(
        KX_LPADMIN, {"-p", kPrinter, "-P", std::string(kCupsdFolder) + "/office-sample.ppd", "-v",
                     std::string("file:") + kDeviceFile, "-E"});
    ASSERT_EQ(added.status, 0) << added.out << added.err;
    ASSERT_TRUE(Exists(PpdPath(kPrinter)));
  }

  static RunResult Lpr(const std::vector<std::string>& args) {
    return RunProgram(ToolPath("kxformatlpr", "lt7100"), args);
  }

  static RunResult Cups(const std::vector<std::string>& args) {
    return RunProgram(ToolPath("kxformatcups", "lt7100"), args);
  }

  static std::string PageSizeLine() {
    const RunResult listing = RunClient(KX_LPOPTIONS, {"-p", kPrinter, "-l"});
    EXPECT_EQ(listing.status, 0) << listing.out << listing.err;
    return OptionLine(listing.out, "PageSize");
  }

  static QueueMedia Media() {
    const RunResult run = RunClient(KX_IPPTOOL, {"-tv", kIppQueueUri, kMediaTest});
    QueueMedia media;
    media.supported = AttributeValue(run.out, "media-supported");
    media.database = AttributeValue(run.out, "media-col-database");
    if (run.status != 0 || media.supported.empty() || media.database.empty()) {
      media.fault = "ipptool (status " + std::to_string(run.status) + "):\n" + run.out + run.err;
    }
    return media;
  }

  pid_t cupsd_ = -1;
  bool root_mounted_ = false;
  std::string home_;
};

// What kxformatlpr says on standard error of the width 12 that these tests
// ask for: the label is as wide as the 12 mm tape prints.
const std::string kFitNote =
    "kxformatlpr_lt7100: -w 12: 10 mm, the printable width of the 12 mm tape\n";

TEST_F(CupsdTest, AddedFormatIsAChoiceOfTheQueueUntilItIsDeleted) {
  AddQueue();
  const std::string standard = "PageSize/Media Size: kxS9mm *kxS12mm kxS24mm";
  ASSERT_EQ(PageSizeLine(), standard);
  const mode_t ppd_mode = ModeOf(PpdPath(kPrinter));

  const RunResult add = Lpr({"-P", kPrinter, "-n", "Box A: 1/2", "-w", "12", "-h", "50"});
  ASSERT_EQ(add.status, 0) << add.out << add.err;
  EXPECT_EQ(add.out, "");
  EXPECT_EQ(add.err, kFitNote);
  const std::string spec_id = CustomLabelSpecId("lt7100", "Box A: 1/2");
  ASSERT_NE(spec_id, "") << ReadFile(FuncPath("lt7100"));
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
  EXPECT_EQ(del.err, "");
  EXPECT_EQ(PageSizeLine(), standard);
  EXPECT_EQ(ReadFile(PpdPath(kPrinter)).find(spec_id), std::string::npos);
  EXPECT_TRUE(PassesCupstestppd(PpdPath(kPrinter)));
}

// The tests below need kxformatcups built to tell the scheduler
// (KX_CUPS_NOTIFY).
#if KX_CUPS_NOTIFY_BUILT

// What print dialogs see: the size is offered over IPP right after the add,
// with no other step, and no longer right after the delete. The tools talk
// to the local socket whatever server the environment names.
TEST_F(CupsdTest, IppOffersAnAddAtOnceAndNoLongerAfterTheDelete) {
  AddQueue();
  const QueueMedia before = Media();
  ASSERT_EQ(before.fault, "");
  setenv("CUPS_SERVER", "/tmp/cupsd/no-such.sock", 1);
  const RunResult add = Lpr({"-P", kPrinter, "-n", "Shelf", "-w", "12", "-h", "50"});
  setenv("CUPS_SERVER", kSocket, 1);
  ASSERT_EQ(add.status, 0) << add.out << add.err;
  EXPECT_EQ(add.out + add.err, kFitNote);
  const std::string spec_id = CustomLabelSpecId("lt7100", "Shelf");
  const std::string size = MediaSizeOf(ReadFile(PpdPath(kPrinter)), spec_id);
  EXPECT_EQ(size, "media-size={x-dimension=1199 y-dimension=4993}");  // 34.00 x 141.52 points

  const QueueMedia added = Media();
  ASSERT_EQ(added.fault, "");
  EXPECT_EQ(before.database.find(size), std::string::npos) << before.database;
  EXPECT_NE(added.database.find(size), std::string::npos) << added.database;
  EXPECT_EQ(NewMediaNames(before.supported, added.supported),
            std::vector<std::string>{"custom_11.99x49.93mm_11.99x49.93mm"});
  std::printf("IPP before the add:\n  media-supported = %s\n  media-col-database = %s\n",
              before.supported.c_str(), before.database.c_str());
  std::printf("IPP after the add:\n  media-supported = %s\n  media-col-database = %s\n",
              added.supported.c_str(), added.database.c_str());

  const RunResult del = Lpr({"-P", kPrinter, "-d", "Shelf"});
  ASSERT_EQ(del.status, 0) << del.out << del.err;
  EXPECT_EQ(del.out + del.err, "");
  const QueueMedia deleted = Media();
  ASSERT_EQ(deleted.fault, "");
  EXPECT_EQ(deleted.database.find(size), std::string::npos) << deleted.database;
  EXPECT_EQ(deleted.supported, before.supported);
  EXPECT_EQ(deleted.database, before.database);
  std::printf("IPP after the delete:\n  media-supported = %s\n", deleted.supported.c_str());
}

// An add that fails on the spooler side after kxformatcups changed the PPD
// puts the PPD back, and the scheduler is told of that too: the size it
// offered for a moment is offered no more.
TEST_F(CupsdTest, PutBackPpdIsOfferedAsItWas) {
  AddQueue();
  const QueueMedia before = Media();
  ASSERT_EQ(before.fault, "");
  const std::string ppd = ReadFile(PpdPath(kPrinter));
  // A folder at the ImagingArea file's copy name stops the add at its last
  // file.
  const std::string blocked_copy = "/opt/kelvox/lt7100/bin/inf/ImagingArea.$$$";
  std::filesystem::create_directories(blocked_copy + "/taken");

  const RunResult add = Lpr({"-P", kPrinter, "-n", "Shelf", "-w", "12", "-h", "50"});
  std::filesystem::remove_all(blocked_copy);
  EXPECT_EQ(add.status, 255) << add.out << add.err;
  EXPECT_EQ(ReadFile(PpdPath(kPrinter)), ppd);
  const QueueMedia after = Media();
  ASSERT_EQ(after.fault, "");
  EXPECT_EQ(after.supported, before.supported);
  EXPECT_EQ(after.database, before.database);
}

// The spec id of the PaperDimension entry of `name` in a PPD, or "".
std::string PpdSpecIdOf(const std::string& ppd, const std::string& name) {
  const std::string entry = "\n*PaperDimension ";
  for (size_t line = ppd.find(entry); line != std::string::npos; line = ppd.find(entry, line + 1)) {
    const size_t key = line + entry.size();
    const size_t slash = ppd.find('/', key);
    if (slash != std::string::npos && ppd.compare(slash, name.size() + 2, "/" + name + ":") == 0) {
      return ppd.substr(key, slash - key);
    }
  }
  return "";
}

// The scheduler compares whole seconds of a PPD's time stamps; an upload
// does not depend on them, so adds made in one second are all offered. The
// adds are made by kxformatcups alone, so that two fit in a second even
// under the sanitizers.
TEST_F(CupsdTest, AddsInTheSameSecondAreAllOffered) {
  AddQueue();
  bool same_second = false;
  for (int attempt = 0; attempt < 5 && !same_second; ++attempt) {
    // Start just after a second begins, so that both adds fit in it.
    const std::time_t start = std::time(nullptr);
    while (std::time(nullptr) == start) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::time_t first_second = std::time(nullptr);
    const std::string first = "First" + std::to_string(attempt);
    const std::string second = "Second" + std::to_string(attempt);
    const RunResult add_first = Cups({"-P", kPrinter, "-n", first, "-w", "12", "-h", "60"});
    const RunResult add_second =
        Cups({"-P", kPrinter, "-n", second, "-w", "24", "-h", std::to_string(61 + attempt)});
    same_second = std::time(nullptr) == first_second;
    ASSERT_EQ(add_first.status, 0) << add_first.out << add_first.err;
    ASSERT_EQ(add_second.status, 0) << add_second.out << add_second.err;
    const std::string ppd = ReadFile(PpdPath(kPrinter));
    const QueueMedia media = Media();
    ASSERT_EQ(media.fault, "");
    for (const std::string& name : {first, second}) {
      const std::string size = MediaSizeOf(ppd, PpdSpecIdOf(ppd, name));
      EXPECT_NE(media.database.find(size), std::string::npos) << name << " " << size << "\n"
                                                              << media.database;
    }
  }
  EXPECT_TRUE(same_second) << "no two adds fell in one second";
}

// A job for the name CUPS lists is printed with the format's PageSize code.
TEST_F(CupsdTest, JobForTheListedMediaGetsTheFormatsPageSize) {
  AddQueue();
  const QueueMedia before = Media();
  ASSERT_EQ(before.fault, "");
  const RunResult add = Lpr({"-P", kPrinter, "-n", "Shelf", "-w", "12", "-h", "50"});
  ASSERT_EQ(add.status, 0) << add.out << add.err;
  const std::string spec_id = CustomLabelSpecId("lt7100", "Shelf");
  const std::vector<std::string> names = NewMediaNames(before.supported, Media().supported);
  ASSERT_EQ(names.size(), 1u);

  WriteFile(std::string(kCupsdFolder) + "/job.ps", kJob);
  const RunResult job = RunClient(
      KX_LP, {"-d", kPrinter, "-o", "media=" + names[0], std::string(kCupsdFolder) + "/job.ps"});
  ASSERT_EQ(job.status, 0) << job.out << job.err;
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  std::string completed;
  while (completed.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kPollInterval);
    completed = RunClient(KX_LPSTAT, {"-W", "completed", "-o", kPrinter}).out;
  }
  ASSERT_NE(completed, "") << "the job did not complete";
  EXPECT_NE(ReadFile(kDeviceFile).find("%%BeginFeature: *PageSize " + spec_id + "\n"),
            std::string::npos)
      << ReadFile(kDeviceFile);
}

// The tools know only the local scheduler's queues, and never make one.
TEST_F(CupsdTest, PpdOfAnUnknownQueueIsChangedWithoutAWord) {
  AddQueue();
  WriteFile(PpdPath("other"), kOfficePpd, 0644);
  const RunResult add = Cups({"-P", "other", "-n", "Shelf", "-w", "12", "-h", "50"});
  ASSERT_EQ(add.status, 0) << add.out << add.err;
  EXPECT_EQ(add.out + add.err, "");
  EXPECT_NE(ReadFile(PpdPath("other")).find("/Shelf:"), std::string::npos);
  const RunResult queues = RunClient(KX_LPSTAT, {"-p"});
  EXPECT_EQ(queues.out.find("other"), std::string::npos) << queues.out;
}

// A scheduler that refuses: the change stands, the status is the change's
// own, and one line on standard error says what to run; -show 0 silences it.
TEST_F(CupsdTest, RefusalIsToldInOneLineWithTheCommandToRun) {
  AddQueue();
  StopScheduler();
  StartScheduler(kRefusingPolicy);
  const QueueMedia before = Media();
  ASSERT_EQ(before.fault, "");

  const RunResult add = Lpr({"-P", kPrinter, "-n", "Shelf", "-w", "12", "-h", "50"});
  ASSERT_EQ(add.status, 0) << add.out << add.err;
  EXPECT_EQ(add.out, "");
  EXPECT_EQ(Occurrences(add.err, "\n"), 2) << add.err;
  ASSERT_EQ(add.err.rfind(kFitNote, 0), 0u) << add.err;
  const std::string told = add.err.substr(kFitNote.size());
  std::printf("a refusing scheduler: %s", told.c_str());
  EXPECT_EQ(told.rfind("CUPS could not be told that the PPD of office changed (", 0), 0u) << told;
  EXPECT_NE(add.err.find("); to tell it, run: lpadmin -p office -P /etc/cups/ppd/office.ppd\n"),
            std::string::npos)
      << add.err;
  EXPECT_FALSE(CustomLabelSpecId("lt7100", "Shelf").empty());
  EXPECT_NE(ReadFile(PpdPath(kPrinter)).find("/Shelf:"), std::string::npos);
  EXPECT_EQ(Media().supported, before.supported);

  const RunResult quiet = Cups({"-P", kPrinter, "-d", "Shelf", "-show", "0"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out + quiet.err, "");
  EXPECT_EQ(ReadFile(PpdPath(kPrinter)).find("/Shelf:"), std::string::npos);
}

// With cupsd stopped (its socket gone, or left behind and refusing), the
// tools change the files and say nothing new; the scheduler reads the PPD
// when it starts.
TEST_F(CupsdTest, StoppedSchedulerLeavesTheToolsAsBefore) {
  AddQueue();
  StopScheduler();
  for (const bool stale_socket : {false, true}) {
    SCOPED_TRACE(stale_socket ? "a socket left behind" : "no socket");
    std::filesystem::remove(kSocket);
    if (stale_socket) {
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, kSocket, sizeof address.sun_path - 1);
      ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
      close(fd);
    }
    const RunResult add = Lpr({"-P", kPrinter, "-n", "Shelf", "-w", "12", "-h", "50"});
    EXPECT_EQ(add.status, 0);
    EXPECT_EQ(add.out + add.err, kFitNote);
    EXPECT_NE(ReadFile(PpdPath(kPrinter)).find("/Shelf:"), std::string::npos);
    const RunResult del = Lpr({"-P", kPrinter, "-d", "Shelf"});
    EXPECT_EQ(del.status, 0);
    EXPECT_EQ(del.out + del.err, "");
    EXPECT_EQ(ReadFile(PpdPath(kPrinter)).find("/Shelf:"), std::string::npos);
  }
  std::filesystem::remove(kSocket);
  // cupsd keeps what it read of a PPD in a cache that it wrote as it
  // stopped, and trusts that cache over a PPD changed in the same whole
  // second (a limit of CUPS itself, which the upload does not have): the
  // last change comes in a later second.
  for (const time_t stopped = time(nullptr); time(nullptr) == stopped;) {
    std::this_thread::sleep_for(kPollInterval);
  }
  const RunResult add = Lpr({"-P", kPrinter, "-n", "Shelf", "-w", "12", "-h", "50"});
  ASSERT_EQ(add.status, 0);
  StartScheduler(kAdminPolicy);
  const std::string size =
      MediaSizeOf(ReadFile(PpdPath(kPrinter)), CustomLabelSpecId("lt7100", "Shelf"));
  EXPECT_NE(Media().database.find(size), std::string::npos);
}

// A scheduler that takes the connection but never answers costs a run its
// bounded wait, then the one line.
TEST_F(CupsdTest, SchedulerThatDoesNotAnswerCostsABoundedWait) {
  AddQueue();
  StopScheduler();
  std::filesystem::remove(kSocket);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, kSocket, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(fd, 8), 0);  // connections queue up; none is ever read
  const auto start = std::chrono::steady_clock::now();
  const RunResult add = RunProgram(ToolPath("kxformatcups", "lt7100"),
                                   {"-P", kPrinter, "-n", "Shelf", "-w", "12", "-h", "50"}, "",
                                   static_cast<int>(kWaitLimit.count()));
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  close(fd);
  EXPECT_FALSE(add.timed_out);
  EXPECT_EQ(add.status, 0);
  EXPECT_EQ(add.out, "");
  EXPECT_NE(add.err.find("to tell it, run: lpadmin -p office"), std::string::npos) << add.err;
  EXPECT_NE(ReadFile(PpdPath(kPrinter)).find("/Shelf:"), std::string::npos);
  std::printf("a scheduler that does not answer: the add took %.2f s\n", took.count());
}

// The tools load libcups only to tell a running scheduler. When it cannot be
// loaded then, the change stands and the one line says why.
TEST_F(CupsdTest, LibcupsThatCannotBeLoadedIsToldInOneLine) {
  AddQueue();
  WriteFile("/tmp/broken-lib/libcups.so.2", "not a library\n");
  ASSERT_EQ(setenv("LD_LIBRARY_PATH", "/tmp/broken-lib", 1), 0);
  const RunResult add = Cups({"-P", kPrinter, "-n", "Shelf", "-w", "12", "-h", "50"});
  unsetenv("LD_LIBRARY_PATH");
  EXPECT_EQ(add.status, 0);
  EXPECT_EQ(add.out, "");
  EXPECT_EQ(Occurrences(add.err, "\n"), 1) << add.err;
  EXPECT_EQ(add.err.rfind("CUPS could not be told that the PPD of office changed "
                          "(/tmp/broken-lib/libcups.so.2: ",
                          0),
            0u)
      << add.err;
  EXPECT_NE(add.err.find("to tell it, run: lpadmin -p office"), std::string::npos) << add.err;
  EXPECT_NE(ReadFile(PpdPath(kPrinter)).find("/Shelf:"), std::string::npos);
}

#endif  // KX_CUPS_NOTIFY_BUILT

}  // namespace
}  // namespace kxtest

// kxtestlabel prints through libcups, which the build has with KX_CUPS_NOTIFY.
#if KX_CUPS_NOTIFY_BUILT
namespace kxtest {
namespace {
namespace testlabel {

// The dots per inch the label is rendered at: the tape printers' own.
constexpr double kDotsPerInch = 360;
constexpr double kDotsPerPoint = kDotsPerInch / 72;
constexpr double kPointsPerMm = 72 / 25.4;

std::string TestLabelPath() {
  return std::string(std::getenv("KX_BIN")) + "/kxtestlabel";
}

// The numbers of the entry "<keyword> <spec id>/...: "<numbers>"" of a PPD.
std::vector<double> EntryNumbers(const std::string& ppd, const std::string& keyword,
                                 const std::string& spec_id) {
  const size_t entry = ppd.find("\n" + keyword + " " + spec_id + "/");
  const size_t quote = ppd.find('"', entry);
  std::vector<double> numbers;
  if (entry == std::string::npos || quote == std::string::npos) {
    return numbers;
  }
  std::istringstream value(ppd.substr(quote + 1, ppd.find('"', quote + 1) - quote - 1));
  for (double number = 0; value >> number;) {
    numbers.push_back(number);
  }
  return numbers;
}

// A page rendered by Ghostscript in grey, rows from the top.
struct Raster {
  int width = 0;
  int height = 0;
  std::string pixels;

  // Whether any dot within one dot of the point (x, y), in points from the
  // page's lower left corner, is dark.
  bool DarkNear(double x, double y) const {
    const int column = static_cast<int>(x * kDotsPerPoint);
    const int row = height - 1 - static_cast<int>(y * kDotsPerPoint);
    for (int r = row - 1; r <= row + 1; ++r) {
      for (int c = column - 1; c <= column + 1; ++c) {
        if (r >= 0 && r < height && c >= 0 && c < width &&
            static_cast<unsigned char>(pixels[static_cast<size_t>(r) * width + c]) < 128) {
          return true;
        }
      }
    }
    return false;
  }
};

// Renders the PostScript at `path` with Ghostscript; false when it fails.
bool Render(const std::string& path, Raster* raster, std::string* why) {
  const std::string pgm = path + ".pgm";
  const RunResult gs = RunProgram(KX_GS, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                                          "-sDEVICE=pgmraw", "-r360", "-sOutputFile=" + pgm, path});
  const std::string image = gs.status == 0 ? ReadFile(pgm) : "";
  // "P5", a comment line of Ghostscript's, the width, the height, 255.
  std::istringstream header(image);
  std::string magic;
  std::string comment;
  int maximum = 0;
  if (!(header >> magic) || magic != "P5" || !(header >> std::ws) ||
      (header.peek() == '#' && !std::getline(header, comment)) ||
      !(header >> raster->width >> raster->height >> maximum)) {
    *why = "gs (status " + std::to_string(gs.status) + "): " + gs.out + gs.err;
    return false;
  }
  raster->pixels = image.substr(static_cast<size_t>(header.tellg()) + 1);
  return raster->pixels.size() == static_cast<size_t>(raster->width) * raster->height;
}

// Waits until the scheduler has printed job `job` of the queue office.
bool JobCompleted(const std::string& job) {
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string completed = RunClient(KX_LPSTAT, {"-W", "completed", "-o", kPrinter}).out;
    if (completed.rfind(job + " ", 0) == 0 ||
        completed.find("\n" + job + " ") != std::string::npos) {
      return true;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  return false;
}

}  // namespace testlabel

// The test label of a format, printed by CUPS into the queue's file device
// and rendered at 360 dpi: a page of the format's PaperDimension, the
// outline of its ImageableArea, and the ruler's marks every 5 mm where a
// ruler puts them, within one dot; between the marks nothing. A label longer
// than wide, named by its name, and one wider than long, by its spec id.
TEST_F(CupsdTest, TestLabelHasTheFormatsSizeOutlineAndRuler) {
  using namespace testlabel;
  AddQueue();
  struct Case {
    const char* name;
    const char* width;
    const char* length;
    bool by_spec_id;
  };
  const Case cases[] = {{"Shelf (top) \\ 1", "12", "50", false}, {"Wide", "24", "20", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult add = Lpr({"-P", kPrinter, "-n", c.name, "-w", c.width, "-h", c.length});
    ASSERT_EQ(add.status, 0) << add.out << add.err;
    const std::string spec_id = CustomLabelSpecId("lt7100", c.name);
    std::filesystem::remove(kDeviceFile);
    const RunResult print =
        c.by_spec_id ? RunProgram(TestLabelPath(), {"--spec-id", spec_id, "lt7100", kPrinter})
                     : RunProgram(TestLabelPath(), {"lt7100", kPrinter, c.name});
    ASSERT_EQ(print.status, 0) << print.out << print.err;
    EXPECT_EQ(print.err, "");
    const std::string prefix = "request id is office-";
    ASSERT_EQ(print.out.rfind(prefix, 0), 0u) << print.out;
    const std::string job =
        "office-" + std::to_string(std::atoi(print.out.c_str() + prefix.size()));
    EXPECT_EQ(print.out, "request id is " + job + " (1 file(s))\n");
    ASSERT_TRUE(JobCompleted(job)) << RunClient(KX_LPSTAT, {"-W", "all", "-o"}).out;
    EXPECT_NE(ReadFile(kDeviceFile).find("%%BeginFeature: *PageSize " + spec_id + "\n"),
              std::string::npos);

    const std::string ppd = ReadFile(PpdPath(kPrinter));
    const std::vector<double> paper = EntryNumbers(ppd, "*PaperDimension", spec_id);
    const std::vector<double> area = EntryNumbers(ppd, "*ImageableArea", spec_id);
    ASSERT_EQ(paper.size(), 2u);
    ASSERT_EQ(area.size(), 4u);
    Raster raster;
    std::string why;
    ASSERT_TRUE(Render(kDeviceFile, &raster, &why)) << why;
    EXPECT_NEAR(raster.width, paper[0] * kDotsPerPoint, 1);
    EXPECT_NEAR(raster.height, paper[1] * kDotsPerPoint, 1);

    // The outline, a point inside each corner and halfway along each edge.
    const double left = area[0];
    const double bottom = area[1];
    const double right = area[2];
    const double top = area[3];
    const double edge = 0.2;  // the middle of a line lying just inside the area
    for (const double y : {bottom + 1, (bottom + top) / 2, top - 1}) {
      EXPECT_TRUE(raster.DarkNear(left + edge, y)) << "left edge at " << y;
      EXPECT_TRUE(raster.DarkNear(right - edge, y)) << "right edge at " << y;
    }
    for (const double x : {left + 1, (left + right) / 2, right - 1}) {
      EXPECT_TRUE(raster.DarkNear(x, bottom + edge)) << "bottom edge at " << x;
      EXPECT_TRUE(raster.DarkNear(x, top - edge)) << "top edge at " << x;
    }
    // Outside the area, nothing.
    EXPECT_FALSE(raster.DarkNear(right + 2, (bottom + top) / 2));

    // The marks, 0.6 mm in from the edge they stand on, and nothing halfway
    // between two of them.
    const double spacing = 5 * kPointsPerMm;
    const double in = 0.6 * kPointsPerMm;
    int length_marks = 0;
    for (double y = bottom + spacing; y < top - 1; y += spacing, ++length_marks) {
      EXPECT_TRUE(raster.DarkNear(left + in, y)) << "length mark at " << y;
      EXPECT_FALSE(raster.DarkNear(left + in, y - spacing / 2)) << "between marks at " << y;
    }
    int width_marks = 0;
    for (double x = left + spacing; x < right - 1; x += spacing, ++width_marks) {
      EXPECT_TRUE(raster.DarkNear(x, bottom + in)) << "width mark at " << x;
      EXPECT_FALSE(raster.DarkNear(x - spacing / 2, bottom + in)) << "between marks at " << x;
    }
    EXPECT_EQ(length_marks, static_cast<int>((top - bottom - 1) / spacing)) << "length marks";
    EXPECT_GE(width_marks, 1);
    std::printf("%s: page %d x %d dots, %d marks along the length, %d across\n", c.name,
                raster.width, raster.height, length_marks, width_marks);
  }
}

// Whatever is missing, kxtestlabel names it on standard error, fails, and
// the scheduler gets no job.
TEST_F(CupsdTest, TestLabelThatCannotBePrintedSendsNothing) {
  AddQueue();
  ASSERT_EQ(Lpr({"-P", kPrinter, "-n", "Shelf", "-w", "12", "-h", "50"}).status, 0);
  WriteFile(PpdPath("other"), ReadFile(PpdPath(kPrinter)), 0644);
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"lt7100", kPrinter, "shelf"},
       "kxtestlabel: the PPD of office (/etc/cups/ppd/office.ppd) holds no label format named "
       "'shelf'; kxlabels lt7100 office lists its formats\n"},
      {{"--spec-id", "KxL_kxS12mm__050A0327E240", "lt7100", kPrinter},
       "kxtestlabel: the PPD of office (/etc/cups/ppd/office.ppd) holds no label format of spec "
       "id 'KxL_kxS12mm__050A0327E240'\n"},
      {{"lt7100", "nosuch", "Shelf"},
       "kxtestlabel: no CUPS queue 'nosuch' here: /etc/cups/ppd/nosuch.ppd: No such file or "
       "directory\n"},
      {{"lt7100", "other", "Shelf"},
       "kxtestlabel: the CUPS scheduler has no printer 'other'; nothing printed\n"},
      {{"lr310", kPrinter, "Shelf"},
       "kxtestlabel: lr310 is a roll-label model: its labels print through its LPRng queue, and "
       "its formats have no PPD; nothing printed\n"},
  };
  for (const Case& c : cases) {
    const RunResult run = RunProgram(testlabel::TestLabelPath(), c.args);
    EXPECT_EQ(run.status, 1) << c.says;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.says);
  }
  EXPECT_EQ(RunClient(KX_LPSTAT, {"-W", "all", "-o"}).out, "");

  StopScheduler();
  const RunResult stopped = RunProgram(testlabel::TestLabelPath(), {"lt7100", kPrinter, "Shelf"});
  EXPECT_EQ(stopped.status, 1);
  EXPECT_EQ(stopped.out, "");
  EXPECT_EQ(stopped.err,
            "kxtestlabel: no CUPS scheduler runs here (/run/cups/cups.sock is missing); nothing "
            "printed\n");
  // Without a scheduler the page can still be had: the page, and no job.
  const RunResult page =
      RunProgram(testlabel::TestLabelPath(), {"--output", "-", "lt7100", kPrinter, "Shelf"});
  EXPECT_EQ(page.status, 0) << page.err;
  EXPECT_EQ(page.out.rfind("%!PS-Adobe-3.0\n", 0), 0u);
  EXPECT_FALSE(Exists(kDeviceFile));
}
}  // namespace
}  // namespace kxtest
#endif  // KX_CUPS_NOTIFY_BUILT
