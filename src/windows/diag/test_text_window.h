#pragma once
// The two test-text windows: a TSPL label built from the typed lines for label printers, and
// the typed text wrapped for the other command sets.
#include "windows/common/tool_window.h"

class AppContext;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
struct WindowTextRules;

class LabelTestTextWindow : public ToolWindow {
  Q_OBJECT
 public:
  // largestWidth: the model's largest printable width in millimetres, as text ("48", "56", ...).
  LabelTestTextWindow(AppContext &ctx, const QString &largestWidth, QWidget *parent = nullptr);

  static const WindowTextRules &textRules();
  void btnPrintClick();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void InitLanguage() override;
  // Clamps the box's value; false (said in a message) when it holds no number.
  bool CheckValue(QLineEdit *box);

  QString largestWidth_;
  QLabel *lblContent_, *lblPrintableWidth_, *lblMultiple1_, *lblPrintableHeight_, *Label2_;
  QPlainTextEdit *txtPrintText_;
  QLineEdit *txtPrintableWidth_, *txtPrintableHeigh_;
  QPushButton *btnPrint_, *btnClose_;
};

class PlainTestTextWindow : public ToolWindow {
  Q_OBJECT
 public:
  explicit PlainTestTextWindow(AppContext &ctx, QWidget *parent = nullptr);

  static const WindowTextRules &textRules();
  void btnPrintClick();

 private:
  void InitLanguage() override;

  QLabel *lblContent_;
  QPlainTextEdit *txtPrintText_;
  QPushButton *btnPrint_, *btnClose_;
};
