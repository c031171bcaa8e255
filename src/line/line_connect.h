#pragma once
// A caller's line that the door connects to itself: a BBS that relays its caller through a
// listening TCP port or Unix socket (TARVEX_COMn=tcp:HOST:PORT or unix:PATH) and waits there
// for the door.
#include <string>

namespace tarvex {

struct ConnectTarget {
  bool unixSocket = false;
  std::string host;  // tcp: a name or a numeric address, an IPv6 one without its brackets
  std::string port;  // tcp: the digits of a port 1-65535
  std::string path;  // unix: the socket's path
};

// True when the TARVEX_COMn value asks for a connection ("tcp:..." or "unix:...").
bool IsConnectName(const std::string& name);

// "tcp:HOST:PORT" (HOST a name, an IPv4 address or an IPv6 address in brackets) or
// "unix:PATH". False, with what is wrong in error, for any other form.
bool ParseConnectTarget(const std::string& name, ConnectTarget& target, std::string& error);

// How long the door tries before it gives up on a BBS that does not answer.
constexpr int kConnectTimeoutMs = 5000;

// A connected stream socket, blocking and close-on-exec; every address the host resolves to is
// tried in turn within timeoutMs altogether. -1, with the reason, when no connection was made.
int ConnectToTarget(const ConnectTarget& target, int timeoutMs, std::string& error);

}  // namespace tarvex
