#include <gtest/gtest.h>

#include "platform/com.h"
#include "platform/shell_link.h"
#include "tests/support/temp_machine.h"

namespace {
using namespace win;

// Leaves the thread outside any apartment whatever a test did.
struct ComGuard {
  ~ComGuard() {
    for (int i = 0; i < 8; ++i) CoUninitialize();
  }
};

TEST(ComRuntime, InitialiseResultsFollowTheThreadsApartment) {
  ComGuard guard;
  struct Step {
    DWORD mode;
    HRESULT expected;
  };
  const Step steps[] = {
      {COINIT_APARTMENTTHREADED, S_OK},
      {COINIT_APARTMENTTHREADED, S_FALSE},
      {COINIT_MULTITHREADED, RPC_E_CHANGED_MODE},
      {COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE, S_FALSE},
  };
  for (const auto& step : steps) EXPECT_EQ(CoInitializeEx(nullptr, step.mode), step.expected) << step.mode;
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  // Three successful inits beyond the first: the apartment stays until the fourth uninit...
  for (int i = 0; i < 3; ++i) CoUninitialize();
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  // ...and the last one ends it, so the thread may choose again.
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  CoUninitialize();
  EXPECT_EQ(CoInitializeEx(nullptr, 0x100), E_INVALIDARG);
}

TEST(ComRuntime, CreateInstanceNeedsAnApartmentAndAKnownClass) {
  testing_support::TempMachine machine;
  ComGuard guard;
  void* object = reinterpret_cast<void*>(0xdeadbeef);
  EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, &object),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, nullptr), E_POINTER);

  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  const CLSID unknown = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  struct Case {
    const CLSID* clsid;
    DWORD context;
    const IID* iid;
    HRESULT expected;
  };
  const Case cases[] = {
      {&unknown, CLSCTX_ALL, &IID_IUnknown, REGDB_E_CLASSNOTREG},
      {&CLSID_ShellLink, CLSCTX_LOCAL_SERVER, &IID_IShellLinkW, REGDB_E_CLASSNOTREG},
      {&CLSID_ShellLink, CLSCTX_ALL, &IID_IDispatch, E_NOINTERFACE},
      {&CLSID_ShellLink, CLSCTX_INPROC_SERVER, &IID_IPersistFile, S_OK},
      {&CLSID_ShellLink, CLSCTX_ALL, &IID_IUnknown, S_OK},
  };
  for (const auto& c : cases) {
    object = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(CoCreateInstance(*c.clsid, nullptr, c.context, *c.iid, &object), c.expected);
    if (c.expected == S_OK) {
      ASSERT_NE(object, nullptr);
      static_cast<IUnknown*>(object)->Release();
    } else {
      EXPECT_EQ(object, nullptr);
    }
  }
}

TEST(ComRuntime, AClassTheMachineLacksIsNotRegistered) {
  win::backend::MachineConfig config;
  config.absentClasses = {"{00021401-0000-0000-c000-000000000046}"};
  testing_support::TempMachine machine(config);
  ComGuard guard;
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  void* object = reinterpret_cast<void*>(0xdeadbeef);
  EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
}

TEST(ComRuntime, ReferencesAreCountedAcrossInterfacesOfOneObject) {
  testing_support::TempMachine machine;
  ComGuard guard;
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  IShellLinkW* link = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                             reinterpret_cast<void**>(&link)),
            S_OK);
  IPersistFile* file = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
  IUnknown* a = nullptr;
  IUnknown* b = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a)), S_OK);
  ASSERT_EQ(file->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b)), S_OK);
  EXPECT_EQ(a, b);  // COM identity: one IUnknown per object
  EXPECT_EQ(a->Release(), 3u);
  EXPECT_EQ(b->Release(), 2u);
  EXPECT_EQ(file->AddRef(), 3u);
  EXPECT_EQ(file->Release(), 2u);
  EXPECT_EQ(file->Release(), 1u);
  EXPECT_EQ(link->Release(), 0u);
}

TEST(ComRuntime, SecurityIsSetOncePerProcess) {
  ComGuard guard;
  EXPECT_EQ(CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
                                 RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr),
            CO_E_NOTINITIALIZED);
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
                                 RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr),
            S_OK);
  EXPECT_EQ(CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE,
                                 nullptr, EOAC_NONE, nullptr),
            RPC_E_TOO_LATE);
}

TEST(Bstr, CarriesItsLengthAndEmbeddedZeros) {
  const char16_t text[] = u"ab\0cd";
  BSTR s = SysAllocStringLen(text, 5);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 5u);
  EXPECT_EQ(SysStringByteLen(s), 10u);
  EXPECT_EQ(s[5], 0);
  EXPECT_EQ(std::u16string(s, 5), std::u16string(text, 5));
  BSTR t = SysAllocString(u"Orvy动态壁纸");
  EXPECT_EQ(SysStringLen(t), 8u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  SysFreeString(s);
  SysFreeString(t);
}

TEST(Variant, ClearAndCopyOwnTheirContents) {
  testing_support::TempMachine machine;
  ComGuard guard;
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  VARIANT a;
  VariantInit(&a);
  EXPECT_EQ(a.vt, VT_EMPTY);
  a.vt = VT_BSTR;
  a.bstrVal = SysAllocString(u"OrvyWP");
  VARIANT b;
  VariantInit(&b);
  ASSERT_EQ(VariantCopy(&b, &a), S_OK);
  EXPECT_NE(b.bstrVal, a.bstrVal);  // a deep copy: clearing one leaves the other
  EXPECT_EQ(VariantClear(&a), S_OK);
  EXPECT_EQ(a.vt, VT_EMPTY);
  EXPECT_EQ(std::u16string(b.bstrVal), u"OrvyWP");
  VariantClear(&b);

  IUnknown* link = nullptr;
  ASSERT_EQ(
      CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&link)),
      S_OK);
  VARIANT u;
  VariantInit(&u);
  u.vt = VT_UNKNOWN;
  u.punkVal = link;
  VARIANT v;
  VariantInit(&v);
  ASSERT_EQ(VariantCopy(&v, &u), S_OK);
  EXPECT_EQ(link->AddRef(), 3u);  // the copy holds a reference
  link->Release();
  VariantClear(&v);
  VariantClear(&u);  // drops the last reference
}

}  // namespace
