// labelctl apply: the desired-settings file, and apply against the virtual printers of every
// form family over real TCP.
#include "block_commands.h"
#include "settings/desired_settings.h"
#include "support/ctl_run.h"
#include "support/fakes.h"
#include "support/live_printer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// The parse result holds either the settings or an error text. get_if gives null when it holds
// settings, so an empty string here means that the file was accepted.
QString ErrorOf(const QByteArray &text) {
  const auto parsed = DesiredSettings::parse(text, "f.ini");
  const QString *error = std::get_if<QString>(&parsed);
  return error ? *error : QString();
}

}  // namespace

TEST(DesiredSettingsFile, MalformedFilesAreRefusedNamingFileAndLine) {
  // The error is compared as a prefix, so a message may go on, for instance with the list of
  // forms.
  struct Case { QByteArray text; const char *error; };
  const Case cases[] = {
      {"Density=3\n", "f.ini:1: Density stands before any section"},
      {"[all]\n\nDensity\n", "f.ini:3: \"Density\" is neither FIELD=VALUE nor a [section]"},
      {"[all]\n=3\n", "f.ini:2: a setting without a field name"},
      {"[all\n", "f.ini:1: [all is no section"},
      {"[shelf 3]\n", "f.ini:1: [shelf 3]: a section is"},
      {"[model]\n", "f.ini:1: [model] needs a name"},
      {"[all now]\n", "f.ini:1: [all] takes no name"},
      {"[form NOPE]\n", "f.ini:1: there is no form NOPE; the forms: "},
      {"[model KV-M730]\n[model KV-M730]\n", "f.ini:2: [model KV-M730] stands at line 1 already"},
      {"[all]\nDensity=3\n# note\ndensity=4\n", "f.ini:4: density is set at f.ini:2 already"},
      {"[all]\nName=\xff\n", "f.ini: not UTF-8 text"},
  };
  for (const Case &c : cases) EXPECT_TRUE(ErrorOf(c.text).startsWith(c.error)) << c.text.constData() << " -> " << ErrorOf(c.text).toStdString();
  // What must be accepted: a byte order mark, a ; comment, CR LF mixed with LF, blanks around the
  // equals sign and a form name in lower case.
  EXPECT_EQ(ErrorOf("\xEF\xBB\xBF; comment\r\n[all]\r\nDensity = 3\r\n[form zqa]\n"), QString());
}

TEST(DesiredSettingsFile, TheMostSpecificSectionWinsAndTheCommandLineWinsOverAll) {
  // The sections stand out of order on purpose, so that precedence cannot come from their
  // position: [printer 2] is first in the file and still beats [all].
  const auto parsed = DesiredSettings::parse("[printer 2]\nSpeed=5\n[all]\nDensity=1\nSpeed=2\n"
                                             "[model KV-M730]\nDensity=2\n[form M73]\ndensity=3\nGap=4\n"
                                             "[port NET,127.0.0.1:9]\nGap=5\n[serial S1]\nGap=6\n",
                                             "f.ini");
  // std::get throws if parsing gave an error, which ends the test before the settings are used.
  DesiredSettings d = std::get<DesiredSettings>(parsed);
  // True because of the [serial S1] section, which can be matched only once the printer's serial
  // is known.
  EXPECT_TRUE(d.needsSerial());
  // Joins each setting with its origin. It refers to d itself, so a setting added later shows up
  // in the next call.
  auto settings = [&](const SettingsTarget &p) {
    QStringList out;
    for (const DesiredSetting &s : d.settingsFor(p)) out << s.field + "=" + s.value + "@" + s.origin;
    return out.join(' ');
  };
  SettingsTarget m73{2, "KV-M730", "M73", "NET,127.0.0.1:9", QString("S1")};
  // Density is 1 for all, 3 for the form and 2 for the model, and the model wins. Gap goes from 4
  // (form) through 5 (port) to 6 (serial). A field keeps the place where it first came up, which
  // is why Density leads.
  EXPECT_EQ(settings(m73), "Density=2@f.ini:7 Speed=5@f.ini:2 Gap=6@f.ini:14");
  // Index -1 and an absent serial describe a printer that is not in the list and has not told its
  // serial; only [all] matches it.
  SettingsTarget other{-1, "KV-A410", "ZQA", "USB", std::nullopt};
  EXPECT_EQ(settings(other), "Density=1@f.ini:4 Speed=2@f.ini:5");
  d.addCommandLine("DENSITY", "9");
  // The command line's entry takes the old one's place and brings its own spelling, so there is
  // one density and not two.
  EXPECT_EQ(settings(other), "DENSITY=9@command line Speed=2@f.ini:5");
}

namespace {

// Runs apply in process like the other labelctl tests, with helpers to write the settings file,
// read the JSON answer and pick the changes out of a printer's log.
struct ApplyFixture : ::testing::Test {
  TempAppFolder app;
  TestContext t{app.path(), true};  // real devices and waits
  LivePrinters sims;
  QString out, err;

  int run(const QStringList &args) {
    return RunCtlCapturing(args, {app.path(), t.liveDevices.get(), &t.liveClock, 1033}, &out, &err);
  }
  // Overwrites the same desired.ini at each call and returns its path, so only the latest text can
  // be applied.
  QString file(const QByteArray &text) {
    app.writeFile("desired.ini", text);
    return app.path() + "desired.ini";
  }
  // Fits a run for one printer. With --all there is one JSON object per line, which does not parse
  // as one document and would give an empty object.
  const QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
  // The lines of the printer's log that change a setting.
  static QStringList writes(const LivePrinter &sim) {
    // Reads are left out, so an empty list means that no change was attempted. A refused block
    // counts too, so a failed attempt does not pass for no attempt.
    QStringList w;
    for (const QString &l : sim.log())
      if (l.contains("parameter block stored") || l.contains("parameter block refused") || l.startsWith("setval") || l.startsWith("do "))
        w << l;
    return w;
  }
};

}  // namespace

TEST_F(ApplyFixture, EveryFormFamilyWritesOnlyWhatDiffersAndIsIdempotent) {
  // block tells how the family keeps its settings: true for one parameter block written as a
  // whole, false for variables set one at a time.
  struct Case { const char *profile, *model; bool block; };
  const Case cases[] = {{"m73", "KV-M730", true}, {"bvm", "KV-B200", true}, {"kesh", "KV-R400", true},
                        {"j58", "KV-J580", true}, {"zqa", "KV-A410", false}, {"zqu", "KV-U410", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.profile);
    const QString port = sims.start(c.profile).net();
    // sims keeps the printers of the earlier rounds, so the current one is the last and its log
    // starts empty.
    LivePrinter &sim = sims.back();
    const QStringList printer{"--model", c.model, "--port", port, "--json"};
    ASSERT_EQ(run(printer + QStringList{"params", "get"}), 0) << err.toStdString();
    const QString now = json()["result"]["fields"]["Density"].toString();
    // Any density but 3 is changed to 3, and 3 is changed to 2, so the value always differs from
    // the present one.
    const QString other = now == "3" ? "2" : "3";
    const QByteArray before = sim.paramBlock();

    // The same value, through the form's own section: read only.
    const QString form = c.block ? QString() : QString("[form %1]\n").arg(c.profile).toUpper();
    ASSERT_EQ(run(printer + QStringList{"apply", file((form.isEmpty() ? "[model " + QByteArray(c.model) + "]\n" : form.toUtf8()) + "Density=" + now.toUtf8() + "\n")}), 0)
        << err.toStdString();
    QJsonObject result = json()["result"].toObject();
    EXPECT_EQ(result["status"].toString(), "unchanged");
    EXPECT_FALSE(result["changed"].toBool());
    EXPECT_EQ(json()["schema"].toInt(), 1);
    EXPECT_EQ(writes(sim), QStringList());

    // A value the form does not have: refused before anything is written.
    EXPECT_EQ(run(printer + QStringList{"apply", "Density=99"}), 2);
    EXPECT_EQ(json()["error"]["partial"]["status"].toString(), "failed");
    EXPECT_EQ(writes(sim), QStringList());

    // --check reports the change and writes nothing.
    ASSERT_EQ(run(printer + QStringList{"apply", "Density=" + other, "--check"}), 0) << err.toStdString();
    result = json()["result"].toObject();
    EXPECT_TRUE(result["changed"].toBool());
    // "kept" is null because nothing was written and so nothing could be read back; after a real
    // write it is true.
    EXPECT_EQ(result["changes"].toArray(),
              QJsonArray({QJsonObject{{"field", "Density"}, {"before", now}, {"after", other}, {"kept", QJsonValue()}}}));
    EXPECT_EQ(writes(sim), QStringList());

    // One field off: exactly that field written and read back.
    ASSERT_EQ(run(printer + QStringList{"apply", "Density=" + other}), 0) << err.toStdString();
    result = json()["result"].toObject();
    EXPECT_EQ(result["status"].toString(), "changed");
    EXPECT_EQ(result["changes"].toArray(),
              QJsonArray({QJsonObject{{"field", "Density"}, {"before", now}, {"after", other}, {"kept", true}}}));
    if (c.block) {
      EXPECT_EQ(writes(sim).size(), 1);
      const QByteArray after = sim.paramBlock();
      QList<int> changed;
      // Stops before the checksum in bytes 254 and 255, which may change along with the density.
      for (int i = 0; i < 254; ++i)
        if (after[i] != before[i]) changed << i;
      EXPECT_EQ(changed.size(), 1) << "only the density byte";
    } else {
      const QStringList w = writes(sim);
      // Exactly one setval and then the reset, in this order. ASSERT, because both entries are
      // indexed below.
      ASSERT_EQ(w.size(), 2) << w.join('\n').toStdString();
      EXPECT_EQ(w[0], QString("setval \"density\" \"%1\"").arg(other));
      EXPECT_TRUE(w[1].startsWith("do \"reset_printer\"") || w[1].startsWith("do reset_printer")) << w[1].toStdString();
    }

    // A second run: unchanged, nothing more written.
    const qsizetype written = writes(sim).size();
    ASSERT_EQ(run(printer + QStringList{"apply", "Density=" + other}), 0);
    EXPECT_EQ(json()["result"]["status"].toString(), "unchanged");
    EXPECT_EQ(writes(sim).size(), written);
  }
}

TEST_F(ApplyFixture, AFieldTheFormLacksIsRefusedNamingWhereItStands) {
  const QString port = sims.start("m73").net();
  EXPECT_EQ(run({"--model", "KV-M730", "--port", port, "apply", file("[all]\nNope=1\n")}), 2);
  // The message names the line of the file and the form, so the user finds the setting without
  // knowing which section applied.
  EXPECT_TRUE(err.contains("desired.ini:2: the M73 form has no field Nope")) << err.toStdString();
  EXPECT_EQ(writes(sims.back()), QStringList());
  // A malformed file is refused before any printer is asked.
  EXPECT_EQ(run({"--model", "KV-M730", "--port", port, "apply", file("[all]\nDensity\n")}), 2);
  EXPECT_TRUE(err.contains("desired.ini:2:")) << err.toStdString();
}

TEST_F(ApplyFixture, APrinterThatStopsAnsweringFailsAndTheOthersAreStillServed) {
  labelsim::Faults cut;
  // The block read request is ZZZCR and a line feed, six bytes, so the limit is reached just as
  // the request is complete.
  cut.closeAfterBytes = 6;  // takes the block read, then hangs up on whatever follows
  const QString bad = sims.start("m73", cut).net();
  const QString good = sims.start("m73").net();
  // The failing printer is listed first; the second one can be served only if apply goes on after
  // a failure.
  app.writeFile("files/PrinterList.txt", QString("KV-M730|NET|%1\r\nKV-M730|NET|%2\r\n").arg(bad, good).toUtf8());
  // The [port] sections address each printer on its own, though both have the same model. 7 is the
  // status for some succeeded and some failed.
  const int code = run({"--all", "--json", "apply", file("[port " + good.toUtf8() + "]\nDensity=2\n[port " + bad.toUtf8() + "]\nDensity=2\n"), "--diff"});
  EXPECT_EQ(code, 7) << out.toStdString() << err.toStdString();
  const QStringList lines = out.trimmed().split('\n');
  // One JSON object per printer in the order of the list. --diff must add no lines of its own to
  // JSON output.
  ASSERT_EQ(lines.size(), 2) << out.toStdString();
  const QJsonObject failed = QJsonDocument::fromJson(lines[0].toUtf8()).object();
  EXPECT_FALSE(failed["ok"].toBool());
  EXPECT_EQ(failed["error"]["partial"]["status"].toString(), "failed");
  EXPECT_TRUE(failed["error"]["message"].toString().size() > 0);
  // No block may have been stored on the printer that hung up.
  for (const QString &l : writes(sims[0])) EXPECT_FALSE(l.contains("stored")) << l.toStdString();
  const QJsonObject changed = QJsonDocument::fromJson(lines[1].toUtf8()).object();
  EXPECT_EQ(changed["result"]["status"].toString(), "changed") << lines[1].toStdString();
}

TEST_F(ApplyFixture, DiffShowsEachPrintersChanges) {
  const QString port = sims.start("zqa").net();
  ASSERT_EQ(run({"--model", "KV-A410", "--port", port, "apply", "Density=5", "--check", "--diff"}), 0) << err.toStdString();
  // arg() fills in every %1 at once, so both headings carry the same port. "(would be)" marks the
  // new side as not written, since --check is given.
  EXPECT_TRUE(out.contains(QString("--- KV-A410 (%1)\n+++ KV-A410 (%1) (would be)\n-Density=").arg(port))) << out.toStdString();
  EXPECT_TRUE(out.contains("\n+Density=5\nwould change (nothing written): Density: ")) << out.toStdString();
  EXPECT_EQ(writes(sims.back()), QStringList());
}
