// Publishing a live input to a real Icecast 2 server (Debian's icecast2,
// started here on a free port with its own configuration, as an ordinary
// user because it refuses to run as root): a listener of the server's mount
// hears the input's tone; a server that dies and comes back gets the source
// back; a wrong password is logged once per attempt while the pauses
// double, and the local listeners never notice.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

#include "alsa/testalsa.h"
#include "audio/audioengine.h"
#include "audio/audiopublisher.h"
#include "audio/capturetest.h"
#include "audio/mp3check.h"
#include "audio/queuefollow.h"
#include "base/uniquefd.h"
#include "settings/configkeys.h"
#include "settings/settings.h"

namespace {

using Clock = std::chrono::steady_clock;

bool CanConnect(unsigned short port)
{
  LUniqueFD s(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return connect(s.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

unsigned short FreePort()
{
  LUniqueFD s(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(s.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(s.Get(), reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

// One Icecast 2 server with source password "hackme", as user nobody.
class LIcecast {
public:
  LIcecast() : port_(FreePort())
  {
    char folder[] = "/tmp/icecast.XXXXXX";
    folder_ = mkdtemp(folder);
    chmod(folder_.c_str(), 0777);  // its logs, written as nobody
    std::ofstream(folder_ + "/icecast.xml")
        << "<icecast><location>test</location><admin>test@localhost</admin>"
           "<limits><clients>10</clients><sources>2</sources></limits>"
           "<authentication><source-password>hackme</source-password><admin-user>admin</admin-user>"
           "<admin-password>admin</admin-password></authentication><hostname>127.0.0.1</hostname>"
           "<listen-socket><port>"
        << port_
        << "</port><bind-address>127.0.0.1</bind-address></listen-socket>"
           "<paths><basedir>/usr/share/icecast2</basedir><logdir>"
        << folder_
        << "</logdir><webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin</adminroot>"
           "</paths><logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>2</loglevel>"
           "</logging><security><chroot>0</chroot></security></icecast>";
  }
  ~LIcecast() { Kill(); }
  LIcecast(const LIcecast&) = delete;
  LIcecast& operator=(const LIcecast&) = delete;

  // Starts the server and waits until it accepts connections.
  bool Start()
  {
    const std::string config = folder_ + "/icecast.xml";
    pid_ = fork();
    if (pid_ == 0) {
      execlp("setpriv", "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "icecast2", "-c",
             config.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!CanConnect(port_) && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return CanConnect(port_);
  }
  void Kill()
  {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  std::string Url(const std::string& password) const
  {
    return "http://source:" + password + "@127.0.0.1:" + std::to_string(port_) + "/velorin.mp3";
  }
  std::string Shown() const { return "127.0.0.1:" + std::to_string(port_) + "/velorin.mp3"; }
  unsigned short Port() const { return port_; }

private:
  unsigned short port_;
  std::string folder_;
  pid_t pid_ = -1;
};

size_t Count(const std::string& text, const std::string& what)
{
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
    ++count;
  return count;
}

bool LogCountReaches(const std::string& what, size_t count, int seconds)
{
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (Count(ReadLogText(), what) < count && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return Count(ReadLogText(), what) >= count;
}

// A local listener of one queue, counting what it is sent.
class LLocalListener {
public:
  explicit LLocalListener(const LAudioQueue& queue)
  {
    thread_ = std::thread([this, &queue] {
      FollowQueue(*this, queue, [this](const void*, unsigned int size) {
        bytes_ += size;
        return LProcessResult(kProcessDone);
      });
    });
  }
  ~LLocalListener()
  {
    stop_ = true;
    thread_.join();
  }
  bool IsToStop() const { return stop_.load(); }
  size_t Bytes() const { return bytes_.load(); }

private:
  std::atomic<bool> stop_{false};
  std::atomic<size_t> bytes_{0};
  std::thread thread_;
};

class AudioPublisherTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    TestAlsaSetCard(0, "sine:1000:0.5");
    LSettingSet(VLKeys::LiveSources, 1);
    LSettingSetString("Live", "Device1Device", "Velorin Test Card 0");
    LSettingSet(VLKeys::LivePublishKBPS, 1, 56);
    ASSERT_TRUE(icecast_.Start()) << "icecast2 did not start";
  }

  LTestAlsaCards cards_;
  LIcecast icecast_;
};

TEST_F(AudioPublisherTest, IcecastListenersHearTheInputAndTheSourceComesBackAfterARestart)
{
  LSettingSet(VLKeys::LivePublishURL, 1, icecast_.Url("hackme").c_str());
  LAudioEngine engine;
  engine.Start();
  const std::string connected = "Publishing Velorin Live 1 to " + icecast_.Shown() + "\r\n";
  ASSERT_TRUE(LogCountReaches(connected, 1, 10));

  const std::string mp3 = "/tmp/icecast-listener.mp3";
  std::system(("curl -s --max-time 4 -o " + mp3 + " http://127.0.0.1:" + std::to_string(icecast_.Port()) +
               "/velorin.mp3")
                  .c_str());
  std::vector<int16_t> pcm = DecodeMp3File(mp3);
  ASSERT_GT(pcm.size(), 44100u * 2);
  EXPECT_NEAR(ToneFrequency(pcm, 44100, 4410, pcm.size() - 4410), 1000.0, 10.0);

  // The server dies and is started again: the source comes back after the
  // first pause (1 s), or the next when the server was not up yet.
  icecast_.Kill();
  EXPECT_TRUE(LogCountReaches("Publishing Velorin Live 1 to " + icecast_.Shown() +
                                  ": connection lost; trying again in 1 s.",
                              1, 10));
  ASSERT_TRUE(icecast_.Start());
  EXPECT_TRUE(LogCountReaches(connected, 2, 10));
  engine.Stop();
}

TEST_F(AudioPublisherTest, WrongPasswordIsLoggedOncePerAttemptAndLocalListenersGoOn)
{
  LSettingSet(VLKeys::LivePublishURL, 1, icecast_.Url("wrong").c_str());
  LAudioEngine engine;
  engine.Start();
  LLocalListener local(*engine.GetAudioQueue(0, 56));
  const auto start = Clock::now();
  const std::string refused = "Publishing Velorin Live 1 to " + icecast_.Shown() + ": the server answered 401;";
  // Attempts at 0, 1 and 3 s; the fourth waits until 7 s.
  ASSERT_TRUE(LogCountReaches(refused, 3, 15));
  const std::string log = ReadLogText();
  EXPECT_EQ(Count(log, refused), 3u);
  for (const char* pause : {"trying again in 1 s.", "trying again in 2 s.", "trying again in 4 s."})
    EXPECT_EQ(Count(log, refused + " " + pause), 1u) << pause;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // 7 kB/s at 56 kbit/s, less the first second's start.
  EXPECT_GT(static_cast<double>(local.Bytes()), 56000 / 8 * (seconds - 1) * 0.8);
  engine.Stop();
}

// A server of the time before PUT: it answers 405 to PUT, so the publisher
// logs in again with SOURCE, sending the same headers.
TEST(AudioPublisherSource, ServerAnswering405GetsTheSourceMethod)
{
  LUniqueFD listening(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listening.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listening.Get(), 2), 0);
  getsockname(listening.Get(), reinterpret_cast<sockaddr*>(&address), &length);
  const std::string port = std::to_string(ntohs(address.sin_port));

  LAudioQueue queue;  // never started: the log-in is all there is
  LAudioPublisher publisher;
  publisher.Start(queue, ("http://source:hackme@127.0.0.1:" + port + "/m").c_str(), "Studio\r\nX: y");
  std::vector<std::string> heads;
  std::vector<LUniqueFD> kept;
  for (const char* answer : {"HTTP/1.1 405 Method Not Allowed\r\n\r\n", "HTTP/1.0 200 OK\r\n\r\n"}) {
    LUniqueFD peer(accept4(listening.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && recv(peer.Get(), &c, 1, 0) == 1)
      head += c;
    heads.push_back(head);
    send(peer.Get(), answer, std::strlen(answer), MSG_NOSIGNAL);
    kept.push_back(std::move(peer));
  }
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!publisher.IsPublishing() && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(publisher.IsPublishing());
  publisher.Stop();
  const std::string headers = "\r\nHost: 127.0.0.1:" + port +
                              "\r\nAuthorization: Basic c291cmNlOmhhY2ttZQ==\r\nUser-Agent: Velorin\r\n"
                              "Content-Type: audio/mpeg\r\nice-name: Studio  X: y\r\nice-public: 0\r\n\r\n";
  EXPECT_EQ(heads[0], "PUT /m HTTP/1.1" + headers);
  EXPECT_EQ(heads[1], "SOURCE /m HTTP/1.0" + headers);
}

} // namespace
