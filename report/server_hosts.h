#pragma once
// Where the product's servers are. The names are under the reserved ".example" domain: a machine
// sends them wherever its hosts file says (tests: a local report server).
namespace report_hosts {

inline constexpr char16_t kStatisticsHost[] = u"stat.orvy.example";
inline constexpr char16_t kReportHost[] = u"report.orvy.example";
// Both configuration requests; the three values are the main program's version, this program's
// version and the channel, each percent-encoded.
inline constexpr char16_t kConfigUrlTemplate[] =
    u"http://config.orvy.example/pc/orvywp/uninstall_config?appver=%s&modver=%s&pid=%s";
// Opened in the browser by the reinstall prompt.
inline constexpr char16_t kProductWebSite[] = u"http://www.orvy.example/";

}  // namespace report_hosts
