// The parameter block: any 256 bytes from a printer decode, and every setter of every layout
// writes its own bytes only (a paper mode also its paper type), whatever it is given. The form
// fields on top do the same: what a form shows decodes from any block, and an entry the form
// refuses writes nothing and says why. A block whose mark is right passes the check once its
// checksum is stamped.
#include "base/data_files.h"
#include "fuzz_support.h"
#include "printer/block_layouts.h"
#include "settings/form_fields.h"
#include "printer/param_block.h"

#include <algorithm>
#include <vector>

namespace {
bool ownsByte(const FieldDesc &f, int i) {
  return (i >= f.offset && i < f.offset + f.size) || i == f.linkedOffset;
}

void checkOnlyOwnBytes(const FieldDesc &f, const ParamBytes &before, const ParamBytes &after) {
  for (int i = 0; i < 256; ++i)
    if (!ownsByte(f, i)) fuzz::check(before[i] == after[i], "a setter changes only its own bytes");
}

// The block forms and their fields, without model lists (no model is in any of them).
const std::vector<QList<FormField>> &blockForms() {
  static const ModelLists noLists;
  static const std::vector<QList<FormField>> forms = [] {
    std::vector<QList<FormField>> all;
    for (const ParameterFormInfo &info : ParameterForms())
      if (const blockform::FormSpec *table = blockform::BlockFormSpec(info.form))
        all.push_back(FormFields(*table, QString(), noLists));
    return all;
  }();
  return forms;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Input in(data, size);
  static const BlockLayout layouts[] = {BlockLayout::M73, BlockLayout::BVM, BlockLayout::Kesh, BlockLayout::J58};
  const BlockLayout layout = layouts[in.byte() % 4];
  const QList<FormField> &form = blockForms()[in.byte() % blockForms().size()];
  ParamBytes block{};
  for (uint8_t &b : block) b = in.byte();

  ParamBlock checked{};
  std::copy(block.begin(), block.end(), checked.begin());
  ValidateParamBlock(checked);
  checked[0] = kParamBlockMark;
  StampChecksum(checked);
  fuzz::check(!ValidateParamBlock(checked), "a block with its mark and a fresh checksum passes");

  const auto fields = LayoutFields(layout);
  while (!in.empty()) {
    const FieldDesc &f = fields[in.byte() % fields.size()];
    const ParamBytes before = block;
    const int v = static_cast<int>(static_cast<int16_t>(in.byte() << 8 | in.byte()));
    switch (in.byte() % 5) {
      case 0:
        if (f.readOnly) continue;
        f.setValue(block, v);
        break;
      case 1:
        f.setText(block, QString::fromUtf8(in.piece('\0')));
        break;
      case 2:
        f.setOctet(block, in.byte() % 4, v);
        break;
      case 3:
        if (!f.setVolts(block, v / 1000.0)) fuzz::check(block == before, "refused volts write nothing");
        break;
      case 4: {
        const FormField &shown = form[in.byte() % form.size()];
        ShowField(shown, block);
        if (const auto why = SetField(shown, block, QString::fromUtf8(in.piece('\0')))) {
          fuzz::check(block == before && !why->isEmpty(), "a refused entry writes nothing and says why");
        } else {
          checkOnlyOwnBytes(*shown.field, before, block);
          fuzz::check(!shown.locked, "a locked field takes nothing");
        }
        continue;
      }
    }
    checkOnlyOwnBytes(f, before, block);
  }
  return 0;
}
