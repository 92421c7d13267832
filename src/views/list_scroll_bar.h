// The list box's hold on one of its two scroll bars (the owner-drawn scroll bar of the controls):
// creation, geometry, position, range and the position-changed notice.
#pragma once

#include <functional>
#include <memory>

class WinControl;

class ListScrollBar {
 public:
  explicit ListScrollBar(bool vertical);
  ~ListScrollBar();
  ListScrollBar(const ListScrollBar&) = delete;
  ListScrollBar& operator=(const ListScrollBar&) = delete;

  // Raised with the new position whenever a repaint finds the position changed (UI thread).
  std::function<void(int)> positionChanged;

  bool Create(WinControl& parent, int id, int x, int y, int width, int height);
  WinControl& Window();
  const WinControl& Window() const;
  int Position() const;
  // Clamped to 1..range; announces a change.
  void SetPosition(int position);
  int Range() const;
  void SetRange(int range);
  void SetContentSize(int units);
  void SetStep(int step);
  // Wheel steps scroll up (positive) or down.
  void Wheel(int steps);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};
