#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/error.h"
#include "platform/linux/testing/user_test.h"
#include "platform/window.h"
#include "tests/support/temp_machine.h"
#include "tests/support/test_window.h"

namespace {
using namespace win;
using testing_support::TempMachine;
using testing_support::TestWindow;

// A dialog template without controls: the header, then empty menu, class and title.
std::vector<WORD> EmptyTemplate(DWORD style = WS_POPUP | DS_MODALFRAME) {
  std::vector<WORD> words(sizeof(DLGTEMPLATE) / 2 + 3, 0);
  DLGTEMPLATE t{style, 0, 0, 0, 0, 200, 100};
  std::memcpy(words.data(), &t, sizeof t);
  return words;
}

struct DialogScript {
  UINT initAction = 0;  // what to do right after WM_INITDIALOG
  std::vector<UINT> seen;
  HWND hwnd = nullptr;
  HWND ownerDuringLoop = nullptr;
  BOOL ownerEnabledDuringLoop = TRUE;
};

INT_PTR ScriptProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  static DialogScript* script = nullptr;
  if (msg == WM_INITDIALOG) {
    script = reinterpret_cast<DialogScript*>(lp);
    script->hwnd = dlg;
    if (script->ownerDuringLoop) script->ownerEnabledDuringLoop = IsWindowEnabled(script->ownerDuringLoop);
    if (script->initAction) PostMessageW(dlg, script->initAction, 0, 0);
    return TRUE;
  }
  if (!script) return FALSE;
  if (msg == WM_NCDESTROY) {
    script = nullptr;
    return FALSE;
  }
  script->seen.push_back(msg);
  switch (msg) {
    case WM_CLOSE: EndDialog(dlg, IDCLOSE); return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL || LOWORD(wp) == IDYES) {
        EndDialog(dlg, LOWORD(wp));
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

// What the user does once the dialog runs, fired by a thread timer inside the modal loop.
template <void (*Action)()>
void OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  Action();
}
void PostClose() { PostMessageW(GetActiveWindow(), WM_CLOSE, 0, 0); }
void PostYes() { PostMessageW(GetActiveWindow(), WM_COMMAND, MAKEWPARAM(IDYES, 0), 0); }
void AltF4() { win::backend::testing::InjectKey(VK_F4, true, true); }
void Escape() { win::backend::testing::InjectKey(VK_ESCAPE, true, false); }

TEST(Dialog, ModalLoopEndsWithTheResultOfEndDialog) {
  TempMachine machine;
  TestWindow owner;
  ShowWindow(owner.hwnd(), SW_SHOW);
  auto tmpl = EmptyTemplate();
  struct Case {
    const char* what;
    TIMERPROC action;
    INT_PTR result;
  };
  const Case cases[] = {
      {"WM_CLOSE", OnTimer<PostClose>, IDCLOSE},
      {"a button's command", OnTimer<PostYes>, IDYES},
      {"Alt+F4", OnTimer<AltF4>, IDCLOSE},
      {"Escape", OnTimer<Escape>, IDCANCEL},
  };
  for (const Case& c : cases) {
    DialogScript script;
    script.ownerDuringLoop = owner.hwnd();
    SetTimer(nullptr, 0, 10, c.action);
    const INT_PTR r = DialogBoxIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(tmpl.data()), owner.hwnd(),
                                              ScriptProc, reinterpret_cast<LPARAM>(&script));
    EXPECT_EQ(r, c.result) << c.what;
    EXPECT_FALSE(IsWindow(script.hwnd)) << c.what;
    EXPECT_FALSE(script.ownerEnabledDuringLoop) << c.what;  // modal: the owner is disabled meanwhile
    EXPECT_TRUE(IsWindowEnabled(owner.hwnd())) << c.what;
  }
}

TEST(Dialog, ExtendedTemplatesAndTemplatesFromResources) {
  TempMachine machine;
  // DLGTEMPLATEEX: version 1, signature 0xFFFF, help id, extended style, style, items, x, y,
  // cx, cy, then menu, class and the title "Box".
  std::vector<WORD> ex = {1,
                          0xFFFF,
                          0,
                          0,
                          static_cast<WORD>(WS_EX_TOOLWINDOW),
                          0,
                          0,
                          static_cast<WORD>(WS_POPUP >> 16),
                          0,
                          0,
                          0,
                          40,
                          20,
                          0,
                          0,
                          'B',
                          'o',
                          'x',
                          0};
  DialogScript script;
  SetTimer(nullptr, 0, 10, OnTimer<PostClose>);
  static HWND seen;
  static LONG_PTR exStyle;
  static WCHAR title[16];
  seen = nullptr;
  const INT_PTR r = DialogBoxIndirectParamW(
      nullptr, reinterpret_cast<const DLGTEMPLATE*>(ex.data()), nullptr,
      [](HWND d, UINT m, WPARAM, LPARAM) -> INT_PTR {
        if (m == WM_INITDIALOG) {
          seen = d;
          exStyle = GetWindowLongPtrW(d, GWL_EXSTYLE);
          GetWindowTextW(d, title, 16);
          return TRUE;
        }
        if (m == WM_CLOSE) EndDialog(d, IDCLOSE);
        return m == WM_CLOSE;
      },
      0);
  EXPECT_EQ(r, IDCLOSE);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(static_cast<DWORD>(exStyle), WS_EX_TOOLWINDOW);
  EXPECT_EQ(std::u16string(title), u"Box");
  // This program carries no dialog resources: the box cannot be made.
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(249), nullptr, ScriptProc, 0), -1);
  EXPECT_NE(GetLastError(), 0u);
}

TEST(Dialog, QuitInsideTheModalLoopReachesTheOuterLoop) {
  TempMachine machine;
  auto tmpl = EmptyTemplate();
  DialogScript script;
  SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    PostQuitMessage(3);
  });
  DialogBoxIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(tmpl.data()), nullptr, ScriptProc,
                          reinterpret_cast<LPARAM>(&script));
  EXPECT_FALSE(IsWindow(script.hwnd));
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, nullptr, nullptr, ScriptProc, 0), -1);
}

}  // namespace
