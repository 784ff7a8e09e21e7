// The connection doctor's checks against /dev and /proc trees of our own, a held pseudo-terminal
// and loopback ports.
#include "diag/connection_doctor.h"
#include "link/link_codes.h"
#include "support/fake_devices.h"
#include "support/fakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using diag::Finding;
using V = Finding::Verdict;

namespace {
// The folders of the environment lie in a temporary one, and the user is set by hand, so the
// checks judge the tree built here and not the machine the test runs on. A test that needs the
// real system makes its own environment.
struct DoctorFixture : ::testing::Test {
  QTemporaryDir root;
  diag::DoctorEnvironment env;
  uint deviceGroup = 20;  // the group the access tests give their devices

  void SetUp() override {
    env.devRoot = root.path() + "/dev";
    env.usbFolder = root.path() + "/dev/usb";
    env.procRoot = root.path() + "/proc";
    env.groupFile = root.path() + "/group";
    env.udevRuleFolders = {root.path() + "/rules"};
    // The user tech has number 4242 and is at first in group 4242 alone. A device of another owner
    // and group is closed to it unless the mode lets others in.
    env.user = diag::UserIdentity{4242, "tech", {4242}};
    QDir().mkpath(env.usbFolder);
    QDir().mkpath(env.procRoot);
  }
  QString path(const QString &relative) const { return root.path() + "/" + relative; }
  // Makes missing parent folders and truncates an existing file. A failed ASSERT returns from this
  // helper, not from the test, so the test goes on after it.
  void write(const QString &relative, const QByteArray &data) const {
    QDir().mkpath(QFileInfo(path(relative)).absolutePath());
    QFile f(path(relative));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
  }
  // A character device of the fake tree: a link to /dev/null.
  void device(const QString &relative) const {
    // Making a real device node needs root; a link to /dev/null does not, and a check that follows
    // links sees a character device.
    QDir().mkpath(QFileInfo(path(relative)).absolutePath());
    ASSERT_TRUE(QFile::link("/dev/null", path(relative)));
  }
  // A device file with a mode and group of our choosing (a plain file: the check reads its mode).
  QString deviceFile(const QString &relative, mode_t mode) {
    write(relative, {});
    const QByteArray name = QFile::encodeName(path(relative));
    // An owner of -1 leaves the owner alone. Without root the change to a foreign group may be
    // refused; deviceGroup then takes the group the file has, so a test must build its group file
    // after this call.
    if (::chown(name.constData(), static_cast<uid_t>(-1), deviceGroup) != 0) {
      struct stat st {};
      ::stat(name.constData(), &st);  // not root: the file keeps a group of ours
      deviceGroup = st.st_gid;
    }
    ::chmod(name.constData(), mode);
    return path(relative);
  }
  // A process of the fake tree with its name and the targets of its open files.
  void process(int pid, const QByteArray &name, const QStringList &openFiles) const {
    const QString dir = QString("proc/%1").arg(pid);
    // The kernel ends comm with a line feed and shows open files as links named by descriptor
    // number. The ones made here start at 0, and their targets need not exist.
    write(dir + "/comm", name + "\n");
    QDir().mkpath(path(dir + "/fd"));
    for (int fd = 0; fd < openFiles.size(); ++fd)
      ASSERT_TRUE(QFile::link(openFiles[fd], path(dir + QString("/fd/%1").arg(fd))));
  }
};

QStringList names(const QStringList &paths) {
  QStringList out;
  for (const QString &p : paths) out << QFileInfo(p).fileName();
  return out;
}
}  // namespace

TEST_F(DoctorFixture, TheDeviceCheckFindsThePortsDeviceOrNamesTheDevicesThatExist) {
  for (const char *d : {"dev/ttyUSB1", "dev/ttyUSB0", "dev/ttyACM0", "dev/ttyS0", "dev/lp10", "dev/lp2"}) device(d);
  write("dev/notes.txt", "not a device");

  const Finding serial = diag::CheckDevice(portio::parsePortString("ttyUSB0,BAUDRATE_9600"), env);
  EXPECT_EQ(serial.verdict, V::Pass);
  EXPECT_EQ(serial.device, path("dev/ttyUSB0"));
  EXPECT_EQ(names(serial.devices), (QStringList{"ttyACM0", "ttyUSB0", "ttyUSB1"}));  // adapters, not built-in ports

  // COM ports count from 1 and ttyS devices from 0, so COM1 is ttyS0.
  const Finding com = diag::CheckDevice(portio::parsePortString("COM1,BAUDRATE_9600"), env);
  EXPECT_EQ(com.device, path("dev/ttyS0"));
  EXPECT_TRUE(names(com.devices).contains("ttyS0"));  // asked for a built-in port: those are listed too

  const Finding missing = diag::CheckDevice(portio::parsePortString("ttyUSB3,BAUDRATE_9600"), env);
  EXPECT_EQ(missing.verdict, V::Fail);
  EXPECT_EQ(missing.key, QString("_Doctor_DeviceMissing"));
  EXPECT_EQ(missing.cureKeys, QStringList{"_Doctor_CureDeviceMissing"});
  EXPECT_EQ(names(missing.devices), (QStringList{"ttyACM0", "ttyUSB0", "ttyUSB1"}));

  // LPT1 is lp0 by the same shift, and no lp0 was made. The list is sorted by number: as text,
  // lp10 would come before lp2.
  const Finding parallel = diag::CheckDevice(portio::parsePortString("LPT1"), env);
  EXPECT_EQ(parallel.key, QString("_Doctor_DeviceMissing"));  // /dev/lp0
  EXPECT_EQ(names(parallel.devices), (QStringList{"lp2", "lp10"}));

  const Finding file = diag::CheckDevice(portio::parsePortString("notes.txt"), env);
  EXPECT_EQ(file.verdict, V::Fail);
  EXPECT_EQ(file.key, QString("_Doctor_NotADevice"));
}

TEST_F(DoctorFixture, UsbLooksForTheFirstPrinterOfTheUsbFolder) {
  const Finding none = diag::CheckDevice(portio::parsePortString("USB"), env);
  EXPECT_EQ(none.verdict, V::Fail);
  EXPECT_EQ(none.key, QString("_Doctor_NoUsbPrinter"));
  EXPECT_EQ(none.cureKeys, QStringList{"_Doctor_CureUsbMissing"});
  EXPECT_TRUE(none.devices.isEmpty());

  device("dev/usb/lp10");
  device("dev/usb/lp2");
  // The lowest number is taken as the first printer, 2 before 10, although lp10 was made first.
  const Finding found = diag::CheckDevice(portio::parsePortString("USB"), env);
  EXPECT_EQ(found.verdict, V::Pass);
  EXPECT_EQ(found.device, path("dev/usb/lp2"));
  EXPECT_EQ(names(found.devices), (QStringList{"lp2", "lp10"}));
}

// A USB printer named by its serial number or place is looked for as the link opens it.
TEST(DoctorUsbIdentity, LooksForThePrinterTheSerialNumberOrPlaceNames) {
  FakeDeviceTree tree;
  diag::DoctorEnvironment env;
  env.usbFolder = tree.settings().usbFolder;
  env.sysfsFolder = tree.settings().sysfsFolder;
  // lp0 and lp1 share one serial number and differ in place, so a place can tell them apart and
  // the serial number cannot.
  tree.plugPrinter("lp0", "1-1", "MFG:KV;MDL:KV-E58;", "SAME", tree.file("a"));
  tree.plugPrinter("lp1", "1-2", "MFG:KV;MDL:KV-E58;", "SAME", tree.file("b"));
  tree.plugPrinter("lp2", "1-3", "MFG:KV;MDL:KV-M730;", "SN-C", tree.file("c"));
  struct Case {
    const char *port;
    V verdict;
    const char *key;
    const char *cure;
  };
  // After a colon stands a serial number and after an at sign a place. USB@1-2 finds its printer
  // in spite of the shared number, while USB:SAME fails instead of settling for one of the two,
  // with a cure of its own.
  const Case cases[] = {
      {"USB:SN-C", V::Pass, "_Doctor_DeviceFound", ""},
      {"USB@1-2", V::Pass, "_Doctor_DeviceFound", ""},
      {"USB:SN-X", V::Fail, "_Doctor_NoUsbPrinterSerial", "_Doctor_CureUsbMissing"},
      {"USB@2-7", V::Fail, "_Doctor_NoUsbPrinterPlace", "_Doctor_CureUsbMissing"},
      {"USB:SAME", V::Fail, "_Doctor_UsbSerialShared", "_Doctor_CureUsbSerialShared"},
  };
  for (const Case &c : cases) {
    const Finding f = diag::CheckDevice(portio::parsePortString(c.port), env);
    EXPECT_EQ(f.verdict, c.verdict) << c.port;
    EXPECT_EQ(f.key, QString(c.key)) << c.port;
    EXPECT_EQ(f.cureKeys, *c.cure ? QStringList{c.cure} : QStringList()) << c.port;
  }
  EXPECT_EQ(diag::CheckDevice(portio::parsePortString("USB:SN-C"), env).device, tree.path("usb/lp2"));
}

TEST_F(DoctorFixture, TheAccessCheckNamesTheGroupANewLoginOrTheRule) {
  const QString adapter = deviceFile("dev/ttyUSB0", 0660);
  const QString builtIn = deviceFile("dev/ttyS0", 0660);
  // Built after the two deviceFile calls, because they may have changed deviceGroup. With group 20
  // the line starts dialout:x:20, and the cases add the member list.
  const QByteArray group = QByteArray("dialout:x:") + QByteArray::number(deviceGroup);
  struct Case {
    const char *what;
    QString device;
    QByteArray groupFile;
    QList<uint> userGroups;
    bool ruleInstalled;
    V verdict;
    QStringList cures;
  };
  // The group file says who belongs to the group, userGroups what the running session has. When
  // tech is listed in the file but the session lacks the group, the login is older than the
  // membership, so logging in again is the cure.
  const Case cases[] = {
      // One cure for each: the group comes first; the rule is for root-only USB devices.
      {"not in the group", adapter, group + ":\n", {4242}, false, V::Fail, {"_Doctor_CureJoinGroup"}},
      {"joined, old session", adapter, group + ":other,tech\n", {4242}, false, V::Fail, {"_Doctor_CureLogInAgain"}},
      {"rule installed, still denied", adapter, group + ":\n", {4242}, true, V::Fail, {"_Doctor_CureJoinGroup"}},
      {"a built-in port: the rule does not cover it", builtIn, group + ":\n", {4242}, false, V::Fail,
       {"_Doctor_CureJoinGroup"}},
      {"in the group", adapter, group + ":tech\n", {4242, deviceGroup}, false, V::Pass, {}},
  };
  for (const Case &c : cases) {
    write("group", "root:x:0:\n" + c.groupFile);
    QFile::remove(path("rules/70-labeltool.rules"));
    if (c.ruleInstalled) write("rules/70-labeltool.rules", "");
    env.user->groups = c.userGroups;
    const Finding f = diag::CheckAccess(c.device, portio::PortSpec::Serial, env);
    EXPECT_EQ(f.verdict, c.verdict) << c.what;
    EXPECT_EQ(f.cureKeys, c.cures) << c.what;
    if (c.verdict == V::Fail) {
      // The arguments are the device, the group's name found through its number in the group file,
      // and the mode as four octal digits.
      EXPECT_EQ(f.args, (QStringList{c.device, "dialout", "0660"})) << c.what;
    }
  }
  // Open to everyone, or the user's own device.
  EXPECT_EQ(diag::CheckAccess(deviceFile("dev/ttyUSB1", 0666), portio::PortSpec::Serial, env).verdict, V::Pass);
  // Mode 0600 gives nothing to group or others, so this pass rests on the process being the owner,
  // not on a group.
  env.user.reset();  // this process: owner of the files it made
  EXPECT_EQ(diag::CheckAccess(deviceFile("dev/ttyUSB2", 0600), portio::PortSpec::Serial, env).verdict, V::Pass);
}

TEST_F(DoctorFixture, TheHolderCheckNamesTheProcessesThatHaveTheDeviceOpen) {
  write("dev/ttyUSB0", {});  // a plain file: a link to /dev/null would match every holder of /dev/null
  const QString port = path("dev/ttyUSB0");
  // A holder is known by a link in its fd folder that leads to the port. Process 90 has none and
  // must not appear among the holders.
  process(812, "minicom", {"/dev/pts/3", port});
  process(90, "bash", {"/dev/pts/3", "/dev/null"});
  // Open elsewhere but not locked: it still opens, so a warning.
  const Finding open = diag::CheckHolders(port, env);
  EXPECT_EQ(open.verdict, V::Warn);
  EXPECT_EQ(open.key, "_Doctor_HeldUnlocked");
  EXPECT_EQ(open.holders, (QList<diag::ProcessHolder>{{812, "minicom"}}));
  EXPECT_EQ(open.args.value(1), QString("minicom (pid 812)"));
  EXPECT_EQ(open.cureKeys, QStringList{"_Doctor_CureHeldUnlocked"});
  // Locked by its holder: opening fails, and so does the check.
  const int lock = ::open(QFile::encodeName(port).constData(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  const Finding held = diag::CheckHolders(port, env);
  ::close(lock);
  EXPECT_EQ(held.verdict, V::Fail);
  EXPECT_EQ(held.cureKeys, QStringList{"_Doctor_CureHeld"});

  write("dev/ttyUSB1", {});
  EXPECT_EQ(diag::CheckHolders(path("dev/ttyUSB1"), env).verdict, V::Pass);
}

TEST_F(DoctorFixture, AHeldPseudoTerminalShowsItsHolderInTheRealProcTree) {
  // The other end can be opened after grantpt and unlockpt. O_NOCTTY keeps the terminal from
  // becoming the controlling terminal of the test process.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const QString slave = QString::fromLocal8Bit(::ptsname(master));
  const int held = ::open(QFile::encodeName(slave).constData(), O_RDWR | O_NOCTTY);
  ASSERT_GE(held, 0);
  // A default environment looks at the real process tree. The check has to run before the two
  // descriptors are closed, or this process would no longer be a holder.
  const diag::DoctorEnvironment system;
  const Finding f = diag::CheckHolders(slave, system);
  ::close(held);
  ::close(master);
  EXPECT_EQ(f.verdict, V::Warn);  // held without a lock
  bool found = false;
  for (const auto &h : f.holders) found = found || h.pid == ::getpid();
  EXPECT_TRUE(found) << "this process holds " << slave.toStdString();
}

TEST_F(DoctorFixture, ModemManagerMattersOnlyForTtyAcmDevices) {
  device("dev/ttyACM0");
  device("dev/ttyUSB0");
  // No value means that the check does not apply, which differs from the Pass for a ttyACM device
  // with no ModemManager running.
  EXPECT_FALSE(diag::CheckModemManager(path("dev/ttyUSB0"), env).has_value());
  EXPECT_EQ(diag::CheckModemManager(path("dev/ttyACM0"), env)->verdict, V::Pass);
  // It has no open files: the name in comm is enough for the warning, whether or not the device is
  // held at the time.
  process(377, "ModemManager", {});
  const auto f = diag::CheckModemManager(path("dev/ttyACM0"), env);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->verdict, V::Warn);
  EXPECT_EQ(f->args, (QStringList{path("dev/ttyACM0"), "377"}));
  EXPECT_EQ(f->cureKeys, QStringList{"_Doctor_CureModemManager"});
}

TEST_F(DoctorFixture, ARunGoesThroughTheChecksOfItsPortKindAndStopsAtAMissingDevice) {
  device("dev/ttyACM0");
  process(812, "minicom", {path("dev/ttyACM0")});
  process(377, "ModemManager", {});
  const diag::DoctorReport report = diag::RunDoctor("ttyACM0,BAUDRATE_115200", env);
  QList<Finding::Check> checks;
  for (const Finding &f : report.findings) checks << f.check;
  EXPECT_EQ(checks, (QList<Finding::Check>{Finding::Check::Device, Finding::Check::Access, Finding::Check::Holder,
                                           Finding::Check::ModemManager}));
  EXPECT_TRUE(report.ok());  // held without a lock, and ModemManager: warnings, not causes
  EXPECT_EQ(report.findings[2].verdict, V::Warn);

  // A missing device ends the run after one finding, since the later checks would have nothing to
  // look at. A port text that is not understood ends it too, with its own key.
  EXPECT_EQ(diag::RunDoctor("ttyACM7,BAUDRATE_115200", env).findings.size(), 1);
  const diag::DoctorReport bad = diag::RunDoctor("BT,00:11", env);
  ASSERT_EQ(bad.findings.size(), 1);
  EXPECT_EQ(bad.findings[0].key, QString("_Doctor_BadPort"));
}

TEST(ConnectionDoctor, TheNetworkCheckConnectsToThePrintersAddressOnly) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in addr is still 0, which lets the kernel pick a free one; getsockname then writes
  // the chosen number back. The backlog lets a connection complete although nobody calls accept.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len), 0);
  const QString port = QString::number(ntohs(addr.sin_port));
  diag::DoctorEnvironment env;
  env.connectTimeoutMs = 2000;

  const diag::DoctorReport open = diag::RunDoctor("NET,127.0.0.1:" + port, env);
  ASSERT_EQ(open.findings.size(), 1);
  EXPECT_EQ(open.findings[0].verdict, V::Pass);
  EXPECT_EQ(open.findings[0].args, (QStringList{"127.0.0.1", port}));

  ::close(listener);  // now nothing listens there
  const Finding closed = diag::RunDoctor("NET,127.0.0.1:" + port, env).findings.value(0);
  EXPECT_EQ(closed.verdict, V::Fail);
  EXPECT_EQ(closed.key, QString("_Doctor_NetRefused"));
  EXPECT_EQ(closed.cureKeys, QStringList{"_Doctor_CureNetRefused"});
}

TEST(ConnectionDoctor, TheReportReadsInTheUsersLanguage) {
  TempAppFolder app;
  TestContext t(app.path());
  t.ctx->Start({"-EN"}, 1033);
  diag::DoctorReport report;
  Finding device;
  device.check = Finding::Check::Device;
  device.verdict = V::Fail;
  device.key = "_Doctor_DeviceMissing";
  // Filled in one argument after another, the %2 inside this device name would be taken for the
  // next placeholder and replaced by the device list. The expected text still shows it as it is.
  device.args = QStringList{"/dev/ttyUSB%2"};  // an argument is never substituted again
  device.cureKeys = QStringList{"_Doctor_CureDeviceMissing"};
  device.devices = QStringList{"/dev/ttyUSB0", "/dev/ttyACM0"};
  report.findings << device;
  EXPECT_EQ(diag::ReportText(report, t.ctx->language),
            QString::fromUtf8("\u2717 /dev/ttyUSB%2 does not exist. Devices of this kind: /dev/ttyUSB0, /dev/ttyACM0.\n"
                              "    Check the cable and that the printer is on, then choose one of the devices that "
                              "exist as the printer's port."));
  report.findings[0].verdict = V::Pass;
  report.findings[0].cureKeys.clear();
  EXPECT_TRUE(diag::ReportText(report, t.ctx->language).endsWith("for a serial port the baud rate."));
}

// Each network failure is named in words of its own, with its own cure, in every language; a
// host name that is not found is not the generic "could not connect (code -19)".
TEST(ConnectionDoctor, EachNetworkFailureHasItsOwnWordsInEveryLanguage) {
  TempAppFolder app;
  const diag::Finding generic = diag::NetworkFinding(portio::kOpenFailed, "printer-3.local", "9100", 3000);
  EXPECT_EQ(generic.key, QString("_Doctor_NetFailed"));
  for (const char *language : {"-CN", "-EN", "-TW", "-JP"}) {
    TestContext t(app.path());
    t.ctx->Start({"prog", language}, 1033);
    const QString genericText = diag::FindingText(generic, t.ctx->language);
    for (const int code : {portio::kConnectionRefused, portio::kTimeout, portio::kHostUnreachable, portio::kHostNotFound}) {
      SCOPED_TRACE(std::string(language) + " " + std::to_string(code));
      const diag::Finding f = diag::NetworkFinding(code, "printer-3.local", "9100", 3000);
      EXPECT_EQ(f.verdict, V::Fail);
      const QString text = diag::FindingText(f, t.ctx->language), cure = diag::CureText(f, t.ctx->language);
      EXPECT_TRUE(text.contains("printer-3.local")) << text.toStdString();
      // The specific text must differ from the general one and must not show the bare code, such
      // as -19, so a code that falls back to the general text is caught.
      EXPECT_NE(text, genericText);
      EXPECT_FALSE(text.contains(QString::number(code))) << text.toStdString();
      EXPECT_FALSE(cure.isEmpty());
      EXPECT_FALSE(cure.startsWith("_Doctor")) << cure.toStdString();  // a key without a text
      EXPECT_FALSE(text.startsWith("_Doctor")) << text.toStdString();
    }
  }
  EXPECT_EQ(diag::NetworkFinding(portio::kHostNotFound, "h", "1", 3000).key, QString("_Doctor_NetHostNotFound"));
}
