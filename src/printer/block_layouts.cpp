/*
 * Reads and writes single settings inside a parameter block through constant field descriptors. A
 * caller takes a layout's table or looks up one field by name, then hands its own block to the
 * descriptor, whose kind decides how bytes become a number, text, octets or volts and back.
 * Setters change the block in place and leave the checksum alone, so it has to be recomputed after
 * the last change.
 */
#include "printer/block_layouts.h"


#include <cmath>

namespace {

constexpr double kFullScaleVolts = 3.3;
constexpr int kSensorSteps = 4096;
constexpr int kDotsPerMm = 8;

// The index is not checked, so offset + 1 must stay within the block.
int u16At(const ParamBytes &b, int offset) { return b[offset] | (b[offset + 1] << 8); }

// Keeps the low 16 bits only: 2400 (0x0960) is stored as 60 09, while 65536 would be stored as 0.
void putU16(ParamBytes &b, int offset, int v) {
  b[offset] = uint8_t(v & 0xFF);
  b[offset + 1] = uint8_t((v >> 8) & 0xFF);
}

using namespace blockfields;

// The tables hold copies of the named constants, so match fields by name or offset, not by
// address.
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
    j58::BuzzerSound, j58::BackLight, j58::ReprintWhenError, j58::PrintSpeed, j58::SensorLocation, j58::PrintReprint,
    j58::PowerProtect, j58::StopPrint, j58::HeatAdj,
};

}  // namespace

int PaperTypeForJudgeMode(int mode) {
  switch (mode) {
    case 1: return 1;  // label
    case 3: return 2;  // black mark
    default: return 0; // automatic, continuous
  }
}

int VoltsToCounts(double volts) {
  // nearbyint rounds halves to the even neighbour in the default rounding mode.
  return int(std::nearbyint(volts * kSensorSteps / kFullScaleVolts));
}

// 2000 counts are 1.611 V and give 1.6, which converts back to 1986, so a round trip can shift the
// stored counts.
double CountsToVolts(int counts) { return std::nearbyint(counts * kFullScaleVolts / kSensorSteps * 10.0) / 10.0; }

int FieldDesc::value(const ParamBytes &b) const {
  switch (kind) {
    case FieldKind::Switch:
      return b[offset] != 0 ? 1 : 0;
    case FieldKind::Length:
      // Rounded down to whole millimetres: 2407 dots read as 300, and writing 300 back stores
      // 2400.
      return u16At(b, offset) / kDotsPerMm;
    case FieldKind::HeatAdj:
      // The value byte is the low half of a two's complement number: 251 with the sign byte set
      // gives 251 - 256 = -5.
      return b[offset + 1] != 0 ? int(b[offset]) - 256 : int(b[offset]);
    case FieldKind::Voltage:
      return u16At(b, offset);
    default:
      return b[offset];
  }
}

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
    case FieldKind::PaperMode:
      // Mode 3 stores 3 here and paper type 2 at linkedOffset. Where a PaperType field shares that
      // byte, whichever of the two is set last decides it.
      b[offset] = uint8_t(v & 0xFF);
      b[linkedOffset] = uint8_t(PaperTypeForJudgeMode(v));
      break;
    // Listed so that the default branch cannot overwrite the first character or octet with a
    // number.
    case FieldKind::Text:
    case FieldKind::Octets:
      break;  // not integer fields
    default:
      b[offset] = uint8_t(v & 0xFF);
      break;
  }
}

QString FieldDesc::text(const ParamBytes &b) const {
  QString s;
  const int limit = readLimit > 0 ? readLimit : size;
  for (int i = 0; i < limit; ++i) {
    const uint8_t c = b[offset + i];
    // A space ends the text too, so "AB CD" reads as "AB". Text that fills the field has no end
    // byte; the limit stops the loop.
    if (c <= 32) break;
    s += QChar(c);
  }
  return s;
}

void FieldDesc::setText(ParamBytes &b, const QString &s) const {
  if (kind != FieldKind::Text) return;
  // Longer text is cut at the field size; zeros clear the tail of a longer earlier value.
  for (int i = 0; i < size; ++i) b[offset + i] = i < s.size() ? uint8_t(s[i].unicode() & 0xFF) : 0;
}

int FieldDesc::octet(const ParamBytes &b, int i) const {
  return kind == FieldKind::Octets && i >= 0 && i < size ? b[offset + i] : 0;
}

void FieldDesc::setOctet(ParamBytes &b, int i, int v) const {
  if (kind == FieldKind::Octets && i >= 0 && i < size) b[offset + i] = uint8_t(v & 0xFF);
}

int FieldDesc::counts(const ParamBytes &b) const { return u16At(b, offset); }

double FieldDesc::volts(const ParamBytes &b) const { return CountsToVolts(counts(b)); }

bool FieldDesc::setVolts(ParamBytes &b, double v) const {
  // Counts above 16 bits would wrap into a small voltage: refuse what the sensor cannot hold.
  if (kind != FieldKind::Voltage || !(v >= 0.0 && v <= kFullScaleVolts)) return false;
  putU16(b, offset, VoltsToCounts(v));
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

std::optional<BlockLayout> LayoutFromName(const QString &name) {
  // A new layout has to join this list as well as the switches, or its name is not found.
  for (BlockLayout l : {BlockLayout::M73, BlockLayout::BVM, BlockLayout::Kesh, BlockLayout::J58})
    if (LayoutName(l).compare(name, Qt::CaseInsensitive) == 0) return l;
  return std::nullopt;
}

// The spans view constants that live as long as the program, so pointers from FindField stay
// valid.
std::span<const FieldDesc> LayoutFields(BlockLayout layout) {
  switch (layout) {
    case BlockLayout::M73: return kM73;
    case BlockLayout::BVM: return kBvm;
    case BlockLayout::Kesh: return kKesh;
    case BlockLayout::J58: return kJ58;
  }
  return {};
}

const FieldDesc *FindField(BlockLayout layout, const QString &name) {
  for (const FieldDesc &f : LayoutFields(layout))
    if (QString::fromLatin1(f.name).compare(name, Qt::CaseInsensitive) == 0) return &f;
  return nullptr;
}
