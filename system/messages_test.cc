#include "system/messages.h"

#include <gtest/gtest.h>

#include <set>

#include "run/editions.h"

namespace {

TEST(MessageTables, NumbersWithoutAnEntryShowTheUnprintableError) {
  EXPECT_EQ(MessageText(kBaseEdition, messages::ErrorText(1)), "Unprintable error");
  EXPECT_EQ(MessageText(kGermanEdition, messages::ErrorText(77)),
            "Fehler kann nicht ausgegeben werden");
  EXPECT_EQ(MessageText(kGermanEdition, 0x7777), "Fehler kann nicht ausgegeben werden");
}

std::set<int> ErrorNumbers(const Edition& edition) {
  std::set<int> numbers;
  for (const MessageEntry& entry : edition.messages)
    if (entry.number >> 8 == 0x10) numbers.insert(entry.number & 0xFF);
  return numbers;
}

TEST(MessageTables, BothEditionsHaveTheSame44ErrorEntries) {
  const std::set<int> base = ErrorNumbers(kBaseEdition);
  EXPECT_EQ(base.size(), 44U);
  EXPECT_EQ(base, ErrorNumbers(kGermanEdition));
  for (int n : {2, 5, 7, 14, 25, 57, 61, 64, 67, 68, 70, 71, 72, 73, 75, 76, 255})
    EXPECT_TRUE(base.count(n)) << n;
}

TEST(MessageTables, GermanTextsAreCp437Bytes) {
  const std::pair<uint16_t, std::string_view> cases[] = {
      {messages::ErrorText(5), "Unzul\x84ssiger Funktionsaufruf"},
      {messages::ErrorText(7), "Speicherkapazit\x84t reicht nicht aus"},
      {messages::ErrorText(14), "Platz f\x81r Zeichenkette nicht ausreichend"},
      {messages::ErrorText(68), "Ger\x84t nicht verf\x81gbar"},
      {messages::ErrorText(72), "Datentr\x84gerfehler"},
      {messages::ErrorText(6),
       "\x9A"
       "berlauf"},
      {messages::ErrorText(9),
       "Index au\xE1"
       "erhalb des Bereichs"},
      {messages::kHitAnyKey,
       "Beliebige Taste zum Fortsetzen dr\x81"
       "cken"},
      {messages::kBreak, "*Unterbrochen*"},
      {messages::kStackOverflow,
       "- Stapel\x81"
       "berlauf"},
  };
  for (const auto& [number, text] : cases) EXPECT_EQ(MessageText(kGermanEdition, number), text);
  for (const MessageEntry& entry : kGermanEdition.messages)
    for (char c : entry.text) {
      // The umlauts and sharp s are the only bytes above ASCII.
      if (static_cast<uint8_t>(c) < 0x80) continue;
      EXPECT_NE(std::string_view("\x84\x94\x81\x9A\xE1").find(c), std::string_view::npos)
          << entry.text;
    }
}

}  // namespace
