#include "platform/linux/net/machine_route.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_machine.h"

namespace {

using namespace win::backend::net;

TEST(MachineRoute, HostsFileLookupFollowsWindowsRules) {
  const auto dir = testing_support::MakeTempDir("hosts");
  const auto file = dir / "hosts";
  std::ofstream(file) << "# 10.0.0.1 commented.example\r\n"
                         "10.0.0.2 first.example first.example\r\n"
                         "  10.0.0.3\tSecond.Example  # trailing comment\r\n"
                         "10.0.0.4 first.example\r\n"
                         "::1 six.example\r\n"
                         "lonely-address\r\n";
  struct Case {
    const char* host;
    const char* expected;
  } const cases[] = {
      {"first.example", "10.0.0.2"},
      {"SECOND.example", "10.0.0.3"},
      {"commented.example", nullptr},
      {"six.example", "::1"},
      {"second", nullptr},
      {"lonely-address", nullptr},
  };
  for (const auto& c : cases) {
    const auto found = LookupHostsFile(file, c.host);
    if (c.expected) {
      EXPECT_EQ(found.value_or("<none>"), c.expected) << c.host;
    } else {
      EXPECT_FALSE(found) << c.host;
    }
  }
  EXPECT_FALSE(LookupHostsFile(dir / "missing", "first.example"));
  std::filesystem::remove_all(dir);
}

TEST(MachineRoute, UrlTextIsEscapedAsMonikersDo) {
  struct Case {
    std::u16string in;
    const char* out;
  } const cases[] = {
      {u"http://h/p?a=b c", "http://h/p?a=b%20c"},
      {u"http://h/p?x=%41%zz%", "http://h/p?x=%41%25zz%25"},
      {u"http://h/\u00e9?\U0001F600", "http://h/%C3%A9?%F0%9F%98%80"},
      {u"http://h/p?{k}=v&t=\t\x7f", "http://h/p?{k}=v&t=%09%7F"},
      {u"http://h/a;b,c/d?e=f+g&h=:@!$'()*", "http://h/a;b,c/d?e=f+g&h=:@!$'()*"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeUrlText(c.in), c.out);
}

TEST(MachineRoute, LoopbackPortsAreMappedOnlyForLoopbackDestinations) {
  win::backend::MachineConfig config;
  config.loopbackPorts[80] = 41234;
  testing_support::TempMachine machine(config);
  std::ofstream(machine.Host(u"C:\\Windows\\System32\\drivers\\etc\\hosts"))
      << "127.0.0.1 stat.example\r\n10.1.2.3 lan.example\r\n";
  struct Case {
    const char* url;
    const char* destination;
  } const cases[] = {
      {"http://stat.example/dot", "127.0.0.1:41234"}, {"http://stat.example:8080/dot", "127.0.0.1:8080"},
      {"http://lan.example/dot", "10.1.2.3:80"},      {"http://127.0.0.1/x", "127.0.0.1:41234"},
      {"https://stat.example/", "127.0.0.1:443"},
  };
  for (const auto& c : cases) {
    CURL* easy = curl_easy_init();
    MachineRoute route;
    std::string error;
    EXPECT_TRUE(route.Apply(easy, c.url, error)) << c.url << ": " << error;
    EXPECT_EQ(route.Destination(), c.destination) << c.url;
    curl_easy_cleanup(easy);
  }
  CURL* easy = curl_easy_init();
  MachineRoute route;
  std::string error;
  EXPECT_FALSE(route.Apply(easy, "file:///etc/passwd", error));
  EXPECT_FALSE(route.Apply(easy, "::nonsense", error));
  curl_easy_cleanup(easy);
}

}  // namespace
