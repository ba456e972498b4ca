#pragma once
// A local stand-in for the product's servers: listens on loopback, records every request as one
// JSON line, and answers the statistics, configuration and report requests the way the real
// servers do, or badly on purpose (knobs). Tests start it in-process or as the report-server
// program; see README.md.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace report_server {

// How a route answers. Route names: "dot" (GET /dot), "config" (GET on the configuration
// path), "dogsun" (POST /pc/orvywp/dogsun), "other" (everything else).
struct Knobs {
  int delayMs = 0;       // wait before answering
  int status = 0;        // 0: the route's normal status
  bool nonJson = false;  // answer a text that is not JSON
  bool garbage = false;  // answer random bytes, NULs included
  bool reset = false;    // send the headers, then drop the connection in the middle of the body
  bool huge = false;     // answer a body far larger than any client should keep (64 MiB, streamed)
};

struct Record {
  std::string time;  // ISO 8601, UTC, milliseconds
  std::string method;
  std::string path;   // decoded
  std::string query;  // the raw query exactly as received, without the "?"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::vector<std::pair<std::string, std::string>> fields;  // form fields, decoded
  std::string report;                                       // "dogsun": the decrypted report text
  std::string check;                                        // "dogsun": "ok" or what is wrong with the report
  std::string route;
};

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;                      // 0: an ephemeral port
  std::filesystem::path recordFile;  // JSON lines; none when empty
  std::string configPath = "/pc/orvywp/uninstall_config";
  // Answers to the configuration requests by arrival order; after the last, {"errno":1}.
  std::vector<std::string> configAnswers;
  // "dogsun" answers Base64(Blowfish-ECB(key, {"mid2":"<mid2 of the report>"})) unless this
  // is set, then that text (encrypted the same way).
  std::string reportAnswer;
  std::map<std::string, Knobs> knobs;
};

inline constexpr const char* kReportKey = "4f7d2a18-9b3e-4c61-8a05-d2e6b917c3f4";
inline constexpr const char* kReportPath = "/pc/orvywp/dogsun";

// The report checks, shared with the tests: Base64 and Blowfish-ECB by OpenSSL.
std::string EncryptReportText(const std::string& plain);
// False when the text is not Base64 or not a whole number of blocks.
bool DecryptReportText(const std::string& base64, std::string& plain);
// "ok", or what is wrong: members, their order, their types.
std::string CheckReport(const std::string& json);
std::string RecordToJson(const Record& record);

class Server {
 public:
  explicit Server(Options options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  bool Start(std::string& error);
  int Port() const { return port_; }
  void Stop();
  // Serves until Stop (for the program).
  void Wait();

  std::vector<Record> Records() const;
  // Waits until at least `count` requests were recorded; false on time-out.
  bool WaitForRecords(size_t count, int timeoutMs) const;

 private:
  struct Impl;
  void Add(Record record);
  Options options_;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::vector<Record> records_;
  size_t configServed_ = 0;
};

}  // namespace report_server
