// The tables of the parameter forms whose block uses the M73 layout.
#include "settings/form_builders.h"

#include "settings/option_lists.h"

namespace blockform {

namespace m73 = blockfields::m73;

namespace {

// What an M73-layout form shows beyond the fields every one of them has.
struct Shows {
  // The defaults describe the plain M73 form, and the other forms name only what differs.
  // Designated initializers must follow the order of these members, so moving one breaks the calls
  // below.
  bool language = true;
  bool lengths = true;
  bool smallLabel = true;
  bool heatSpeed = true;
  bool serialAndNetwork = false;
  bool printType = false;
  bool bluetooth = false;
};

// Builds a complete spec from the switches. Sections are appended in a fixed order, optional ones
// only when asked for. Callers adjust the returned copy by looking controls up by name, so
// renaming a control here means renaming it there too.
FormSpec m73Layout(const QString &className, const Shows &shows) {
  FormSpec s;
  s.className = className;
  s.family = "Lum";
  // LockedControls answers HideLanguage with the name "gpbLanguage", which exists only when the
  // language section is built below.
  s.onlyChinese = shows.language ? OnlyChinese::HideLanguage : OnlyChinese::Ignore;

  if (shows.bluetooth) {
    ControlSpec name = box("txtBTName", Rule::TrimmedText, m73::BTName, "lblBTName", -1);
    name.labelKey = "_BTName";
    name.maxLength = 9;
    // The number filter would discard letters, so both Bluetooth boxes do without it.
    name.keyFilter = false;
    name.after = "lblBTNameLen";
    name.afterKey = "FormParaSet_F67_lblBTNameLen";
    // Rule::Text keeps the text as typed: a blank before or after it is refused, whereas the name
    // above is trimmed.
    ControlSpec pin = box("txtBTPWD", Rule::Text, m73::BTPWD, "lblBTPWD", -1);
    pin.labelKey = "_BTPWD";
    pin.maxLength = 4;
    pin.keyFilter = false;
    pin.after = "lblBTPWDLen";
    s.sections << SectionSpec{SectionSpec::Box, "gpbBT", "_BTSet", 1, {name, pin}};
  }

  s.sections << switchGroup("gpbAutoPosition", m73::AutoPosition)
             << switchGroup("gpbReprintWhenError", m73::ReprintWhenError)
             << switchGroup("gpbPrintReprint", m73::PrintReprint);
  if (shows.smallLabel)
    s.sections << radio("gpbSmallLabel", m73::SmallLabel, {"不支持", "支持"}, {"_UnSupport", "_Support"});
  if (shows.printType)
    s.sections << radio("gpbPrintType", m73::PrintType, {"热敏", "碳带"}, {"_PrintType1", "_PrintType2"});

  s.sections << SectionSpec{SectionSpec::Box, "gpbDensity", {}, 1,
                            {list("cmbDensity", m73::Density, "lblDensity", numbers(0, 15))}};

  SectionSpec other{SectionSpec::Box, "gpbOther", {}, 1, {}};
  ControlSpec paper = list("cmbJudgePaperMode", m73::PaperType, "lblJudgePaperMode", {"标签纸", "连续纸", "黑标纸"});
  paper.itemKeys = {"_PaperType_Receipt", "_PaperType_Label", "_PaperType_BlackMark"};
  other.controls << paper;
  if (shows.lengths)
    other.controls << lengthBox("MarkMaxLength", m73::MarkMaxLength) << lengthBox("LabelMinLength", m73::LabelMinLength)
                   << lengthBox("LabelMaxLength", m73::LabelMaxLength);
  if (shows.heatSpeed) {
    // Gives 21 entries, "-50" to "50" in steps of 5. Under Rule::Heat the number itself is stored,
    // not its position: choosing "-25", position 5, stores -25, and a stored -23 matches no entry.
    QStringList heat;
    for (int v = -50; v <= 50; v += 5) heat << QString::number(v);
    ControlSpec heatList = list("cmbHeatAdj", m73::HeatAdj, "lblHeatAdj", heat);
    heatList.rule = Rule::Heat;
    heatList.labelKey = "FormParaSet_Kesh_lblHeatAdj";
    // Has no designed entries; Entries() supplies them from the model's speed lists.
    ControlSpec speed = list("cmbPrintSpeed", m73::PrintSpeed, "lblPrintSpeed");
    speed.fill = Fill::Speeds;
    speed.labelKey = "FormParaSet_Kesh_lblPrintSpeed";
    other.controls << heatList << speed;
  }
  s.sections << other;

  if (shows.language) {
    ControlSpec charset = list("cmbInternationalCharacter", m73::InternationalCharacter, "lblInternationalCharacter",
                               CharsetList());
    // Paired with the entries by position, so both lists need the same order and length.
    charset.names = CharsetListPlain();  // the same sets, with plain numerals
    ControlSpec codepage = list("cmbCodepage", m73::Codepage, "lblCodepage");
    // Code page numbers have gaps and do not follow the row order, so the position cannot be
    // stored as it is under Rule::List.
    codepage.rule = Rule::Codepage;
    codepage.fill = Fill::Codepages;
    s.sections << SectionSpec{SectionSpec::Box, "gpbLanguage", {}, 1, {charset, codepage}};
  }

  if (shows.serialAndNetwork) {
    // These lists store positions, not the numbers shown: "115200" is position 4 and is stored as
    // 4 plus the field's minimum. Inserting an entry in the middle would change the meaning of all
    // later ones.
    s.sections << SectionSpec{SectionSpec::Box, "gpbCOMPortSet", {}, 0,
                              {list("cmbBaudRate", m73::BaudRate, "lblBaudRate",
                                    {"9600", "19200", "38400", "57600", "115200"}),
                               list("cmbParity", m73::Parity, "lblParity", {"NONE", "ODD", "EVEN"}),
                               list("cmbStopBits", m73::StopBits, "lblStopBits", {"1", "2"})}};
    ControlSpec dhcp = list("cmbDHCP", m73::DHCP, "lblDHCP", {"静态IP", "自动分配IP"});
    dhcp.itemKeys = {"FormParaSet_Kesh_cmbDHCP_Item1", "FormParaSet_Kesh_cmbDHCP_Item2"};
    dhcp.names = {"fixed", "automatic"};
    SectionSpec net{SectionSpec::Box, "gpbEthernetSetting", {}, 0, {dhcp}};
    // Each of the three addresses gets four boxes, one per byte, twelve in all. They share their
    // field and differ in the octet, by which ordered() sorts them.
    for (const auto &[name, field] : {std::pair<QString, const FieldDesc *>{"IP", &m73::IP}, {"Subnet", &m73::Subnet},
                                      {"Gateway", &m73::Gateway}})
      for (int i = 0; i < 4; ++i) net.controls << octet(name, *field, i);
    s.sections << net;
  }

  // Whole minutes from 0 to 255; CheckBoxText refuses 256. The row has no section name, so a lock
  // could only name the box itself.
  ControlSpec stop = box("txtStopPrint", Rule::Number, m73::StopPrint, "lblStopPrint1", 255);
  stop.after = "lblStopPrint2";
  stop.unit = "min";
  s.sections << SectionSpec{SectionSpec::Row, {}, {}, 0, {stop}};

  // Fields that only some of the forms show. They can stand in every form's order because
  // ordered() passes over names without a control.
  const QStringList extra = {"BTName", "BTPWD", "BaudRate", "Parity", "StopBits", "DHCP",
                             "IP",     "Subnet", "Gateway", "PrintType"};
  s.decodeOrder = QStringList{"InternationalCharacter", "Codepage", "PaperType", "AutoPosition", "LabelMinLength",
                              "LabelMaxLength", "MarkMaxLength", "ReprintWhenError", "SmallLabel", "PrintReprint",
                              "StopPrint", "Density", "HeatAdj", "PrintSpeed"} +
                  extra;
  // Differs from decodeOrder in two places: the three lengths run mark, maximum, minimum instead
  // of minimum, maximum, mark, and PrintSpeed comes before HeatAdj.
  s.encodeOrder = QStringList{"InternationalCharacter", "Codepage", "PaperType", "AutoPosition", "MarkMaxLength",
                              "LabelMaxLength", "LabelMinLength", "ReprintWhenError", "SmallLabel", "PrintReprint",
                              "StopPrint", "Density", "PrintSpeed", "HeatAdj"} +
                  extra;
  return s;
}

// The pointer leads into `s` itself, so changes through it alter the spec. It is good only until
// sections or controls are added. Callers below use it without a null test, so the control they
// ask for must have been built by their switches.
ControlSpec *findIn(FormSpec &s, const QString &name) {
  for (SectionSpec &sec : s.sections)
    for (ControlSpec &c : sec.controls)
      if (c.name == name) return &c;
  return nullptr;
}

// Built on the first call and kept until the program ends, like the other specs below, so pointers
// to its controls stay valid.
const FormSpec &m73Spec() {
  static const FormSpec s = m73Layout("T_frmParaSet_M73", {});
  return s;
}

const FormSpec &u5kSpec() {
  static const FormSpec s =
      m73Layout("T_frmParaSet_U5K", {.language = false, .lengths = false, .smallLabel = false});
  return s;
}

const FormSpec &f67Spec() {
  static const FormSpec s = [] {
    FormSpec f = m73Layout("T_frmParaSet_F67", {.lengths = false, .smallLabel = false, .bluetooth = true});
    ControlSpec *paper = findIn(f, "cmbJudgePaperMode");
    // Entries and their text keys are cut alike, since they belong together by position. The black
    // mark choice drops out.
    paper->items = paper->items.mid(0, 2);
    paper->itemKeys = paper->itemKeys.mid(0, 2);
    ControlSpec *speed = findIn(f, "cmbPrintSpeed");
    // Without this, Entries() would go by the model's speed lists and ignore the fixed items set
    // next.
    speed->fill = Fill::None;
    speed->items = {"2", "3", "4"};
    for (SectionSpec &sec : f.sections)
      if (sec.name == "gpbLanguage") sec.key = "FormParaSet_BVM_gpbLanguage";
    findIn(f, "cmbInternationalCharacter")->labelKey = "FormParaSet_BVM_lblInternationalCharacter";
    findIn(f, "cmbCodepage")->labelKey = "FormParaSet_BVM_lblCodepage";
    return f;
  }();
  return s;
}

const FormSpec &qadoSpec() {
  static const FormSpec s = m73Layout("T_frmParaSet_Qado", {.language = false});
  return s;
}

// Models ending in MQA-940 cannot change their language settings.
bool endsInMqa940(const QString &model) { return (model + ",").contains("MQA-940,"); }
// The print method is fixed on the "OV-515C".
bool isOv515c(const QString &model) { return model == "OV-515C"; }

const FormSpec &k57mSpec() {
  static const FormSpec s = [] {
    FormSpec f = m73Layout("T_frmParaSet_K57M", {.smallLabel = false});
    // Naming the section locks both lists in it, through IsLocked. The added comma makes the test
    // match only at the end of the name: "MQA-940" matches, "MQA-9401" does not.
    f.locks << ModelLock{"gpbLanguage", endsInMqa940};
    return f;
  }();
  return s;
}

const FormSpec &bvmLumSpec() {
  static const FormSpec s = m73Layout("T_frmParaSet_BVMLum", {.serialAndNetwork = true});
  return s;
}

// The base for the two TZR9 forms. It must ask for serialAndNetwork, because the DHCP list changed
// below exists only then.
FormSpec tzr9Layout(const QString &className, bool heatSpeed) {
  FormSpec f = m73Layout(className, {.heatSpeed = heatSpeed, .serialAndNetwork = true, .printType = true});
  ControlSpec *dhcp = findIn(f, "cmbDHCP");
  dhcp->items = {"ON", "OFF"};  // kept as designed
  // Leftover keys would replace "ON" and "OFF" with the translated texts at showing, and leftover
  // names would still call them "fixed" and "automatic".
  dhcp->itemKeys.clear();
  dhcp->names.clear();
  // The first entry is now "ON", so the address boxes are enabled when "OFF" is chosen.
  f.addressBoxesOnFirst = false;
  f.locks << ModelLock{"gpbPrintType", isOv515c};
  return f;
}

const FormSpec &tzr9VuvedazSpec() {
  static const FormSpec s = tzr9Layout("T_frmParaSet_TZR9_Vuvedaz", true);
  return s;
}

const FormSpec &tzr9Spec() {
  static const FormSpec s = [] {
    FormSpec f = tzr9Layout("T_frmParaSet_TZR9", false);
    // Only the texts shift: the entry "7" is position 6, and the position is what gets stored.
    findIn(f, "cmbDensity")->items = numbers(1, 7);  // stored 0-6
    return f;
  }();
  return s;
}

}  // namespace

// Null tells BlockFormSpec to try the other layouts.
const FormSpec *M73LayoutSpec(ParameterForm form) {
  using F = ParameterForm;
  switch (form) {
    case F::M73: return &m73Spec();
    case F::U5K: return &u5kSpec();
    case F::F67: return &f67Spec();
    case F::Qado: return &qadoSpec();
    case F::K57M: return &k57mSpec();
    case F::BVMLum: return &bvmLumSpec();
    case F::TZR9_Vuvedaz: return &tzr9VuvedazSpec();
    case F::TZR9: return &tzr9Spec();
    default: return nullptr;
  }
}

}  // namespace blockform
