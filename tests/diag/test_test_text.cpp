/*
 * Checks the functions behind the test text windows without a window or a device: limiting label
 * sizes, finding a model's largest width, and turning typed text into the bytes for each command
 * set. Both builders return bytes together with an optional refusal, and a refusal leaves the
 * bytes empty. Label text becomes a list with one entry per command, plain text one block. The
 * code page used for encoding is shared state, so the test that changes it sets it back.
 */
#include "base/ansi_codepage.h"
#include "base/data_files.h"
#include "diag/test_text.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace diag;

// A number outside the range moves to the nearer end, 10 or the largest; one inside comes back as
// typed, blanks included. Text that is no integer gives no value instead of a limit: 99999999999
// does not fit in 32 bits and is refused, not cut down to 48.
TEST(TestTextSize, ClampsWidthAndHeightOnLeavingTheBox) {
  struct Case {
    const char *box;
    int largest;  // 0: the height box
    std::optional<QString> expected;
  };
  const Case cases[] = {
      {"200", 56, QString("56")},   {"5", 56, QString("10")},     {"56", 56, QString("56")},
      {"10", 48, QString("10")},    {" 40 ", 48, QString(" 40 ")},  // in range: left as typed
      {"-3", 80, QString("10")},    {"0", 108, QString("10")},
      {"300", 0, QString("210")},   {"210", 0, QString("210")},   {"9", 0, QString("10")},
      {"", 48, std::nullopt},       {"  ", 0, std::nullopt},      {"99999999999", 48, std::nullopt},
      {"4a", 48, std::nullopt},     {"-", 0, std::nullopt},
  };
  for (const Case &c : cases) {
    // Height takes no maximum from the table, because its upper limit is 210 for all models.
    const auto got = c.largest ? ClampLabelWidth(c.box, c.largest) : ClampLabelHeight(c.box);
    EXPECT_EQ(got, c.expected) << '"' << c.box << "\" largest " << c.largest;
  }
  // Backspace, Enter and Delete arrive as characters too and must pass, or editing and printing
  // from a size box would stop working.
  for (QChar ch : QString("0123456789\b\r\x7F")) EXPECT_TRUE(IsSizeKeyAllowed(ch)) << int(ch.unicode());
  for (QChar ch : QString("-+ .a\t")) EXPECT_FALSE(IsSizeKeyAllowed(ch)) << int(ch.unicode());
}

// A model in none of the lists gets 48. One in two lists gets the first match, so "Both" is held
// to 56 although 80 lists it too.
TEST(TestTextSize, LargestWidthByPaperListAndCaption) {
  QTemporaryDir dir;
  QFile ini(dir.filePath("PrinterTypeList_Label.ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[ParameterSet]\r\nPaperWidth56=P56,Both,\r\nPaperWidth80=P80,Both,\r\nPaperWidth108=P108,\r\n");
  // Closing flushes the file, so the reader finds the full contents.
  ini.close();
  const IniReader reader(dir.path() + "/");
  const ModelLists lists(&reader);
  EXPECT_EQ(LargestPrintableWidth(lists, "P56"), QString("56"));
  EXPECT_EQ(LargestPrintableWidth(lists, "Both"), QString("56"));  // the lists are tried in order
  EXPECT_EQ(LargestPrintableWidth(lists, "P80"), QString("80"));
  EXPECT_EQ(LargestPrintableWidth(lists, "P108"), QString("108"));
  EXPECT_EQ(LargestPrintableWidth(lists, "Other"), QString("48"));

  // The first star alone is replaced, so a caption carries one limit.
  EXPECT_EQ(WidthRangeCaption("(10-*)mm", "48"), QString("(10-48)mm"));
  EXPECT_EQ(WidthRangeCaption("* to *", "56"), QString("56 to *"));
}

namespace {
// Drops the refusal, so a refused input shows up here as an empty list.
QList<QByteArray> labelWrites(const QString &text, const QString &width, const QString &height, bool vectorFont) {
  return BuildTestLabel(text, width, height, vectorFont).bytes;
}
QByteArray plainData(const QString &text, CommandSet set) { return BuildTestPlainText(text, set).bytes; }
}  // namespace

// Lines start at y = 10 and go down in steps of 54: 10, 64, 118, 172. Blanks around the sizes are
// cut off, and CR LF counts as one break.
TEST(TestTextLabel, OneWritePerCommandAndLine) {
  const QList<QByteArray> expected = {"CLS\r\n", "SIZE 40 mm,30 mm\r\n", "TEXT 10,10,\"9\",0,1,1,\"Hello\"\r\n",
                                      "TEXT 10,64,\"9\",0,1,1,\"World\"\r\n", "PRINT 1\r\n"};
  EXPECT_EQ(labelWrites("Hello\nWorld", " 40", "30 ", false), expected);
  EXPECT_EQ(labelWrites("Hello\r\nWorld", "40", "30", false), expected);

  const auto trailing = labelWrites("A\n\nB\n", "40", "30", false);
  // CLS, SIZE, four TEXT lines ("A", empty, "B", empty) and PRINT. The assert guards the indexing
  // that follows.
  ASSERT_EQ(trailing.size(), 7);
  EXPECT_EQ(trailing[3], QByteArray("TEXT 10,64,\"9\",0,1,1,\"\"\r\n"));   // empty lines count
  EXPECT_EQ(trailing[4], QByteArray("TEXT 10,118,\"9\",0,1,1,\"B\"\r\n"));
  EXPECT_EQ(trailing[5], QByteArray("TEXT 10,172,\"9\",0,1,1,\"\"\r\n"));  // after the final line break

  // A vector font changes the two scale values from 1 to 50; positions and line step stay the
  // same.
  const auto vector = labelWrites("a\nb", "56", "40", true);
  EXPECT_EQ(vector[2], QByteArray("TEXT 10,10,\"9\",0,50,50,\"a\"\r\n"));
  EXPECT_EQ(vector[3], QByteArray("TEXT 10,64,\"9\",0,50,50,\"b\"\r\n"));
}

TEST(TestTextLabel, TypedTextIsPrintedAsTyped) {
  // A quote would end the TEXT field, so it is sent as \["]. Braces and the backslash pass
  // unchanged, which shows that typed text is not itself taken for a template with places to fill
  // in.
  const auto writes = labelWrites("say \"hi\" {0}{1}{2}\\", "40", "30", false);
  EXPECT_EQ(writes[2], QByteArray("TEXT 10,10,\"9\",0,1,1,\"say \\[\"]hi\\[\"] {0}{1}{2}\\\"\r\n"));

  // Text is sent in the bytes of the current code page: this one character becomes two bytes under
  // 936.
  ansi::setCodePage(936);
  EXPECT_EQ(labelWrites(QString::fromUtf8("打"), "40", "30", false)[2],
            QByteArray("TEXT 10,10,\"9\",0,1,1,\"\xB4\xF2\"\r\n"));
  // Set back even after a mismatch above, because EXPECT_EQ does not leave the test; later tests
  // would otherwise encode with 936.
  ansi::setCodePage(1252);

  EXPECT_TRUE(IsBlankText(" \r\n\t "));
  EXPECT_TRUE(IsBlankText(""));
  EXPECT_FALSE(IsBlankText(" x "));
}

// ZPL needs a whole format around the field, CPCL ends with CR LF, and the others end with a
// single LF.
TEST(TestTextPlain, WrappedByCommandSet) {
  EXPECT_EQ(plainData("Test", CommandSet::Zpl), QByteArray("^XA\r\n^FO0,0^A@N,24,24^FDTest^FS\r\n^XZ\r\n"));
  EXPECT_EQ(plainData("Test", CommandSet::Cpcl), QByteArray("Test\r\n"));
  EXPECT_EQ(plainData("Test", CommandSetFromNumber(2)), QByteArray("Test\n"));
  EXPECT_EQ(plainData("Test", CommandSet::Tspl), QByteArray("Test\n"));
  // Lines end in CR LF however they were typed, as in the console.
  EXPECT_EQ(plainData("A\nB\rC\r\n", CommandSet::Cpcl), QByteArray("A\r\nB\r\nC\r\n\r\n"));
  // Only inner breaks turn into CR LF here; the closing LF stays bare.
  EXPECT_EQ(plainData("A\nB", CommandSet::Esc), QByteArray("A\r\nB\n"));
  // Typed "^" and "~" cannot end the field or start a command: the field is hex-escaped.
  EXPECT_EQ(plainData("1^XZ~JA_", CommandSet::Zpl),
            QByteArray("^XA\r\n^FO0,0^A@N,24,24^FH^FD1_5EXZ_7EJA_5F^FS\r\n^XZ\r\n"));
  // The underscore is an escape sign only after ^FH. Without "^" or "~" in the text there is no
  // ^FH, so it goes out as it is.
  EXPECT_EQ(plainData("a_b", CommandSet::Zpl), QByteArray("^XA\r\n^FO0,0^A@N,24,24^FDa_b^FS\r\n^XZ\r\n"));
}

// Line breaks break lines; every other control character is refused with its place, and nothing
// is built.
TEST(TestTextRefusal, ControlCharactersOtherThanLineBreaksAreRefused) {
  using W = TextRefusal::Where;
  struct Case {
    QString text;
    std::optional<TextRefusal> expected;
  };
  const Case cases[] = {
      {"Hello\r\nWorld\rAgain\n", std::nullopt},
      {QString::fromLatin1("5\0\x1b@", 4), TextRefusal{W::Text, 0x00, 1, 2}},
      {"a\r\nb\x1b", TextRefusal{W::Text, 0x1B, 2, 2}},
      {"a\rb\nc\td", TextRefusal{W::Text, '\t', 3, 2}},  // a CR alone ends a line too
      {"x\x7f", TextRefusal{W::Text, 0x7F, 1, 2}},
      {"\x0c", TextRefusal{W::Text, 0x0C, 1, 1}},
      {QString::fromUtf8("打印\u00A0é"), std::nullopt},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(FindRefusedChar(c.text), c.expected) << c.text.toStdString();
    // Both builders must refuse the same text at the same place, whatever the command set.
    const auto label = BuildTestLabel(c.text, "40", "30", false);
    const auto plain = BuildTestPlainText(c.text, CommandSet::Zpl);
    EXPECT_EQ(label.refused, c.expected);
    EXPECT_EQ(plain.refused, c.expected);
    EXPECT_EQ(label.bytes.isEmpty(), c.expected.has_value());
    EXPECT_EQ(plain.bytes.isEmpty(), c.expected.has_value());
  }
  // Line breaks are allowed in the text but not in a size, where CR LF would end the SIZE command
  // and let the rest run as a command of its own.
  EXPECT_EQ(BuildTestLabel("a", "40\r\nPRINT 9", "30", false).refused, (TextRefusal{W::Width, '\r', 1, 3}));
  // The literal is split so that the 0 does not become part of the hex escape.
  EXPECT_EQ(BuildTestLabel("a", "40", "3\x1b" "0", false).refused, (TextRefusal{W::Height, 0x1B, 1, 2}));

  // A CR alone starts a new TEXT line instead of ending the command inside its field.
  const auto crOnly = BuildTestLabel("a\rb", "40", "30", false).bytes;
  ASSERT_EQ(crOnly.size(), 5);
  EXPECT_EQ(crOnly[3], QByteArray("TEXT 10,64,\"9\",0,1,1,\"b\"\r\n"));

  // The character is named and given in hex, since it could not be seen in the message.
  EXPECT_EQ(RefusalText("%1 in line %2, column %3", TextRefusal{W::Text, 0x1B, 2, 2}), QString("ESC (0x1B) in line 2, column 2"));
}
