#pragma once
// A control that holds children, drawn in insertion order (the last on top).
#include <map>
#include <vector>

#include "layerui/layer_control_base.h"

class CImage;

class CLayerControlGroup : public CLayerControlBase {
 public:
  CLayerControlGroup();
  ~CLayerControlGroup() override;

  void SetPage(int page, win::BOOL redraw) override;
  void OnDestroy() override;
  void OnMove(int left, int top, int right, int bottom) override;
  void OnTimer(win::UINT id) override;
  void Draw(win::HDC hdc) override;

  // The second argument is not used.
  virtual void AddChild(ILayerControl* child, win::BOOL unused);
  virtual win::BOOL RemoveChild(ILayerControl* child, win::BOOL destroy, win::BOOL redraw);
  virtual win::BOOL RemoveChildByID(win::UINT id, win::BOOL destroy, win::BOOL redraw);
  virtual void RemoveAllChildren(win::BOOL redraw);
  virtual ILayerControl* FindChild(win::UINT id);
  // The deepest control at a window point; null over a group without a matching child.
  virtual ILayerControl* ChildAt(int x, int y);
  virtual ILayerControl* GetHoverControl() { return nullptr; }
  virtual void SetHoverControl(ILayerControl*) {}
  virtual ILayerControl* GetPressedControl() { return nullptr; }
  virtual void SetPressedControl(ILayerControl*) {}
  virtual void InvalidateGroup() { Invalidate(nullptr); }
  virtual void Reserved() {}
  virtual void DrawGroupBackground(win::HDC hdc);
  virtual CLayerControlGroup* GetRootView();

  void SetBkImage(CImage* image) { bkImage_ = image; }
  void SetBkColor(win::COLORREF color) { bkColor_ = color; }
  const std::vector<ILayerControl*>& Children() const { return children_; }

 protected:
  explicit CLayerControlGroup(int type);
  bool PageMatches(ILayerControl* child);
  // Forgets the root view's hover and pressed control when they are `child` (any when null).
  void ClearRootReferences(ILayerControl* child);

  std::vector<ILayerControl*> children_;
  std::map<win::UINT, ILayerControl*> byId_;
  CImage* bkImage_ = nullptr;
  win::COLORREF bkColor_ = kNoColor;
};

// The group at the top of every window; it also routes the mouse.
class CLayerControlRootView : public CLayerControlGroup {
 public:
  CLayerControlRootView();

  ILayerControl* GetParent() override { return nullptr; }
  void SetParent(ILayerControl*) override {}
  void OnSetCursor(win::HWND hwnd, win::UINT hitTest, win::UINT mouseMsg, win::BOOL* handled) override;
  void OnMouseMove(win::WPARAM keys, int x, int y) override;
  void OnMouseEnter(win::WPARAM keys, int x, int y) override {}
  void OnMouseLeave() override;
  void OnLButtonDown(win::WPARAM keys, int x, int y, win::BOOL* handled) override;
  void OnLButtonUp(win::WPARAM keys, int x, int y, win::BOOL* handled) override;
  void OnLButtonDblClk(win::WPARAM keys, int x, int y, win::BOOL* handled) override;

  ILayerControl* GetHoverControl() override { return hover_control_; }
  void SetHoverControl(ILayerControl* control) override { hover_control_ = control; }
  ILayerControl* GetPressedControl() override { return pressed_control_; }
  void SetPressedControl(ILayerControl* control) override { pressed_control_ = control; }
  CLayerControlGroup* GetRootView() override { return this; }

 private:
  void ShowToolTipOf(ILayerControl* control);
  void Press(ILayerControl* hit, win::WPARAM keys, int x, int y, win::BOOL* handled, bool doubleClick);

  ILayerControl* hover_control_ = nullptr;
  ILayerControl* pressed_control_ = nullptr;
};
