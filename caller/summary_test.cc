#include "caller/summary.h"

#include <gtest/gtest.h>

#include <string>

#include "run/editions.h"
#include "tests/fakes/fake_device.h"

namespace {

std::string Trimmed(const std::string& row) { return row.substr(0, row.find_last_not_of(' ') + 1); }

// Four labelled lines in yellow on blue: the base edition writes them from
// where the cursor stands, the German edition clears first and places each.
TEST(CallerSummary, EachEditionWritesFourLabelledLines) {
  struct Case {
    const Edition* edition;
    int first_row;
  };
  for (const Case c : {Case{&kBaseEdition, 3}, Case{&kGermanEdition, 1}}) {
    const CallerFields fields{"Mario Rossi", "Roma", "mario", "06-1234"};
    ConsoleFixture f(*c.edition);
    WriteText(f.console, "before", true);
    WriteText(f.console, "the summary", true);
    EXPECT_TRUE(ShowCallerSummary(f.run, fields).Ok());
    const std::string* values[] = {&fields.name, &fields.city, &fields.alias, &fields.phone};
    for (int line = 0; line < 4; ++line) {
      const int row = c.first_row + line;
      EXPECT_EQ(Trimmed(f.Row(row)), std::string(c.edition->labels[line]) + *values[line])
          << c.edition->program_name << " row " << row;
      EXPECT_EQ(CellAt(f.console, row, 1).attr, AttributeFor(14, 1));
    }
    EXPECT_EQ(f.console.row, c.first_row + 4);
    // What stood on the screen stays in the base edition only.
    EXPECT_EQ(Trimmed(f.Row(1)) == "before", c.edition == &kBaseEdition);
  }
}

}  // namespace
