#include <gtest/gtest.h>

#include "platform/commctrl.h"
#include "platform/error.h"
#include "tests/support/temp_machine.h"
#include "tests/support/test_window.h"

namespace {
using namespace win;

TEST(Tooltips, ClassComesWithCommonControlsAndKeepsItsTools) {
  testing_support::TempMachine machine;
  INITCOMMONCONTROLSEX bad{3, ICC_WIN95_CLASSES};
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(InitCommonControlsEx(&bad));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
  ASSERT_TRUE(InitCommonControlsEx(&icc));

  testing_support::TestWindow owner;
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                             CW_USEDEFAULT, 0, 0, owner.hwnd(), nullptr, nullptr, nullptr);
  ASSERT_NE(tip, nullptr);
  EXPECT_FALSE(IsWindowVisible(tip));
  EXPECT_EQ(SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 300), -1);
  EXPECT_EQ(SendMessageW(tip, TTM_GETMAXTIPWIDTH, 0, 0), 300);

  char16_t text[] = u"Hello";
  TOOLINFOW info;
  info.cbSize = TTTOOLINFOW_V1_SIZE - 1;  // too small: refused
  info.uFlags = TTF_IDISHWND;
  info.uId = reinterpret_cast<UINT_PTR>(owner.hwnd());
  info.lpszText = text;
  EXPECT_FALSE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
  for (UINT size : {TTTOOLINFOW_V1_SIZE, TTTOOLINFOW_V2_SIZE, static_cast<UINT>(sizeof(TOOLINFOW))}) {
    info.cbSize = size;
    EXPECT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info))) << size;
  }
  EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 3);
  text[0] = u'J';  // the control keeps its own copy
  char16_t out[8] = {u'x', u'x', u'x', u'x', u'x', u'x', u'x', u'x'};
  info.lpszText = out;
  SendMessageW(tip, TTM_GETTEXTW, 4, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(std::u16string(out), u"Hel");
  EXPECT_EQ(out[4], u'x') << "nothing written past the given size";
  SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 0);
  DestroyWindow(tip);
}

}  // namespace
