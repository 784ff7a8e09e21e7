/*
 * Looks for the reason a printer port cannot be used and words each result with a suggested cure.
 * RunDoctor parses the port string and picks a path: a network port gets one connection attempt,
 * while a local device is checked for presence, access, other holders and ModemManager, using the
 * device path that the presence check resolved. The checks return Findings that hold language keys
 * and arguments; FindingText, CureText and ReportText turn them into sentences later.
 * DoctorEnvironment supplies the folders and files to look in, so the checks carry few fixed paths
 * of their own.
 */
#include "diag/connection_doctor.h"

#include "base/language.h"
#include "link/attached_devices.h"
#include "link/link_codes.h"
#include "link/transport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace diag {

namespace {
using portio::PortSpec;

Finding finding(Finding::Check check, Finding::Verdict verdict, const QString &key, const QStringList &args) {
  Finding f;
  f.check = check;
  f.verdict = verdict;
  f.key = key;
  f.args = args;
  return f;
}

// A device path as the port string names it, looked up under the environment's /dev.
QString underDevRoot(const QString &device, const DoctorEnvironment &env) {
  // mid(4) drops "/dev" but keeps the slash after it: with devRoot "/tmp/dev", "/dev/usb/lp0"
  // becomes "/tmp/dev/usb/lp0". Paths outside /dev/ are returned unchanged.
  if (device.startsWith(QLatin1String("/dev/"))) return QDir::cleanPath(env.devRoot + device.mid(4));
  return device;
}

// lp3 before lp10: by the name's letters, then its number.
bool deviceOrder(const QString &a, const QString &b) {
  // The lazy first group leaves all trailing digits to the second, so "/dev/lp10" splits into
  // "/dev/lp" and "10". Numbers are compared only when the parts before them are equal; otherwise
  // plain string order decides.
  static const QRegularExpression numbered(QStringLiteral("^(.*?)([0-9]+)$"));
  const auto ma = numbered.match(a), mb = numbered.match(b);
  if (!ma.hasMatch() || !mb.hasMatch() || ma.captured(1) != mb.captured(1)) return a < b;
  return ma.captured(2).toLongLong() < mb.captured(2).toLongLong();
}

QStringList matching(const QString &folder, const QRegularExpression &name) {
  QStringList found;
  const QDir dir(folder);
  // QDir::System is needed because device nodes are not regular files and QDir::Files alone leaves
  // them out. A folder that does not exist gives an empty list.
  for (const QString &entry : dir.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
    if (name.match(entry).hasMatch()) found << QDir::cleanPath(dir.filePath(entry));
  return found;
}

QString userName(uint uid) {
  // getpwuid returns storage that a later call may overwrite, so the name is copied at once. A uid
  // without an entry gives an empty name, which CheckAccess treats as not listed in the group.
  const passwd *pw = ::getpwuid(uid);
  return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

UserIdentity processIdentity() {
  UserIdentity user;
  user.uid = ::getuid();
  user.name = userName(user.uid);
  // The real gid is added by hand because getgroups reports supplementary groups and need not
  // include it; a duplicate does no harm to the contains() test in modeAllows.
  user.groups << ::getgid();
  // A size of 0 only asks for the number of groups. If the second call fails it returns -1, the
  // loop does not run, and the gid above remains the only group.
  const int count = ::getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> ids(static_cast<size_t>(count));
    const int got = ::getgroups(count, ids.data());
    for (int i = 0; i < got; ++i) user.groups << ids[static_cast<size_t>(i)];
  }
  return user;
}

// The members are those named on the group's line. Users who have the group as their primary one
// are normally not listed there.
struct GroupEntry {
  QString name;
  QStringList members;
};

// The group of a gid as the group file lists it.
std::optional<GroupEntry> groupOf(uint gid, const QString &groupFile) {
  QFile f(groupFile);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  for (const QByteArray &line : f.readAll().split('\n')) {
    const QList<QByteArray> fields = line.split(':');  // name:password:gid:members
    // The empty test matters because toUInt turns an empty field into 0, which would match root's
    // group. Short lines, such as the empty piece after the final newline, are skipped as well.
    if (fields.size() < 4 || fields[2].trimmed().toUInt() != gid || fields[2].trimmed().isEmpty()) continue;
    GroupEntry g;
    g.name = QString::fromLocal8Bit(fields[0]);
    for (const QByteArray &m : fields[3].trimmed().split(','))
      if (!m.isEmpty()) g.members << QString::fromLocal8Bit(m);
    return g;
  }
  return std::nullopt;
}

// Goes by the file's presence in one of the rule folders; its contents are not read.
bool ruleInstalled(const DoctorEnvironment &env) {
  for (const QString &folder : env.udevRuleFolders)
    if (QFileInfo::exists(folder + "/" + kUdevRuleFile)) return true;
  return false;
}

// Follows the kernel's order: the first class that fits the user decides, and later ones are not
// tried. With mode 0660, a member of the group gets (0660 >> 3) & 06 = 06 and passes, while a
// stranger gets 0660 & 06 = 0 and fails. An owner whose own bits lack read or write is refused
// even if the group's bits would allow it. Both bits are required, since the link opens the device
// for reading and writing.
bool modeAllows(const struct stat &st, const UserIdentity &user) {
  constexpr mode_t kReadWrite = 06;
  if (user.uid == 0) return true;
  if (st.st_uid == user.uid) return ((st.st_mode >> 6) & kReadWrite) == kReadWrite;
  if (user.groups.contains(st.st_gid)) return ((st.st_mode >> 3) & kReadWrite) == kReadWrite;
  return (st.st_mode & kReadWrite) == kReadWrite;
}

// The processes of the /proc tree, by pid.
QStringList processIds(const DoctorEnvironment &env) {
  static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
  QStringList pids;
  for (const QString &entry : QDir(env.procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    if (digits.match(entry).hasMatch()) pids << entry;
  return pids;
}

// The kernel ends comm with a newline, hence the trim. A process that has exited meanwhile gives
// an empty name.
QString processName(const QString &pid, const DoctorEnvironment &env) {
  QFile f(env.procRoot + "/" + pid + "/comm");
  return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()).trimmed() : QString();
}

QString linkTarget(const QString &path) {
  char buffer[4096];
  // readlink does not end the text with a null byte, so the returned length sets the string's
  // size. Failure gives an empty string, which CheckHolders skips.
  const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
  return n > 0 ? QFile::decodeName(QByteArray(buffer, static_cast<int>(n))) : QString();
}

// "%1" ... "%9" replaced in one pass, so an argument that holds "%2" stays as it is.
QString substitute(const QString &text, const QStringList &args) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      const int index = text[i + 1].digitValue() - 1;
      // A placeholder without an argument stays in the text as written. One digit is read, so
      // "%10" is the first argument followed by "0". For the text "%1: %2" with the arguments
      // "a%2" and "b", the result is "a%2: b".
      if (index < args.size()) {
        out += args[index];
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

QString textOf(const QString &key, const QStringList &args, const Language &language) {
  const QString text = language.text(key);
  if (text.isEmpty()) return args.isEmpty() ? key : key + " " + args.join(", ");  // a language file without the key
  return substitute(text, args);
}
}  // namespace

// Takes the USB and sysfs folders from the link's own settings, so the doctor searches where the
// link does; the other fields keep their defaults.
DoctorEnvironment SystemDoctorEnvironment() {
  DoctorEnvironment env;
  const portio::LinkSettings link = portio::LinkSettings::fromEnvironment();
  env.usbFolder = link.usbFolder;
  env.sysfsFolder = link.sysfsFolder;
  return env;
}

bool DoctorReport::ok() const {
  // Warnings do not count against the report, so a device that is held but can still be opened and
  // locked leaves it ok.
  return std::none_of(findings.begin(), findings.end(),
                      [](const Finding &f) { return f.verdict == Finding::Verdict::Fail; });
}

QStringList DevicesOfKind(PortSpec::Kind kind, const DoctorEnvironment &env, bool includeBuiltIn) {
  static const QRegularExpression lp(QStringLiteral("^lp[0-9]+$"));
  static const QRegularExpression adapters(QStringLiteral("^tty(USB|ACM)[0-9]+$"));
  static const QRegularExpression builtIn(QStringLiteral("^ttyS[0-9]+$"));
  QStringList found;
  switch (kind) {
    case PortSpec::Usb: found = matching(env.usbFolder, lp); break;
    case PortSpec::Serial:
      found = matching(env.devRoot, adapters);
      // Built-in ports are listed on request only, since Linux often creates ttyS nodes with no
      // hardware behind them. CheckDevice asks for them when the port itself is a ttyS one.
      if (includeBuiltIn) found += matching(env.devRoot, builtIn);
      break;
    case PortSpec::Parallel: found = matching(env.devRoot, lp) + matching(env.usbFolder, lp); break;
    case PortSpec::Net:
    case PortSpec::Invalid: break;
  }
  std::sort(found.begin(), found.end(), deviceOrder);
  return found;
}

Finding CheckDevice(const PortSpec &target, const DoctorEnvironment &env) {
  using V = Finding::Verdict;
  // A USB target may name a serial number or a bus place instead of a node, so the link's own
  // search resolves it. The other kinds already carry a device path.
  if (target.kind == PortSpec::Usb) {
    portio::LinkSettings link;
    link.usbFolder = env.usbFolder;
    link.sysfsFolder = env.sysfsFolder;
    QString node;
    const int found = portio::FindUsbPrinter(target, link, &node);
    if (found != portio::kOk) {
      // The message follows what the port string asked for: the serial number first, then the bus
      // place, then any printer in the USB folder.
      Finding f = !target.usbSerial.isEmpty()
                      ? finding(Finding::Check::Device, V::Fail,
                                found == portio::kAmbiguousDevice ? "_Doctor_UsbSerialShared" : "_Doctor_NoUsbPrinterSerial",
                                {target.usbSerial})
                  : !target.usbBusPlace.isEmpty()
                      ? finding(Finding::Check::Device, V::Fail, "_Doctor_NoUsbPrinterPlace", {target.usbBusPlace})
                      : finding(Finding::Check::Device, V::Fail, "_Doctor_NoUsbPrinter", {env.usbFolder});
      f.cureKeys = QStringList{found == portio::kAmbiguousDevice ? "_Doctor_CureUsbSerialShared" : "_Doctor_CureUsbMissing"};
      f.devices = DevicesOfKind(target.kind, env);
      return f;
    }
    Finding f = finding(Finding::Check::Device, V::Pass, "_Doctor_DeviceFound", {node});
    // The later checks work on this node, not on the port string.
    f.device = node;
    f.devices = DevicesOfKind(target.kind, env);
    return f;
  }
  const QString device = underDevRoot(target.device, env);
  const bool builtIn = QFileInfo(device).fileName().startsWith(QLatin1String("ttyS"));
  Finding f;
  struct stat st {};
  // stat follows symbolic links, so a link to a device counts as that device. A regular file at
  // the path, such as one left by redirecting output to a missing device, fails the
  // character-device test below.
  if (::stat(QFile::encodeName(device).constData(), &st) != 0) {
    f = finding(Finding::Check::Device, V::Fail, "_Doctor_DeviceMissing", {device});
    f.cureKeys = QStringList{"_Doctor_CureDeviceMissing"};
  } else if (!S_ISCHR(st.st_mode)) {
    f = finding(Finding::Check::Device, V::Fail, "_Doctor_NotADevice", {device});
    f.cureKeys = QStringList{"_Doctor_CureNotADevice"};
  } else {
    f = finding(Finding::Check::Device, V::Pass, "_Doctor_DeviceFound", {device});
  }
  f.device = device;
  // Filled in on failure as well, so the text can name devices of the same kind that are present.
  f.devices = DevicesOfKind(target.kind, env, builtIn);
  return f;
}

Finding CheckAccess(const QString &device, PortSpec::Kind kind, const DoctorEnvironment &env) {
  using V = Finding::Verdict;
  struct stat st {};
  // Asked again here because a device can be unplugged between the checks, and because the owner,
  // group and mode are needed below.
  if (::stat(QFile::encodeName(device).constData(), &st) != 0) {
    Finding f = finding(Finding::Check::Access, V::Fail, "_Doctor_DeviceMissing", {device});
    f.cureKeys = QStringList{"_Doctor_CureDeviceMissing"};
    f.device = device;
    return f;
  }
  // A user given in env replaces this process's identity and also turns off the access() test
  // below, which can answer only for the process itself.
  const UserIdentity user = env.user.value_or(processIdentity());
  // Our own process: the kernel also honours access lists, which udev's "uaccess" sets.
  const bool allowed = modeAllows(st, user) ||
                       (!env.user && ::access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0);
  const std::optional<GroupEntry> group = groupOf(st.st_gid, env.groupFile);
  const QString groupName = group ? group->name : QString::number(st.st_gid);
  // The mask drops the file type bits: 020660 becomes 0660, padded to four octal digits.
  const QString mode = QStringLiteral("%1").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
  if (allowed) {
    Finding f = finding(Finding::Check::Access, V::Pass, "_Doctor_AccessOk", {device});
    f.device = device;
    return f;
  }
  Finding f = finding(Finding::Check::Access, V::Fail, "_Doctor_AccessDenied", {device, groupName, mode});
  f.device = device;
  // One argument list serves whichever cure is chosen, so the language texts depend on this order:
  // group, rule file, device.
  f.cureArgs = QStringList{groupName, kUdevRuleFile, device};
  // One cure: the device's group when it has one (nobody should join root's group to reach a
  // printer); else the rule, which covers USB printers and USB serial adapters; else the
  // administrator, for built-in serial and parallel ports.
  const QString base = QFileInfo(device).fileName();
  const bool ruleCovers = kind == PortSpec::Usb || base.startsWith(QLatin1String("ttyUSB")) ||
                          base.startsWith(QLatin1String("ttyACM"));
  if (st.st_gid != 0) {
    // Supplementary groups are set at login. A user whom the group file lists but who is still
    // refused most likely joined after this session began, so logging in again is the cure and
    // joining again is not.
    const bool listed = group && !user.name.isEmpty() && group->members.contains(user.name);
    f.cureKeys << (listed ? "_Doctor_CureLogInAgain" : "_Doctor_CureJoinGroup");
  } else if (ruleCovers) {
    f.cureKeys << (ruleInstalled(env) ? "_Doctor_CureRuleIsLocal" : "_Doctor_CureUdevRule");
  } else {
    f.cureKeys << "_Doctor_CureRootOnly";
  }
  return f;
}

// Whether the link could open the device while others hold it: an open that the kernel allows
// (a terminal another program made exclusive refuses it) and the link's lock. Nothing is written
// and no line setting is changed; the others keep it open, so closing it again hangs nothing up.
bool OpensBesideItsHolders(const QString &device) {
  // O_NONBLOCK keeps the open of a serial line from waiting for a carrier signal, and O_NOCTTY
  // keeps the terminal from becoming this process's controlling one.
  const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // LOCK_NB makes the call fail at once when another holder has the lock, where it would otherwise
  // wait.
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);  // also lets the lock go
  return locked;
}

Finding CheckHolders(const QString &device, const DoctorEnvironment &env) {
  using V = Finding::Verdict;
  // The links under /proc name the real node, so a port given through a symbolic link must be
  // resolved before comparing; both spellings are accepted.
  const QString canonical = QFileInfo(device).canonicalFilePath();
  QList<ProcessHolder> holders;
  int unseen = 0;  // processes whose open files we may not look at (other users')
  for (const QString &pid : processIds(env)) {
    const QString fdFolder = env.procRoot + "/" + pid + "/fd";
    const QDir fds(fdFolder);
    if (!fds.isReadable()) {
      ++unseen;
      continue;
    }
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
      const QString target = linkTarget(fdFolder + "/" + fd);
      if (target.isEmpty() || (target != device && target != canonical)) continue;
      holders << ProcessHolder{pid.toLongLong(), processName(pid, env)};
      // One open descriptor is enough: a process that has the device open several times is listed
      // once.
      break;
    }
  }
  Finding f;
  if (holders.isEmpty()) {
    // Still a pass, but the text gives the number of processes that could not be looked into,
    // since one of them might hold the device.
    f = unseen > 0 ? finding(Finding::Check::Holder, V::Pass, "_Doctor_NotHeldUnseen", {device, QString::number(unseen)})
                   : finding(Finding::Check::Holder, V::Pass, "_Doctor_NotHeld", {device});
  } else {
    QStringList names;
    for (const ProcessHolder &h : holders) names << QStringLiteral("%1 (pid %2)").arg(h.name).arg(h.pid);
    // A program that has the device open without locking it does not keep us out: a warning.
    if (OpensBesideItsHolders(device)) {
      f = finding(Finding::Check::Holder, V::Warn, "_Doctor_HeldUnlocked", {device, names.join(", ")});
      f.cureKeys = QStringList{"_Doctor_CureHeldUnlocked"};
    } else {
      f = finding(Finding::Check::Holder, V::Fail, "_Doctor_HeldBy", {device, names.join(", ")});
      f.cureKeys = QStringList{"_Doctor_CureHeld"};
    }
  }
  f.device = device;
  f.holders = holders;
  return f;
}

std::optional<Finding> CheckModemManager(const QString &device, const DoctorEnvironment &env) {
  static const QRegularExpression acm(QStringLiteral("^ttyACM[0-9]+$"));
  // No finding at all for other names, and RunDoctor then adds nothing to the report. ModemManager
  // is known to probe ttyACM ports as possible modems.
  if (!acm.match(QFileInfo(device).fileName()).hasMatch()) return std::nullopt;
  for (const QString &pid : processIds(env)) {
    if (processName(pid, env) != QLatin1String("ModemManager")) continue;
    // A warning, not a failure: a running ModemManager does not prove that it is using this port.
    Finding f = finding(Finding::Check::ModemManager, Finding::Verdict::Warn, "_Doctor_ModemManager", {device, pid});
    f.cureKeys = QStringList{"_Doctor_CureModemManager"};
    f.device = device;
    f.holders << ProcessHolder{pid.toLongLong(), processName(pid, env)};
    return f;
  }
  Finding f = finding(Finding::Check::ModemManager, Finding::Verdict::Pass, "_Doctor_NoModemManager", {device});
  f.device = device;
  return f;
}

Finding CheckNetwork(const PortSpec &target, const DoctorEnvironment &env) {
  portio::LinkSettings settings;
  // The doctor's own timeout bounds the wait, and NetworkFinding is given the same value so the
  // message states the time really allowed.
  settings.connectTimeoutMs = env.connectTimeoutMs;
  portio::Transport transport(settings);
  const int code = transport.open(target);  // connects to the printer's own address only, sends nothing
  transport.close();
  return NetworkFinding(code, target.host, QString::number(target.port), env.connectTimeoutMs);
}

Finding NetworkFinding(int code, const QString &host, const QString &port, int connectTimeoutMs) {
  using V = Finding::Verdict;
  Finding f;
  switch (code) {
    // Success returns here and so skips the cure arguments that the failing cases share at the
    // end.
    case portio::kOk: return finding(Finding::Check::Network, V::Pass, "_Doctor_NetOk", {host, port});
    case portio::kConnectionRefused:
      f = finding(Finding::Check::Network, V::Fail, "_Doctor_NetRefused", {host, port});
      f.cureKeys = QStringList{"_Doctor_CureNetRefused"};
      break;
    case portio::kTimeout:
      // Milliseconds are shown as seconds with up to three significant digits: 2500 gives "2.5"
      // and 3000 gives "3".
      f = finding(Finding::Check::Network, V::Fail, "_Doctor_NetTimeout",
                  {host, port, QString::number(connectTimeoutMs / 1000.0, 'g', 3)});
      f.cureKeys = QStringList{"_Doctor_CureNetTimeout"};
      break;
    case portio::kHostUnreachable:
      f = finding(Finding::Check::Network, V::Fail, "_Doctor_NetUnreachable", {host, port});
      f.cureKeys = QStringList{"_Doctor_CureNetUnreachable"};
      break;
    case portio::kHostNotFound:
      f = finding(Finding::Check::Network, V::Fail, "_Doctor_NetHostNotFound", {host, port});
      f.cureKeys = QStringList{"_Doctor_CureNetHostNotFound"};
      break;
    // Codes without a text of their own show the raw number and borrow the timeout's cure.
    default:
      f = finding(Finding::Check::Network, V::Fail, "_Doctor_NetFailed", {host, port, QString::number(code)});
      f.cureKeys = QStringList{"_Doctor_CureNetTimeout"};
      break;
  }
  f.cureArgs = QStringList{host, port};
  return f;
}

DoctorReport RunDoctor(const QString &portString, const DoctorEnvironment &env) {
  DoctorReport report;
  report.portString = portString;
  const PortSpec target = portio::parsePortString(portString);
  if (target.kind == PortSpec::Invalid) {
    Finding f = finding(Finding::Check::Port, Finding::Verdict::Fail, "_Doctor_BadPort", {portString});
    f.cureKeys = QStringList{"_Doctor_CureBadPort"};
    report.findings << f;
    return report;
  }
  if (target.kind == PortSpec::Net) {
    report.findings << CheckNetwork(target, env);
    return report;
  }
  const Finding device = CheckDevice(target, env);
  report.findings << device;
  // The remaining checks need an existing node, so a missing device ends the report here.
  if (device.verdict == Finding::Verdict::Fail) return report;
  // The holder check runs even when access was refused, so one report can show both causes.
  report.findings << CheckAccess(device.device, target.kind, env) << CheckHolders(device.device, env);
  if (const auto modem = CheckModemManager(device.device, env)) report.findings << *modem;
  return report;
}

QString FindingText(const Finding &finding, const Language &language) {
  QString text = textOf(finding.key, finding.args, language);
  // Devices are listed after a passed check too. The sentence saying there are none is added only
  // when the device check failed.
  if (!finding.devices.isEmpty())
    text += " " + textOf("_Doctor_DevicesOfKind", {finding.devices.join(", ")}, language);
  else if (finding.check == Finding::Check::Device && finding.verdict == Finding::Verdict::Fail)
    text += " " + textOf("_Doctor_NoDevicesOfKind", {}, language);
  return text;
}

QString CureText(const Finding &finding, const Language &language) {
  QStringList sentences;
  // Every key gets the same arguments; a text uses the ones it has placeholders for. Without keys
  // the result is empty and ReportText leaves the line out.
  for (const QString &key : finding.cureKeys) sentences << textOf(key, finding.cureArgs, language);
  return sentences.join(" ");
}

QString ReportHeading(const QString &printerName, const QString &portString, const Language &language) {
  return textOf("_Doctor_Heading", {printerName, portString}, language);
}

QString ReportText(const DoctorReport &report, const Language &language) {
  QStringList lines;
  for (const Finding &f : report.findings) {
    // The marks must reach fromUtf8 as UTF-8 bytes, which holds when the compiler's narrow
    // execution character set is UTF-8.
    const char *mark = f.verdict == Finding::Verdict::Pass ? "\u2713" : f.verdict == Finding::Verdict::Warn ? "!" : "\u2717";
    lines << QString::fromUtf8(mark) + " " + FindingText(f, language);
    const QString cure = CureText(f, language);
    if (!cure.isEmpty()) lines << "    " + cure;
  }
  // This line also follows warnings, since ok() looks only for failures.
  if (report.ok()) lines << textOf("_Doctor_NoCause", {}, language);
  return lines.join("\n");
}

QString VerdictName(Finding::Verdict verdict) {
  // Fixed words, not looked up in the language file, so they stay the same in every language. With
  // no default case, compilers can warn when a new verdict lacks a name.
  switch (verdict) {
    case Finding::Verdict::Pass: return QStringLiteral("pass");
    case Finding::Verdict::Warn: return QStringLiteral("warn");
    case Finding::Verdict::Fail: return QStringLiteral("fail");
  }
  return {};
}

QString CheckName(Finding::Check check) {
  switch (check) {
    case Finding::Check::Port: return QStringLiteral("port");
    case Finding::Check::Device: return QStringLiteral("device");
    case Finding::Check::Access: return QStringLiteral("access");
    case Finding::Check::Holder: return QStringLiteral("holder");
    case Finding::Check::ModemManager: return QStringLiteral("modem-manager");
    case Finding::Check::Network: return QStringLiteral("network");
  }
  // Reached only by a value outside the enumeration; it gives an empty name.
  return {};
}

}  // namespace diag
