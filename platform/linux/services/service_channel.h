#pragma once
// The control channel between the manager's callers and a service program: the program's
// dispatcher listens on an abstract local socket named in the service's run state; a control is
// one request (the code) and one answer (the handler's result).
#include <string>

#include "platform/types.h"

namespace win::backend {

// The environment variable through which the manager tells a program which service it runs.
inline constexpr const char* kServiceNameEnvVar = "ORVY_SERVICE_NAME";

// False when the program cannot be reached or does not answer within timeoutMs.
bool SendServiceControl(const std::string& channel, DWORD control, DWORD timeoutMs, DWORD* answer);

// The dispatcher's end: a listening socket with a fresh name. -1 on failure.
int ListenForControls(std::string* channel);
// Takes one control from a connection ready on `listener`; the connection is returned in *peer.
bool ReceiveControl(int listener, int* peer, DWORD* control);
void AnswerControl(int peer, DWORD answer);

}  // namespace win::backend
