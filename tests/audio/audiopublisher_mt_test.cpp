// Publishing a live input to a real Icecast 2 server, run as nobody (it refuses root).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>

#include "alsa/testalsa.h"
#include "audio/audioengine.h"
#include "audio/audiopublisher.h"
#include "audio/audiotest.h"
#include "audio/mp3check.h"
#include "settings/configkeys.h"
#include "settings/settings.h"

namespace {

class LIcecast {
public:
  LIcecast()
  {
    char folder[] = "/tmp/icecast.XXXXXX";
    folder_ = mkdtemp(folder);
    chmod(folder_.c_str(), 0777);  // its logs, written as nobody
    WriteWhole(folder_ + "/icecast.xml",
               "<icecast><location>test</location><admin>test@localhost</admin><limits><clients>10</clients>"
               "<sources>2</sources></limits><authentication><source-password>hackme</source-password>"
               "<admin-user>admin</admin-user><admin-password>admin</admin-password></authentication>"
               "<hostname>127.0.0.1</hostname><listen-socket><port>" +
                   std::to_string(port_) +
                   "</port><bind-address>127.0.0.1</bind-address></listen-socket><paths>"
                   "<basedir>/usr/share/icecast2</basedir><logdir>" +
                   folder_ +
                   "</logdir><webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin"
                   "</adminroot></paths><logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog>"
                   "<loglevel>2</loglevel></logging><security><chroot>0</chroot></security></icecast>");
  }
  ~LIcecast() { Kill(); }

  bool Start()
  {
    const std::string config = folder_ + "/icecast.xml";
    pid_ = fork();
    if (pid_ == 0) {
      execlp("setpriv", "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "icecast2", "-c",
             config.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return WaitFor([&] { return std::system(("curl -s -o /dev/null http://" + Shown()).c_str()) == 0; });
  }
  void Kill()
  {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  std::string Url(const std::string& password) const { return "http://source:" + password + "@" + Shown(); }
  std::string Shown() const { return "127.0.0.1:" + std::to_string(port_) + "/velorin.mp3"; }

private:
  unsigned short port_ = nettest::FreePort();
  std::string folder_;
  pid_t pid_ = -1;
};

bool LogCountReaches(const std::string& what, size_t count, int seconds)
{
  return WaitFor([&] { return CountOf(ReadLogText(), what) >= count; }, seconds);
}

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
  ASSERT_TRUE(LogCountReaches(connected, 1, 20));
  std::vector<int16_t> pcm =
      DecodeMp3Bytes(CommandOutput("curl -s --max-time 4 http://" + icecast_.Shown() + "; true"));
  ASSERT_GT(pcm.size(), 44100u * 2);
  EXPECT_NEAR(ToneFrequency(pcm, 44100, 4410, pcm.size() - 4410), 1000.0, 10.0);
  icecast_.Kill();
  EXPECT_TRUE(LogCountReaches(
      "Publishing Velorin Live 1 to " + icecast_.Shown() + ": connection lost; trying again in 1 s.", 1, 20));
  ASSERT_TRUE(icecast_.Start());
  // Retries double from 1 s: a slow restart may meet the 32 s attempt.
  EXPECT_TRUE(LogCountReaches(connected, 2, 90)) << ReadLogText();
  engine.Stop();
}

TEST_F(AudioPublisherTest, WrongPasswordIsLoggedOncePerAttemptAndLocalListenersGoOn)
{
  LSettingSet(VLKeys::LivePublishURL, 1, icecast_.Url("wrong").c_str());
  LAudioEngine engine;
  engine.Start();
  LQueueReader local(*engine.GetAudioQueue(0, 56));
  const std::string refused = "Publishing Velorin Live 1 to " + icecast_.Shown() + ": the server answered 401;";
  // Attempts at 0, 1 and 3 s; the fourth waits until 7 s.
  EXPECT_TRUE(LogCountReaches(refused, 3, 30));
  const std::string log = ReadLogText();
  EXPECT_EQ(CountOf(log, refused), 3u);
  for (const char* pause : {"trying again in 1 s.", "trying again in 2 s.", "trying again in 4 s."})
    EXPECT_EQ(CountOf(log, refused + " " + pause), 1u) << pause;
  EXPECT_GT(local.Bytes().size(), 56u * 125) << "three seconds passed: more than a second of audio";
  engine.Stop();
}

// A server of the time before PUT answers 405: the publisher logs in again with SOURCE, sending the same headers.
TEST(AudioPublisherSource, ServerAnswering405GetsTheSourceMethod)
{
  nettest::Listener server;
  const std::string port = std::to_string(server.Port());
  LAudioQueue queue;  // never started: the log-in is all there is
  LAudioPublisher publisher;
  publisher.Start(queue, ("http://source:hackme@127.0.0.1:" + port + "/m").c_str(), "Studio\r\nX: y");
  std::vector<std::string> heads;
  std::vector<LUniqueFD> kept;
  for (std::string answer : {"HTTP/1.1 405 Method Not Allowed\r\n\r\n", "HTTP/1.0 200 OK\r\n\r\n"}) {
    LUniqueFD peer(server.Accept());
    std::string head;
    for (char c; head.find("\r\n\r\n") == std::string::npos && recv(peer.Get(), &c, 1, 0) == 1;)
      head += c;
    heads.push_back(head);
    send(peer.Get(), answer.data(), answer.size(), MSG_NOSIGNAL);
    kept.push_back(std::move(peer));
  }
  EXPECT_TRUE(WaitFor([&] { return publisher.IsPublishing(); }));
  publisher.Stop();
  const std::string headers = "\r\nHost: 127.0.0.1:" + port +
                              "\r\nAuthorization: Basic c291cmNlOmhhY2ttZQ==\r\nUser-Agent: Velorin\r\n"
                              "Content-Type: audio/mpeg\r\nice-name: Studio  X: y\r\nice-public: 0\r\n\r\n";
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(heads[0], "PUT /m HTTP/1.1" + headers);
  EXPECT_EQ(heads[1], "SOURCE /m HTTP/1.0" + headers);
}

}  // namespace
