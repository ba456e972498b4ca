// report-server: the product's servers on this machine, for tests and demos.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tools/report_server/report_server.h"

namespace {

const char kHelp[] = R"(report-server: a local stand-in for the product's statistics, configuration and report servers.

  report-server [options]

Listens on loopback, writes every request as one JSON line (time, route, method, path, the raw
query exactly as received, headers, body, decoded form fields, and for the report the decrypted
text and its check) and answers:
  GET  /dot                    200 "ok" (statistics)
  GET  <config path>           the next --config-answer, by arrival order; then {"errno":1}
  POST /pc/orvywp/dogsun       field "data" = Base64(Blowfish-ECB(report key, JSON)) is decrypted with
                               OpenSSL and checked (members type, pid, mid, mid2, appver, modver,
                               appname in that order); the answer is the same encryption of
                               {"mid2":"<its mid2>"} or of --report-answer
  anything else                404

Options:
  --host ADDRESS           address to listen on (127.0.0.1)
  --port N                 port to listen on (0: an ephemeral one, the default)
  --port-file FILE         write the port there once listening
  --record FILE            append the JSON lines there (else to standard output)
  --config-path PATH       path of the configuration requests (/pc/orvywp/uninstall_config)
  --config-answer JSON     one answer to a configuration request (repeat, in order)
  --report-answer TEXT     plain text to encrypt as the report's answer
Knobs, each for a route dot, config, dogsun or other:
  --delay ROUTE=MS         wait that long before answering (past 2000 or 30000 to force time-outs)
  --status ROUTE=CODE      answer with this HTTP status
  --non-json ROUTE         answer an HTML text
  --garbage ROUTE          answer 4096 random bytes
  --reset ROUTE            send the headers and half the body, then drop the connection
  --huge ROUTE             stream a 64 MiB body

Stops on SIGINT or SIGTERM.

Watch a demo run: point the product's host names at 127.0.0.1 in the machine's hosts file
(C:\Windows\System32\drivers\etc\hosts), map port 80 to this server's port in machine.json
("network": {"loopbackPorts": {"80": PORT}}), start report-server --port PORT, run the demo.
)";

bool SplitRoute(const std::string& text, std::string& route, std::string& value) {
  const auto eq = text.find('=');
  if (eq == std::string::npos) return false;
  route = text.substr(0, eq);
  value = text.substr(eq + 1);
  return true;
}

int Usage(const std::string& message) {
  std::fprintf(stderr, "report-server: %s (see --help)\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  report_server::Options options;
  std::string portFile;
  bool toStdout = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto next = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string value, route, number;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (arg == "--host" && next(value)) {
      options.host = value;
    } else if (arg == "--port" && next(value)) {
      options.port = std::atoi(value.c_str());
    } else if (arg == "--port-file" && next(value)) {
      portFile = value;
    } else if (arg == "--record" && next(value)) {
      options.recordFile = value;
      toStdout = false;
    } else if (arg == "--config-path" && next(value)) {
      options.configPath = value;
    } else if (arg == "--config-answer" && next(value)) {
      options.configAnswers.push_back(value);
    } else if (arg == "--report-answer" && next(value)) {
      options.reportAnswer = value;
    } else if ((arg == "--delay" || arg == "--status") && next(value)) {
      if (!SplitRoute(value, route, number)) return Usage(arg + " takes ROUTE=NUMBER");
      (arg == "--delay" ? options.knobs[route].delayMs : options.knobs[route].status) = std::atoi(number.c_str());
    } else if ((arg == "--non-json" || arg == "--garbage" || arg == "--reset" || arg == "--huge") && next(route)) {
      auto& knobs = options.knobs[route];
      (arg == "--non-json"  ? knobs.nonJson
       : arg == "--garbage" ? knobs.garbage
       : arg == "--reset"   ? knobs.reset
                            : knobs.huge) = true;
    } else {
      return Usage("unexpected argument \"" + arg + "\"");
    }
  }
  if (toStdout) options.recordFile = "/dev/stdout";

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  report_server::Server server(options);
  std::string error;
  if (!server.Start(error)) {
    std::fprintf(stderr, "report-server: %s\n", error.c_str());
    return 1;
  }
  if (!portFile.empty()) std::ofstream(portFile) << server.Port() << '\n';
  std::fprintf(stderr, "report-server: listening on http://%s:%d\n", options.host.c_str(), server.Port());
  int received = 0;
  sigwait(&signals, &received);
  server.Stop();
  return 0;
}
