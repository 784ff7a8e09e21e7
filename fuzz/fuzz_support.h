#pragma once
// Shared helpers of the fuzz targets: reading an input piece by piece, code pages, and property
// checks that stop the run with a message (libFuzzer then keeps the input as a crash).
#include "base/ansi_codepage.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

// Stops the run when a property does not hold.
inline void check(bool holds, const char *property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

// The input consumed from the front.
class Input {
 public:
  Input(const uint8_t *data, size_t size) : bytes_(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)) {}
  bool empty() const { return at_ >= bytes_.size(); }
  uint8_t byte() { return empty() ? 0 : static_cast<uint8_t>(bytes_[at_++]); }
  // The bytes up to the next `separator` (which is skipped), or the rest.
  QByteArray piece(char separator) {
    const qsizetype end = bytes_.indexOf(separator, at_);
    const QByteArray out = bytes_.mid(at_, end < 0 ? -1 : end - at_);
    at_ = end < 0 ? bytes_.size() : end + 1;
    return out;
  }
  QByteArray rest() {
    const QByteArray out = bytes_.mid(at_);
    at_ = bytes_.size();
    return out;
  }

 private:
  QByteArray bytes_;
  qsizetype at_ = 0;
};

// The code pages the program meets most: Western, the three Chinese and Japanese multi-byte
// ones, Korean and Cyrillic.
inline int codePageFor(uint8_t selector) {
  static const int pages[] = {1252, 936, 950, 932, 949, 1251};
  return pages[selector % (sizeof pages / sizeof pages[0])];
}

// A profile file from text: raw bytes, or the text (read as UTF-8) stored as UTF-16 LE, UTF-16
// BE or UTF-8, each with its byte-order mark; lets the fuzzer work on text in every encoding.
inline QByteArray profileFileFrom(uint8_t mode, const QByteArray &body) {
  const QString text = QString::fromUtf8(body);
  switch (mode % 4) {
    case 1: {
      QByteArray out("\xFF\xFE", 2);
      for (QChar c : text) out.append(static_cast<char>(c.unicode() & 0xFF)).append(static_cast<char>(c.unicode() >> 8));
      return out;
    }
    case 2: {
      QByteArray out("\xFE\xFF", 2);
      for (QChar c : text) out.append(static_cast<char>(c.unicode() >> 8)).append(static_cast<char>(c.unicode() & 0xFF));
      return out;
    }
    case 3:
      return "\xEF\xBB\xBF" + text.toUtf8();
    default:
      return body;
  }
}

// Template of a folder for targets that write files: under $LABELTOOL_FUZZ_TMP (scripts/fuzz.sh
// points it into memory and removes it afterwards), else the system's temporary folder.
inline QString scratchFolder() {
  const QString base = qEnvironmentVariable("LABELTOOL_FUZZ_TMP");
  return (base.isEmpty() ? QDir::tempPath() : base) + "/labeltool-fuzz-XXXXXX";
}

// True when `bytes` holds a control byte (below 0x20 or 0x7F) other than those in `allowed`.
inline bool hasControlByte(const QByteArray &bytes, const char *allowed = "") {
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 || b == 0x7F) && !(b != 0 && std::strchr(allowed, c))) return true;
  }
  return false;
}

}  // namespace fuzz
