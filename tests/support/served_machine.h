#pragma once
// A machine whose hosts file names the product's servers and whose loopback port 80 leads to a
// report server running in this test process.
#include <fstream>
#include <memory>
#include <string>

#include "tests/support/temp_machine.h"
#include "tools/report_server/report_server.h"

namespace testing_support {

class ServedMachine {
 public:
  explicit ServedMachine(report_server::Options options = {}, win::backend::MachineConfig config = {}) {
    server_ = std::make_unique<report_server::Server>(std::move(options));
    std::string error;
    started_ = server_->Start(error);
    config.loopbackPorts[80] = static_cast<std::uint16_t>(server_->Port());
    machine_ = std::make_unique<TempMachine>(config);
    std::ofstream(machine_->Host(u"C:\\Windows\\System32\\drivers\\etc\\hosts"))
        << "# test servers\r\n127.0.0.1 localhost\r\n127.0.0.1\tstat.orvy.example  REPORT.orvy.example\r\n"
        << "127.0.0.1 second.orvy.example config.orvy.example # comment\r\n";
  }
  bool Started() const { return started_; }
  report_server::Server& Server() { return *server_; }
  TempMachine& Machine() { return *machine_; }

 private:
  std::unique_ptr<report_server::Server> server_;
  std::unique_ptr<TempMachine> machine_;
  bool started_ = false;
};

}  // namespace testing_support
