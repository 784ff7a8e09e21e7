// Every window in every language shows its texts whole: labels, buttons, group titles, boxes and
// the entries of its lists fit the room they get. A window that opens from the program joins
// the table below.
#include "windows/diag/command_test_window.h"
#include "windows/diag/printer_info_window.h"
#include "windows/diag/test_text_window.h"
#include "settings/form_dispatch.h"
#include "windows/forms/form_factory.h"
#include "windows/storage/file_manager_window.h"
#include "windows/storage/font_download_window.h"
#include "windows/storage/template_manager_window.h"
#include "windows/storage/tspl_download_window.h"
#include "windows/storage/update_file_window.h"
#include "windows/storage/user_font_window.h"
#include "support/fakes.h"
#include "support/fit.h"
#include "windows/main/find_printers.h"
#include "windows/main/main_window.h"
#include "windows/main/printer_manage.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {
struct RunLanguage {
  const char *argument;
  const char *id;
};
const RunLanguage kLanguages[] = {{"-CN", "2052"}, {"-EN", "1033"}, {"-TW", "1028"}, {"-JP", "1041"}};

// A context in a language, as the program has it once its main window has started.
struct LanguageRun {
  TempAppFolder app;
  std::unique_ptr<TestContext> t;
  explicit LanguageRun(const RunLanguage &language) {
    app.writeFile("files/PrinterList.txt", "KV-M730|USB|USB\r\nKV-E58|COM|COM3,BAUDRATE_9600\r\n");
    t = std::make_unique<TestContext>(app.path());
    t->ports.com = {"ttyS0:", "ttyUSB0:"};
    t->ports.lpt = {"lp0:", "usb/lp0:"};
    // Attached devices, so the printer dialog and "Find Printers" show what they say about themselves.
    portio::UsbPrinter usb;
    usb.node = "/dev/usb/lp0";
    usb.busPlace = "1-1.2";
    usb.identity = {"KV Printers", "KV-M730", "KVM7352304"};
    t->ports.usb = {usb};
    t->ports.adapters = {{"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "/dev/ttyUSB0",
                          {"FTDI", "FT232R USB UART", "A50285BI"}}};
    t->ctx->Start({"labeltool", language.argument}, 1033);
    t->ctx->current = {"TEST-P", "NB10", "USB", CommandSet::Tspl};
  }
  AppContext &ctx() { return *t->ctx; }
};

// A window as the program shows it, and the states of it to look at (the printer dialog has a
// panel per port kind). Each state is measured once the window is laid out.
struct WindowCase {
  QString name;
  std::function<std::unique_ptr<QWidget>(LanguageRun &, const RunLanguage &)> open;
  std::function<void(QWidget *, int state)> enter = {};
  int states = 1;
};

std::unique_ptr<QWidget> shown(std::unique_ptr<QWidget> w) {
  w->show();
  return w;
}

QList<WindowCase> Windows() {
  QList<WindowCase> cases;
  cases << WindowCase{"MainWindow", [](LanguageRun &r, const RunLanguage &l) {
                        return shown(std::make_unique<MainWindow>(r.ctx(), QStringList{"labeltool", l.argument}, 1033));
                      }};
  cases << WindowCase{"PrinterDialog",
                      [](LanguageRun &r, const RunLanguage &) {
                        auto dlg = std::make_unique<PrinterDialog>(r.ctx());
                        dlg->PrepareAdd();
                        return shown(std::move(dlg));
                      },
                      [](QWidget *w, int state) {
                        auto *kind = w->findChild<QComboBox *>("cmbPortType");
                        kind->setCurrentIndex(state);
                        emit kind->activated(state);
                        // The USB panel with an attached printer chosen, as its description is longest.
                        if (state == 0) w->findChild<QComboBox *>("cmbUsbPrinter")->setCurrentIndex(1);
                      },
                      4};
  cases << WindowCase{"FindPrintersDialog", [](LanguageRun &r, const RunLanguage &) {
                        return shown(std::make_unique<FindPrintersDialog>(r.ctx()));
                      }};
  for (const ParameterFormInfo &info : ParameterForms()) {
    const ParameterForm form = info.form;
    cases << WindowCase{QString::fromLatin1(info.className), [form](LanguageRun &r, const RunLanguage &) {
                          std::unique_ptr<QWidget> w = CreateParameterForm(form, r.ctx(), nullptr);
                          return shown(std::move(w));
                        }};
  }
  cases << WindowCase{"PrinterInfoWindow", [](LanguageRun &r, const RunLanguage &) {
                        return shown(std::make_unique<PrinterInfoWindow>(r.ctx()));
                      }};
  cases << WindowCase{"CommandConsoleWindow", [](LanguageRun &r, const RunLanguage &) {
                        return shown(std::make_unique<CommandConsoleWindow>(r.ctx()));
                      }};
  cases << WindowCase{"LabelTestTextWindow", [](LanguageRun &r, const RunLanguage &) {
                        return shown(std::make_unique<LabelTestTextWindow>(r.ctx(), "108"));
                      }};
  cases << WindowCase{"PlainTestTextWindow", [](LanguageRun &r, const RunLanguage &) {
                        return shown(std::make_unique<PlainTestTextWindow>(r.ctx()));
                      }};
  cases << WindowCase{"FontDownloadWindow", [](LanguageRun &r, const RunLanguage &) {
                        return shown(std::make_unique<FontDownloadWindow>(r.ctx()));
                      }};
  cases << WindowCase{"FileManagerWindow", [](LanguageRun &r, const RunLanguage &) {
                        return shown(std::make_unique<FileManagerWindow>(r.ctx()));
                      }};
  cases << WindowCase{"UserFontWindow", [](LanguageRun &r, const RunLanguage &) {
                        return shown(std::make_unique<UserFontWindow>(r.ctx()));
                      }};
  cases << WindowCase{"UpdateFileWindow", [](LanguageRun &r, const RunLanguage &) {
                        return shown(std::make_unique<UpdateFileWindow>(r.ctx()));
                      }};
  cases << WindowCase{"TemplateManagerWindow", [](LanguageRun &r, const RunLanguage &) {
                        return shown(std::make_unique<TemplateManagerWindow>(r.ctx()));
                      }};
  cases << WindowCase{"TsplDownloadWindow", [](LanguageRun &r, const RunLanguage &) {
                        return shown(std::make_unique<TsplDownloadWindow>(r.ctx(), tspl::Memory::Flash));
                      }};
  return cases;
}

// The fonts the languages need: without a font for Chinese and Japanese, the texts cannot be measured.
bool HasCjkFont() {
  for (auto system : {QFontDatabase::SimplifiedChinese, QFontDatabase::TraditionalChinese, QFontDatabase::Japanese})
    if (QFontDatabase::families(system).isEmpty()) return false;
  return true;
}
}  // namespace

TEST(WindowsFitTheirLanguage, EveryCaptionListEntryAndValueFitsItsControl) {
  ASSERT_TRUE(HasCjkFont()) << "no font for Chinese and Japanese: scripts/setup.sh installs one";
  for (const RunLanguage &language : kLanguages) {
    for (const WindowCase &c : Windows()) {
      LanguageRun run(language);
      std::unique_ptr<QWidget> w = c.open(run, language);
      ASSERT_EQ(run.ctx().language.id(), QString(language.id));
      for (int state = 0; state < c.states; ++state) {
        if (c.enter) c.enter(w.get(), state);
        // As the user sees it: once the window has handled the layout requests its texts posted.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        const QStringList clipped = TextsThatDoNotFit(w.get());
        EXPECT_TRUE(clipped.isEmpty()) << language.argument << " " << c.name.toStdString() << " state " << state << ":\n  "
                                       << clipped.join("\n  ").toStdString();
      }
    }
  }
}
