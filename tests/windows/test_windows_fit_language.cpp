// Every window in every language shows its texts whole: labels, buttons, group titles, boxes and
// the entries of its lists fit the room they get; and it fits a small screen's work area of
// 1024 x 720, frame included, and opens inside the screen. A window that opens from the program
// joins the table below; a parameter form is opened for every model that is given it, as its
// lists depend on the model and on what the printer says.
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
#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QScreen>
#include <QStyle>
#include <QTableWidget>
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

// A variable-protocol printer that answers every variable the forms read, so their lists hold
// what they hold after a read; `ppl` picks the code page list.
QMap<QString, QString> answeringPrinter(const QString &ppl) {
  return {{"bt_mac", "00:1B:35:12:AB:CD"}, {"bt_name", "MyPrn-3F2A"}, {"bt_pwd", "AbCd"},
          {"media_power_up", "none"},     {"sw_ribbon", "on"},        {"reprint_after_error", "on"},
          {"media_sensor", "black mark"}, {"density", "8"},           {"eth_dhcp", "off"},
          {"eth_ip", "192.168.1.20"},     {"eth_mask", "255.255.255.0"}, {"eth_gateway", "192.168.1.1"},
          {"heat_adj", "-5"},             {"speed", "4"},             {"ppl", ppl},
          {"code_page", "850"},           {"com_baud", "19200"},      {"com_wordlength", "7"},
          {"com_parity", "odd"},          {"com_stopbits", "2"},      {"print_mode", "tear"},
          {"tear_off", "-12"},            {"sensor_select", "transmissive"}, {"platenin_locat", "on"}};
}

// Makes `model` the selected printer; a variable-protocol one answers as answeringPrinter.
void selectModel(LanguageRun &r, const QString &model, const QString &ppl) {
  r.ctx().current.PrinterName = model;
  if (ppl.isEmpty()) return;
  r.ctx().current.SdkModel = "SIM";
  MakePrinterObject(r.ctx());
  const QMap<QString, QString> printer = answeringPrinter(ppl);
  r.t->devices.onWrite = [printer](FakeDeviceFactory &f, const QByteArray &line) {
    const QByteArray head("\x1B\x1C& V1 getval \"", 15);
    if (!line.startsWith(head) || !line.endsWith("\"\r\n")) return;
    const QString name = QString::fromLatin1(line.mid(head.size(), line.size() - head.size() - 3));
    if (printer.contains(name)) f.reply(printer.value(name).toLatin1() + '\0');
  };
}

// The models of the model list that the dispatch gives `form`, whatever their firmware says.
QStringList ModelsOfForm(AppContext &ctx, ParameterForm form) {
  QStringList models;
  for (const QString &model : ctx.CompanyPrinterNames)
    for (bool newFirmware : {true, false})
      if (ChooseParameterForm(model, ctx.modelLists, [newFirmware](const QString &) { return newFirmware; }) == form &&
          !models.contains(model))
        models << model;
  return models;
}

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
  LanguageRun probe(kLanguages[1]);
  for (const ParameterFormInfo &info : ParameterForms()) {
    const ParameterForm form = info.form;
    QStringList models = ModelsOfForm(probe.ctx(), form);
    if (models.isEmpty()) models << "TEST-P";  // a form only a firmware answer or a changed list gives
    // A variable-protocol printer is read once with each code page list.
    const QStringList ppls = info.family ? QStringList{"tsc", "zpl"} : QStringList{QString()};
    for (const QString &model : models) {
      for (const QString &ppl : ppls) {
        const QString name = QString::fromLatin1(info.className) + " " + model + (ppl.isEmpty() ? "" : " ppl=" + ppl);
        cases << WindowCase{name, [form, model, ppl](LanguageRun &r, const RunLanguage &) {
                              selectModel(r, model, ppl);
                              std::unique_ptr<QWidget> w = CreateParameterForm(form, r.ctx(), nullptr);
                              return shown(std::move(w));
                            }};
      }
    }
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

// The work area of a small screen, and the frame a window manager adds around a window when
// the platform reports none (the offscreen one): a title bar and thin borders.
const QSize kWorkArea(1024, 720);
const QMargins kAssumedFrame(4, 30, 4, 4);

QRect FrameOf(QWidget *w) {
  const QRect frame = w->frameGeometry();
  return frame.size() != w->size() ? frame : w->geometry().marginsAdded(kAssumedFrame);
}

// What keeps a window from being used on a small screen, or nothing.
QString OffTheWorkArea(QWidget *w) {
  const QRect frame = FrameOf(w);
  QStringList problems;
  if (frame.width() > kWorkArea.width() || frame.height() > kWorkArea.height())
    problems << QStringLiteral("%1 x %2 with its frame is larger than %3 x %4")
                    .arg(frame.width())
                    .arg(frame.height())
                    .arg(kWorkArea.width())
                    .arg(kWorkArea.height());
  // Whole on the screen it opens on, when the screen can hold it; else its top left corner.
  const QRect area = w->screen()->availableGeometry();
  const bool fits = frame.width() <= area.width() && frame.height() <= area.height();
  if (fits ? !area.contains(frame) : !area.contains(frame.topLeft()))
    problems << QStringLiteral("at %1,%2 %3 x %4 is not inside the screen's %5 x %6")
                    .arg(frame.x())
                    .arg(frame.y())
                    .arg(frame.width())
                    .arg(frame.height())
                    .arg(area.width())
                    .arg(area.height());
  return problems.join("; ");
}
}  // namespace

TEST(WindowsFitTheirLanguage, EveryCaptionListEntryAndValueFitsItsControlAndTheWindowFitsASmallScreen) {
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
        const QString off = OffTheWorkArea(w.get());
        EXPECT_TRUE(off.isEmpty()) << language.argument << " " << c.name.toStdString() << " state " << state << ": "
                                   << off.toStdString();
      }
    }
  }
}

// The update window's table shows each column caption whole, side by side without scrolling, in
// every language (the Japanese size caption is the longest).
TEST(WindowsFitTheirLanguage, UpdateWindowColumnCaptionsAreWhole) {
  ASSERT_TRUE(HasCjkFont()) << "no font for Chinese and Japanese: scripts/setup.sh installs one";
  for (const RunLanguage &language : kLanguages) {
    LanguageRun run(language);
    UpdateFileWindow w(run.ctx());
    w.show();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    auto *table = w.findChild<QTableWidget *>("lvDetails");
    QHeaderView *header = table->horizontalHeader();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int c = 0; c < table->columnCount(); ++c) {
      const QString caption = table->horizontalHeaderItem(c)->text();
      const int need = header->fontMetrics().horizontalAdvance(caption) + 2 * margin;
      EXPECT_GE(header->sectionSize(c), need) << language.argument << " column " << c << " '" << caption.toStdString() << "'";
      EXPECT_LE(header->sectionViewportPosition(c) + header->sectionSize(c), header->viewport()->width())
          << language.argument << " column " << c << " is out of view";
    }
  }
}
