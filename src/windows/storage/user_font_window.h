#pragma once
// The user-font download: a font file for one of five character sets, sent in acknowledged
// packets while the window shows how many have gone. The whole download runs as one exchange on
// the printer's worker; the window's own button cancels it.
#include "windows/storage/packet_download_window.h"

class AppContext;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
struct WindowTextRules;

class UserFontWindow : public PacketDownloadWindow {
  Q_OBJECT
 public:
  explicit UserFontWindow(AppContext &ctx, QWidget *parent = nullptr);

  static const WindowTextRules &textRules();
  void Button2Click();
  // The character-set file, chosen or dropped.
  void UseFile(const QString &path);
  void btnDownloadClick();
  void btnCloseClick() { reject(); }

 private:
  void InitLanguage() override;
  void FormShow() override;
  void sendingChanged(bool sending) override;
  void showProgress() override;

  QLabel *lblFontID_, *lblSelectFile_, *lblProgressInfo_;
  QComboBox *cmbFontID_;
  QLineEdit *txtFileName_;
  QPushButton *Button2_, *btnClose_;
  QCheckBox *chkAckPacing_;
  QProgressBar *proDLFont_;

  QString progressText_;
  qint64 packetCount_ = 0;
};
