#pragma once
// An off-screen DC over a rectangle of a target DC, drawn in the target's coordinates and
// copied back to it when committed.
#include "platform/gdi.h"

class CMemoryDCEx {
 public:
  // dib: a 32-bit DIB section, else a bitmap compatible with the target.
  CMemoryDCEx(win::HDC target, const win::RECT& rect, bool dib);
  virtual ~CMemoryDCEx();
  CMemoryDCEx(const CMemoryDCEx&) = delete;
  CMemoryDCEx& operator=(const CMemoryDCEx&) = delete;

  win::HDC GetDC() const { return dc_; }
  void SetCommit(bool commit) { commit_ = commit; }

 private:
  win::HDC target_;
  win::RECT rect_;
  win::HDC dc_ = nullptr;
  win::HBITMAP bitmap_ = nullptr;
  win::HGDIOBJ old_ = nullptr;
  bool commit_ = true;
};
