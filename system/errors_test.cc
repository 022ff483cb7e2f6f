#include "system/errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "host/screen.h"
#include "run/editions.h"
#include "system/messages.h"

namespace {

std::string ReadDocument(const std::string& relative) {
  const std::filesystem::path root = std::filesystem::path(__FILE__).parent_path().parent_path();
  std::ifstream in(root / relative, std::ios::binary);
  EXPECT_TRUE(in) << relative;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A CP437 text as a manual page writes it (the German letters as groff
// escapes) or as the README does (UTF-8).
std::string AsRoff(std::string_view cp437) {
  static const std::map<unsigned char, std::string> kEscapes = {
      {132, "\\(:a"}, {148, "\\(:o"}, {129, "\\(:u"}, {154, "\\(:U"}, {225, "\\(ss"}};
  std::string text;
  for (const char c : cp437) {
    const auto found = kEscapes.find(static_cast<unsigned char>(c));
    text += found != kEscapes.end() ? found->second : std::string(1, c);
  }
  return text;
}

std::string AsUtf8(std::string_view cp437) {
  std::string text;
  for (const char c : cp437) text += host::Cp437Glyph(static_cast<uint8_t>(c));
  return text;
}

// The lines of `text` between the line `from` and the next line that
// starts with `end`.
std::vector<std::string> Section(const std::string& text, const std::string& from,
                                 const std::string& end) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (inside && line.starts_with(end)) break;
    if (inside) lines.push_back(line);
    if (line == from) inside = true;
  }
  EXPECT_TRUE(inside) << "no section " << from;
  return lines;
}

// Every row `pattern` matches, as "capture 1|capture 2|...".
std::set<std::string> Rows(const std::vector<std::string>& lines, const std::string& pattern) {
  std::set<std::string> rows;
  const std::regex row(pattern);
  for (const std::string& line : lines) {
    std::smatch match;
    if (!std::regex_match(line, match, row)) continue;
    std::string joined;
    for (size_t i = 1; i < match.size(); ++i) {
      if (i > 1) joined += '|';
      joined += match[i].str();
    }
    rows.insert(joined);
  }
  return rows;
}

std::string Hex4(FailSite site) {
  std::ostringstream text;
  text << std::uppercase << std::hex << std::setw(4) << std::setfill('0')
       << static_cast<unsigned>(site);
  return text.str();
}

// The program's own errors, with both editions' texts, and its steps.
std::set<std::string> ProgramErrors(std::string (*form)(std::string_view)) {
  std::set<std::string> rows;
  for (const int error : errors::kReported) {
    const uint16_t number = messages::ErrorText(error);
    rows.insert(std::to_string(error) + "|" + form(MessageText(kBaseEdition, number)) + "|" +
                form(MessageText(kGermanEdition, number)));
  }
  return rows;
}

std::set<std::string> ProgramSteps() {
  std::set<std::string> rows;
  for (const SiteStep& step : kSiteSteps)
    rows.insert(Hex4(step.site) + "|" + std::string(step.words));
  return rows;
}

// The manuals and the README list exactly the error numbers a run can
// report, with both editions' texts, and exactly the steps a report can
// name: a new error or step, or a changed text, fails here until the
// documents say so too.
TEST(DocumentedStatuses, ManualsAndReadmeListTheProgramsErrorsAndSteps) {
  for (const char* manual : {"man/callink.1", "man/callinkd.1"}) {
    const std::string text = ReadDocument(manual);
    EXPECT_EQ(Rows(Section(text, ".SS Error numbers", ".S"), R"re(\.B "(\d+)  (.*)  \((.*)\)")re"),
              ProgramErrors(AsRoff))
        << manual;
    EXPECT_EQ(Rows(Section(text, ".SS Steps", ".S"), R"re(\.B "([0-9A-F]{4})  (.*)")re"),
              ProgramSteps())
        << manual;
  }
  const std::string readme = ReadDocument("README.md");
  EXPECT_EQ(
      Rows(Section(readme, "#### Error numbers", "#"), R"re(\| (\d+) \| (.*?) \| (.*?) \|.*)re"),
      ProgramErrors(AsUtf8));
  EXPECT_EQ(Rows(Section(readme, "#### Steps", "#"), R"re(\| ([0-9A-F]{4}) \| (.*?) \|.*)re"),
            ProgramSteps());
}

}  // namespace
