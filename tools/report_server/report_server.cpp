#include "tools/report_server/report_server.h"

#define OPENSSL_SUPPRESS_DEPRECATED  // the low-level Blowfish calls: an independent check of ours
#include <cjson/cJSON.h>
#include <httplib.h>
#include <openssl/blowfish.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <thread>

namespace report_server {
namespace {

struct JsonDeleter {
  void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using Json = std::unique_ptr<cJSON, JsonDeleter>;

std::string Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return text;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string FormDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && Hex(text[i + 1]) >= 0 && Hex(text[i + 2]) >= 0) {
      out += static_cast<char>(Hex(text[i + 1]) * 16 + Hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> ParseForm(std::string_view body) {
  std::vector<std::pair<std::string, std::string>> fields;
  while (!body.empty()) {
    const size_t amp = body.find('&');
    const std::string_view pair = body.substr(0, amp);
    const size_t eq = pair.find('=');
    if (!pair.empty()) {
      fields.emplace_back(FormDecode(pair.substr(0, eq)),
                          eq == std::string_view::npos ? "" : FormDecode(pair.substr(eq + 1)));
    }
    if (amp == std::string_view::npos) break;
    body.remove_prefix(amp + 1);
  }
  return fields;
}

std::string Crypt(const std::string& data, int direction) {
  BF_KEY key;
  BF_set_key(&key, static_cast<int>(std::strlen(kReportKey)), reinterpret_cast<const unsigned char*>(kReportKey));
  std::string out(data.size(), '\0');
  for (size_t i = 0; i + 8 <= data.size(); i += 8) {
    BF_ecb_encrypt(reinterpret_cast<const unsigned char*>(data.data() + i), reinterpret_cast<unsigned char*>(&out[i]),
                   &key, direction);
  }
  return out;
}

bool IsLowerHex(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::string EncryptReportText(const std::string& plain) {
  std::string padded = plain;
  padded.resize((plain.size() + 7) / 8 * 8, '\0');
  const std::string cipher = Crypt(padded, BF_ENCRYPT);
  std::string out(4 * ((cipher.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(cipher.data()), static_cast<int>(cipher.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

bool DecryptReportText(const std::string& base64, std::string& plain) {
  if (base64.empty() || base64.size() % 4 != 0) return false;
  std::string bytes(base64.size() / 4 * 3 + 1, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                reinterpret_cast<const unsigned char*>(base64.data()), static_cast<int>(base64.size()));
  if (n < 0) return false;
  size_t length = static_cast<size_t>(n);
  if (base64.ends_with("==")) {
    length -= 2;
  } else if (base64.ends_with("=")) {
    length -= 1;
  }
  bytes.resize(length);
  if (length == 0 || length % 8 != 0) return false;
  plain = Crypt(bytes, BF_DECRYPT);
  while (!plain.empty() && plain.back() == '\0') plain.pop_back();
  return true;
}

std::string CheckReport(const std::string& text) {
  Json json(cJSON_Parse(text.c_str()));
  if (!json || !cJSON_IsObject(json.get())) return "the report is not a JSON object";
  static const char* const kOrder[] = {"type", "pid", "mid", "mid2", "appver", "modver", "appname"};
  const cJSON* item = json->child;
  for (const char* name : kOrder) {
    if (!item) return std::string("member \"") + name + "\" is missing";
    if (std::strcmp(item->string, name) != 0) {
      return std::string("member \"") + item->string + "\" stands where \"" + name + "\" belongs";
    }
    if (!cJSON_IsString(item)) return std::string("member \"") + name + "\" is not a string";
    item = item->next;
  }
  if (item) return std::string("unexpected member \"") + item->string + "\"";
  const std::string mid = cJSON_GetObjectItemCaseSensitive(json.get(), "mid")->valuestring;
  const std::string mid2 = cJSON_GetObjectItemCaseSensitive(json.get(), "mid2")->valuestring;
  if (mid.size() != 32 || !IsLowerHex(mid)) return "mid is not 32 lower-case hexadecimal digits";
  if (mid2.size() != 44 || !IsLowerHex(mid2)) return "mid2 is not 44 lower-case hexadecimal digits";
  if (std::strcmp(cJSON_GetObjectItemCaseSensitive(json.get(), "appname")->valuestring, "orvywp") != 0) {
    return "appname is not \"orvywp\"";
  }
  return "ok";
}

std::string RecordToJson(const Record& r) {
  Json json(cJSON_CreateObject());
  cJSON_AddStringToObject(json.get(), "time", r.time.c_str());
  cJSON_AddStringToObject(json.get(), "route", r.route.c_str());
  cJSON_AddStringToObject(json.get(), "method", r.method.c_str());
  cJSON_AddStringToObject(json.get(), "path", r.path.c_str());
  cJSON_AddStringToObject(json.get(), "query", r.query.c_str());
  cJSON* headers = cJSON_AddArrayToObject(json.get(), "headers");
  for (const auto& [name, value] : r.headers) {
    cJSON* pair = cJSON_CreateArray();
    cJSON_AddItemToArray(pair, cJSON_CreateString(name.c_str()));
    cJSON_AddItemToArray(pair, cJSON_CreateString(value.c_str()));
    cJSON_AddItemToArray(headers, pair);
  }
  cJSON_AddStringToObject(json.get(), "body", r.body.c_str());
  cJSON* fields = cJSON_AddObjectToObject(json.get(), "fields");
  for (const auto& [name, value] : r.fields) cJSON_AddStringToObject(fields, name.c_str(), value.c_str());
  if (!r.check.empty()) {
    cJSON_AddStringToObject(json.get(), "report", r.report.c_str());
    cJSON_AddStringToObject(json.get(), "check", r.check.c_str());
  }
  char* printed = cJSON_PrintUnformatted(json.get());
  std::string line = printed ? printed : "{}";
  cJSON_free(printed);
  return line;
}

struct Server::Impl {
  httplib::Server http;
  std::thread thread;
  std::mutex stopLock;
  std::condition_variable stopping;
  bool stopped = false;

  // A delay that ends early when the server stops.
  void Sleep(int ms) {
    std::unique_lock guard(stopLock);
    stopping.wait_for(guard, std::chrono::milliseconds(ms), [this] { return stopped; });
  }
};

Server::Server(Options options) : options_(std::move(options)), impl_(std::make_unique<Impl>()) {}

Server::~Server() { Stop(); }

void Server::Add(Record record) {
  std::lock_guard guard(lock_);
  if (!options_.recordFile.empty()) {
    std::ofstream out(options_.recordFile, std::ios::app);
    out << RecordToJson(record) << '\n';
  }
  records_.push_back(std::move(record));
  changed_.notify_all();
}

bool Server::Start(std::string& error) {
  impl_->http.set_payload_max_length(8u << 20);
  // Routed handlers (not the pre-routing hook) see the body: httplib reads it only for them.
  const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    Record record;
    record.time = Now();
    record.method = req.method;
    record.path = req.path;
    if (const auto mark = req.target.find('?'); mark != std::string::npos) record.query = req.target.substr(mark + 1);
    for (const auto& [name, value] : req.headers) {
      if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT") {
        record.headers.emplace_back(name, value);
      }
    }
    record.body = req.body;
    if (req.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded")) {
      record.fields = ParseForm(req.body);
    }
    if (req.method == "GET" && req.path == "/dot") {
      record.route = "dot";
    } else if (req.path == options_.configPath) {
      record.route = "config";
    } else if (req.method == "POST" && req.path == kReportPath) {
      record.route = "dogsun";
    } else {
      record.route = "other";
    }

    int status = 200;
    std::string body = "ok";
    std::string type = "text/plain";
    if (record.route == "config") {
      std::lock_guard guard(lock_);
      const size_t index = configServed_++;
      body = index < options_.configAnswers.size() ? options_.configAnswers[index] : R"({"errno":1})";
      type = "application/json";
    } else if (record.route == "dogsun") {
      std::string data;
      for (const auto& [name, value] : record.fields) {
        if (name == "data") data = value;
      }
      if (!DecryptReportText(data, record.report)) {
        record.check = "the field \"data\" is not Base64 of Blowfish blocks";
        status = 400;
        body = record.check;
      } else {
        record.check = CheckReport(record.report);
        std::string answer = options_.reportAnswer;
        if (answer.empty()) {
          Json report(cJSON_Parse(record.report.c_str()));
          const cJSON* mid2 = report ? cJSON_GetObjectItemCaseSensitive(report.get(), "mid2") : nullptr;
          answer = std::string(R"({"mid2":")") + (cJSON_IsString(mid2) ? mid2->valuestring : "") + "\"}";
        }
        body = EncryptReportText(answer);
      }
    } else if (record.route == "other") {
      status = 404;
      body = "not found";
    }

    const auto found = options_.knobs.find(record.route);
    const Knobs knobs = found == options_.knobs.end() ? Knobs{} : found->second;
    Add(std::move(record));
    if (knobs.delayMs > 0) impl_->Sleep(knobs.delayMs);
    if (knobs.status) status = knobs.status;
    if (knobs.nonJson) body = "<html><body>Service temporarily unavailable</body></html>";
    if (knobs.garbage) {
      std::mt19937 random(12345);
      body.assign(4096, '\0');
      for (char& c : body) c = static_cast<char>(random());
    }
    res.status = status;
    if (knobs.reset) {
      res.set_content_provider(body.size() + 4096, type, [body](size_t, size_t, httplib::DataSink& sink) {
        sink.write(body.data(), body.size() / 2);
        return false;
      });
    } else if (knobs.huge) {
      auto sent = std::make_shared<size_t>(0);
      res.set_chunked_content_provider(type, [sent](size_t, httplib::DataSink& sink) {
        static const std::string chunk(64 * 1024, 'x');
        if (*sent >= (64u << 20) + chunk.size()) {
          sink.done();
          return true;
        }
        *sent += chunk.size();
        return sink.write(chunk.data(), chunk.size());
      });
    } else {
      res.set_content(body, type);
    }
  };
  impl_->http.Get(".*", handler);
  impl_->http.Post(".*", handler);
  impl_->http.Put(".*", handler);
  impl_->http.Delete(".*", handler);
  port_ = options_.port ? (impl_->http.bind_to_port(options_.host, options_.port) ? options_.port : -1)
                        : impl_->http.bind_to_any_port(options_.host);
  if (port_ <= 0) {
    error = "cannot listen on " + options_.host + ":" + std::to_string(options_.port);
    port_ = 0;
    return false;
  }
  impl_->thread = std::thread([this] { impl_->http.listen_after_bind(); });
  return true;
}

void Server::Stop() {
  {
    std::lock_guard guard(impl_->stopLock);
    impl_->stopped = true;
  }
  impl_->stopping.notify_all();
  impl_->http.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void Server::Wait() {
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::vector<Record> Server::Records() const {
  std::lock_guard guard(lock_);
  return records_;
}

bool Server::WaitForRecords(size_t count, int timeoutMs) const {
  std::unique_lock guard(lock_);
  return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return records_.size() >= count; });
}

}  // namespace report_server
