#include "base/outcome.h"

#include <gtest/gtest.h>

// Figures go into a message in one pass: a figure that looks like a placeholder stays as it is,
// and a placeholder without a figure is left for the reader to see.
TEST(FillFigures, EachPlaceholderTakesItsFigureOnce) {
  struct Case {
    const char *text;
    QStringList figures;
    const char *filled;
  };
  const Case cases[] = {
      {"The file needs %1 KB; the printer has %2 KB free.", {"3,939", "3,351"}, "The file needs 3,939 KB; the printer has 3,351 KB free."},
      {"%2 before %1", {"a", "b"}, "b before a"},
      {"%1 at section %2 of %3.", {"name %2", "1", "2"}, "name %2 at section 1 of 2."},
      {"%1 and %3", {"x"}, "x and %3"},
      {"100% sure, %1", {"x"}, "100% sure, x"},
      {"ends with %", {"x"}, "ends with %"},
      {"%0 %10", {"x"}, "%0 x0"},
      {"no figures %1", {}, "no figures %1"},
  };
  for (const Case &c : cases) EXPECT_EQ(FillFigures(c.text, c.figures), QString(c.filled)) << c.text;
}
