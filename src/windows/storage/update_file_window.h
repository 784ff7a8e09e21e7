#pragma once
// The update-file download: a chosen file is walked into its sections and listed, checked to
// consist of nothing but whole sections, and only then, once the user has confirmed it for this
// printer, switched into update mode and sent section by section. A firmware file that goes wrong
// can leave a printer unusable, so the window refuses damaged files before anything is sent and
// does not let itself be closed by accident while an update runs.
#include "printer/update_file.h"
#include "windows/storage/packet_download_window.h"

class AppContext;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
struct WindowTextRules;

class UpdateFileWindow : public PacketDownloadWindow {
  Q_OBJECT
 public:
  explicit UpdateFileWindow(AppContext &ctx, QWidget *parent = nullptr);

  static const WindowTextRules &textRules();
  void Button2Click();
  // The update file, chosen or dropped: read and its sections listed.
  void UseFile(const QString &path);
  void btnDownloadClick();
  void btnCloseClick() { reject(); }

 private:
  void InitLanguage() override;
  void FormShow() override;
  // Every column at least as wide as its caption in the language and font of the run.
  void FitColumnsToHeaders();
  void listSection(int index, int generation);
  void inspectionDone();
  bool fileAccepted() const;
  QString refusalText() const;
  // A running update stops only when the user confirms it.
  bool mayStop() override;
  void sendingChanged(bool sending) override;
  void showProgress() override;
  void closing() override;

  QTableWidget *lvDetails_;
  QGroupBox *gpbSelectFile_;
  QLabel *lblSelectFile_, *lblProgressInfo_, *lblSectionInfo_;
  QLineEdit *txtFileName_;
  QPushButton *Button2_, *btnClose_;
  QProgressBar *proDLFont_;

  QString progressText_;
  // The file as it was read when chosen (what is sent), and its sections.
  QByteArray file_;
  storage::UpdateFileLayout layout_;
  bool inspecting_ = false;
  int inspection_ = 0;  // a newer choice or a close ends the listing of an older one
};
