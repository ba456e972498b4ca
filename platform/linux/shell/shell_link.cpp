// The ShellLink class: IShellLinkW over the link's fields, IPersistFile over the .lnk format.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "platform/error.h"
#include "platform/linux/com/com_object.h"
#include "platform/linux/shell/lnk_format.h"
#include "platform/linux/shell/whole_file.h"
#include "platform/shell_link.h"

namespace win::backend {
namespace {

// Copies text into a caller's buffer of `chars` units, cut to fit and always terminated.
HRESULT CopyOut(const std::u16string& text, LPWSTR buffer, int chars) {
  if (buffer == nullptr || chars <= 0) return E_INVALIDARG;
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(chars - 1));
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
  return S_OK;
}

std::uint64_t Ticks(const FILETIME& t) { return t.dwLowDateTime | (std::uint64_t{t.dwHighDateTime} << 32); }
FILETIME FileTime(std::uint64_t ticks) { return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)}; }

class ShellLink final : public com::ComObject<IShellLinkW, IPersistFile> {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    IShellLinkW* link = this;
    if (Offer(riid, IID_IUnknown, link, object) || Offer(riid, IID_IShellLinkW, link, object) ||
        Offer<IPersistFile>(riid, IID_IPersistFile, this, object) ||
        Offer<IPersist>(riid, IID_IPersist, static_cast<IPersistFile*>(this), object))
      return S_OK;
    return NoInterface(object);
  }

  // IShellLinkW
  HRESULT GetPath(LPWSTR file, int chars, WIN32_FIND_DATAW* findData, DWORD) override {
    if (file == nullptr || chars <= 0) return E_INVALIDARG;
    if (findData != nullptr) {
      std::memset(findData, 0, sizeof *findData);
      if (!link_.path.empty()) {
        findData->dwFileAttributes = link_.fileAttributes;
        findData->ftCreationTime = FileTime(link_.creationTime);
        findData->ftLastAccessTime = FileTime(link_.accessTime);
        findData->ftLastWriteTime = FileTime(link_.writeTime);
        findData->nFileSizeLow = link_.fileSize;
        const std::u16string name = link_.path.substr(link_.path.find_last_of(u"\\/") + 1);
        const std::size_t n = std::min<std::size_t>(name.size(), MAX_PATH - 1);
        std::copy_n(name.data(), n, findData->cFileName);
      }
    }
    CopyOut(link_.path, file, chars);
    return link_.path.empty() ? S_FALSE : S_OK;
  }
  HRESULT GetIDList(PIDLIST_ABSOLUTE* idList) override {
    if (idList) *idList = nullptr;
    return E_NOTIMPL;
  }
  HRESULT SetIDList(PCIDLIST_ABSOLUTE) override { return E_NOTIMPL; }
  HRESULT GetDescription(LPWSTR name, int chars) override { return CopyOut(link_.description, name, chars); }
  HRESULT SetDescription(LPCWSTR name) override { return Set(link_.description, name); }
  HRESULT GetWorkingDirectory(LPWSTR dir, int chars) override { return CopyOut(link_.workingDir, dir, chars); }
  HRESULT SetWorkingDirectory(LPCWSTR dir) override { return Set(link_.workingDir, dir); }
  HRESULT GetArguments(LPWSTR args, int chars) override { return CopyOut(link_.arguments, args, chars); }
  HRESULT SetArguments(LPCWSTR args) override { return Set(link_.arguments, args); }
  HRESULT GetHotkey(WORD* hotkey) override {
    if (hotkey == nullptr) return E_INVALIDARG;
    *hotkey = link_.hotkey;
    return S_OK;
  }
  HRESULT SetHotkey(WORD hotkey) override {
    link_.hotkey = hotkey;
    dirty_ = true;
    return S_OK;
  }
  HRESULT GetShowCmd(int* showCmd) override {
    if (showCmd == nullptr) return E_INVALIDARG;
    *showCmd = static_cast<int>(link_.showCommand);
    return S_OK;
  }
  HRESULT SetShowCmd(int showCmd) override {
    link_.showCommand = static_cast<std::uint32_t>(showCmd);
    dirty_ = true;
    return S_OK;
  }
  HRESULT GetIconLocation(LPWSTR iconPath, int chars, int* icon) override {
    if (icon == nullptr) return E_INVALIDARG;
    *icon = link_.iconIndex;
    return CopyOut(link_.iconLocation, iconPath, chars);
  }
  HRESULT SetIconLocation(LPCWSTR iconPath, int icon) override {
    link_.iconIndex = icon;
    return Set(link_.iconLocation, iconPath);
  }
  HRESULT SetRelativePath(LPCWSTR pathRel, DWORD) override { return Set(link_.relativePath, pathRel); }
  HRESULT Resolve(HWND, DWORD) override { return link_.path.empty() ? S_FALSE : S_OK; }
  HRESULT SetPath(LPCWSTR file) override {
    if (file == nullptr) return E_INVALIDARG;
    link_.path = file;
    // What the header records of the target is taken now, as the shell does.
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileW(file, &found);
    if (find != INVALID_HANDLE_VALUE) {
      FindClose(find);
      link_.fileAttributes = found.dwFileAttributes;
      link_.creationTime = Ticks(found.ftCreationTime);
      link_.accessTime = Ticks(found.ftLastAccessTime);
      link_.writeTime = Ticks(found.ftLastWriteTime);
      link_.fileSize = found.nFileSizeLow;
    } else {
      link_.fileAttributes = 0;
      link_.creationTime = link_.accessTime = link_.writeTime = 0;
      link_.fileSize = 0;
    }
    dirty_ = true;
    return S_OK;
  }

  // IPersistFile
  HRESULT GetClassID(CLSID* clsid) override {
    if (clsid == nullptr) return E_POINTER;
    *clsid = CLSID_ShellLink;
    return S_OK;
  }
  HRESULT IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
  HRESULT Load(LPCOLESTR fileName, DWORD) override {
    if (fileName == nullptr) return E_INVALIDARG;
    std::vector<std::uint8_t> bytes;
    if (const DWORD error = ReadWholeFile(fileName, bytes); error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(error);
    std::string why;
    auto parsed = ParseLink(bytes, why);
    if (!parsed) return E_FAIL;
    link_ = std::move(*parsed);
    file_ = fileName;
    dirty_ = false;
    return S_OK;
  }
  HRESULT Save(LPCOLESTR fileName, BOOL remember) override {
    const std::u16string target = fileName != nullptr ? std::u16string(fileName) : file_;
    if (target.empty()) return E_INVALIDARG;
    if (const DWORD error = WriteWholeFile(target, WriteLink(link_)); error != ERROR_SUCCESS)
      return HRESULT_FROM_WIN32(error);
    if (fileName == nullptr || remember) {
      file_ = target;
      dirty_ = false;
    }
    return S_OK;
  }
  HRESULT SaveCompleted(LPCOLESTR) override { return S_OK; }
  HRESULT GetCurFile(LPOLESTR* fileName) override {
    if (fileName == nullptr) return E_POINTER;
    *fileName = nullptr;
    if (file_.empty()) return S_FALSE;
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((file_.size() + 1) * sizeof(OLECHAR)));
    if (copy == nullptr) return E_OUTOFMEMORY;
    std::copy_n(file_.c_str(), file_.size() + 1, copy);
    *fileName = copy;
    return S_OK;
  }

 private:
  HRESULT Set(std::u16string& field, LPCWSTR value) {
    if (value == nullptr) return E_INVALIDARG;
    field = value;
    dirty_ = true;
    return S_OK;
  }

  LinkData link_;
  std::u16string file_;
  bool dirty_ = false;
};

}  // namespace

namespace com {
IUnknown* CreateShellLink() {
  IShellLinkW* link = new (std::nothrow) ShellLink();
  return link;
}
}  // namespace com

}  // namespace win::backend
