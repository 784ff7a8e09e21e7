/*
 * Turns the printer's parameter block, a fixed run of bytes, into named settings and back.
 * Per-layout tables list field descriptors, and each descriptor knows its offset, kind and range.
 * Text input goes from FindField to parse, which checks it and hands it to setValue, setText,
 * setOctet or setVolts; format goes the other way. The setters check little themselves, so range
 * checks belong to the caller. Nothing is kept between calls: the bytes passed in are the whole
 * state.
 */
#include "paraset/block_layouts.h"

#include "paraset/form_dispatch.h"

#include "paraset/option_lists.h"

#include <cmath>

namespace {

// One count is 3.3 / 4096, about 0.0008 V.
constexpr double kFullScaleVolts = 3.3;
constexpr int kSensorSteps = 4096;
// Lengths are stored in dots but shown in millimetres: 50 mm is 400 dots.
constexpr int kDotsPerMm = 8;

// Low byte first: 0x90 0x01 reads as 400.
int u16At(const ParamBytes &b, int offset) { return b[offset] | (b[offset + 1] << 8); }

// Bits above the sixteenth are dropped, so 65536 would be stored as 0; callers check the range
// first.
void putU16(ParamBytes &b, int offset, int v) {
  b[offset] = uint8_t(v & 0xFF);
  b[offset + 1] = uint8_t((v >> 8) & 0xFF);
}

// A kind not named here counts as an integer, so a new non-integer kind must be added or
// choiceName will treat it as a list position.
bool isIntegerKind(FieldKind k) {
  switch (k) {
    case FieldKind::Text:
    case FieldKind::Octets:
    case FieldKind::Voltage:
      return false;
    default:
      return true;
  }
}

void fail(QString *error, const QString &text) {
  if (error) *error = text;
}

// Blanks around the number are accepted; empty text, other characters and numbers too large for an
// int give nullopt.
std::optional<int> parseInt(const QString &text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok, 10);
  return ok ? std::optional<int>(v) : std::nullopt;
}

using namespace blockfields;

// The table order is the order LayoutFields hands out. The tables are static, so the pointers and
// spans given to callers stay valid.
constexpr FieldDesc kM73[] = {
    Mark, m73::BaudRate, m73::BTName, m73::BTPWD, m73::Density, m73::Codepage, m73::InternationalCharacter,
    m73::PaperType, m73::MarkMaxLength, m73::LabelMaxLength, m73::PrintType, m73::AutoPosition, m73::DHCP, m73::IP,
    m73::Subnet, m73::Gateway, m73::ReprintWhenError, m73::SmallLabel, m73::Parity, m73::StopBits, m73::PrintReprint,
    m73::StopPrint, m73::HeatAdj, m73::PrintSpeed, m73::LabelMinLength,
};

constexpr FieldDesc kBvm[] = {
    Mark, bvm::BaudRate, bvm::Density, bvm::Codepage, bvm::InternationalCharacter, bvm::PaperType,
    bvm::JudgePaperMode, bvm::ProtocolType, bvm::VoltageBetweenLabelGap, bvm::LabelMinLength,
    bvm::ValleyThresholdRate, bvm::MarkMaxLength, bvm::LabelMaxLength, bvm::AutoPosition, bvm::HeatAdj,
    bvm::PrintSpeed,
};

constexpr FieldDesc kKesh[] = {
    Mark, kesh::Density, kesh::Codepage, kesh::PaperType, kesh::JudgePaperMode, kesh::LabelMaxLength, kesh::PrintType,
    kesh::AutoPosition, kesh::DHCP, kesh::IP, kesh::Subnet, kesh::Gateway, kesh::ReprintWhenError, kesh::SmallLabel,
    kesh::StopPrint, kesh::PrintSpeed, kesh::HeatAdj,
};

constexpr FieldDesc kJ58[] = {
    Mark, j58::PrintToStop, j58::HOrigin, j58::VOrigin, j58::BaudRate, j58::Density, j58::Codepage, j58::DetectMode,
    j58::BuzzerSound, j58::BackLight, j58::ReprintWhenError, j58::PrintSpeed, j58::SenserLoaction, j58::PrintReprint,
    j58::PowerProtect, j58::StopPrint, j58::HeatAdj,
};

}  // namespace

// Keeps the paper type in step with the judge mode: setValue stores both whenever a PaperMode
// field is written.
int PaperTypeForJudgeMode(int mode) {
  switch (mode) {
    case 1: return 1;  // label
    case 3: return 2;  // black mark
    default: return 0; // automatic, continuous
  }
}

// For example, 1.0 V is 1241.2 counts and becomes 1241.
int VoltsToCounts(double volts) {
  // nearbyint rounds halves to the even neighbour in the default rounding mode.
  return int(std::nearbyint(volts * kSensorSteps / kFullScaleVolts));
}

// Rounded to one decimal, so nearby counts share a voltage: 1241 and 1250 both give 1.0. Use
// counts() where the exact figure matters.
double CountsToVolts(int counts) { return std::nearbyint(counts * kFullScaleVolts / kSensorSteps * 10.0) / 10.0; }

int FieldDesc::value(const ParamBytes &b) const {
  switch (kind) {
    case FieldKind::Switch:
      return b[offset] != 0 ? 1 : 0;
    case FieldKind::Length:
      // Whole millimetres only; the division drops the rest, so 405 dots also read as 50.
      return u16At(b, offset) / kDotsPerMm;
    case FieldKind::HeatAdj:
      // The second byte is the sign flag: 246 with a flag of 255 is 246 - 256 = -10, while 246
      // with 0 stays 246.
      return b[offset + 1] != 0 ? int(b[offset]) - 256 : int(b[offset]);
    case FieldKind::Voltage:
      return u16At(b, offset);
    default:
      return b[offset];
  }
}

// No range check here: a value too wide for its bytes is cut, which is why parse tests min, max
// and step first. A read-only field is silently left alone.
void FieldDesc::setValue(ParamBytes &b, int v) const {
  if (readOnly) return;
  switch (kind) {
    case FieldKind::Switch:
      b[offset] = v != 0 ? 1 : 0;
      break;
    case FieldKind::Length:
      putU16(b, offset, v * kDotsPerMm);
      break;
    case FieldKind::HeatAdj:
      b[offset] = uint8_t(v & 0xFF);
      b[offset + 1] = v < 0 ? 255 : 0;
      break;
    case FieldKind::Voltage:
      putU16(b, offset, v);
      break;
    // Writes two places: mode 3 goes to its own byte and paper type 2 to linkedOffset.
    case FieldKind::PaperMode:
      b[offset] = uint8_t(v & 0xFF);
      b[linkedOffset] = uint8_t(PaperTypeForJudgeMode(v));
      break;
    case FieldKind::Text:
    case FieldKind::Octets:
      break;  // not integer fields
    default:
      b[offset] = uint8_t(v & 0xFF);
      break;
  }
}

// Ends at the first byte of 32 or less, so a blank ends the text just as a zero does: "AB C" reads
// as "AB". A readLimit above 0 replaces size as the longest read.
QString FieldDesc::text(const ParamBytes &b) const {
  QString s;
  const int limit = readLimit > 0 ? readLimit : size;
  for (int i = 0; i < limit; ++i) {
    const uint8_t c = b[offset + i];
    if (c <= 32) break;
    s += QChar(c);
  }
  return s;
}

// Fills the whole field: zeros after a short text wipe the rest of the old one, and characters
// beyond size are dropped.
void FieldDesc::setText(ParamBytes &b, const QString &s) const {
  if (kind != FieldKind::Text) return;
  for (int i = 0; i < size; ++i) b[offset + i] = i < s.size() ? uint8_t(s[i].unicode() & 0xFF) : 0;
}

// A wrong kind or index gives 0, which cannot be told from a stored 0.
int FieldDesc::octet(const ParamBytes &b, int i) const {
  return kind == FieldKind::Octets && i >= 0 && i < size ? b[offset + i] : 0;
}

void FieldDesc::setOctet(ParamBytes &b, int i, int v) const {
  if (kind == FieldKind::Octets && i >= 0 && i < size) b[offset + i] = uint8_t(v & 0xFF);
}

int FieldDesc::counts(const ParamBytes &b) const { return u16At(b, offset); }

double FieldDesc::volts(const ParamBytes &b) const { return CountsToVolts(counts(b)); }

// The negated range test also refuses NaN, for which both comparisons are false. On false the
// block is unchanged.
bool FieldDesc::setVolts(ParamBytes &b, double v) const {
  // Counts above 16 bits would wrap into a small voltage: refuse what the sensor cannot hold.
  if (kind != FieldKind::Voltage || !(v >= 0.0 && v <= kFullScaleVolts)) return false;
  putU16(b, offset, VoltsToCounts(v));
  return true;
}

QString FieldDesc::format(const ParamBytes &b) const {
  switch (kind) {
    case FieldKind::Text:
      return text(b);
    case FieldKind::Octets:
      return QStringLiteral("%1.%2.%3.%4").arg(octet(b, 0)).arg(octet(b, 1)).arg(octet(b, 2)).arg(octet(b, 3));
    case FieldKind::Voltage:
      return QString::number(volts(b), 'f', 1);
    default: {
      const QString name = choiceName(b);
      return name.isEmpty() ? QString::number(value(b)) : name;
    }
  }
}

// The first choice stands for min, so with min 1 a value of 2 names the second choice. A value
// outside the list gives an empty name, and format then shows the number.
QString FieldDesc::choiceName(const ParamBytes &b) const {
  if (choices.empty() || !isIntegerKind(kind)) return {};
  const int pos = value(b) - min;
  return pos >= 0 && pos < int(choices.size()) ? QString::fromUtf8(choices[pos]) : QString();
}

// Writes to the block only after the entire input has passed, so a false return leaves it as it
// was and error, if given, holds the reason.
bool FieldDesc::parse(ParamBytes &b, const QString &input, QString *error) const {
  const QString in = input.trimmed();
  if (readOnly) {
    fail(error, QStringLiteral("%1 is read only").arg(name));
    return false;
  }
  switch (kind) {
    case FieldKind::Text: {
      // For text, max is a number of characters, and the untrimmed input is what counts and is
      // stored.
      if (input.size() > max) {
        fail(error, QStringLiteral("%1 takes at most %2 characters").arg(name).arg(max));
        return false;
      }
      for (QChar c : input) {
        // One byte per character: a character beyond 8 bits would reach the printer as another one.
        if (c.unicode() > 0xFF) {
          fail(error, QStringLiteral("%1 cannot hold the character \"%2\"").arg(name, QString(c)));
          return false;
        }
      }
      setText(b, input);
      return true;
    }
    case FieldKind::Octets: {
      const QStringList parts = in.split(QLatin1Char('.'));
      std::array<int, 4> values{};
      bool ok = parts.size() == 4;
      // Stops at the first bad part; the values wait in an array so that a bad fourth number
      // cannot leave three new ones in the block.
      for (int i = 0; ok && i < 4; ++i) {
        const auto v = parseInt(parts[i]);
        ok = v && *v >= 0 && *v <= 255;
        if (ok) values[i] = *v;
      }
      if (!ok) {
        fail(error, QStringLiteral("%1 needs four numbers 0-255 separated by dots, not \"%2\"").arg(name, input));
        return false;
      }
      for (int i = 0; i < 4; ++i) setOctet(b, i, values[i]);
      return true;
    }
    case FieldKind::Voltage: {
      bool ok = false;
      const double v = in.toDouble(&ok);
      if (!ok) {
        fail(error, QStringLiteral("\"%1\" is not a decimal number").arg(input));
        return false;
      }
      if (!setVolts(b, v)) {
        fail(error, QStringLiteral("%1 must lie between 0 and 3.3 V").arg(name));
        return false;
      }
      return true;
    }
    default:
      break;
  }

  // A choice name comes first: the baud rate list shows "9600", the stop bits list "1" and "2".
  std::optional<int> v;
  // A match gives min plus its position, not the number it spells: with min 0 and the choices "1"
  // and "2", typing "2" gives 1.
  for (size_t i = 0; !v && i < choices.size(); ++i)
    if (in.compare(QString::fromUtf8(choices[i]), Qt::CaseInsensitive) == 0) v = min + int(i);
  // Any code page name in the table is understood here, even one the field's own choices lack; a
  // bare number is tried after it.
  if (!v && kind == FieldKind::Codepage) {
    for (const CodepageRow &row : CodepageTable())
      if (row.name.compare(in, Qt::CaseInsensitive) == 0) {
        v = row.number;
        break;
      }
  }
  if (!v) v = parseInt(in);
  if (!v) {
    fail(error, QStringLiteral("\"%1\" is not a valid value of %2").arg(input, name));
    return false;
  }
  // Steps count from min: with min 10 and step 5, 15 passes and 12 fails, as 2 is left over. A
  // step of 0 would divide by zero.
  if (*v < min || *v > max || (*v - min) % step != 0) {
    const QString steps = step > 1 ? QStringLiteral(" in steps of %1").arg(step) : QString();
    fail(error, QStringLiteral("%1 must lie between %2 and %3%4").arg(name).arg(min).arg(max).arg(steps));
    return false;
  }
  setValue(b, *v);
  return true;
}

QString LayoutName(BlockLayout layout) {
  switch (layout) {
    case BlockLayout::M73: return QStringLiteral("M73");
    case BlockLayout::BVM: return QStringLiteral("BVM");
    case BlockLayout::Kesh: return QStringLiteral("Kesh");
    case BlockLayout::J58: return QStringLiteral("J58");
  }
  return {};
}

// Compares against LayoutName so both directions agree; a new layout must be added to this list as
// well.
std::optional<BlockLayout> LayoutFromName(const QString &name) {
  for (BlockLayout l : {BlockLayout::M73, BlockLayout::BVM, BlockLayout::Kesh, BlockLayout::J58})
    if (LayoutName(l).compare(name, Qt::CaseInsensitive) == 0) return l;
  return std::nullopt;
}

// Unlike the layout name, the class name must match in case too.
std::optional<BlockLayout> LayoutOfForm(const QString &formClass) {
  for (const ParameterFormInfo &info : ParameterForms())
    if (formClass == QLatin1String(info.className)) return info.layout;
  return std::nullopt;
}

std::span<const FieldDesc> LayoutFields(BlockLayout layout) {
  switch (layout) {
    case BlockLayout::M73: return kM73;
    case BlockLayout::BVM: return kBvm;
    case BlockLayout::Kesh: return kKesh;
    case BlockLayout::J58: return kJ58;
  }
  return {};
}

// The result points into a static table and is not the caller's to free; nullptr means this layout
// has no such field.
const FieldDesc *FindField(BlockLayout layout, const QString &name) {
  for (const FieldDesc &f : LayoutFields(layout))
    if (QString::fromLatin1(f.name).compare(name, Qt::CaseInsensitive) == 0) return &f;
  return nullptr;
}
