#pragma once
// The connection doctor: why a printer's port cannot be reached, and the cure for each cause.
// Each check looks at the system without opening the port (opening a serial line would change
// its settings): the device files under /dev, the processes under /proc, the groups, the udev
// rules, and for a network printer one connection to its own address. Tests give their own
// /dev and /proc trees.
//
// A finding carries language keys and their arguments (%1, %2, ...), so the window and labelctl
// show it in the user's language.
#include "link/port_string.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class Language;

namespace diag {

// Whom the checks are made for. The default is the calling process, whose access the kernel
// is asked too (so access lists given by udev's "uaccess" count).
struct UserIdentity {
  uint uid = 0;
  QString name;        // the login name, as the group file lists members
  QList<uint> groups;  // primary and supplementary group ids
};

struct DoctorEnvironment {
  QString devRoot = QStringLiteral("/dev");         // device paths "/dev/..." are looked up under it
  QString usbFolder = QStringLiteral("/dev/usb");   // where "USB" looks for lp* (the link's setting)
  QString sysfsFolder = QStringLiteral("/sys");     // what USB printers say about themselves (the link's setting)
  QString procRoot = QStringLiteral("/proc");
  QString groupFile = QStringLiteral("/etc/group");
  QStringList udevRuleFolders{QStringLiteral("/etc/udev/rules.d"), QStringLiteral("/run/udev/rules.d"),
                              QStringLiteral("/usr/lib/udev/rules.d"), QStringLiteral("/lib/udev/rules.d")};
  std::optional<UserIdentity> user;  // unset: this process
  int connectTimeoutMs = 3000;       // the network check waits no longer for an answer
};

// The system's own folders, with the USB and sysfs folders the link uses ($LABELTOOL_USB_FOLDER,
// $LABELTOOL_SYSFS).
DoctorEnvironment SystemDoctorEnvironment();

// The rule file the package installs for USB printers and USB serial adapters.
inline constexpr const char kUdevRuleFile[] = "70-labeltool.rules";

struct ProcessHolder {
  qint64 pid = 0;
  QString name;
  bool operator==(const ProcessHolder &) const = default;
};

struct Finding {
  enum class Check { Port, Device, Access, Holder, ModemManager, Network };
  enum class Verdict { Pass, Warn, Fail };
  Check check = Check::Port;
  Verdict verdict = Verdict::Pass;
  QString key;  // what was found
  QStringList args;
  QStringList cureKeys;  // what to do, one or more sentences; empty on a pass
  QStringList cureArgs;  // shared by the cure texts
  QString device;        // the device path looked at, when there is one
  QStringList devices;   // Device: the devices of the port's kind that exist
  QList<ProcessHolder> holders;  // Holder: who has the device open
};

struct DoctorReport {
  QString portString;
  QList<Finding> findings;
  bool ok() const;  // no finding failed
};

// Every device of a port kind that exists ("USB": lp* in the USB folder; serial: ttyUSB*,
// ttyACM*, and ttyS* when `includeBuiltIn`; parallel: lp* and the USB folder's lp*), sorted.
QStringList DevicesOfKind(portio::PortSpec::Kind kind, const DoctorEnvironment &env, bool includeBuiltIn = false);

// The port's device, or why there is none; `device` is the path looked at.
Finding CheckDevice(const portio::PortSpec &target, const DoctorEnvironment &env);
// Whether the user may read and write the device; the cure names the group, a new login or the rule.
Finding CheckAccess(const QString &device, portio::PortSpec::Kind kind, const DoctorEnvironment &env);
// The processes that have the device open, by pid and name.
Finding CheckHolders(const QString &device, const DoctorEnvironment &env);
// A running ModemManager, which probes new ttyACM devices; nothing for other devices.
std::optional<Finding> CheckModemManager(const QString &device, const DoctorEnvironment &env);
// Whether the printer's own address answers on its port within env.connectTimeoutMs.
Finding CheckNetwork(const portio::PortSpec &target, const DoctorEnvironment &env);
// The network check's finding for the link code of the connection (a refusal, a timeout, no
// route, a host name not found ... each in words of its own).
Finding NetworkFinding(int code, const QString &host, const QString &port, int connectTimeoutMs);

// The checks for a port string, in order; a device that does not exist ends its checks.
DoctorReport RunDoctor(const QString &portString, const DoctorEnvironment &env);

// A finding's texts in the user's language.
QString FindingText(const Finding &finding, const Language &language);
QString CureText(const Finding &finding, const Language &language);
// "Why <printer> (<port>) cannot be reached:" in the user's language.
QString ReportHeading(const QString &printerName, const QString &portString, const Language &language);
// The whole report as lines for a message box: one mark and text per finding, cures indented.
QString ReportText(const DoctorReport &report, const Language &language);
// "pass", "warn", "fail" and "port", "device", "access", "holder", "modem-manager", "network".
QString VerdictName(Finding::Verdict verdict);
QString CheckName(Finding::Check check);

}  // namespace diag
