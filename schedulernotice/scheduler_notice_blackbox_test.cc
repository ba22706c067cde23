// Black-box tests of the scheduler notice: kxformatcups in the sandbox, with
// a stand-in scheduler on the local socket that misbehaves as each test
// wants, and a PPD change that must stand whatever the scheduler does.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "schedulernotice/scheduler_notice.h"
#include "tests/sandbox.h"

namespace kxtest {
namespace {

using Clock = std::chrono::steady_clock;

// A stand-in scheduler: it listens on the scheduler's socket and hands each
// connection to `serve`, in a thread of its own, until it goes.
class FakeScheduler {
 public:
  using Serve = void (*)(int fd, FakeScheduler* self);

  explicit FakeScheduler(Serve serve) : serve_(serve) {
    unlink(kSchedulerSocket);  // left by the one before
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, kSchedulerSocket, sizeof address.sun_path - 1);
    listening_ =
        listener_ >= 0 &&
        bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        listen(listener_, 8) == 0;
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~FakeScheduler() {
    stop_ = true;
    acceptor_.join();
    for (std::thread& connection : connections_) {
      connection.join();
    }
    close(listener_);
  }
  FakeScheduler(const FakeScheduler&) = delete;
  FakeScheduler& operator=(const FakeScheduler&) = delete;

  bool listening() const { return listening_; }
  bool stopping() const { return stop_; }

  // Every byte that the connections sent, one string per connection.
  void Record(const std::string& bytes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    received_.push_back(bytes);
  }
  std::vector<std::string> received() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

 private:
  void Accept() {
    while (!stop_) {
      pollfd ready{listener_, POLLIN, 0};
      if (poll(&ready, 1, 50) != 1) {
        continue;
      }
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        connections_.emplace_back([this, fd] {
          serve_(fd, this);
          close(fd);
        });
      }
    }
  }

  Serve serve_;
  int listener_ = -1;
  bool listening_ = false;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> received_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;  // last: it starts once the members above exist
};

// Reads what arrives until the peer is quiet for a while, or closes.
std::string ReadUntilQuiet(int fd, int quiet_msec) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, quiet_msec) != 1) {
      return bytes;
    }
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) {
      return bytes;
    }
    bytes.append(buffer, static_cast<size_t>(got));
  }
}

// Answers every request with one byte every 0.2 s, for as long as the
// client listens: each wait of the client ends with a byte, never with its
// own timeout.
void Trickle(int fd, FakeScheduler* self) {
  const std::string answer =
      "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: 100000\r\n\r\n" +
      std::string(100000, 'x');
  ReadUntilQuiet(fd, 100);
  for (const char c : answer) {
    if (self->stopping() || send(fd, &c, 1, MSG_NOSIGNAL) != 1) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

// Keeps the first request and answers nothing: the client gives up at its
// deadline.
void RecordRequest(int fd, FakeScheduler* self) {
  self->Record(ReadUntilQuiet(fd, 300));
}

// The value of the IPP attribute `name` in a request: after the name come
// two bytes of length and the value.
std::string AttributeValue(const std::string& request, const std::string& name) {
  const size_t at = request.find(name);
  if (at == std::string::npos || at + name.size() + 2 > request.size()) {
    return "";
  }
  const size_t start = at + name.size();
  const size_t length = static_cast<unsigned char>(request[start]) * 256u +
                        static_cast<unsigned char>(request[start + 1]);
  return request.substr(start + 2, length);
}

class SchedulerNoticeTest : public SandboxTest {
 protected:
  static RunResult AddShelf() {
    return RunProgram(ToolPath("kxformatcups", "lt7100"),
                      {"-P", "office", "-n", "Box", "-w", "12", "-h", "50"}, "", 30);
  }
  static bool PpdHoldsBox() {
    return ReadFile(PpdPath("office")).find("/Box:") != std::string::npos;
  }
};

// One deadline for the whole exchange: a scheduler that sends a byte every
// 0.2 s holds the run no longer than one that sends nothing.
TEST_F(SchedulerNoticeTest, TricklingSchedulerIsCutAtTheDeadline) {
  WriteTapeFixture("lt7100", "office");
  const FakeScheduler scheduler(Trickle);
  ASSERT_TRUE(scheduler.listening());

  const Clock::time_point start = Clock::now();
  const RunResult add = AddShelf();
  const std::chrono::duration<double> took = Clock::now() - start;

  EXPECT_FALSE(add.timed_out);
  EXPECT_LT(took.count(), 3.5);
  EXPECT_EQ(add.status, 0);
  EXPECT_EQ(add.out, "");
  EXPECT_EQ(add.err,
            "CUPS could not be told that the PPD of office changed (no answer within 2 seconds); "
            "to tell it, run: lpadmin -p office -P /etc/cups/ppd/office.ppd\n");
  EXPECT_TRUE(PpdHoldsBox());
}

// The request names the effective user, whatever the environment or a
// client.conf says; and the server is the local socket all the same.
TEST_F(SchedulerNoticeTest, UserIsTheEffectiveUsersWhateverTheEnvironmentSays) {
  const struct {
    const char* why;
    const char* variable;
    const char* value;
  } cases[] = {
      {"CUPS_USER", "CUPS_USER", "mallory"},
      {"client.conf", "HOME", "/tmp/mallory"},
      {"CUPS_SERVER", "CUPS_SERVER", "mallory.example:631"},
  };
  WriteFile("/tmp/mallory/.cups/client.conf", "User mallory\nServerName mallory.example\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    WriteTapeFixture("lt7100", "office");
    std::vector<std::string> received;
    {
      FakeScheduler scheduler(RecordRequest);
      ASSERT_TRUE(scheduler.listening());
      const char* saved = std::getenv(c.variable);
      const std::string saved_value = saved != nullptr ? saved : "";
      ASSERT_EQ(setenv(c.variable, c.value, 1), 0);
      const RunResult add = AddShelf();
      if (saved != nullptr) {
        setenv(c.variable, saved_value.c_str(), 1);
      } else {
        unsetenv(c.variable);
      }
      EXPECT_EQ(add.status, 0);
      EXPECT_TRUE(PpdHoldsBox());
      received = scheduler.received();
    }
    // The first connection only checks that the scheduler listens.
    std::string request;
    for (const std::string& bytes : received) {
      if (bytes.find("requesting-user-name") != std::string::npos) {
        request = bytes;
      }
    }
    ASSERT_FALSE(request.empty());
    EXPECT_EQ(AttributeValue(request, "requesting-user-name"), "root");
    EXPECT_EQ(request.find("mallory"), std::string::npos);
  }
}

}  // namespace
}  // namespace kxtest
