/*
 * Builds a failure report as a single string and leaves writing it to the caller. Fixed wording
 * comes from the edition's message table, so the same steps serve both languages.
 */
#include "system/report.h"

#include <cstdio>

#include "system/messages.h"

namespace {

std::string Hex4(uint16_t value) {
  // Four digits and the terminating zero; a 16-bit value never needs more.
  char text[5];
  (void)std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
  return text;
}

std::string LocationPart(const Edition& edition, int line) {
  auto text = [&](uint16_t number) { return std::string(MessageText(edition, number)); };
  std::string part = text(messages::kIn);
  if (edition.report.names_line) {
    part += text(messages::kLine);
    if (line > 0) {
      part += std::to_string(line) + text(messages::kOf);
    } else {
      // This text ends in its own "in", so it replaces both the number and kOf.
      part += text(messages::kNoLineNumber);
    }
  }
  part += text(messages::kModule);
  part += edition.program_name;
  part += text(messages::kAtAddress);
  return part;
}

}  // namespace

std::string ReportText(const Edition& edition, int error_number, int line, uint16_t segment,
                       uint16_t offset) {
  std::string report = "\r\n";
  report += MessageText(edition, messages::ErrorText(error_number));
  report += LocationPart(edition, line);
  report += Hex4(segment) + ":" + Hex4(offset);
  report += "\r\n";
  return report;
}
