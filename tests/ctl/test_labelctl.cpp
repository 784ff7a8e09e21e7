// labelctl against the virtual printer over real TCP ports.
#include "block_commands.h"
#include "diag/printer_info.h"
#include "support/ctl_run.h"
#include "support/fakes.h"
#include "support/live_printer.h"
#include "variable_commands.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {
// Runs labelctl in process and keeps its exit status, standard output and standard error for the
// tests to compare. The virtual printers listen on real ports, and their logs tell what arrived.
// Members are destroyed in reverse order, so sims goes before the devices and the temporary
// folder.
struct CtlFixture : ::testing::Test {
  TempAppFolder app;
  // Must stand after app, since its initializer already reads app.path().
  TestContext t{app.path(), true};  // real devices and waits
  LivePrinters sims;
  QString out, err;

  // Returns the exit status. Several tests compare out as a whole after an earlier run, so each
  // run has to replace the text of the one before.
  int run(const QStringList &args) {
    // The environment is built anew for each call, but folder, devices and clock stay the same. A
    // printer list written by the test or by one command is therefore what the next command reads.
    return RunCtlCapturing(args, {app.path(), t.liveDevices.get(), &t.liveClock, 1033}, &out, &err);
  }
};
// Text that is no JSON object gives an empty object instead of an error, so a lookup in it yields
// an undefined value and the default given at the call decides.
QJsonObject JsonOf(const QString &out) { return QJsonDocument::fromJson(out.toUtf8()).object(); }
}  // namespace

TEST_F(CtlFixture, ListsThePrinters) {
  app.writeFile("files/PrinterList.txt", "KV-M730|USB|USB\r\nKV-B200|NET|NET,10.0.0.7\r\n");
  EXPECT_EQ(run({"printers"}), 0);
  // The text form puts the kind before the port, tab-separated, and counts printers from 0.
  EXPECT_EQ(out, QString("0\tKV-M730\tUSB\tUSB\n1\tKV-B200\tNET\tNET,10.0.0.7\n"));
  EXPECT_EQ(run({"printers", "--json"}), 0);
  // Comparing the text as a whole works because QJsonObject keeps its keys sorted. Port and
  // printer are null here, as the command addresses no printer.
  EXPECT_EQ(out.trimmed(), QString(R"({"ok":true,"port":null,"printer":null,"result":{"items":[)"
                                   R"({"index":0,"name":"KV-M730","port":"USB","port_kind":"USB"},)"
                                   R"({"index":1,"name":"KV-B200","port":"NET,10.0.0.7","port_kind":"NET"}],)"
                                   R"("kind":"printers"},"schema":1})"));
}

TEST_F(CtlFixture, FunctionsSendTheMainWindowsBytes) {
  const QString port = sims.start("tspl").net();
  EXPECT_EQ(run({"--model", "KV-M730", "--port", port, "test"}), 0);
  EXPECT_EQ(out.trimmed(), QString("Connected successfully."));
  EXPECT_EQ(run({"--model", "KV-M730", "--port", port, "learn"}), 0);
  // The command's effect is judged by the printer's log, not by what labelctl prints; sims[0] is
  // the printer started first.
  EXPECT_TRUE(sims[0].loggedStartingWith("ZZZLEARN"));
  EXPECT_EQ(run({"--model", "KV-M730", "--port", port, "module-test"}), 0);
  EXPECT_TRUE(sims[0].loggedStartingWith("ZZZDENSITYTST"));
  EXPECT_EQ(run({"--model", "KV-M730", "--port", port, "factory-reset"}), 2);  // needs --yes
  // Must come before the run with --yes: the log keeps growing, so afterwards the reset line would
  // be there in any case.
  EXPECT_FALSE(sims[0].loggedStartingWith("ESC ! R"));
  EXPECT_EQ(run({"--model", "KV-M730", "--port", port, "factory-reset", "--yes"}), 0);
  EXPECT_TRUE(sims[0].loggedStartingWith("ESC ! R"));

  // A second printer beside the first, so its log is sims[1] below.
  const QString esc = sims.start("esc").net();
  EXPECT_EQ(run({"--model", "KV-B200", "--port", esc, "detect"}), 0);
  EXPECT_EQ(out.trimmed(), QString("0 (ESC)"));
  EXPECT_EQ(run({"--model", "KV-B200", "--port", esc, "config-page"}), 0);  // detected as ESC: GS ( A
  EXPECT_TRUE(sims[1].loggedStartingWith("GS ( A: configuration print, function 1"));
}

TEST_F(CtlFixture, SendPrintsTheReplyInHex) {
  const QString port = sims.start("tspl").net();
  EXPECT_EQ(run({"--model", "KV-M730", "--port", port, "send", "--text", "ZZZGETSN\r\n", "--read", "4"}), 0);
  // The console's transcript: the send, then the reply, each with its time, hex, text and count.
  const QStringList rows = out.trimmed().split('\n');
  // ASSERT, not EXPECT, because the checks below index both rows.
  ASSERT_EQ(rows.size(), 2) << out.toStdString();
  // Ten bytes are the eight letters plus CR and LF, which the text column shows as dots. The
  // leading blanks are optional because trimmed() has removed them from the first row.
  EXPECT_TRUE(rows[0].contains(QRegularExpression("^ *0\\.000 ms > 5A 5A 5A 47 45 54 53 4E 0D 0A +\\|ZZZGETSN\\.\\.\\| 10 bytes$")))
      << rows[0].toStdString();
  // The time of the reply varies from run to run, so only its form is checked. --read 4 is met by
  // exactly the four bytes of SIM0.
  EXPECT_TRUE(rows[1].contains(QRegularExpression("^ *[0-9.]+ ms < 53 49 4D 30 +\\|SIM0\\| 4 bytes$"))) << rows[1].toStdString();
  EXPECT_EQ(run({"--json", "--model", "KV-M730", "--port", port, "send", "--text", "ZZZGETSN\r\n", "--read", "4"}), 0);
  EXPECT_TRUE(out.contains("\"transcript\"") && out.contains("\"SIM0\"")) << out.toStdString();
  // 1B is a valid hex byte and 4G is not; one bad byte refuses the whole command, and the message
  // names it.
  EXPECT_EQ(run({"--model", "KV-M730", "--port", port, "send", "1B", "4G"}), 2);
  EXPECT_TRUE(err.contains("Command Error!1|4G")) << err.toStdString();
}

TEST_F(CtlFixture, VariablesOfAVariableProtocolPrinter) {
  const QString port = sims.start("zqa").net();
  EXPECT_EQ(run({"--model", "KV-A410", "--port", port, "setvar", "bt_name", "Shop-1"}), 0);
  // A new run with its own connection, so the value must come from the printer and not from
  // anything setvar left in labelctl.
  EXPECT_EQ(run({"--model", "KV-A410", "--port", port, "getvar", "bt_name"}), 0);
  EXPECT_EQ(out.trimmed(), QString("Shop-1"));
  // The value travels between double quotes in the setval line, so a quote inside it would end it
  // early.
  EXPECT_EQ(run({"--model", "KV-A410", "--port", port, "setvar", "bt_name", "a\"b"}), 2);
  EXPECT_TRUE(err.contains("double quote")) << err.toStdString();
  EXPECT_EQ(run({"--model", "KV-A410", "--port", port, "do", "reset_printer"}), 0);
  // Either spelling of the command in the log is accepted, with or without quotes around the name.
  EXPECT_TRUE(sims[0].loggedStartingWith("do reset_printer") || sims[0].loggedStartingWith("do \"reset_printer\""));
}

TEST_F(CtlFixture, SeveralPrintersOneLineEachAndTheStatusSaysIfAllWorked) {
  const QString good = sims.start("tspl").net();
  // Nothing is expected to listen on loopback port 1, so the second entry fails when its port is
  // opened while the first one works.
  app.writeFile("files/PrinterList.txt", QString("KV-M730|NET|%1\r\nKV-E58|NET|NET,127.0.0.1:1\r\n").arg(good).toUtf8());
  EXPECT_EQ(run({"--all", "learn"}), 7);  // some succeeded, some did not
  // Success goes to standard output and failure to standard error, one line per printer, so a
  // script can separate them.
  EXPECT_EQ(out.trimmed(), "KV-M730 (" + good + "): OK");
  EXPECT_TRUE(err.startsWith("labelctl: KV-E58 (NET,127.0.0.1:1): Could not open the port")) << err.toStdString();
  // --printer takes an index or a listed name; "nope" is neither and ends as a usage error.
  EXPECT_EQ(run({"--printer", "0", "learn"}), 0);
  EXPECT_EQ(run({"--printer", "nope", "learn"}), 2);
}

TEST_F(CtlFixture, InfoDecodesWhatThePrinterSays) {
  labelsim::Profile p;
  ASSERT_TRUE(labelsim::builtinProfile("tspl", &p));
  p.serial = "SN1234567";  // last seven: year digit 1, week 23
  // 12345 is 0x3039, the bytes 00 00 30 39 that the expected printed length is made from below.
  p.journey = 12345;
  p.version = QByteArray("\x01\x02\x03", 3);
  const QString port = sims.start(p).net();
  EXPECT_EQ(run({"--model", "KV-M730", "--port", port, "info"}), 0) << err.toStdString();
  // The serial carries only the last digit of the year, so the decade comes from today's date: in
  // 2025 this is "202", and with the digit 1 the year becomes 2021.
  const QString decade = QString::number(QDate::currentDate().year()).left(3);
  // The whole output is compared, so the order of the lines counts and an extra one fails. The
  // length is formatted with the system locale, which keeps the expectation right on machines with
  // other number formats.
  EXPECT_EQ(out.trimmed(), QString("serial=SN1234567\nproduction_date=%1\nprinted_length=%2\nfirmware=V 1.2.3")
                               .arg(diag::MondayOfWeek((decade + "1").toInt(), 23).toString(Qt::ISODate),
                                    *diag::FormatPrintedLength(QByteArray("\x00\x00\x30\x39", 4), QLocale::system())));
  const QString esc = sims.start("esc").net();
  EXPECT_EQ(run({"--model", "KV-B200", "--port", esc, "info"}), 5);  // detected as ESC: refused
  EXPECT_TRUE(err.contains("does not offer this function")) << err.toStdString();
}

TEST_F(CtlFixture, BlockParamsGetSetBackupRestore) {
  const QString port = sims.start("m73").net();
  const QStringList printer{"--model", "KV-M730", "--port", port};
  // --raw prints the block as hex, which lets the test compare single bytes by offset.
  ASSERT_EQ(run(printer + QStringList{"params", "get", "--raw"}), 0) << out.toStdString();
  const QByteArray before = QByteArray::fromHex(out.trimmed().toLatin1());
  // The loop below indexes 256 bytes, so a shorter block has to stop the test here.
  ASSERT_EQ(before.size(), 256);

  ASSERT_EQ(run(printer + QStringList{"params", "get"}), 0);
  // The leading line break makes sure that the field's name starts a line and is not the tail of a
  // longer name.
  EXPECT_TRUE(out.contains("\nDensity=")) << out.toStdString();
  const QString backup = app.path() + "m73.backup";
  ASSERT_EQ(run(printer + QStringList{"params", "backup", backup}), 0) << out.toStdString();

  // Refused before anything is written: an unknown field and a value out of range.
  EXPECT_EQ(run(printer + QStringList{"params", "set", "Nope=1"}), 2);
  EXPECT_EQ(run(printer + QStringList{"params", "set", "Density=99"}), 2);
  ASSERT_EQ(run(printer + QStringList{"params", "get", "--raw"}), 0);
  // Comparing the complete block also catches a write that touched another field or only the
  // checksum.
  EXPECT_EQ(QByteArray::fromHex(out.trimmed().toLatin1()), before);

  // The value has to differ from the one the virtual printer starts with; otherwise no byte
  // changes and the list of changed offsets below has no first element.
  ASSERT_EQ(run(printer + QStringList{"params", "set", "Density=3"}), 0) << out.toStdString() << err.toStdString();
  ASSERT_EQ(run(printer + QStringList{"params", "get", "--raw"}), 0);
  const QByteArray after = QByteArray::fromHex(out.trimmed().toLatin1());
  // Only the density byte and the checksum changed.
  QList<int> changed;
  for (int i = 0; i < 256; ++i)
    if (after[i] != before[i]) changed << i;
  EXPECT_EQ(changed.first(), 34);
  // Offset 34 holds the density, and 254 and 255 hold the checksum. Both checksum bytes may change
  // but neither must, as a small difference can leave one of them as it was.
  for (int i : changed) EXPECT_TRUE(i == 34 || i >= 254) << i;

  // Restore shows what changes; only --yes writes.
  ASSERT_EQ(run(printer + QStringList{"params", "restore", backup}), 0);
  // The change is shown from the printer's present value to the one in the backup.
  EXPECT_TRUE(out.contains("Density: 3 -> ")) << out.toStdString();
  ASSERT_EQ(run(printer + QStringList{"params", "get", "--raw"}), 0);
  EXPECT_EQ(QByteArray::fromHex(out.trimmed().toLatin1()), after);
  ASSERT_EQ(run(printer + QStringList{"params", "restore", backup, "--yes"}), 0) << out.toStdString();
  ASSERT_EQ(run(printer + QStringList{"params", "get", "--raw"}), 0);
  EXPECT_EQ(QByteArray::fromHex(out.trimmed().toLatin1()), before);

  // A backup of another layout is refused.
  const QString zqa = sims.start("zqa").net();
  // Even --yes does not override the check of the layout: the backup came from the m73 printer,
  // and this one keeps variables instead of a block.
  EXPECT_EQ(run({"--model", "KV-A410", "--port", zqa, "params", "restore", backup, "--yes"}), 2);
  EXPECT_TRUE(err.contains("nothing written")) << err.toStdString();
}

// Uses scripted devices and a fake clock instead of a virtual printer, because the fault needed is
// a printer that accepts a write and then still reports its old block.
TEST(Labelctl, AReadBackMismatchIsReported) {
  TempAppFolder app;
  TestContext t(app.path());
  // A printer that answers every read with the same block and quietly keeps none of the writes.
  const QByteArray block = labelsim::m73Block();
  // The handler holds block by reference, so block must outlive the runs. Only the read request is
  // answered; whatever else is written gets no reply and changes nothing.
  t.devices.onWrite = [&](FakeDeviceFactory &f, const QByteArray &bytes) {
    if (bytes == "ZZZCR\n") f.reply(block);
  };
  QString out, err;
  // Picks a density the block does not hold, so that there is something to write: a block with 4
  // gets 5, any other gets 4.
  const int density = static_cast<uint8_t>(block[34]) == 4 ? 5 : 4;
  // Exit status 6 stands apart from the 2 of a refused value: here the write was sent, but the
  // value read back is not the one asked for.
  EXPECT_EQ(RunCtlCapturing({"--model", "KV-M730", "--port", "USB", "params", "set", QString("Density=%1").arg(density)},
                            {app.path(), &t.devices, &t.clock, 1033}, &out, &err), 6);
  // The message runs from the value asked for to the value found, the other way round from a list
  // of planned changes. With 8 in the block it would read "Density: 4 -> 8".
  EXPECT_TRUE(err.contains(QString("the printer did not keep: Density: %1 -> %2").arg(density).arg(int(block[34]))))
      << err.toStdString();
  EXPECT_EQ(t.devices.writes().count(QByteArray("ZZZCR\n")), 2);  // read, then read back after the write
}

// The same params commands as for block printers, but each field is stored as a variable of the
// printer: the field Density is the variable density.
TEST_F(CtlFixture, VariableParamsOfAVariableProtocolPrinter) {
  const QString port = sims.start("zqa").net();
  const QStringList printer{"--model", "KV-A410", "--port", port};
  ASSERT_EQ(run(printer + QStringList{"params", "get"}), 0) << err.toStdString();
  EXPECT_TRUE(out.contains("\nDensity=")) << out.toStdString();
  EXPECT_EQ(run(printer + QStringList{"params", "set", "nope=1"}), 2);
  ASSERT_EQ(run(printer + QStringList{"params", "set", "Density=7"}), 0) << out.toStdString();
  // Setting a field here also sends the reset, which setvar on its own is not shown to do.
  EXPECT_TRUE(sims[0].loggedStartingWith("do reset_printer") || sims[0].loggedStartingWith("do \"reset_printer\""));
  // Reads the variable itself by its own name, so the check does not depend on the params code
  // that wrote it.
  ASSERT_EQ(run(printer + QStringList{"getvar", "density"}), 0);
  EXPECT_EQ(out.trimmed(), QString("7"));
}

TEST_F(CtlFixture, PrintTextAndHelp) {
  const QString port = sims.start("tspl").net();
  // Both sizes lie outside the limits: width 200 becomes 80 and height 5 becomes 10, and the
  // command still succeeds.
  EXPECT_EQ(run({"--model", "KV-M730", "--port", port, "print-text", "Hello", "--width", "200", "--height", "5"}), 0)
      << out.toStdString();
  EXPECT_TRUE(sims[0].loggedStartingWith("TSPL PRINT"));
  const QStringList log = sims[0].log();
  // value(0) gives an empty string when no SIZE line was logged, so the check fails instead of
  // reading past the list.
  EXPECT_TRUE(log.filter("SIZE").value(0).contains("80 mm,10 mm")) << log.join('\n').toStdString();  // clamped
  // A control character is refused as in the window, before anything is sent.
  const qsizetype logged = sims[0].log().size();
  EXPECT_EQ(run({"--model", "KV-M730", "--port", port, "print-text", "Hi\x1b@"}), 2);
  // Columns count from 1: H is 1, i is 2, so ESC stands in column 3.
  EXPECT_TRUE(err.contains("ESC (0x1B) in line 1, column 3")) << err.toStdString();
  EXPECT_EQ(sims[0].log().size(), logged);

  EXPECT_EQ(run({"params", "--help"}), 0);
  EXPECT_TRUE(out.contains("params set FIELD=VALUE")) << out.toStdString();
  // Help for one command must not list the others.
  EXPECT_FALSE(out.contains("print-text"));
}

// Results where a value, a list or an exit status could mislead a script.
TEST_F(CtlFixture, AProductionDateThatCannotBeDecodedIsNullWithItsReason) {
  // The last seven characters are IM00001, so a letter stands where the year digit belongs and M0
  // where the week does.
  const QString port = sims.start("zqa").net();  // serial A410SIM00001: no year and week digits
  ASSERT_EQ(run({"--model", "KV-A410", "--port", port, "--json", "info"}), 0) << err.toStdString();
  // isNull() is false for a missing key, so the key must be present and hold null.
  EXPECT_TRUE(JsonResult(out).value("production_date").isNull()) << out.toStdString();
  EXPECT_TRUE(JsonResult(out).value("production_date_problem").toString().contains("year and week")) << out.toStdString();
  EXPECT_EQ(JsonResult(out).value("serial").toString(), "A410SIM00001");
  ASSERT_EQ(run({"--model", "KV-A410", "--port", port, "info"}), 0);
  // The text form leaves the line out altogether, so a script cannot take an empty date for a
  // value; the reason has a line of its own.
  EXPECT_FALSE(out.contains("production_date=")) << out.toStdString();
  EXPECT_TRUE(out.contains("production_date_problem=")) << out.toStdString();
}

TEST_F(CtlFixture, AMistypedDataFolderFailsEvenForThePrinterList) {
  EXPECT_EQ(run({"--files", app.path() + "nonexistent", "printers", "--json"}), 2);
  // The default true makes a missing "ok" fail the check as well.
  EXPECT_EQ(JsonOf(out).value("ok").toBool(true), false) << out.toStdString();
  EXPECT_TRUE(err.contains("has no PrinterTypeList_Label.ini")) << err.toStdString();
  // The same command without --files succeeds, so the folder given was the cause of the failure.
  EXPECT_EQ(run({"printers", "--json"}), 0) << err.toStdString();
}

TEST_F(CtlFixture, AVariableThePrinterDoesNotHaveIsNotAnEmptyValue) {
  const QString port = sims.start("zqa").net();
  // Exit status 4 marks a missing answer, so a script can tell an unknown variable from one that
  // is set but empty.
  EXPECT_EQ(run({"--model", "KV-A410", "--port", port, "--json", "getvar", "no_such"}), 4);
  EXPECT_EQ(JsonOf(out).value("ok").toBool(true), false) << out.toStdString();
  EXPECT_FALSE(JsonResult(out).contains("value"));
  EXPECT_EQ(run({"--model", "KV-A410", "--port", port, "getvar", "density"}), 0);
}

TEST_F(CtlFixture, TsplMemoryCommandsAreRefusedOnAVariablePrinterSetToAnotherLanguage) {
  const QString zpl = sims.start("zqa-zpl").net();
  EXPECT_EQ(run({"--model", "KV-A410", "--port", zpl, "files", "list", "--memory", "flash"}), 5);
  EXPECT_TRUE(err.contains("does not offer this function")) << err.toStdString();
  // Other lines may be in the log; what must not appear is a ZZZ command, which this printer is
  // not set to understand.
  for (const QString &line : sims[0].log()) EXPECT_FALSE(line.contains("ZZZ")) << line.toStdString();
}

TEST(CtlTemplateList, TheReplysLastPieceIsNeverListedAsInTheFileManager) {
  TempAppFolder app;
  TestContext t(app.path());
  t.devices.onWrite = [](FakeDeviceFactory &f, const QByteArray &bytes) {
    // The length counts 9 + 1 + 9 characters and the closing NUL, 20 in all; without it the
    // QByteArray would stop before the NUL.
    if (bytes.contains("getval \"labels\"")) f.reply(QByteArray("a.zpl.prn,b.zpl.prn\0", 20));
  };
  QString out, err;
  EXPECT_EQ(RunCtlCapturing({"--model", "KV-U410", "--port", "USB", "templates", "list"},
                            {app.path(), &t.devices, &t.clock, 1033}, &out, &err),
            0)
      << err.toStdString();
  // Only the first of the two names is listed, first as stored and then without its inner .zpl.
  EXPECT_EQ(out, QString("a.zpl.prn\ta.prn\n"));
}

TEST_F(CtlFixture, AForeignUserFontAcknowledgementIsABadAnswer) {
  labelsim::Profile p;
  ASSERT_TRUE(labelsim::builtinProfile("memory", &p));
  // Makes the printer acknowledge the packet at index 0 with a wrong index, so the failure comes
  // at the start of the transfer.
  p.storage.packetFaults.wrongIndexAt = 0;
  const QString port = sims.start(p).net();
  app.writeFile("font.bin", QByteArray(2048, 'f'));
  // An answer that does not fit gives 4, the same status as an answer that never comes.
  EXPECT_EQ(run({"--model", "KV-U410", "--port", port, "userfont", "download", app.path() + "font.bin", "--charset", "GBK"}), 4)
      << err.toStdString();
}

TEST_F(CtlFixture, PrintersAddModifyDeleteKeepTheOtherLinesByteForByte) {
  // Lines written by hand: a trailing blank, an odd port, a CR LF and a lone LF.
  const QByteArray first = "KV-M730|USB|USB  \r\n", second = "KV-B200|NET|NET,10.0.0.7\n";
  app.writeFile("files/PrinterList.txt", first + second);
  const QString list = app.path() + "files/PrinterList.txt";
  // Reads the file anew at each call. A file that cannot be opened gives an empty array, which the
  // comparisons with expected content then reject.
  auto bytes = [&] {
    QFile f(list);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  ASSERT_EQ(run({"printers", "add", "KV-A410", "--port=NET,printer-3.local:9100"}), 0) << err.toStdString();
  // Only the beginning is compared, which leaves the line end of the added entry open but not a
  // byte of the old lines.
  EXPECT_TRUE(bytes().startsWith(first + second)) << bytes().toStdString();
  EXPECT_TRUE(bytes().contains("KV-A410|NET|NET,printer-3.local:9100")) << bytes().toStdString();
  ASSERT_EQ(run({"--json", "printers", "modify", "1", "--port", "COM2,BAUDRATE_9600"}), 0) << err.toStdString();
  EXPECT_EQ(JsonOf(out).value("result").toObject().value("port_kind").toString(), "COM") << out.toStdString();
  // The middle column follows the new port: NET becomes COM although only --port was given.
  EXPECT_TRUE(bytes().startsWith(first + "KV-B200|COM|COM2,BAUDRATE_9600")) << bytes().toStdString();
  EXPECT_TRUE(bytes().contains("KV-A410|NET|NET,printer-3.local:9100")) << bytes().toStdString();

  // Refused, the list unchanged: the dialog's checks, a port of no form, no --yes, no such index.
  const QByteArray before = bytes();
  // A | or a line break in a name would add a column or a whole entry to the file. The list has
  // three entries at this point, so index 9 does not exist.
  const QList<QStringList> refused = {{"printers", "add", "KV-NOPE", "--port", "USB"},
                                      {"printers", "modify", "0", "--name", "KV-M730|USB"},
                                      {"printers", "modify", "0", "--name", "KV-M730\nKV-B200"},
                                      {"printers", "add", "KV-M730", "--port", "NET,a b"},
                                      {"printers", "delete", "0"},
                                      {"printers", "delete", "9", "--yes"}};
  for (const QStringList &args : refused) {
    EXPECT_EQ(run(args), 2) << args.join(' ').toStdString();
    EXPECT_EQ(bytes(), before) << args.join(' ').toStdString();
  }
  ASSERT_EQ(run({"printers", "delete", "1", "--yes"}), 0) << err.toStdString();
  EXPECT_TRUE(bytes().startsWith(first)) << bytes().toStdString();
  EXPECT_FALSE(bytes().contains("KV-B200")) << bytes().toStdString();
  // KV-M730 goes and KV-A410 moves up to index 0, so the next command names an existing entry and
  // is refused only because it is the last.
  EXPECT_EQ(run({"printers", "delete", "0", "--yes"}), 0);
  EXPECT_EQ(run({"printers", "delete", "0", "--yes"}), 2);  // the last one stays
}
