// SHChangeNotify is accepted and journaled for tests and snapshots to see.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/shell_notify.h"
#include "tests/support/temp_machine.h"

namespace {
using namespace win;

TEST(ChangeNotify, EveryCallIsJournaledWithItsItems) {
  testing_support::TempMachine machine;
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST | SHCNF_FLUSH, nullptr, nullptr);
  SHChangeNotify(SHCNE_RENAMEITEM, SHCNF_PATHW, u"C:\\a.txt", u"C:\\b.txt");
  int notAnIdList = 0;
  SHChangeNotify(SHCNE_DELETE, SHCNF_IDLIST, &notAnIdList, nullptr);
  std::ifstream in(machine.Root() / "run" / "shell-notify.log");
  std::stringstream text;
  text << in.rdbuf();
  const std::string pid = std::to_string(getpid());
  EXPECT_EQ(text.str(), pid + " event=0x08000000 flags=0x1000 item1=- item2=-\n" + pid +
                            " event=0x00000001 flags=0x0005 item1=C:\\a.txt item2=C:\\b.txt\n" + pid +
                            " event=0x00000004 flags=0x0000 item1=- item2=-\n");
}

}  // namespace
