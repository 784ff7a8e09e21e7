// The block forms' field table, as the windows and labelctl share it: each form's own entries
// and limits, what a stored value shows as, and which values a form takes.
#include "base/data_files.h"
#include "settings/form_fields.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace {

// Unlike a test that writes its own section, this loads the lists as the temporary folder provides
// them. The declaration order matters, since each member is built from the one before.
struct Lists {
  TempAppFolder app;
  IniReader ini{app.files()};
  ModelLists lists{&ini};
  Lists() { lists.load(); }
};

QList<FormField> fieldsOf(ParameterForm form, const QString &model) {
  // Loaded on the first call and then shared by all tests in this program. The field list is
  // returned by value, so a pointer from FindFormField lives only as long as the list it was found
  // in: keep the list in a variable, or finish with the pointer within the same expression.
  static Lists l;
  return FormFields(*blockform::BlockFormSpec(form), model, l.lists);
}

ParamBytes patterned() {
  ParamBytes b{};
  // Bytes 254 and 255 stay zero, so the block has no valid checksum; the field functions tested
  // here do not need one.
  for (int i = 1; i < 254; ++i) b[i] = uint8_t(i * 37 + 11);
  b[0] = 120;
  return b;
}

// A value the field takes that differs from what the patterned block holds, where it can.
QString sampleFor(const FormField &f, const ParamBytes &b) {
  if (f.isChoice()) {
    // The last entry is taken unless it is the one shown now, and then the first. A list with a
    // single entry leaves the value unchanged.
    const QString now = ShowField(f, b).text;
    return f.names.last() != now ? f.names.last() : f.names.first();
  }
  // The first control's rule stands for the whole field; an address, for example, is given as one
  // text although it is stored as octets. Numbers use the upper limit, so the largest allowed
  // value is tried too.
  switch (f.controls.front()->rule) {
    case blockform::Rule::Octet: return "10.0.0.254";
    case blockform::Rule::Text:
    case blockform::Rule::TrimmedText: return "AB";
    case blockform::Rule::Voltage: return "1.6";
    default: return QString::number(f.controls.front()->upper);
  }
}

}  // namespace

TEST(FormFields, EachFormOffersItsOwnEntries) {
  using F = ParameterForm;
  struct Case { F form; const char *model, *field; QStringList names; };
  const Case cases[] = {
      {F::M73, "KV-M730", "PrintSpeed", {"2", "3", "4", "5"}},         // the model's speeds
      {F::M73, "KV-M735", "PrintSpeed", {"2", "3", "4", "5", "6"}},
      {F::F67, "KV-F670", "PrintSpeed", {"2", "3", "4"}},              // the form's fixed list
      {F::F67, "KV-F670", "PaperType", {"continuous", "label"}},        // two paper types only
      {F::M73, "KV-M730", "PaperType", {"continuous", "label", "black mark"}},
      {F::Kesh, "KV-R400", "Density", {"0", "1", "2", "3", "4"}},
      {F::TZR9, "KV-Z900", "Density", {"1", "2", "3", "4", "5", "6", "7"}},
      {F::J58, "KV-J580", "Density", {"1", "2", "3", "4", "5", "blank"}},
      {F::J58, "KV-J580", "SensorLocation", {"edge", "centre"}},
      {F::C76, "KV-C760", "DetectMode", {"gap", "black mark", "continuous"}},
      {F::TZR9, "KV-Z900", "DHCP", {"ON", "OFF"}},
      {F::BVMLum, "KV-L300", "DHCP", {"fixed", "automatic"}},
      {F::BVM, "KV-B200", "ProtocolType", {"ESC", "TSC"}},
      {F::Kesh, "KV-R400", "JudgePaperMode", {"label", "continuous", "black mark"}},
      {F::M73, "KV-M730", "SmallLabel", {"off", "on"}},
  };
  for (const Case &c : cases) {
    // Held in a variable because f points into it.
    const QList<FormField> fields = fieldsOf(c.form, c.model);
    const FormField *f = FindFormField(fields, c.field);
    ASSERT_NE(f, nullptr) << c.field;
    // Order counts as well as content, since a list may store the position of an entry: on TZR9
    // the entry "1" is stored as 0.
    EXPECT_EQ(f->names, c.names) << ParameterFormClassName(c.form).toStdString() << " " << c.field;
  }
  // Only the form's fields: no Bluetooth on the M73 form, no heat on TZR9, no speed on Kesh.
  EXPECT_EQ(FindFormField(fieldsOf(F::M73, "KV-M730"), "BTName"), nullptr);
  // The lower-case name shows that the lookup ignores case.
  EXPECT_NE(FindFormField(fieldsOf(F::F67, "KV-F670"), "btname"), nullptr);
  EXPECT_EQ(FindFormField(fieldsOf(F::TZR9, "KV-Z900"), "HeatAdj"), nullptr);
  EXPECT_EQ(FindFormField(fieldsOf(F::Kesh, "KV-R400"), "PrintSpeed"), nullptr);
  EXPECT_EQ(FindFormField(fieldsOf(F::J58, "KV-J580"), "SenserLoaction"), nullptr);  // clean names only
  // The names of the character sets are plain, whichever numerals the form shows.
  EXPECT_EQ(FindFormField(fieldsOf(F::M73, "KV-M730"), "InternationalCharacter")->names.value(4), "Denmark I");
}

TEST(FormFields, AFormTakesOnlyWhatItsControlsCanHold) {
  using F = ParameterForm;
  // Only the byte at offset is compared with stored, so a two-byte field is checked by its low
  // byte. Refused rows expect 0 because the block starts out as zeros.
  struct Case { F form; const char *model, *field, *input; bool accepted; int offset, stored; };
  // Some expected bytes follow from the encoding: -45 is stored as 256 - 45 = 211, 500 mm is 4000
  // dots with low byte 160, and the ninth letter of a name starting at byte 10 lands in byte 18.
  // The last octet of an address is at 88 + 3 = 91.
  const Case cases[] = {
      {F::M73, "KV-M730", "Density", "15", true, 34, 15},
      {F::M73, "KV-M730", "Density", "16", false, 34, 0},
      {F::Kesh, "KV-R400", "Density", "10", false, 34, 0},     // this form lists 0-4
      {F::TZR9, "KV-Z900", "Density", "1", true, 34, 0},        // "1" is the first entry, stored 0
      {F::TZR9, "KV-Z900", "Density", "0", false, 34, 0},
      {F::M73, "KV-M730", "PrintSpeed", "5", true, 132, 5},
      {F::M73, "KV-M730", "PrintSpeed", "8", false, 132, 0},   // its speeds are 2-5
      {F::M73, "KV-M730", "HeatAdj", "-45", true, 130, 211},
      {F::M73, "KV-M730", "HeatAdj", "3", false, 130, 0},
      {F::BVMLum, "KV-L300", "BaudRate", "115200", true, 4, 4},
      {F::BVMLum, "KV-L300", "BaudRate", "3", false, 4, 0},    // by name, not by index
      {F::BVMLum, "KV-L300", "StopBits", "2", true, 107, 1},
      {F::BVMLum, "KV-L300", "parity", "even", true, 105, 2},
      {F::BVMLum, "KV-L300", "IP", "10.0.0.254", true, 91, 254},
      {F::BVMLum, "KV-L300", "IP", "1.2.3", false, 88, 0},
      {F::BVMLum, "KV-L300", "IP", "1.2.3.256", false, 88, 0},
      {F::M73, "KV-M730", "Codepage", "ABICOMP", true, 55, 67},
      {F::M73, "KV-M730", "Codepage", "16", true, 55, 16},     // a number the list names
      {F::M73, "KV-M730", "Codepage", "99", false, 55, 0},
      {F::M73, "KV-M730", "LabelMinLength", "500", true, 134, 4000 & 0xFF},
      {F::M73, "KV-M730", "LabelMinLength", "600", false, 134, 0},  // refused, not brought into range
      {F::M73, "KV-M730", "StopPrint", "x", false, 114, 0},
      {F::F67, "KV-F670", "BTName", "ABCDEFGHI", true, 18, 'I'},
      {F::F67, "KV-F670", "BTName", "ABCDEFGHIJ", false, 10, 0},
      {F::F67, "KV-F670", "BTName", "AB CD", false, 10, 0},      // would read back as "AB"
      {F::F67, "KV-F670", "BTName", "\u84DD\u7259", false, 10, 0},
      {F::F67, "KV-F670", "BTPWD", "12345", false, 20, 0},
      {F::J58_Vuvedaz, "KV-J580", "HOrigin", "89", true, 12, 89},
      {F::J58_Vuvedaz, "KV-J580", "HOrigin", "90", false, 12, 0},
      {F::J58, "KV-J580", "SensorLocation", "centre", true, 79, 1},
      {F::BVM, "KV-B200", "ValleyThresholdRate", "101", false, 66, 0},
      {F::BVM, "KV-B200", "ProtocolType", "TSC", true, 61, 1},
      {F::BVM, "KV-B200", "VoltageBetweenLabelGap", "1.6", true, 62, 1986 & 0xFF},
      {F::BVM, "KV-B200", "VoltageBetweenLabelGap", "3.4", false, 62, 0},
      {F::Kesh, "KV-R400", "JudgePaperMode", "label", true, 58, 1},  // with the paper type it implies
      {F::K57M, "KV-MQA-940", "Codepage", "ABICOMP", false, 55, 0},   // locked for this model
      {F::K57M, "KV-MQA-940", "Density", "3", true, 34, 3},
      {F::TZR9, "OV-515C", "PrintType", "thermal transfer", false, 76, 0},
      {F::M73, "KV-M735", "Codepage", "ABICOMP", false, 55, 0},       // "OnlyChinese": no language settings
  };
  for (const Case &c : cases) {
    const QList<FormField> fields = fieldsOf(c.form, c.model);
    const FormField *f = FindFormField(fields, c.field);
    ASSERT_NE(f, nullptr) << c.field;
    ParamBytes b{};
    // An empty result means the value was taken; otherwise it holds the message for the user.
    const auto refusal = SetField(*f, b, QString::fromUtf8(c.input));
    EXPECT_EQ(!refusal, c.accepted) << c.model << " " << c.field << "=" << c.input;
    EXPECT_EQ(b[c.offset], c.stored) << c.model << " " << c.field << "=" << c.input;
    if (refusal) {
      EXPECT_TRUE(refusal->contains(f->name)) << refusal->toStdString();
      EXPECT_EQ(b, ParamBytes{}) << c.field << "=" << c.input;
    }
  }
}

TEST(FormFields, SettingAFieldLeavesEveryOtherByteAsReadAndShowsBack) {
  for (const ParameterFormInfo &info : ParameterForms()) {
    // Without a layout there are no block fields to try.
    if (!info.layout) continue;
    // The model must not be one with locked fields, as KV-M735 is for Codepage, because every set
    // below is asserted to succeed.
    const QList<FormField> fields = fieldsOf(info.form, "KV-NOLIST");
    for (const FormField &f : fields) {
      const ParamBytes before = patterned();
      ParamBytes b = before;
      const QString value = sampleFor(f, before);
      const auto refusal = SetField(f, b, value);
      ASSERT_FALSE(refusal) << info.className << " " << f.name.toStdString() << ": " << refusal->toStdString();
      // The text must come back exactly as given, so showing and setting have to use the same
      // names and number format.
      EXPECT_EQ(ShowField(f, b).text, value) << info.className << " " << f.name.toStdString();
      for (int i = 0; i < 256; ++i) {
        // A linked byte counts as the field's own: setting JudgePaperMode at 59 also changes the
        // paper type at 58. Everything else must stay, including the mark and the two checksum
        // bytes, so setting a field does not stamp a new checksum.
        const bool own = (i >= f.field->offset && i < f.field->offset + f.field->size) || i == f.field->linkedOffset;
        if (!own) {
          EXPECT_EQ(b[i], before[i]) << info.className << " " << f.name.toStdString() << " byte " << i;
        }
      }
    }
  }
}

TEST(FormFields, StoredValuesShowAsTheFormShowsThemAndWhole) {
  using F = ParameterForm;
  ParamBytes b = patterned();
  // The TZR9 form reads the M73 layout, so the M73 descriptor writes the byte this form shows. The
  // descriptor knows nothing of a form's limits, which is how values that SetField would refuse
  // get into the block.
  blockfields::m73::Density.setValue(b, 0);
  EXPECT_EQ(ShowField(*FindFormField(fieldsOf(F::TZR9, "KV-Z900"), "Density"), b).text, "1");  // the first entry
  blockfields::m73::Density.setValue(b, 16);
  const ShownValue unlisted = ShowField(*FindFormField(fieldsOf(F::M73, "KV-M730"), "Density"), b);
  EXPECT_EQ(unlisted.text, "16");  // no entry stands for it: the stored number, marked
  EXPECT_FALSE(unlisted.listed);
  // 1000 mm is stored as 8000 dots and must be shown in full. Limits apply to what is entered, not
  // to what a printer already holds, so showing a field must not pull its value into range.
  blockfields::m73::LabelMaxLength.setValue(b, 1000);
  EXPECT_EQ(ShowField(*FindFormField(fieldsOf(F::M73, "KV-M730"), "LabelMaxLength"), b).text, "1000");
  // The C76 form uses the J58 layout, hence the J58 descriptor here.
  blockfields::j58::HOrigin.setValue(b, 150);
  EXPECT_EQ(ShowField(*FindFormField(fieldsOf(F::C76, "KV-C760"), "HOrigin"), b).text, "150");
}
