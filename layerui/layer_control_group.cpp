#include "layerui/layer_control_group.h"

#include <algorithm>

#include "layerui/image.h"
#include "layerui/layer_draw.h"
#include "layerui/layer_window.h"

using namespace win;

CLayerControlGroup::CLayerControlGroup() : CLayerControlBase(kLayerTypeGroup) {}
CLayerControlGroup::CLayerControlGroup(int type) : CLayerControlBase(type) {}

// Children not released through OnDestroy still belong to the group.
CLayerControlGroup::~CLayerControlGroup() {
  for (ILayerControl* child : children_) child->Release();
}

void CLayerControlGroup::SetPage(int page, BOOL redraw) {
  page_ = page;
  if (redraw) InvalidateGroup();
}

void CLayerControlGroup::OnDestroy() { RemoveAllChildren(FALSE); }

void CLayerControlGroup::OnMove(int left, int top, int right, int bottom) { rect_ = RECT{left, top, right, bottom}; }

bool CLayerControlGroup::PageMatches(ILayerControl* child) {
  return page_ == -1 || child->GetPage() == -1 || child->GetPage() == page_;
}

void CLayerControlGroup::OnTimer(UINT id) {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    ILayerControl* child = *it;
    if (!PageMatches(child) || !child->IsVisible()) continue;
    if (child->GetType() == kLayerTypeGroup || child->GetTimerID() == static_cast<int>(id)) child->OnTimer(id);
  }
}

void CLayerControlGroup::Draw(HDC hdc) {
  if (!visible_) return;
  DrawGroupBackground(hdc);
  if (children_.empty()) return;
  POINT previous;
  OffsetViewportOrgEx(hdc, rect_.left, rect_.top, &previous);
  for (ILayerControl* child : children_) {
    if (!PageMatches(child) || !child->IsVisible()) continue;
    RECT r;
    child->GetRect(&r);
    if (RectVisible(hdc, &r)) {
      const int saved = SaveDC(hdc);
      child->Draw(hdc);
      RestoreDC(hdc, saved);
    }
    if (owner_ && owner_->IsShowOutline()) DrawFocusRect(hdc, &r);
  }
  SetViewportOrgEx(hdc, previous.x, previous.y, nullptr);
}

void CLayerControlGroup::ClearRootReferences(ILayerControl* child) {
  CLayerControlGroup* root = GetRootView();
  if (!root) return;
  if (root->GetHoverControl() && (!child || root->GetHoverControl() == child)) root->SetHoverControl(nullptr);
  if (root->GetPressedControl() && (!child || root->GetPressedControl() == child)) root->SetPressedControl(nullptr);
}

void CLayerControlGroup::AddChild(ILayerControl* child, BOOL) {
  if (!child) return;
  child->SetParent(this);
  children_.push_back(child);
  byId_.emplace(child->GetID(), child);
}

BOOL CLayerControlGroup::RemoveChild(ILayerControl* child, BOOL destroy, BOOL redraw) {
  ClearRootReferences(child);
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it != children_.end()) {
    children_.erase(it);
    auto mapped = byId_.find(child->GetID());
    // A duplicate id maps to the first child that had it; removing the duplicate keeps that entry.
    if (mapped != byId_.end() && mapped->second == child) byId_.erase(mapped);
    if (destroy) {
      child->OnDestroy();
      child->Release();
    }
  }
  if (redraw) InvalidateGroup();
  return it != children_.end() ? TRUE : FALSE;
}

BOOL CLayerControlGroup::RemoveChildByID(UINT id, BOOL destroy, BOOL redraw) {
  auto it = byId_.find(id);
  if (it == byId_.end()) return FALSE;
  return RemoveChild(it->second, destroy, redraw);
}

void CLayerControlGroup::RemoveAllChildren(BOOL redraw) {
  ClearRootReferences(nullptr);
  std::vector<ILayerControl*> children;
  children.swap(children_);
  byId_.clear();
  for (ILayerControl* child : children) {
    child->OnDestroy();
    child->Release();
  }
  if (redraw) InvalidateGroup();
}

ILayerControl* CLayerControlGroup::FindChild(UINT id) {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

ILayerControl* CLayerControlGroup::ChildAt(int x, int y) {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    ILayerControl* child = *it;
    if (!PageMatches(child) || !child->IsVisible() || !child->HitTest(x, y)) continue;
    if (child->GetType() == kLayerTypeGroup) return static_cast<CLayerControlGroup*>(child)->ChildAt(x, y);
    return child;
  }
  return nullptr;
}

void CLayerControlGroup::DrawGroupBackground(HDC hdc) {
  if (bkColor_ != kNoColor) layer_draw::FillRect(hdc, rect_, bkColor_, 254);
  if (bkImage_) bkImage_->DrawFrame(hdc, rect_.left, rect_.top, rect_.right - rect_.left, rect_.bottom - rect_.top, 0);
}

CLayerControlGroup* CLayerControlGroup::GetRootView() {
  ILayerControl* c = this;
  while (c && c->GetType() != kLayerTypeRootView) c = c->GetParent();
  return static_cast<CLayerControlGroup*>(c);
}
