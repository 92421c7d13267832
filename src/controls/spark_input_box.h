// The spark input box: the multi-line input box with the spark (code) editor in place of its text
// box, without the command row, and with the import-paths button. Every call builds its own form,
// so boxes may nest.
#pragma once

#include <memory>
#include <string>

#include "platform/forms.h"
#include "web/page_parser.h"

// The spark input box: a modal window with a spark edit box.
class rg_DorvaneHuoHuaShuRuKuangLei : public WinForm {
 public:
  rg_DorvaneHuoHuaShuRuKuangLei();
  ~rg_DorvaneHuoHuaShuRuKuangLei() override;
  rg_DorvaneHuoHuaShuRuKuangLei(const rg_DorvaneHuoHuaShuRuKuangLei&) = delete;
  rg_DorvaneHuoHuaShuRuKuangLei& operator=(const rg_DorvaneHuoHuaShuRuKuangLei&) = delete;

  int DesignWidth() const override { return 884; }
  int DesignHeight() const override { return 610; }

  std::u16string resultText;        // the editor's text when 确定 was pressed
  int confirmed = 0;                // 1 after 确定: the result of the run
  rg_DorvaneWeiZhiLei textMetrics;  // character width and line height of the prompt's font

  struct Children;
  Children& Parts() const { return *children_; }

 protected:
  void CreateChildren() override;
  void AfterCreateChildren() override;
  void ClientSizeChanged(int width, int height) override;

 private:
  friend int SparkInputBoxShow(rg_DorvaneHuoHuaShuRuKuangLei&, const std::u16string&,
                               const std::u16string&, const std::u16string&, std::u16string*);
  void BindEvents();
  std::unique_ptr<Children> children_;
  EventBindingPtr binding_;
  std::u16string referenceText_;
};

// Runs the box once; the arguments and the result mean what they mean for InputBoxShow.
int SparkInputBoxShow(rg_DorvaneHuoHuaShuRuKuangLei& box, const std::u16string& startText,
                      const std::u16string& prompt, const std::u16string& title,
                      std::u16string* result = nullptr);
// Builds a fresh box, runs it and destroys it.
int AskWithSparkInputBox(const std::u16string& startText, const std::u16string& prompt,
                         const std::u16string& title, std::u16string* result = nullptr);
