/*
 * Compares whole reports byte for byte, spaces and line ends included.
 */
#include "system/report.h"

#include <gtest/gtest.h>

#include "run/editions.h"

namespace {

TEST(FailureReport, BaseEditionNamesTheModuleAndAddress) {
  // The table supplies one space before "at"; the other belongs to the program name.
  EXPECT_EQ(ReportText(kBaseEdition, 76, 0, 0x12AB, 0x0305),
            "\r\nPath not found in module CALLINK  at address 12AB:0305\r\n");
}

TEST(FailureReport, GermanEditionNamesTheLineOrSaysItHasNone) {
  EXPECT_EQ(ReportText(kGermanEdition, 76, 1, 0x00FF, 0x0305),
            "\r\nPfad nicht gefunden in Zeile 1 von Modul CALLINKD an Adresse 00FF:0305\r\n");
  EXPECT_EQ(ReportText(kGermanEdition, 75, 0, 0xBEEF, 0x0226),
            "\r\nPfad-/Datei-Zugriffsfehler in Zeile Keine Zeilennummer in Modul CALLINKD"
            " an Adresse BEEF:0226\r\n");
}

}  // namespace
