#include "platform/linux/registry/registry_views.h"

#include <initializer_list>

#include "text/crt.h"

namespace win::backend::reg {
namespace {

bool Is(const std::u16string& a, std::u16string_view b) { return text::EqualsNoCase(a, b); }

// Keys below HKLM\SOFTWARE that both views share (one physical copy).
const std::vector<Path>& SharedKeys() {
  static const auto* keys = new std::vector<Path>{
      {u"Classes"},
      {u"Clients"},
      {u"Policies"},
      {u"RegisteredApplications"},
      {u"Microsoft", u"COM3"},
      {u"Microsoft", u"Cryptography", u"Calais", u"Current"},
      {u"Microsoft", u"Cryptography", u"Calais", u"Readers"},
      {u"Microsoft", u"Cryptography", u"Services"},
      {u"Microsoft", u"CTF", u"SystemShared"},
      {u"Microsoft", u"CTF", u"TIP"},
      {u"Microsoft", u"DFS"},
      {u"Microsoft", u"Driver Signing"},
      {u"Microsoft", u"EnterpriseCertificates"},
      {u"Microsoft", u"EventSystem"},
      {u"Microsoft", u"MSMQ"},
      {u"Microsoft", u"Non-Driver Signing"},
      {u"Microsoft", u"Notepad", u"DefaultFonts"},
      {u"Microsoft", u"OLE"},
      {u"Microsoft", u"RAS"},
      {u"Microsoft", u"RPC"},
      {u"Microsoft", u"Shared Tools", u"MSInfo"},
      {u"Microsoft", u"SystemCertificates"},
      {u"Microsoft", u"TermServLicensing"},
      {u"Microsoft", u"Transaction Server"},
      {u"Microsoft", u"Windows", u"CurrentVersion", u"App Paths"},
      {u"Microsoft", u"Windows", u"CurrentVersion", u"Control Panel", u"Cursors", u"Schemes"},
      {u"Microsoft", u"Windows", u"CurrentVersion", u"Explorer", u"AutoplayHandlers"},
      {u"Microsoft", u"Windows", u"CurrentVersion", u"Explorer", u"DriveIcons"},
      {u"Microsoft", u"Windows", u"CurrentVersion", u"Explorer", u"KindMap"},
      {u"Microsoft", u"Windows", u"CurrentVersion", u"Group Policy"},
      {u"Microsoft", u"Windows", u"CurrentVersion", u"Policies"},
      {u"Microsoft", u"Windows", u"CurrentVersion", u"PreviewHandlers"},
      {u"Microsoft", u"Windows", u"CurrentVersion", u"Setup"},
      {u"Microsoft", u"Windows", u"CurrentVersion", u"Telephony"},
      {u"Microsoft", u"Windows NT", u"CurrentVersion", u"CI"},
      {u"Microsoft", u"Windows NT", u"CurrentVersion", u"Console"},
      {u"Microsoft", u"Windows NT", u"CurrentVersion", u"FontDpi"},
      {u"Microsoft", u"Windows NT", u"CurrentVersion", u"FontLink"},
      {u"Microsoft", u"Windows NT", u"CurrentVersion", u"FontMapper"},
      {u"Microsoft", u"Windows NT", u"CurrentVersion", u"Fonts"},
      {u"Microsoft", u"Windows NT", u"CurrentVersion", u"FontSubstitutes"},
      {u"Microsoft", u"Windows NT", u"CurrentVersion", u"Gre_Initialize"},
      {u"Microsoft", u"Windows NT", u"CurrentVersion", u"Image File Execution Options"},
      {u"Microsoft", u"Windows NT", u"CurrentVersion", u"LanguagePack"},
      {u"Microsoft", u"Windows NT", u"CurrentVersion", u"NetworkCards"},
      {u"Microsoft", u"Windows NT", u"CurrentVersion", u"Perflib"},
      {u"Microsoft", u"Windows NT", u"CurrentVersion", u"Ports"},
      {u"Microsoft", u"Windows NT", u"CurrentVersion", u"Print"},
      {u"Microsoft", u"Windows NT", u"CurrentVersion", u"ProfileList"},
      {u"Microsoft", u"Windows NT", u"CurrentVersion", u"Time Zones"},
  };
  return *keys;
}

// Below a shared Classes key these still differ per view (Classes\Wow6432Node\...).
bool ClassesRedirected(const std::u16string& name) {
  for (std::u16string_view k : {u"CLSID", u"DirectShow", u"Interface", u"Media Type", u"MediaFoundation"}) {
    if (Is(name, k)) return true;
  }
  return false;
}

bool StartsWith(const Path& path, size_t from, const Path& prefix) {
  if (path.size() - from < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (!Is(path[from + i], prefix[i])) return false;
  }
  return true;
}

// rest = the components after "...\Classes"; returns the 32-bit view of them.
Path ClassesView32(const Path& rest) {
  if (!rest.empty() && Is(rest[0], u"Wow6432Node")) return rest;
  if (!rest.empty() && ClassesRedirected(rest[0])) {
    Path out{u"Wow6432Node"};
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
  }
  return rest;
}

}  // namespace

Path Redirect(const Path& path, bool view64, bool machine64) {
  if (!machine64 || path.size() < 2) return path;
  if (Is(path[0], kMachineHive) && Is(path[1], u"SOFTWARE")) {
    Path rest(path.begin() + 2, path.end());
    bool view32 = !view64;
    if (!rest.empty() && Is(rest[0], u"WOW6432Node")) {
      view32 = true;
      rest.erase(rest.begin());
    }
    if (!view32) return path;
    Path out{path[0], path[1]};
    if (StartsWith(rest, 0, {u"Classes"})) {
      out.push_back(rest[0]);
      const Path below = ClassesView32(Path(rest.begin() + 1, rest.end()));
      out.insert(out.end(), below.begin(), below.end());
      return out;
    }
    bool shared = false;
    for (const auto& key : SharedKeys()) {
      if (StartsWith(rest, 0, key)) {
        shared = true;
        break;
      }
    }
    if (!shared) out.push_back(u"WOW6432Node");
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
  }
  // The user's classes have the same per-view COM keys.
  if (!view64 && Is(path[0], kUsersHive) && StartsWith(path, 2, {u"Software", u"Classes"})) {
    Path out(path.begin(), path.begin() + 4);
    const Path below = ClassesView32(Path(path.begin() + 4, path.end()));
    out.insert(out.end(), below.begin(), below.end());
    return out;
  }
  return path;
}

Path UserClassesPath(const std::u16string& sid, const Path& below) {
  Path out{kUsersHive, sid, u"Software", u"Classes"};
  out.insert(out.end(), below.begin(), below.end());
  return out;
}

Path MachineClassesPath(const Path& below) {
  Path out{kMachineHive, u"SOFTWARE", u"Classes"};
  out.insert(out.end(), below.begin(), below.end());
  return out;
}

}  // namespace win::backend::reg
