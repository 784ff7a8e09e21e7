#pragma once
// The four layouts of the 256-byte parameter block. Every setting is a named field with its
// offset, width, encoding and limits; forms and tools go through these descriptors and never
// handle raw offsets (what a form shows of a field, and which values it accepts, is the form
// table's: paraset/form_tables.h). A setter writes only its field's own bytes, so every byte a form does not
// show goes back to the printer exactly as it was read. Byte 0 (the mark) is read only, and the
// checksum (bytes 254-255) is no field: it is computed when the block is written.
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

using ParamBytes = std::array<uint8_t, 256>;

enum class BlockLayout { M73, BVM, Kesh, J58 };

enum class FieldKind {
  Index,      // u8, position in the form's list
  Number,     // u8, plain number
  Switch,     // u8, 0 = off, 1 = on; any non-zero byte reads as on
  Speed,      // u8, the speed number itself (lists start at 2)
  Codepage,   // u8, code page number of CodepageTable
  Length,     // u16 LE in dots, 8 per millimetre; value in millimetres
  HeatAdj,    // value byte then sign byte; any non-zero sign byte means negative
  Voltage,    // u16 LE sensor counts = volts * 4096 / 3.3
  Text,       // one byte per character, zero-filled; read back up to the first byte <= 32
  Octets,     // 4 x u8, network address in written order
  PaperMode,  // u8 paper judging mode; writing it also writes the paper type it implies
};

struct FieldDesc {
  const char *name;
  int offset;
  int size;          // bytes the field owns at `offset`
  FieldKind kind;
  int min = 0;       // limits of the value in the form's units (Text: characters; Voltage: fixed 0-3.3 V)
  int max = 255;
  int step = 1;      // HeatAdj: the forms offer multiples of 5 only
  int readLimit = 0;  // Text: bytes read back (a PIN is written in 6 bytes, read in 4)
  std::span<const char *const> choices = {};  // clean names of values min, min+1, ... (labelctl, JSON)
  int linkedOffset = -1;  // PaperMode: the paper type byte written along with it
  bool readOnly = false;

  // Integer kinds, in the form's units: Length in mm, HeatAdj signed, Switch 0/1, others the byte.
  int value(const ParamBytes &block) const;
  // Encodes without checking limits; only the low bits that fit the field are stored.
  void setValue(ParamBytes &block, int v) const;

  QString text(const ParamBytes &block) const;             // Text
  void setText(ParamBytes &block, const QString &s) const;  // Text: low 8 bits of each character

  int octet(const ParamBytes &block, int i) const;          // Octets, i = 0..3
  void setOctet(ParamBytes &block, int i, int v) const;

  int counts(const ParamBytes &block) const;                // Voltage: stored sensor counts
  double volts(const ParamBytes &block) const;              // rounded to one decimal
  // Refuses (returns false, writes nothing) volts outside 0-3.3 or not a number.
  bool setVolts(ParamBytes &block, double v) const;

};

// Paper type that a paper judging mode implies: automatic and continuous 0, label 1, black mark 2.
int PaperTypeForJudgeMode(int mode);
// Stored sensor counts for a voltage, rounded half to even (1.6 V -> 1986).
int VoltsToCounts(double volts);
double CountsToVolts(int counts);  // rounded to one decimal place

QString LayoutName(BlockLayout layout);
std::optional<BlockLayout> LayoutFromName(const QString &name);  // without regard to case
// Fields of a layout in offset order.
std::span<const FieldDesc> LayoutFields(BlockLayout layout);
// Field by name, without regard to case; null when the layout has no such field.
const FieldDesc *FindField(BlockLayout layout, const QString &name);

// Named fields of each layout, for typed use: blockfields::m73::Density.value(block).
namespace blockfields {
inline constexpr const char *kBaudChoices[] = {"9600", "19200", "38400", "57600", "115200"};
inline constexpr const char *kParityChoices[] = {"NONE", "ODD", "EVEN"};
inline constexpr const char *kStopBitChoices[] = {"1", "2"};
inline constexpr const char *kSwitchChoices[] = {"off", "on"};
inline constexpr const char *kPaperTypeChoices[] = {"continuous", "label", "black mark"};
inline constexpr const char *kJudgeModeChoices[] = {"auto", "label", "continuous", "black mark"};
inline constexpr const char *kKeshJudgeModeChoices[] = {"label", "continuous", "black mark"};
inline constexpr const char *kProtocolChoices[] = {"ESC", "TSC"};
inline constexpr const char *kPrintTypeChoices[] = {"direct thermal", "thermal transfer"};
inline constexpr const char *kSensorChoices[] = {"edge", "centre"};
inline constexpr const char *kDetectChoices[] = {"gap", "black mark", "continuous"};

inline constexpr FieldDesc Mark{.name = "Mark", .offset = 0, .size = 1, .kind = FieldKind::Number, .readOnly = true};

namespace detail {
constexpr FieldDesc indexField(const char *name, int offset, int max, std::span<const char *const> choices = {}) {
  return {.name = name, .offset = offset, .size = 1, .kind = FieldKind::Index, .max = max, .choices = choices};
}
constexpr FieldDesc numberField(const char *name, int offset, int max) {
  return {.name = name, .offset = offset, .size = 1, .kind = FieldKind::Number, .max = max};
}
constexpr FieldDesc switchField(const char *name, int offset) {
  return {.name = name, .offset = offset, .size = 1, .kind = FieldKind::Switch, .max = 1, .choices = kSwitchChoices};
}
constexpr FieldDesc lengthField(const char *name, int offset) {
  return {.name = name, .offset = offset, .size = 2, .kind = FieldKind::Length, .max = 500};
}
constexpr FieldDesc heatField(int offset) {
  return {.name = "HeatAdj", .offset = offset, .size = 2, .kind = FieldKind::HeatAdj, .min = -50, .max = 50, .step = 5};
}
constexpr FieldDesc speedField(int offset) {
  return {.name = "PrintSpeed", .offset = offset, .size = 1, .kind = FieldKind::Speed, .min = 2, .max = 8};
}
constexpr FieldDesc codepageField(int offset) {
  return {.name = "Codepage", .offset = offset, .size = 1, .kind = FieldKind::Codepage};
}
constexpr FieldDesc octetsField(const char *name, int offset) {
  return {.name = name, .offset = offset, .size = 4, .kind = FieldKind::Octets};
}
constexpr FieldDesc judgeModeField(int min, std::span<const char *const> choices) {
  return {.name = "JudgePaperMode", .offset = 59, .size = 1, .kind = FieldKind::PaperMode, .min = min, .max = 3,
          .choices = choices, .linkedOffset = 58};
}
}  // namespace detail
using namespace detail;

namespace m73 {
inline constexpr FieldDesc BaudRate = indexField("BaudRate", 4, 4, kBaudChoices);
inline constexpr FieldDesc BTName{.name = "BTName", .offset = 10, .size = 9, .kind = FieldKind::Text, .max = 9,
                                  .readLimit = 9};
inline constexpr FieldDesc BTPWD{.name = "BTPWD", .offset = 20, .size = 6, .kind = FieldKind::Text, .max = 4,
                                 .readLimit = 4};
inline constexpr FieldDesc Density = indexField("Density", 34, 15);
inline constexpr FieldDesc Codepage = codepageField(55);
inline constexpr FieldDesc InternationalCharacter = indexField("InternationalCharacter", 56, 15);
inline constexpr FieldDesc PaperType = indexField("PaperType", 58, 2, kPaperTypeChoices);
inline constexpr FieldDesc MarkMaxLength = lengthField("MarkMaxLength", 68);
inline constexpr FieldDesc LabelMaxLength = lengthField("LabelMaxLength", 70);
inline constexpr FieldDesc PrintType = indexField("PrintType", 76, 1, kPrintTypeChoices);
inline constexpr FieldDesc AutoPosition = switchField("AutoPosition", 83);
inline constexpr FieldDesc DHCP = indexField("DHCP", 84, 1);
inline constexpr FieldDesc IP = octetsField("IP", 88);
inline constexpr FieldDesc Subnet = octetsField("Subnet", 92);
inline constexpr FieldDesc Gateway = octetsField("Gateway", 96);
inline constexpr FieldDesc ReprintWhenError = switchField("ReprintWhenError", 100);
inline constexpr FieldDesc SmallLabel = switchField("SmallLabel", 101);
inline constexpr FieldDesc Parity = indexField("Parity", 105, 2, kParityChoices);
inline constexpr FieldDesc StopBits = indexField("StopBits", 107, 1, kStopBitChoices);
inline constexpr FieldDesc PrintReprint = switchField("PrintReprint", 113);
inline constexpr FieldDesc StopPrint = numberField("StopPrint", 114, 255);
inline constexpr FieldDesc HeatAdj = heatField(130);
inline constexpr FieldDesc PrintSpeed = speedField(132);
inline constexpr FieldDesc LabelMinLength = lengthField("LabelMinLength", 134);
}  // namespace m73

namespace bvm {
inline constexpr FieldDesc BaudRate = indexField("BaudRate", 4, 4, kBaudChoices);
inline constexpr FieldDesc Density = indexField("Density", 34, 15);
inline constexpr FieldDesc Codepage = codepageField(55);
inline constexpr FieldDesc InternationalCharacter = indexField("InternationalCharacter", 56, 15);
inline constexpr FieldDesc PaperType = indexField("PaperType", 58, 2, kPaperTypeChoices);
inline constexpr FieldDesc JudgePaperMode = judgeModeField(0, kJudgeModeChoices);
inline constexpr FieldDesc ProtocolType = indexField("ProtocolType", 61, 1, kProtocolChoices);
inline constexpr FieldDesc VoltageBetweenLabelGap{.name = "VoltageBetweenLabelGap", .offset = 62, .size = 2,
                                                  .kind = FieldKind::Voltage};
inline constexpr FieldDesc LabelMinLength = lengthField("LabelMinLength", 64);
inline constexpr FieldDesc ValleyThresholdRate = numberField("ValleyThresholdRate", 66, 100);
inline constexpr FieldDesc MarkMaxLength = lengthField("MarkMaxLength", 68);
inline constexpr FieldDesc LabelMaxLength = lengthField("LabelMaxLength", 70);
inline constexpr FieldDesc AutoPosition = switchField("AutoPosition", 82);
inline constexpr FieldDesc HeatAdj = heatField(90);
inline constexpr FieldDesc PrintSpeed = speedField(92);
}  // namespace bvm

namespace kesh {
inline constexpr FieldDesc Density = indexField("Density", 34, 15);
inline constexpr FieldDesc Codepage = codepageField(55);
inline constexpr FieldDesc PaperType = indexField("PaperType", 58, 2, kPaperTypeChoices);
inline constexpr FieldDesc JudgePaperMode = judgeModeField(1, kKeshJudgeModeChoices);
inline constexpr FieldDesc LabelMaxLength = lengthField("LabelMaxLength", 70);
inline constexpr FieldDesc PrintType = indexField("PrintType", 76, 1, kPrintTypeChoices);
inline constexpr FieldDesc AutoPosition = switchField("AutoPosition", 83);
inline constexpr FieldDesc DHCP = indexField("DHCP", 84, 1);
inline constexpr FieldDesc IP = octetsField("IP", 88);
inline constexpr FieldDesc Subnet = octetsField("Subnet", 92);
inline constexpr FieldDesc Gateway = octetsField("Gateway", 96);
inline constexpr FieldDesc ReprintWhenError = switchField("ReprintWhenError", 100);
inline constexpr FieldDesc SmallLabel = switchField("SmallLabel", 101);
inline constexpr FieldDesc StopPrint = numberField("StopPrint", 104, 255);
inline constexpr FieldDesc PrintSpeed = speedField(126);
inline constexpr FieldDesc HeatAdj = heatField(128);
}  // namespace kesh

namespace j58 {
inline constexpr FieldDesc PrintToStop = numberField("PrintToStop", 8, 89);
inline constexpr FieldDesc HOrigin = numberField("HOrigin", 12, 89);
inline constexpr FieldDesc VOrigin = numberField("VOrigin", 14, 89);
inline constexpr FieldDesc BaudRate = indexField("BaudRate", 52, 4, kBaudChoices);
inline constexpr FieldDesc Density = indexField("Density", 57, 15);
inline constexpr FieldDesc Codepage = codepageField(58);
inline constexpr FieldDesc DetectMode = indexField("DetectMode", 60, 2, kDetectChoices);
inline constexpr FieldDesc BuzzerSound = indexField("BuzzerSound", 68, 3);
inline constexpr FieldDesc BackLight = indexField("BackLight", 69, 3);
inline constexpr FieldDesc ReprintWhenError = switchField("ReprintWhenError", 76);
inline constexpr FieldDesc PrintSpeed = speedField(78);
inline constexpr FieldDesc SensorLocation = indexField("SensorLocation", 79, 1, kSensorChoices);
inline constexpr FieldDesc PrintReprint = switchField("PrintReprint", 80);
inline constexpr FieldDesc PowerProtect = switchField("PowerProtect", 81);
inline constexpr FieldDesc StopPrint = numberField("StopPrint", 82, 255);
inline constexpr FieldDesc HeatAdj = heatField(84);
}  // namespace j58
}  // namespace blockfields

