#pragma once
// The printer's memory over variable lines: lists of stored fonts, pictures and templates,
// the storage figures, and the three ways files come in.
//
//   getval "fonts" / "bitmaps" / "labels" / "autoform"   the stored names (see storageList)
//   getval "use_capacity" / "remain_capacity"             bytes used and free, decimal
//   getval / setval "autoform_switch"                     "on" or "off"
//   do "download" KIND NAME    "OK", then the file in acknowledged 1036-byte packets
//   do "userfont_download" CS  "OK", then a user font in FF-padded packets
//   do "dfu"                   update mode: sections of a 76-byte header and data
//   do "print" KIND NAME, do "delete" KIND NAME
//
// A packet transfer cannot know the file's size: every packet but the last carries 1024 bytes,
// so the first packet with fewer (0 for a file of a multiple of 1024) ends the file. An update
// file has no end mark either: once a section's data is complete and the line stays quiet
// (Storage::updateEndQuietMs), the file has ended and the final status goes out.
#include "printer.h"

namespace labelsim {

void installStorageCommands(Printer &printer);

// The reply to getval of a kind: "fonts" joined by ","; "bitmaps" and "labels" each followed by
// ","; "autoform" its one name followed by ","; empty when nothing is stored.
QString storageList(const Storage &storage, const QString &kind);

// Acknowledgement status of a refused packet.
enum PacketStatus : quint16 {
  kAccepted = 0,
  kBadStart = 1,
  kOutOfOrder = 2,
  kBadSum = 3,
  kTooLong = 4,
  kMemoryFull = 5,
  kBadPadding = 6,
};

// Profiles "memory" and "memory-300": a variable-protocol printer (as "zqa") at 203 or 300 dpi
// holding a font, a picture, a template and an automatic template.
bool storageProfile(const QString &name, Profile *out);
QStringList storageProfileNames();

}  // namespace labelsim
