#include "base/ansi_codepage.h"

#include <QLocale>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iconv.h>

namespace ansi {
namespace {
std::atomic<int> g_codePage{0};

// What stands for an input unit the conversion cannot take: given the unit's first byte.
using Replacement = QByteArray (*)(unsigned char first);
QByteArray questionMark(unsigned char) { return QByteArrayLiteral("?"); }

// The five bytes code page 1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) read as the
// control characters of the same value, as Windows reads them; any other byte is "?".
QByteArray cp1252Undefined(unsigned char first) {
  if (first == 0x81 || first == 0x8D || first == 0x8F || first == 0x90 || first == 0x9D)
    return QString(QChar(first)).toUtf8();
  return QByteArrayLiteral("?");
}

// Runs iconv over the whole input; on a character the target lacks (or an invalid input
// sequence) writes what `replacementOf` gives for it and skips `skipUnit` input bytes.
QByteArray convert(const char *to, const char *from, const QByteArray &in, Replacement replacementOf,
                   size_t skipUnit) {
  QByteArray out;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  out.resize(in.size() * 4 + 16);
  char *src = const_cast<char *>(in.constData());
  size_t srcLeft = static_cast<size_t>(in.size());
  char *dst = out.data();
  size_t dstLeft = static_cast<size_t>(out.size());
  while (srcLeft > 0) {
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      const auto used = dst - out.data();
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dstLeft = static_cast<size_t>(out.size() - used);
      continue;
    }
    // EILSEQ or EINVAL: replace one input unit.
    const QByteArray replacement = replacementOf(static_cast<unsigned char>(*src));
    if (dstLeft < static_cast<size_t>(replacement.size())) {
      const auto used = dst - out.data();
      out.resize(out.size() * 2 + replacement.size());
      dst = out.data() + used;
      dstLeft = static_cast<size_t>(out.size() - used);
    }
    memcpy(dst, replacement.constData(), static_cast<size_t>(replacement.size()));
    dst += replacement.size();
    dstLeft -= static_cast<size_t>(replacement.size());
    const size_t skip = std::min(skipUnit, srcLeft);
    src += skip;
    srcLeft -= skip;
  }
  // Flush any shift state.
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  out.resize(dst - out.data());
  iconv_close(cd);
  return out;
}
}  // namespace

int codePageForLocale(const QString &localeName) {
  const QString name = localeName.section('.', 0, 0);
  const QString lang = name.section('_', 0, 0).toLower();
  const QString country = name.section('_', 1, 1).toUpper();
  if (lang == "zh") {
    if (country == "TW" || country == "HK" || country == "MO") return 950;
    return 936;
  }
  if (lang == "ja") return 932;
  if (lang == "ko") return 949;
  if (lang == "th") return 874;
  if (lang == "vi") return 1258;
  static const char *cyrillic[] = {"ru", "uk", "be", "bg", "sr", "mk", "kk", "ky", "mn", "tt"};
  for (auto c : cyrillic)
    if (lang == c) return 1251;
  static const char *central[] = {"pl", "cs", "sk", "hu", "sl", "hr", "ro", "sq", "bs"};
  for (auto c : central)
    if (lang == c) return 1250;
  if (lang == "el") return 1253;
  if (lang == "tr" || lang == "az") return 1254;
  if (lang == "he") return 1255;
  if (lang == "ar" || lang == "fa" || lang == "ur") return 1256;
  if (lang == "et" || lang == "lv" || lang == "lt") return 1257;
  return 1252;
}

int codePage() {
  int cp = g_codePage.load();
  if (cp == 0) {
    cp = codePageForLocale(QLocale::system().name());
    g_codePage.store(cp);
  }
  return cp;
}

void setCodePage(int cp) { g_codePage.store(cp); }

QByteArray iconvName(int cp) {
  // glibc knows the Windows tables under these names; CP932 (not SHIFT_JIS) keeps '\\' as is.
  return "CP" + QByteArray::number(cp);
}

namespace {
bool isCp1252Undefined(char16_t u) { return u == 0x81 || u == 0x8D || u == 0x8F || u == 0x90 || u == 0x9D; }
}  // namespace

QByteArray encode(const QString &text) {
  if (text.isEmpty()) return {};
  // The control characters code page 1252 reads its five undefined bytes as go back as those
  // bytes, so that what was read is written back unchanged.
  if (codePage() == 1252 && std::any_of(text.begin(), text.end(), [](QChar c) { return isCp1252Undefined(c.unicode()); })) {
    QByteArray out;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
      if (i < text.size() && !isCp1252Undefined(text[i].unicode())) continue;
      out += encode(text.mid(from, i - from));
      if (i < text.size()) out += static_cast<char>(text[i].unicode());
      from = i + 1;
    }
    return out;
  }
  bool ascii = true;
  for (QChar c : text)
    if (c.unicode() >= 0x80) { ascii = false; break; }
  if (ascii) return text.toLatin1();
  const QByteArray target = iconvName(codePage());
  // UTF-32LE input lets one unit be skipped per unmappable character.
  QByteArray utf32;
  const auto ucs4 = text.toUcs4();
  utf32.resize(ucs4.size() * 4);
  for (qsizetype i = 0; i < ucs4.size(); ++i) {
    const char32_t u = ucs4[i];
    utf32[i * 4 + 0] = static_cast<char>(u & 0xFF);
    utf32[i * 4 + 1] = static_cast<char>((u >> 8) & 0xFF);
    utf32[i * 4 + 2] = static_cast<char>((u >> 16) & 0xFF);
    utf32[i * 4 + 3] = static_cast<char>((u >> 24) & 0xFF);
  }
  return convert(target.constData(), "UTF-32LE", utf32, questionMark, 4);
}

std::optional<QString> unencodable(const QString &text) {
  for (const char32_t u : text.toUcs4()) {
    if (u < 0x80 || u == '?') continue;
    const QString one = QString::fromUcs4(&u, 1);
    if (encode(one) == "?") return one;
  }
  return std::nullopt;
}

QString decode(const QByteArray &bytes) {
  if (bytes.isEmpty()) return {};
  bool ascii = true;
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) { ascii = false; break; }
  if (ascii) return QString::fromLatin1(bytes);
  const QByteArray source = iconvName(codePage());
  return QString::fromUtf8(
      convert("UTF-8", source.constData(), bytes, codePage() == 1252 ? cp1252Undefined : questionMark, 1));
}

QString latin1(const QByteArray &bytes) { return QString::fromLatin1(bytes); }

}  // namespace ansi
