// End-to-end: the built tamselwin shown on a display that goes wrong while
// it starts. The program reaches the test's Xvfb through a relay on a TCP
// display of its own, which refuses every client after the first, or cuts
// the open connections when the program's output says it is at work. The
// program then goes on without a window: it never ends with exit code 1 and
// no records, and where it would wait for an operator it takes the Cancel
// path, as without a display.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/tamselwin_launch.h"
#include "platform/scratch_directory.h"
#include "run/test_machine_json.h"

namespace tamsel {
namespace {

// A TCP display ("127.0.0.1:n") relayed to the test's own X server.
class DisplayRelay {
 public:
  explicit DisplayRelay(bool onlyFirstClient) : onlyFirstClient_(onlyFirstClient) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] != ':') {
      return;
    }
    serverSocket_ = "/tmp/.X11-unix/X" + std::string(display + 1);
    for (int number = 50; number < 200 && listener_ < 0; ++number) {
      listener_ = Listen(6000 + number);
      display_ = "127.0.0.1:" + std::to_string(number);
    }
    if (listener_ >= 0 && pipe(wake_) == 0) {
      thread_ = std::thread([this] { Relay(); });
    }
  }
  ~DisplayRelay() {
    stop_ = true;
    Wake();
    if (thread_.joinable()) {
      thread_.join();
    }
    for (int fd : {listener_, wake_[0], wake_[1]}) {
      if (fd >= 0) {
        close(fd);
      }
    }
  }
  DisplayRelay(const DisplayRelay&) = delete;
  DisplayRelay& operator=(const DisplayRelay&) = delete;

  bool ready() const { return thread_.joinable(); }
  const std::string& display() const { return display_; }
  // Closes every open connection, as a server that goes away does.
  void CutAll() {
    cut_ = true;
    Wake();
  }

 private:
  static int Listen(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        listen(fd, 8) == 0) {
      return fd;
    }
    if (fd >= 0) {
      close(fd);
    }
    return -1;
  }
  int ConnectToServer() const {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, serverSocket_.c_str(), sizeof address.sun_path - 1);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      return fd;
    }
    if (fd >= 0) {
      close(fd);
    }
    return -1;
  }
  void Wake() {
    if (wake_[1] >= 0) {
      const char byte = 1;
      (void)!write(wake_[1], &byte, 1);
    }
  }
  void CloseConnections() {
    for (const auto& [client, server] : connections_) {
      shutdown(client, SHUT_RDWR);
      close(client);
      close(server);
    }
    connections_.clear();
  }
  // Copies what one end has to the other; false at the end of either.
  static bool Forward(int from, int to) {
    char buffer[65536];
    const ssize_t got = read(from, buffer, sizeof buffer);
    for (ssize_t sent = 0; got > 0 && sent < got;) {
      const ssize_t put = write(to, buffer + sent, static_cast<std::size_t>(got - sent));
      if (put <= 0) {
        return false;
      }
      sent += put;
    }
    return got > 0;
  }
  void Accept() {
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    const int server = client >= 0 ? ConnectToServer() : -1;
    if (server >= 0) {
      connections_.emplace_back(client, server);
    } else if (client >= 0) {
      close(client);
    }
    if (onlyFirstClient_) {
      close(listener_);  // later clients are refused
      listener_ = -1;
    }
  }
  void Relay() {
    while (!stop_) {
      if (cut_) {
        CloseConnections();
      }
      std::vector<pollfd> watched = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
      for (const auto& [client, server] : connections_) {
        watched.push_back({client, POLLIN, 0});
        watched.push_back({server, POLLIN, 0});
      }
      if (poll(watched.data(), watched.size(), -1) <= 0) {
        continue;
      }
      if ((watched[0].revents & POLLIN) != 0) {
        char bytes[16];
        (void)!read(wake_[0], bytes, sizeof bytes);
      }
      for (std::size_t i = 0; i < connections_.size(); ++i) {
        const auto [client, server] = connections_[i];
        const bool clientOk = watched[2 + 2 * i].revents == 0 || Forward(client, server);
        const bool serverOk = watched[3 + 2 * i].revents == 0 || Forward(server, client);
        if (!clientOk || !serverOk) {
          close(client);
          close(server);
          connections_[i] = {-1, -1};
        }
      }
      std::erase(connections_, std::pair<int, int>{-1, -1});
      if (listener_ >= 0 && (watched[1].revents & POLLIN) != 0) {
        Accept();
      }
    }
    CloseConnections();
  }

  const bool onlyFirstClient_;
  std::string serverSocket_;
  std::string display_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::vector<std::pair<int, int>> connections_;  // (client, server), the relay thread's
  std::atomic<bool> stop_{false};
  std::atomic<bool> cut_{false};
  std::thread thread_;
};

struct DisplayCase {
  const char* name;
  bool onlyFirstClient;
  const char* cutWhenOutputHas;  // nullptr: never cut
  std::size_t controllers;
  std::vector<std::string> arguments;
  int exitCode;
  const char* verdict;
};

void PrintTo(const DisplayCase& c, std::ostream* out) {
  *out << c.name;
}

class DisplayLoss : public testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayLoss, TheProgramGoesOnWithoutAWindow) {
  const DisplayCase& c = GetParam();
  DisplayRelay relay(c.onlyFirstClient);
  if (!relay.ready()) {
    GTEST_SKIP() << "no relay to the test's X display";
  }
  ScratchDirectory work;
  ScratchDirectory machine;
  machine.Write("machine.json", MachineJson(ControllersAtBuses(c.controllers)));
  TamselwinLaunch launch{work.dir(), machine.dir(), c.arguments};
  launch.environment = {{"DISPLAY", relay.display()}};
  bool cut = false;
  launch.watchOutput = [&](const std::string& out) {
    if (c.cutWhenOutputHas != nullptr && !cut && out.find(c.cutWhenOutputHas) != std::string::npos) {
      relay.CutAll();
      cut = true;
    }
    return true;
  };

  const TamselwinResult result = RunTamselwin(launch);

  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
  EXPECT_EQ(work.Read("result.log"), c.verdict) << result.err;
  EXPECT_EQ(result.err.find("Can't open display"), std::string::npos) << result.err;
  if (c.cutWhenOutputHas != nullptr) {
    EXPECT_TRUE(cut);
    EXPECT_NE(result.err.find("The connection to the display was lost: going on without a window."),
              std::string::npos)
        << result.err;
  }
  if (c.controllers == 0) {
    // The message box nobody could see any more is written out instead.
    EXPECT_NE(result.err.find("Can not find QOR584x !!"), std::string::npos) << result.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayLoss,
    testing::Values(
        // A server that takes one client only: the program makes one connection.
        DisplayCase{"RefusesASecondClient", true, nullptr, 1, {}, 0, "Pass\r\n"},
        // Lost while a board is updated (the console's progress pumps the window).
        DisplayCase{"LostDuringTheRun", false, "33%...", 1, {"/CMD"}, 0, "Pass\r\n"},
        // Lost while the window waits for an operator to close its message.
        DisplayCase{"LostWhileWaitingForAnOperator", false, "Scan584Dev()", 0, {}, 2, "Fail\r\n"}),
    [](const testing::TestParamInfo<DisplayCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tamsel
