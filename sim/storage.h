#pragma once
// What the printer keeps in its memory: stored files by kind, the storage figures, the faults
// of its file transfers, and the folder where it keeps a copy of everything it received.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace labelsim {

struct StoredItem {
  QString name;  // as the sender named it, every byte kept as a Latin-1 character
  QByteArray data;
};

// Kinds of stored items. The variable-protocol memory holds the first five; an update file's
// sections and the two TSPL memories are kept apart.
inline const QStringList kMemoryKinds{"fonts", "bitmaps", "labels", "autoform", "userfont"};
inline constexpr const char *kUpdateKind = "update";
inline constexpr const char *kFlashKind = "flash";
inline constexpr const char *kDramKind = "dram";

// Misbehaviour of the packet transfers (file download and user font). A packet number counts
// from 0; -1 switches the fault off. Each fault ends the transfer without storing the item.
struct PacketFaults {
  bool noOk = false;         // start commands get no "OK"
  int wrongIndexAt = -1;     // this packet's acknowledgement carries the next index
  int badSumAt = -1;         // this packet's acknowledgement has a damaged sum
  int statusAt = -1;         // this packet is refused with `status`
  int status = 1;
  int shortAckAt = -1;       // this packet's acknowledgement is cut to 6 bytes
  int silentAfter = -1;      // packets after this one get no acknowledgement
  int lateAckAt = -1;        // this packet is acknowledged `lateAckMs` later than the others
  int lateAckMs = 1000;
};

// Misbehaviour of the update-file transfer.
struct UpdateFaults {
  int headerStatus = 0;      // answer to the header of section `headerSection` (1-7; 0 off)
  int headerSection = 0;
  int finalStatus = 0;       // the final status byte
  int finalLateMs = 0;       // the final status comes this much later than it would
  bool finalNever = false;   // no final status at all
};

struct Storage {
  QMap<QString, QList<StoredItem>> items;  // by kind, in the order they were stored
  qint64 capacity = 4 * 1024 * 1024;       // variable-protocol memory, bytes
  qint64 reportedRemain = -1;              // fault: "remain_capacity" answers this whatever is free
  qint64 updateLimit = 16 * 1024 * 1024;   // largest update section accepted
  int updateEndQuietMs = 500;              // after a section, this much quiet means the file has ended
  int ackDelayMs = 0;                      // a packet's processing time: its acknowledgement comes this much later
  qint64 flashSize = 4 * 1024 * 1024;      // TSPL memories
  qint64 dramSize = 1024 * 1024;
  std::optional<std::array<qint32, 4>> fixedSizesReply;  // "ZZZFILESSIZE" answers these figures
  QString saveDir;                         // a copy of every completed item goes here (empty: none)
  PacketFaults packetFaults;
  UpdateFaults updateFaults;

  const StoredItem *find(const QString &kind, const QString &name) const;
  QStringList names(const QString &kind) const;
  // Bytes held in the variable-protocol memory.
  qint64 used() const;
  qint64 tsplFree(const QString &kind) const;
  // Stores (or replaces) an item and, with a save folder, writes its copy; returns log lines.
  QStringList store(const QString &kind, const QString &name, const QByteArray &data);
  bool remove(const QString &kind, const QString &name);
};

// A file name for a printer-side name: letters, digits, ".", "_", "-" and space stay, anything
// else (path separators included) becomes "_", a leading "." too; a changed name gets "~" and
// a short hash of the original, so two different names never share a file.
QString safeFileName(const QString &name);

// Profile keys of the storage (see docs/labelsim.md); false for an unknown key or a bad value.
bool applyStorageKey(const QString &key, const QString &value, Storage *storage);

// The command-line options that stand for storage keys ("--silent-after" for
// "fault.silent_after"): the key, or empty; *takesValue is false for a switch ("on").
QString storageOptionKey(const QString &option, bool *takesValue);
// "  --no-ok  --silent-after N ..." for the usage text.
QString storageOptionsUsage();
// One line per storage option and fault: the option, its value and what it does.
QString storageOptionsHelp();

}  // namespace labelsim
