// A TSPL printer's memory replies and the command lines made from the names it lists: the
// listing is the reply's first word cut at every comma, the space reply four numbers from
// exactly 16 bytes, and a name either makes one well-formed quoted line or is refused.
#include "fuzz_support.h"
#include "printer/tspl.h"
#include "storage/storage_figures.h"

#include <QtEndian>

namespace {
void checkLine(const std::optional<QByteArray> &line, const QString &name) {
  const bool refused = !tspl::NameRefusal(name).isEmpty();
  fuzz::check(line.has_value() != refused, "a name makes a line exactly when it is not refused");
  if (!line) return;
  fuzz::check(line->endsWith("\"\r\n"), "a line ends with the closing quote and CR LF");
  fuzz::check(line->count('"') == 2, "the name cannot end its quotes early");
  fuzz::check(!fuzz::hasControlByte(line->chopped(2)), "no control byte before the line end");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace storage;
  fuzz::Input in(data, size);
  ansi::setCodePage(fuzz::codePageFor(in.byte()));
  const QByteArray reply = in.rest();

  const QStringList files = tspl::ParseFileList(reply);
  if (reply.size() <= 1) {
    fuzz::check(files.isEmpty(), "a reply of 0 or 1 byte lists nothing");
  } else {
    QByteArray word = reply.left(tspl::kListReplyMax);
    for (qsizetype i = 0; i < word.size(); ++i)
      if (static_cast<uint8_t>(word[i]) <= 0x20) {
        word.truncate(i);
        break;
      }
    fuzz::check(files.join(',') == QString::fromLatin1(word), "the pieces joined by commas give the first word back");
    for (const QString &f : files) {
      checkLine(tspl::RunCommand(f), f);
      checkLine(tspl::KillCommand(tspl::Memory::Flash, f), f);
      checkLine(tspl::KillCommand(tspl::Memory::Dram, f), f);
    }
  }

  const auto space = tspl::ParseSpace(reply);
  fuzz::check(space.has_value() == (reply.size() == tspl::kSpaceReplySize), "space comes from exactly 16 bytes");
  if (space) {
    const auto number = [&](int i) { return qFromLittleEndian<qint32>(reply.constData() + 4 * i); };
    fuzz::check(space->flashFirst == number(0) && space->flashSecond == number(1) && space->dramFirst == number(2) &&
                    space->dramSecond == number(3),
                "the four numbers are little-endian, FLASH first");
    const QString line = TsplSpaceLine("{0}/{1}", *space, tspl::Memory::Flash);
    fuzz::check(line == QString::number(space->flashSecond / 1024) + "/" + QString::number(space->flashFirst / 1024),
                "the space line divides by 1024 toward zero");
  }

  // Any text as a typed name.
  checkLine(tspl::RunCommand(QString::fromUtf8(reply)), QString::fromUtf8(reply));
  return 0;
}
