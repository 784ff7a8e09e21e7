// The parameter block: any 256 bytes from a printer decode, and every setter of every layout
// writes its own bytes only (a paper mode also its paper type), whatever it is given; a refused
// entry writes nothing. A block whose mark is right passes the check once its checksum is stamped.
#include "fuzz_support.h"
#include "paraset/block_layouts.h"
#include "protocol/param_block.h"

#include <algorithm>

namespace {
bool ownsByte(const FieldDesc &f, int i) {
  return (i >= f.offset && i < f.offset + f.size) || i == f.linkedOffset;
}

void checkOnlyOwnBytes(const FieldDesc &f, const ParamBytes &before, const ParamBytes &after) {
  for (int i = 0; i < 256; ++i)
    if (!ownsByte(f, i)) fuzz::check(before[i] == after[i], "a setter changes only its own bytes");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Input in(data, size);
  static const BlockLayout layouts[] = {BlockLayout::M73, BlockLayout::BVM, BlockLayout::Kesh, BlockLayout::J58};
  const BlockLayout layout = layouts[in.byte() % 4];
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
    f.format(block);
    f.choiceName(block);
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
        QString why;
        if (!f.parse(block, QString::fromUtf8(in.piece('\0')), &why))
          fuzz::check(block == before && !why.isEmpty(), "a refused entry writes nothing and says why");
        break;
      }
    }
    checkOnlyOwnBytes(f, before, block);
  }
  return 0;
}
