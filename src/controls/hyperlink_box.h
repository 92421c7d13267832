// The hyperlink box: a caption drawn in link colours (normal, hover, visited) that opens its link
// address through the shell when it is pressed with the left mouse button. The owner's left-down
// handler runs first.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window.h"

// The hyperlink box: a clickable text link.
class rg_ChaoJiLianJieKuang : public WinControl {
 public:
  rg_ChaoJiLianJieKuang();
  ~rg_ChaoJiLianJieKuang() override;

  // COLORREF values.
  int32_t normalColor = 0xFF0000;
  int32_t hoverColor = 0x0000FF;
  int32_t visitedColor = 0x800080;
  int32_t backColor = 0xFFFFFF;
  // On: a press opens the link address. Off: the press opens nothing (a caption is no address).
  bool useLinkAddress = false;

  void SetLinkAddress(const std::u16string& address);
  std::u16string LinkAddress() const;
  bool Visited() const { return visited_; }

 protected:
  QWidget* NewWidget(QWidget* parent) override;
  void WindowCreated() override;

 private:
  void Refresh(bool hover);
  void OnLeftPressed();
  std::u16string address_;
  bool visited_ = false;
};
