// Lines for the printer built from typed text, and the replies read back. A variable line that
// is built has its fields quoted, ends in exactly one CR LF and holds no control byte between
// its prefix and that end; the test text's writes likewise. Replies never hand out a NUL.
#include "diag/test_text.h"
#include "fuzz_support.h"
#include "printer/variable_lines.h"

#include <QStringList>
#include <algorithm>
#include <optional>

namespace {
const QByteArray kPrefix("\x1B\x1C& V1 ");

void checkVariableLine(const std::optional<QByteArray> &line, const QStringList &fields, const char *keyword) {
  bool safe = true;
  for (const QString &f : fields) safe = safe && IsLineSafe(f);
  fuzz::check(line.has_value() == safe, "a line is built exactly when every field is line-safe");
  if (!line) return;
  fuzz::check(line->startsWith(kPrefix + keyword + " \""), "a line starts with its prefix, keyword and a quote");
  fuzz::check(line->endsWith("\"\r\n"), "a line ends with a quote and CR LF");
  const QByteArray body = line->mid(kPrefix.size(), line->size() - kPrefix.size() - 2);
  fuzz::check(!fuzz::hasControlByte(body), "no control byte inside a line");
  fuzz::check(body.count('"') == 2 * fields.size(), "each field is quoted, and no quote more");
}

void checkTextWrite(const QByteArray &write) {
  fuzz::check(write.endsWith("\r\n"), "a label write ends with CR LF");
  fuzz::check(!fuzz::hasControlByte(write.chopped(2)), "a label write holds no other control byte");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Input in(data, size);
  ansi::setCodePage(fuzz::codePageFor(in.byte()));
  const uint8_t selector = in.byte();
  const int received = static_cast<int>(static_cast<int8_t>(in.byte())) * 3;  // also below 0 and beyond the buffer
  const QString a = QString::fromUtf8(in.piece('\xFF'));
  const QString b = QString::fromUtf8(in.piece('\xFF'));
  const QString c = QString::fromUtf8(in.piece('\xFF'));
  const QByteArray reply = in.rest();

  checkVariableLine(BuildDoLine(a), {a}, "do");
  checkVariableLine(BuildDoArgLine(a, b), {a, b}, "do");
  checkVariableLine(BuildDoItemLine(a, b, c), {a, b, c}, "do");
  checkVariableLine(BuildSetValLine(a, b), {a, b}, "setval");
  checkVariableLine(BuildSetValRawLine(a, b), {a, b}, "setval");
  checkVariableLine(BuildGetValLine(a), {a}, "getval");
  if (const auto bad = FindLineUnsafeChar(a)) {
    fuzz::check(bad->position < a.size() && a[bad->position].unicode() == bad->code, "the refused character is where it is said to be");
    DescribeChar(bad->code);
  }

  // The test text: a label and the plain text of each command set.
  const auto label = diag::BuildTestLabel(a, b, c, selector & 1);
  fuzz::check(label.refused.has_value() == label.bytes.isEmpty(), "a label is built or refused, not both");
  for (const QByteArray &write : label.bytes) checkTextWrite(write);
  for (CommandSet set : {CommandSet::Esc, CommandSet::Tspl, CommandSet::Cpcl, CommandSet::Zpl}) {
    const auto plain = diag::BuildTestPlainText(a, set);
    fuzz::check(plain.refused.has_value() == plain.bytes.isEmpty(), "plain text is built or refused, not both");
    fuzz::check(!fuzz::hasControlByte(plain.bytes, "\r\n"), "plain text holds no control byte but line breaks");
  }

  // A getval reply as it arrives, with any count and result the link reports.
  QByteArray buffer = reply;
  buffer.resize(std::max<qsizetype>(buffer.size(), 3));
  const int capacity = static_cast<int>(std::min<qsizetype>(buffer.size(), selector));
  const std::optional<QString> value = GetValReplyText(reinterpret_cast<const uint8_t *>(buffer.constData()), received,
                                                       capacity, selector & 2 ? -1 : 0);
  fuzz::check(!(selector & 2) || !value, "a failed read gives no value");
  if (value) {
    fuzz::check(!value->contains(QChar(0)), "a reply hands out no NUL");
    fuzz::check(value->size() <= std::max(0, std::min(received, capacity)), "a reply takes no byte beyond what arrived");
  }
  FirmwareAtLeast(reinterpret_cast<const uint8_t *>(buffer.constData()), std::min(received, 3), a);
  ProtocolKindFromLanguage(QString::fromLatin1(reply));
  return 0;
}
