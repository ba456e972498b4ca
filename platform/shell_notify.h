#pragma once
// SHChangeNotify: the shell is told that something changed. Nothing here reacts to it; every
// call is journaled as one line of <prefix>/run/shell-notify.log:
//   <pid> event=0x<event> flags=0x<flags> item1=<path or -> item2=<path or ->
// (paths only for SHCNF_PATHW; other item kinds are written as "-").
#include "platform/types.h"

namespace win {

inline constexpr LONG SHCNE_RENAMEITEM = 0x00000001;
inline constexpr LONG SHCNE_CREATE = 0x00000002;
inline constexpr LONG SHCNE_DELETE = 0x00000004;
inline constexpr LONG SHCNE_MKDIR = 0x00000008;
inline constexpr LONG SHCNE_RMDIR = 0x00000010;
inline constexpr LONG SHCNE_UPDATEDIR = 0x00001000;
inline constexpr LONG SHCNE_ASSOCCHANGED = 0x08000000;
inline constexpr UINT SHCNF_IDLIST = 0x0000;
inline constexpr UINT SHCNF_PATHA = 0x0001;
inline constexpr UINT SHCNF_PATHW = 0x0005;
inline constexpr UINT SHCNF_FLUSH = 0x1000;
inline constexpr UINT SHCNF_FLUSHNOWAIT = 0x3000;

void SHChangeNotify(LONG eventId, UINT flags, const void* item1, const void* item2);

}  // namespace win
