// A service program for the service manager tests. Its arguments (from the service's
// ImagePath):
//   refuse        never accept the stop control
//   log <file>    append one line per event to a host file: "main", "control <n>", "end"
//   noconnect     exit at once without connecting to the manager
//   slowstop <ms> report STOP_PENDING on the stop control and SERVICE_STOPPED that much later
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "platform/services.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace {

using namespace win;

bool g_refuse = false;
int g_slowStopMs = 0;
std::string g_log;
SERVICE_STATUS_HANDLE g_status = nullptr;
HANDLE g_stop = nullptr;

void Log(const std::string& line) {
  if (g_log.empty()) return;
  std::ofstream(g_log, std::ios::app) << line << "\n";
}

void Report(DWORD state, DWORD accepted) {
  SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, state, accepted, 0, 0, 0, 0};
  SetServiceStatus(g_status, &status);
}

DWORD Handler(DWORD control, DWORD, void*, void*) {
  Log("control " + std::to_string(control));
  if (control == SERVICE_CONTROL_STOP) {
    if (g_refuse) return ERROR_CALL_NOT_IMPLEMENTED;
    Report(SERVICE_STOP_PENDING, 0);
    SetEvent(g_stop);
    return ERROR_SUCCESS;
  }
  return control == SERVICE_CONTROL_INTERROGATE ? ERROR_SUCCESS : ERROR_CALL_NOT_IMPLEMENTED;
}

void Main(DWORD, LPWSTR* argv) {
  Log("main");
  g_status = RegisterServiceCtrlHandlerExW(argv[0], Handler, nullptr);
  Report(SERVICE_RUNNING, g_refuse ? 0 : SERVICE_ACCEPT_STOP);
  WaitForSingleObject(g_stop, INFINITE);
  if (g_slowStopMs) Sleep(static_cast<DWORD>(g_slowStopMs));
  Log("end");
  Report(SERVICE_STOPPED, 0);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "refuse")) g_refuse = true;
    if (!std::strcmp(argv[i], "noconnect")) return 3;
    if (!std::strcmp(argv[i], "log") && i + 1 < argc) g_log = argv[++i];
    if (!std::strcmp(argv[i], "slowstop") && i + 1 < argc) g_slowStopMs = std::atoi(argv[++i]);
  }
  g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  char16_t name[] = u"";
  SERVICE_TABLE_ENTRYW table[] = {{name, Main}, {nullptr, nullptr}};
  if (!StartServiceCtrlDispatcherW(table)) {
    Log("dispatcher failed " + std::to_string(GetLastError()));
    return 2;
  }
  return 0;
}
