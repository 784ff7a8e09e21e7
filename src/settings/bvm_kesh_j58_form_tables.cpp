// The tables of the parameter forms whose block uses the BVM, Kesh or J58 layout.
#include "settings/form_builders.h"

#include "settings/option_lists.h"

namespace blockform {

namespace bvm = blockfields::bvm;
namespace kesh = blockfields::kesh;
namespace j58 = blockfields::j58;

namespace {

// Shared by the BVM form and the two J58 forms; the Kesh forms and C76 show no baud rate list.
const QStringList kBaudRates = {"9600", "19200", "38400", "57600", "115200"};

// The origin and print-to-stop boxes of the J58 layout: 0-89.
ControlSpec originBox(const QString &name, const FieldDesc &field, int maxLength) {
  // The control and its caption are named from the same stem: "VOrigin" gives txtVOrigin and
  // lblVOrigin. The limit 89 is repeated in the hint, so the two must change together.
  ControlSpec c = box("txt" + name, Rule::Number, field, "lbl" + name, 89, maxLength);
  c.hint = "(0-89)";
  return c;
}

ControlSpec heatList(const FieldDesc &field) {
  QStringList heat;
  // Gives 21 entries from -50 to 50, with 0 at index 10.
  for (int v = -50; v <= 50; v += 5) heat << QString::number(v);
  ControlSpec c = list("cmbHeatAdj", field, "lblHeatAdj", heat);
  c.rule = Rule::Heat;
  // The caption key is the Kesh one whichever form uses the list, so changing that text changes it
  // for BVM, C76 and J58_Vuvedaz as well.
  c.labelKey = "FormParaSet_Kesh_lblHeatAdj";
  return c;
}

ControlSpec speedList(const FieldDesc &field) {
  ControlSpec c = list("cmbPrintSpeed", field, "lblPrintSpeed");
  // No entries are given here; the fill kind marks the list as one to be filled with speeds.
  c.fill = Fill::Speeds;
  c.labelKey = "FormParaSet_Kesh_lblPrintSpeed";
  return c;
}

ControlSpec codepageList(const FieldDesc &field) {
  ControlSpec c = list("cmbCodepage", field, "lblCodepage");
  // The rule and the fill kind go together: the entries are not fixed in this table, unlike those
  // of the lists built from literal texts.
  c.rule = Rule::Codepage;
  c.fill = Fill::Codepages;
  return c;
}

ControlSpec stopPrint(const FieldDesc &field) {
  ControlSpec c = box("txtStopPrint", Rule::Number, field, "lblStopPrint1", 255);
  // The box stands between two captions, lblStopPrint1 before it and lblStopPrint2 after it.
  c.after = "lblStopPrint2";
  c.unit = "min";
  return c;
}

// ---- BVM layout ----

FormSpec bvmLayout() {
  FormSpec s;
  s.className = "T_frmParaSet_BVM";
  s.family = "BVM";
  s.onlyChinese = OnlyChinese::HideLanguage;
  s.fontAfterLists = true;

  s.sections << SectionSpec{SectionSpec::Box, "gpbCOMPortSet", {}, 0,
                            {list("cmbBaudRate", bvm::BaudRate, "lblBaudRate", kBaudRates)}};
  s.sections << switchGroup("gpbAutoPosition", bvm::AutoPosition);

  ControlSpec paper = list("cmbJudgePaperMode", bvm::JudgePaperMode, "lblJudgePaperMode",
                           {"Auto", "Label", "Receipt", "Black Mark"});
  // The keys run parallel to the entries above: index 2 is "Receipt" and _PaperType_Receipt. An
  // entry added or moved in one list needs the same change in the other.
  paper.itemKeys = {"_PaperType_Auto", "_PaperType_Label", "_PaperType_Receipt", "_PaperType_BlackMark"};
  ControlSpec valley = box("txtValleyThresholdRate", Rule::Number, bvm::ValleyThresholdRate, "lblValleyThresholdRate", 100);
  valley.hint = "(0-100)";
  // Any text may be typed; Set refuses one that is no voltage of the sensor.
  ControlSpec voltage;
  // Filled in by hand instead of through box(), since this rule goes with no numeric maximum.
  // Three characters are enough for "3.3".
  voltage.name = "txtVoltageBetweenLabelGap";
  voltage.rule = Rule::Voltage;
  // Only the address is kept, so the field description must live as long as the spec, which lasts
  // until the program ends.
  voltage.field = &bvm::VoltageBetweenLabelGap;
  voltage.label = "lblVoltageBetweenLabelGap";
  voltage.maxLength = 3;
  voltage.hint = "(0-3.3) V";
  voltage.unit = "V";
  // Paper, valley and voltage are prepared beforehand because they need more settings than the
  // one-line helpers give; their place on the form is still decided by this list.
  s.sections << SectionSpec{SectionSpec::Box,
                            "gpbPrinterConfig",
                            {},
                            1,
                            {list("cmbDensity", bvm::Density, "lblDensity", numbers(0, 15)), paper,
                             list("cmbProtocolType", bvm::ProtocolType, "lblProtocolType",
                                  {"ESC Protocol", "TSC Protocol"}),
                             heatList(bvm::HeatAdj), speedList(bvm::PrintSpeed),
                             lengthBox("MarkMaxLength", bvm::MarkMaxLength),
                             lengthBox("LabelMinLength", bvm::LabelMinLength),
                             lengthBox("LabelMaxLength", bvm::LabelMaxLength), valley, voltage}};
  s.sections << SectionSpec{SectionSpec::Box, "gpbLanguage", {}, 0,
                            {list("cmbInternationalCharacter", bvm::InternationalCharacter,
                                  "lblInternationalCharacter", CharsetListPlain()),
                             codepageList(bvm::Codepage)}};

  // Names the same fourteen fields as the controls above, and so does the encode order; a new
  // field belongs in both. Heat comes before speed here, while encoding puts speed before heat.
  s.decodeOrder = {"BaudRate",      "InternationalCharacter", "AutoPosition",        "Codepage",
                   "Density",       "JudgePaperMode",         "ProtocolType",        "MarkMaxLength",
                   "LabelMinLength", "LabelMaxLength",        "ValleyThresholdRate", "VoltageBetweenLabelGap",
                   "HeatAdj",       "PrintSpeed"};
  // The paper type is written with the paper mode it follows from.
  s.encodeOrder = {"BaudRate",       "Density",        "AutoPosition",        "InternationalCharacter",
                   "Codepage",       "JudgePaperMode", "ProtocolType",        "MarkMaxLength",
                   "LabelMinLength", "LabelMaxLength", "ValleyThresholdRate", "VoltageBetweenLabelGap",
                   "PrintSpeed",     "HeatAdj"};
  return s;
}

const FormSpec &bvmSpec() {
  // Built on the first call and kept until the program ends, so the address handed out by
  // BvmKeshJ58LayoutSpec stays valid. The other spec functions work the same way.
  static const FormSpec s = bvmLayout();
  return s;
}

// ---- Kesh layout ----

struct KeshShows {
  // The defaults describe the fullest Kesh form; a variant names only what it leaves out or
  // narrows.
  bool heatSpeed = true;
  bool network = true;
  int densityTop = 15;
};

FormSpec keshLayout(const QString &className, const KeshShows &shows) {
  FormSpec s;
  s.className = className;
  s.family = "Kesh";
  s.onlyChinese = OnlyChinese::HideLanguage;

  // Each radio group gives its texts and their language keys in the same order, so the second text
  // belongs to the second key.
  s.sections << radio("gpbPrintType", kesh::PrintType, {"热敏", "碳带"}, {"_PrintType1", "_PrintType2"})
             << switchGroup("gpbAutoPosition", kesh::AutoPosition)
             << switchGroup("gpbReprintWhenError", kesh::ReprintWhenError)
             << radio("gpbSmallLabel", kesh::SmallLabel, {"不支持", "支持"}, {"_UnSupport", "_Support"});

  // The upper end is included: a top of 15 gives 16 entries, a top of 4 gives five.
  s.sections << SectionSpec{SectionSpec::Box, "gpbDensity", {}, 1,
                            {list("cmbDensity", kesh::Density, "lblDensity", numbers(0, shows.densityTop))}};

  ControlSpec paper = list("cmbJudgePaperMode", kesh::JudgePaperMode, "lblJudgePaperMode", {"标签纸", "连续纸", "黑标纸"});
  paper.itemKeys = {"_PaperType_Label", "_PaperType_Receipt", "_PaperType_BlackMark"};
  SectionSpec other{SectionSpec::Box, "gpbOther", {}, 1, {paper, lengthBox("LabelMaxLength", kesh::LabelMaxLength)}};
  // Appended before the section goes into the spec, so heat and speed follow the paper mode and
  // the label length.
  if (shows.heatSpeed) other.controls << heatList(kesh::HeatAdj) << speedList(kesh::PrintSpeed);
  s.sections << other;

  s.sections << SectionSpec{SectionSpec::Box, "gpbLanguage", "FormParaSet_Lum_gpbLanguage", 1,
                            {codepageList(kesh::Codepage)}};

  if (shows.network) {
    ControlSpec dhcp = list("cmbDHCP", kesh::DHCP, "lblDHCP", {"静态IP", "自动分配IP"});
    dhcp.itemKeys = {"FormParaSet_Kesh_cmbDHCP_Item1", "FormParaSet_Kesh_cmbDHCP_Item2"};
    // A second set of entry names, parallel to the texts: index 0 is "fixed" and index 1 is
    // "automatic".
    dhcp.names = {"fixed", "automatic"};
    SectionSpec net{SectionSpec::Box, "gpbEthernetSetting", {}, 0, {dhcp}};
    // Adds twelve boxes after the DHCP list: four for IP, then four for Subnet, then four for
    // Gateway. The first pair spells out its type because the plain braces after it give the
    // compiler nothing to deduce one from.
    for (const auto &[name, field] : {std::pair<QString, const FieldDesc *>{"IP", &kesh::IP},
                                      {"Subnet", &kesh::Subnet}, {"Gateway", &kesh::Gateway}})
      for (int i = 0; i < 4; ++i) net.controls << octet(name, *field, i);
    s.sections << net;
  }

  s.sections << SectionSpec{SectionSpec::Row, {}, {}, 0, {stopPrint(kesh::StopPrint)}};

  // Added to both orders whatever the variant shows, so an order can name a field that has no
  // control: Kesh_Tavo still lists DHCP and the addresses, and Kesh still lists heat and speed.
  const QStringList extra = {"PrintType", "DHCP", "IP", "Subnet", "Gateway"};
  s.decodeOrder = QStringList{"Codepage", "JudgePaperMode", "AutoPosition", "LabelMaxLength", "ReprintWhenError",
                              "SmallLabel", "StopPrint", "Density", "HeatAdj", "PrintSpeed"} +
                  extra;
  s.encodeOrder = QStringList{"Codepage", "JudgePaperMode", "AutoPosition", "LabelMaxLength", "ReprintWhenError",
                              "SmallLabel", "StopPrint", "Density", "PrintSpeed", "HeatAdj"} +
                  extra;
  return s;
}

const FormSpec &keshSpec() {
  // Turns off heat and speed and limits density to 0-4; the network section stays, since its
  // default is on.
  static const FormSpec s = keshLayout("T_frmParaSet_Kesh", {.heatSpeed = false, .densityTop = 4});
  return s;
}

const FormSpec &keshVuvedazSpec() {
  static const FormSpec s = keshLayout("T_frmParaSet_Kesh_Vuvedaz", {});
  return s;
}

const FormSpec &keshTavoSpec() {
  // Drops only the network section; heat, speed and the density range 0-15 keep their defaults.
  static const FormSpec s = keshLayout("T_frmParaSet_Kesh_Tavo", {.network = false});
  return s;
}

// ---- J58 layout ----

enum class J58Kind { C76, J58, J58Vuvedaz };

FormSpec j58Layout(const QString &className, J58Kind kind) {
  const bool c76 = kind == J58Kind::C76;
  // True for C76 and J58Vuvedaz; plain J58 has neither the heat nor the speed list.
  const bool heatSpeed = kind != J58Kind::J58;
  FormSpec s;
  s.className = className;
  s.family = "J58";
  s.fontAfterLists = true;
  // C76 gets no codepage list further down, so there is nothing to disable on it.
  s.onlyChinese = c76 ? OnlyChinese::Ignore : OnlyChinese::DisableCodepage;
  if (kind == J58Kind::J58) s.titleKey = "KOVA_ParaSet";
  s.wideStopCaptionInEnglish = !c76;

  s.sections << switchGroup("gpbReprintWhenError", j58::ReprintWhenError)
             << switchGroup("gpbPrintReprint", j58::PrintReprint);
  // Power protection is offered on this variant alone. Its group name does not follow the gpb
  // pattern of the others, and the caption key is passed explicitly.
  if (kind == J58Kind::J58Vuvedaz)
    s.sections << switchGroup("RadioGroup1", j58::PowerProtect, 0, "FormParaSet_J58_gpbPowerProtect");

  SectionSpec settings{SectionSpec::Row, {}, {}, 0, {}};
  if (!c76) settings.controls << list("cmbBaudRate", j58::BaudRate, "lblBaudRate", kBaudRates)
                              << codepageList(j58::Codepage);
  // On plain J58 the list holds 1 to 5 and an empty entry, so index 0 stands for 1. On the other
  // two it holds 0 to 15, and index and number agree.
  ControlSpec density = list("cmbDensity", j58::Density, "lblDensity",
                             kind == J58Kind::J58 ? numbers(1, 5) << QString() : numbers(0, 15));
  if (kind == J58Kind::J58) density.names = numbers(1, 5) << "blank";  // the sixth entry is empty
  settings.controls << density;
  // C76 chooses how labels are detected; the other two get buzzer, backlight and sensor position
  // in that place instead.
  if (c76) {
    ControlSpec detect = list("cmbDetectMode", j58::DetectMode, "lblDetectMode", {"间隙", "黑标", "连续纸"});
    detect.labelKey = "FormParaSet_C76_lblDetectMode";
    detect.itemKeys = {"FormParaSet_C76_cmbDetectMode_Item1", "FormParaSet_C76_cmbDetectMode_Item2",
                       "FormParaSet_C76_cmbDetectMode_Item3"};
    settings.controls << detect;
  } else {
    ControlSpec sensor = list("cmbSenserLoaction", j58::SensorLocation, "lblSenserLoaction",
                              {"边穿透侦测", "居中穿透侦测"});
    sensor.itemKeys = {"FormParaSet_J58_cmbSenserLoaction_Item1", "FormParaSet_J58_cmbSenserLoaction_Item2"};
    settings.controls << list("cmbBuzzerSound", j58::BuzzerSound, "lblBuzzerSound", numbers(0, 3))
                      << list("cmbBackLight", j58::BackLight, "lblBackLight", numbers(0, 3)) << sensor;
  }
  if (heatSpeed) settings.controls << heatList(j58::HeatAdj) << speedList(j58::PrintSpeed);
  // Two characters are enough for the largest value, 89; plain J58 passes 0 instead.
  const int originLength = kind == J58Kind::J58 ? 0 : 2;
  settings.controls << originBox("VOrigin", j58::VOrigin, originLength)
                    << originBox("HOrigin", j58::HOrigin, originLength)
                    << originBox("PrintToStop", j58::PrintToStop, originLength);
  if (!c76) settings.controls << stopPrint(j58::StopPrint);
  s.sections << settings;

  // One pair of orders serves all three variants, so it also names fields that a variant does not
  // show, such as DetectMode on the J58 forms or BaudRate on C76. As in the other layouts, only
  // the encode order puts speed before heat.
  s.decodeOrder = {"BaudRate",   "Codepage",     "Density",          "DetectMode",   "BuzzerSound",
                   "BackLight",  "SensorLocation", "HeatAdj",        "PrintSpeed",   "VOrigin",
                   "HOrigin",    "PrintToStop",  "ReprintWhenError", "PrintReprint", "PowerProtect",
                   "StopPrint"};
  s.encodeOrder = {"BaudRate",   "Codepage",     "Density",          "DetectMode",   "BuzzerSound",
                   "BackLight",  "SensorLocation", "PrintSpeed",     "HeatAdj",      "VOrigin",
                   "HOrigin",    "PrintToStop",  "ReprintWhenError", "PrintReprint", "PowerProtect",
                   "StopPrint"};
  return s;
}

const FormSpec &c76Spec() {
  static const FormSpec s = j58Layout("T_frmParaSet_C76", J58Kind::C76);
  return s;
}

const FormSpec &j58Spec() {
  static const FormSpec s = j58Layout("T_frmParaSet_J58", J58Kind::J58);
  return s;
}

const FormSpec &j58VuvedazSpec() {
  static const FormSpec s = j58Layout("T_frmParaSet_J58_Vuvedaz", J58Kind::J58Vuvedaz);
  return s;
}

}  // namespace

// The result points to a spec that lives until the program ends, so the caller must not delete it.
// Only the requested form's spec is built.
const FormSpec *BvmKeshJ58LayoutSpec(ParameterForm form) {
  using F = ParameterForm;
  switch (form) {
    case F::BVM: return &bvmSpec();
    case F::Kesh: return &keshSpec();
    case F::Kesh_Vuvedaz: return &keshVuvedazSpec();
    case F::Kesh_Tavo: return &keshTavoSpec();
    case F::C76: return &c76Spec();
    case F::J58: return &j58Spec();
    case F::J58_Vuvedaz: return &j58VuvedazSpec();
    // A form outside these three layouts gives null, so the caller has to test the pointer before
    // using it.
    default: return nullptr;
  }
}

}  // namespace blockform
