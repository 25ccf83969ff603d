// VISCA interfaces against a fake camera on 127.0.0.1 and on a pseudo-terminal: the exchanges over each
// transport, a chain of cameras, and a camera that is silent, talks garbage, refuses, or goes away;
// addresses that are no camera; a stop that ends a wait.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "fake_visca_camera.h"
#include "ptz/visca_link.h"
#include "temp_work_dir.h"

namespace {

using Transport = FakeViscaCamera::Transport;

// Short waits keep the failure cases quick; the behaviour is the same with the real ones.
const ViscaTimeouts kQuick{300, 300, 600, 1000};

// Binding to port 0 on the loopback address makes the system choose a free port, which getsockname
// reads back. The socket is then closed so the port can be handed to the link as its local end.
int free_udp_port() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// For UDP, the link gets a local endpoint on the loopback with a fresh port; other transports pass
// an empty local address. A failed open leaves its reason in why, which the EXPECT prints.
std::unique_ptr<ViscaLink> open_link(const FakeViscaCamera& camera, Transport t, int stop_fd = -1,
                                     const ViscaTimeouts& timeouts = kQuick) {
  std::string why;
  const std::string local = t == Transport::Udp ? "127.0.0.1:" + std::to_string(free_udp_port()) : "";
  auto link = ViscaLink::Open(camera.address(), local, stop_fd, &why, timeouts);
  EXPECT_NE(link, nullptr) << why;
  return link;
}

class ViscaLinkOver : public ::testing::TestWithParam<Transport> {};

// This makes one pass over each request kind against the fake camera. SetAddress counts one
// camera, and camera info and maximum speeds come back as 0x20/0x511 and 0x18/0x14. Moving up and
// then stopping leaves pan at 0 and a positive tilt equal to the fake's. Absolute position, zoom
// and focus mode read back as they were set.
TEST_P(ViscaLinkOver, CommandsInquiriesAndAnswersReachTheCamera) {
  FakeViscaCamera camera(GetParam());
  ASSERT_TRUE(camera.ok()) << camera.error();
  auto link = open_link(camera, GetParam());
  ASSERT_NE(link, nullptr);
  int count = 0;
  ASSERT_EQ(link->SetAddress(&count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(link->Command(visca::clear(1)), 0);
  visca::CameraInfo info;
  ASSERT_EQ(link->GetCameraInfo(1, &info), 0);
  EXPECT_EQ(info.vendor, 0x20);
  EXPECT_EQ(info.model, 0x511);

  EXPECT_EQ(link->Command(visca::set_pantilt_up(1, 12, 10)), 0);
  EXPECT_EQ(link->Command(visca::set_pantilt_stop(1, 12, 10)), 0);
  int pan = -1, tilt = -1;
  ASSERT_EQ(link->GetPanTilt(1, &pan, &tilt), 0);
  EXPECT_EQ(pan, 0);
  EXPECT_EQ(tilt, camera.GetState().tilt);
  EXPECT_GT(tilt, 0);
  EXPECT_EQ(link->Command(visca::set_pantilt_absolute_position(1, 20, 20, -100, 50)), 0);
  ASSERT_EQ(link->GetPanTilt(1, &pan, &tilt), 0);
  EXPECT_EQ(pan, -100);
  EXPECT_EQ(tilt, 50);

  EXPECT_EQ(link->Command(visca::set_zoom_value(1, 0x4000)), 0);
  int zoom = -1;
  ASSERT_EQ(link->GetValue16(visca::get_zoom_value(1), &zoom), 0);
  EXPECT_EQ(zoom, 0x4000);
  EXPECT_EQ(link->Command(visca::set_focus_auto(1, 3)), 0);
  int mode = -1;
  ASSERT_EQ(link->GetByte(visca::get_focus_auto(1), &mode), 0);
  EXPECT_EQ(mode, 3);
  int ps = 0, ts = 0;
  ASSERT_EQ(link->GetMaxSpeed(1, &ps, &ts), 0);
  EXPECT_EQ(ps, 0x18);
  EXPECT_EQ(ts, 0x14);

  const std::vector<std::string> got = camera.Received();
  // at gives the index of the first log entry with that name, or got.size() when there is none. So
  // the second check proves the stop arrived, and the first proves it came after the up.
  auto at = [&](const std::string& name) { return std::find(got.begin(), got.end(), name) - got.begin(); };
  EXPECT_LT(at("pantilt_drive up 12 10"), at("pantilt_drive stop 12 10"));
  EXPECT_LT(at("pantilt_drive stop 12 10"), static_cast<long>(got.size()));
}

// For each fault, the fault is switched on, a command and then an inquiry are tried, and the fault
// is switched off again. An ACK without completion fails commands but not inquiries. Three faults
// in a row must produce one stderr line and one call of the silence hook.
TEST_P(ViscaLinkOver, ACameraThatFailsIsToldOnceAndTheNextRequestRuns) {
  FakeViscaCamera camera(GetParam());
  ASSERT_TRUE(camera.ok()) << camera.error();
  auto link = open_link(camera, GetParam());
  ASSERT_NE(link, nullptr);
  int told = 0;
  link->SetSilenceHook([&](const std::string&) { ++told; });

  struct Case {
    const char* name;
    std::function<void()> on, off;
    bool inquiries_fail;
  };
  const Case cases[] = {
      {"silent", [&] { camera.SetSilent(true); }, [&] { camera.SetSilent(false); }, true},
      {"garbage", [&] { camera.SendGarbage(true); }, [&] { camera.SendGarbage(false); }, true},
      {"ACK without completion", [&] { camera.SetAckOnly(true); }, [&] { camera.SetAckOnly(false); }, false},
  };
  ::testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.on();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(link->Command(visca::set_pantilt_left(1, 5, 5)), 0);
    int zoom = 0;
    EXPECT_EQ(link->GetValue16(visca::get_zoom_value(1), &zoom) != 0, c.inquiries_fail);
    // With kQuick's timeouts, both failing requests together finish in under 5 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "waits are bounded";
    c.off();
    EXPECT_EQ(link->Command(visca::set_pantilt_right(1, 5, 5)), 0) << "the camera works again";
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string line = "Error: VISCA camera at [" + camera.address() + "] did not answer.\n";
  EXPECT_EQ(err, line) << "at most once in 10 s";
  EXPECT_EQ(told, 1);

  // An error reply of code 0x41 to pantilt_home fails only that request; the next command
  // succeeds.
  camera.FailCommand("pantilt_home", 0x41);
  EXPECT_NE(link->Command(visca::set_pantilt_home(1)), 0) << "an error reply fails the request";
  EXPECT_EQ(link->Command(visca::set_zoom_stop(1)), 0);
}

INSTANTIATE_TEST_SUITE_P(Transports, ViscaLinkOver,
                         ::testing::Values(Transport::Tcp, Transport::Udp, Transport::Serial),
                         [](const ::testing::TestParamInfo<Transport>& info) {
                           return info.param == Transport::Tcp ? "Tcp" : info.param == Transport::Udp ? "Udp" : "Serial";
                         });

// Over UDP, a control_reset of type 0x0200 goes first. After it, commands go out as 0x0100 and
// inquiries as 0x0110, each with a sequence number larger than the one before.
TEST(ViscaLink, UdpResetsTheSequenceFirstAndNumbersEveryRequestUpward) {
  FakeViscaCamera camera(Transport::Udp);
  ASSERT_TRUE(camera.ok()) << camera.error();
  auto link = open_link(camera, Transport::Udp);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->Command(visca::set_pantilt_up(1, 3, 3)), 0);
  int zoom = 0;
  EXPECT_EQ(link->GetValue16(visca::get_zoom_value(1), &zoom), 0);
  EXPECT_EQ(link->Command(visca::set_pantilt_stop(1, 3, 3)), 0);
  std::vector<FakeViscaCamera::Entry> in;
  for (const auto& e : camera.Log())
    if (e.direction == FakeViscaCamera::Direction::Received) in.push_back(e);
  ASSERT_EQ(in.size(), 4u);
  EXPECT_EQ(in[0].name, "control_reset");
  EXPECT_EQ(in[0].udp_type, 0x0200);
  EXPECT_EQ(in[1].udp_type, 0x0100) << "a command";
  EXPECT_EQ(in[2].udp_type, 0x0110) << "an inquiry";
  EXPECT_EQ(in[3].udp_type, 0x0100);
  for (size_t i = 1; i < in.size(); ++i) EXPECT_GT(in[i].udp_sequence, in[i - 1].udp_sequence) << i;
}

// With two cameras in the chain, SetAddress counts 2, a position sent to camera 2 moves only
// camera 2, and address 3 fails.
TEST(ViscaLink, ASerialChainAddressesEachCamera) {
  FakeViscaCamera camera(Transport::Serial, 2);
  ASSERT_TRUE(camera.ok()) << camera.error();
  auto link = open_link(camera, Transport::Serial);
  ASSERT_NE(link, nullptr);
  int count = 0;
  ASSERT_EQ(link->SetAddress(&count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(link->Command(visca::clear_broadcast()), 0);
  EXPECT_EQ(link->Command(visca::set_pantilt_absolute_position(2, 1, 1, 300, -20)), 0);
  EXPECT_EQ(camera.GetState(2).pan, 300);
  EXPECT_EQ(camera.GetState(1).pan, 0);
  EXPECT_NE(link->Command(visca::set_pantilt_home(3)), 0) << "no third camera";
}

// After the fake drops the TCP connection, the next command fails and its error output is captured
// and dropped. The link then gets up to 30 tries, 100 ms apart (about 3 s), to reconnect.
TEST(ViscaLink, ATcpCameraThatWentAwayIsReconnected) {
  FakeViscaCamera camera(Transport::Tcp);
  ASSERT_TRUE(camera.ok()) << camera.error();
  auto link = open_link(camera, Transport::Tcp);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->Command(visca::set_zoom_stop(1)), 0);
  camera.CloseConnection();
  ::testing::internal::CaptureStderr();
  EXPECT_NE(link->Command(visca::set_zoom_stop(1)), 0);
  ::testing::internal::GetCapturedStderr();
  int result = 1;
  for (int i = 0; i < 30 && result != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    result = link->Command(visca::set_zoom_stop(1));
  }
  EXPECT_EQ(result, 0);
}

// With waits of 30 s and a camera that only ACKs, the command would otherwise hang. A byte written
// to the stop pipe after 200 ms must end the wait well within 10 s. The thread is joined before
// the pipe's ends are closed.
TEST(ViscaLink, AStopEndsAWaitAtOnce) {
  FakeViscaCamera camera(Transport::Tcp);
  ASSERT_TRUE(camera.ok()) << camera.error();
  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  auto link = open_link(camera, Transport::Tcp, stop[0], ViscaTimeouts{30000, 30000, 30000, 2000});
  ASSERT_NE(link, nullptr);
  camera.SetAckOnly(true);
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(write(stop[1], "x", 1), 1);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NE(link->Command(visca::set_pantilt_home(1)), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  stopper.join();
  close(stop[0]);
  close(stop[1]);
}

// Each address must be refused within 5 s with a non-empty reason. The addresses are TCP with no
// port, no host, port 0 or port 99999, a UDP port that is not a number, a FIFO, a plain file, a
// directory, a missing path, an empty string, and loopback port 1.
TEST(ViscaLink, AddressesThatAreNoCameraAreRefusedWithAReason) {
  TempWorkDir dir;
  ASSERT_TRUE(dir.ok());
  mkfifo("fifo", 0600);
  close(open("file", O_CREAT | O_WRONLY, 0600));
  mkdir("folder", 0700);
  for (const char* address : {"tcp://127.0.0.1", "tcp://:5678", "tcp://127.0.0.1:0", "tcp://127.0.0.1:99999",
                              "udp://127.0.0.1:port", "fifo", "file", "folder", "missing", "", "tcp://127.0.0.1:1"}) {
    std::string why;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ViscaLink::Open(address, "", -1, &why, kQuick), nullptr) << address;
    EXPECT_FALSE(why.empty()) << address;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << address;
  }
  ViscaAddress a;
  std::string why;
  // A ":1" after a serial device path is removed from the path and sets no_reply.
  ASSERT_TRUE(parse_visca_address("/dev/ttyUSB0:1", "", &a, &why));
  EXPECT_TRUE(a.no_reply);
  EXPECT_EQ(a.path, "/dev/ttyUSB0");
  // The second argument gives the local host and port of a UDP link.
  ASSERT_TRUE(parse_visca_address("udp://10.0.0.9:52381", "10.0.0.2:6000", &a, &why));
  EXPECT_EQ(a.host, "10.0.0.9");
  EXPECT_EQ(a.port, 52381);
  EXPECT_EQ(a.local_host, "10.0.0.2");
  EXPECT_EQ(a.local_port, 6000);
}

}  // namespace
