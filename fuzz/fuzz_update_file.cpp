// Update files: the walker either accepts a file whose sections tile it exactly, or refuses it at
// an offset inside it; what it accepted is refused again with one more byte behind it.
#include "fuzz_support.h"
#include "printer/update_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace storage;
  const QByteArray file(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  const UpdateFileLayout layout = WalkUpdateFile(file);

  // The sections found, accepted or not, lie one after the other from offset 0.
  qint64 at = 0;
  qint64 packets = 0;
  for (const UpdateSection &s : layout.sections) {
    fuzz::check(s.offset == at, "sections follow one another");
    at += kUpdateHeaderSize + qint64(s.dataSize);
    fuzz::check(at <= file.size(), "a section lies inside the file");
    packets += 1 + (qint64(s.dataSize) + kUpdatePieceSize - 1) / kUpdatePieceSize;
    fuzz::check(UpdateSectionSteps(s.dataSize) == 1 + (qint64(s.dataSize) + kUpdatePieceSize - 1) / kUpdatePieceSize,
                "a section's steps are its header and its pieces");
  }
  if (layout.ok) {
    fuzz::check(!file.isEmpty(), "an empty file is refused");
    fuzz::check(at == file.size() && TilesExactly(layout, file.size()), "an accepted file is tiled exactly");
    fuzz::check(layout.packetCount == packets, "the packet count is 1 + ceil(d / 1024) per section");
    fuzz::check(!WalkUpdateFile(file + '\0').ok, "a trailing byte is refused");
  } else {
    fuzz::check(layout.errorKey == kUpdateLayoutError, "a refusal says where the layout breaks");
    fuzz::check(layout.errorOffset == at, "the refusal is at the first section that does not fit");
    fuzz::check(!TilesExactly(layout, file.size()), "a refused file is not tiled");
  }
  return 0;
}
