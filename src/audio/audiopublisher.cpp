#include "audio/audiopublisher.h"

#include <cstdio>
#include <cstring>

#include "audio/audiolistener.h"
#include "base/stringwriters.h"
#include "net/processconnect.h"
#include "net/processsocket.h"
#include "settings/log.h"

namespace {

constexpr int kStatusMethodNotAllowed = 405;
constexpr int kStatusOK = 200;
// A caught-up publisher looks at its stop request at least this often.
constexpr unsigned int kWaitSliceMs = 200;

// The number in an answer's status line ("HTTP/1.0 200 OK"); 0 when none.
int StatusOf(const char* line)
{
  const char* space = std::strchr(line, ' ');
  return std::strncmp(line, "HTTP/", 5) == 0 && space != nullptr ? ttoi(space + 1) : 0;
}

}  // namespace

void LAudioPublisher::Start(const LAudioQueue& queue, const char* url, const char* name)
{
  Stop();
  if (url[0] == 0)
    return;
  if (!target_.Parse(url)) {
    // The address holds the password: it is not logged.
    LOGERRORF("Publishing %s: the address is not of the form http://source:password@host:port/mount.", name);
    return;
  }
  queue_ = &queue;
  tlstrcpy(name_, name);
  // The name goes into a header line: no line break may end it early.
  for (char* c = name_; *c != 0; ++c)
    if (static_cast<unsigned char>(*c) < ' ')
      *c = ' ';
  if (batch_ == nullptr)
    batch_.reset(new unsigned char[kListenerBatchBytes]);
  StartNormal();
}

void LAudioPublisher::Stop()
{
  StopThreadNow();
  publishing_.store(false, std::memory_order_release);
}

LAudioPublisher::LLogIn LAudioPublisher::LogIn(LIPSocketTCP& socket, const char* method, int& status)
{
  status = 0;
  if (ProcessConnect(Self(), socket, target_.host, kIcecastDefaultPort, kConnectMs) != kProcessDone)
    return LLogIn::Failed;
  char request[5 * kPathSize];
  std::snprintf(request, sizeof request,
                "%s %s HTTP/1.%c\r\nHost: %s\r\nAuthorization: Basic %s\r\nUser-Agent: Velorin\r\n"
                "Content-Type: audio/mpeg\r\nice-name: %s\r\nice-public: 0\r\n\r\n",
                method, target_.mount, std::strcmp(method, "PUT") == 0 ? '1' : '0', target_.host, target_.authorization,
                name_);
  if (ProcessSendString(Self(), socket, request, kAnswerMs) != kProcessDone)
    return LLogIn::Failed;
  // One deadline for the status line and the headers after it.
  const int64_t deadline = GetMonotonicMs() + kAnswerMs;
  char line[kPathSize];
  if (ProcessRecvLine(Self(), socket, line, kAnswerMs) != kProcessDone)
    return LLogIn::Failed;
  status = StatusOf(line);
  if (status == kStatusMethodNotAllowed)
    return LLogIn::MethodNotAllowed;
  if (status != kStatusOK)
    return LLogIn::Refused;
  do {
    const int64_t left = deadline - GetMonotonicMs();
    if (left <= 0 || ProcessRecvLine(Self(), socket, line, static_cast<int>(left)) != kProcessDone)
      return LLogIn::Failed;
  } while (line[0] != 0);
  return LLogIn::Accepted;
}

void LAudioPublisher::Stream(LIPSocketTCP& socket)
{
  LAudioListener listener(*queue_);
  while (!IsToStop()) {
    const LListenerBatch gathered = listener.Gather(batch_.get(), kListenerBatchBytes);
    if (gathered.size > 0 && ProcessSendInPieces(Self(), LIPSocketTCPRef(socket.GetSocket()), batch_.get(),
                                                 static_cast<unsigned int>(gathered.size), kSendMs,
                                                 static_cast<unsigned int>(gathered.size)) != kProcessDone)
      return;
    if (gathered.caughtUp)
      listener.WaitForData(kWaitSliceMs);
  }
}

void LAudioPublisher::ThreadFunction()
{
  unsigned int pause = kFirstRetryMs;
  while (!IsToStop()) {
    LIPSocketTCP socket;
    int status = 0;
    LLogIn result = LogIn(socket, "PUT", status);
    if (result == LLogIn::MethodNotAllowed)
      result = LogIn(socket, "SOURCE", status);  // servers before Icecast 2.4.0
    if (IsToStop())
      return;
    if (result == LLogIn::Accepted) {
      LOGF("Publishing %s to %s", name_, target_.shown);
      publishing_.store(true, std::memory_order_release);
      Stream(socket);
      publishing_.store(false, std::memory_order_release);
      if (IsToStop())
        return;
      pause = kFirstRetryMs;
      LOGERRORF("Publishing %s to %s: connection lost; trying again in %u s.", name_, target_.shown, pause / 1000);
    } else if (status != 0) {
      LOGERRORF("Publishing %s to %s: the server answered %d; trying again in %u s.", name_, target_.shown, status,
                pause / 1000);
    } else {
      LOGERRORF("Publishing %s to %s: no connection; trying again in %u s.", name_, target_.shown, pause / 1000);
    }
    socket.Close();
    if (!Pause(pause))
      return;
    if (result != LLogIn::Accepted)
      pause = pause * 2 < kMaxRetryMs ? pause * 2 : kMaxRetryMs;
  }
}
