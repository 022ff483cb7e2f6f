/*
 * Defines the two editions of the program as constants: their screen texts, help, messages and the
 * choices by which shared code tells them apart. Framed lays out a usage line at compile time, and
 * Title and Section build headings on top of it. The usage tables hold views into those lines, not
 * copies, so the lines must stay named constants with static storage. Both tables have sixteen
 * rows in the same general layout, ending with the prompt.
 */
#include "run/editions.h"

#include <cstddef>

#include "host/screen.h"
#include "system/messages.h"

namespace {

// CP437 frame characters of the usage screen.
constexpr char kLight = '\xC4';   // single horizontal line
constexpr char kDouble = '\xCD';  // double horizontal line

// Texts are laid out for this width, and a smaller one stops the build as soon as a text no longer
// fits.
constexpr int kFrameWidth = host::kDosScreenWidth;

/// An 80-column framed usage line: "[ ", the text, filler to column 79, "]".
struct FramedLine {
  char bytes[kFrameWidth] = {};
  // The length is given explicitly because the bytes have no terminating NUL. The view points into
  // this object, so taking it from a temporary line would leave it dangling.
  constexpr std::string_view view() const noexcept { return {bytes, kFrameWidth}; }
};

// The text may have at most 77 bytes: two go before it and "]" takes the last column. "CALLINK tt"
// fills indexes 2 to 11, the filler 12 to 78, and "]" lands on 79. A longer text would index past
// the array, which is a compile error here because the lines are constexpr.
constexpr FramedLine Framed(std::string_view text, char filler = ' ') {
  FramedLine line;
  size_t at = 0;
  line.bytes[at++] = '[';
  line.bytes[at++] = ' ';
  for (char c : text) line.bytes[at++] = c;
  while (at < kFrameWidth - 1) line.bytes[at++] = filler;
  line.bytes[at] = ']';
  return line;
}

// A heading followed by a single rule to the right edge. The name may have 15 bytes at most, as
// the space takes the sixteenth. "CallinkD" gives nine bytes with its space, so the rule runs from
// index 11 to 78. The local buffer may go out of scope, since Framed copies it.
constexpr FramedLine Title(std::string_view name) {
  char text[16] = {};
  size_t n = 0;
  for (char c : name) text[n++] = c;
  text[n++] = ' ';
  return Framed({text, n}, kLight);
}

// Like Title, but two double-line characters lead into the single rule. They and the space leave
// room for a name of 13 bytes; "Benutzung" uses 12 of the 16 in all.
constexpr FramedLine Section(std::string_view name) {
  char text[16] = {};
  size_t n = 0;
  for (char c : name) text[n++] = c;
  text[n++] = ' ';
  text[n++] = kDouble;
  text[n++] = kDouble;
  return Framed({text, n}, kLight);
}

// With no text, the filler gives 78 spaces between the brackets.
constexpr FramedLine kEmptyFrame = Framed("");
constexpr FramedLine kBaseTitle = Title("Callink");
constexpr FramedLine kGermanTitle = Title("CallinkD");
// The space after \xFE also ends the escape: a hex escape takes in every hex digit that follows,
// so an "F" directly after it would become part of the number.
constexpr FramedLine kCredits =
    Framed("A Maximus To Mcmail Lastuser Utility ! \xFE Free software, made by its users");
constexpr FramedLine kGermanCredits = Framed("Deutsche Ausgabe mit deutschen Texten und Meldungen");

constexpr FramedLine kBaseSection = Section("Usage");
constexpr FramedLine kBaseHow = Framed("Using Callink is pretty simple, run it like this:");
constexpr FramedLine kBaseCommand = Framed("CALLINK tt");
constexpr FramedLine kBaseWhere =
    Framed("where \xAEtt\xAF is a *TWO* digit task number... for example.. for task one:");
constexpr FramedLine kBaseExample = Framed("C:\\Callink\\Callink 01");

constexpr FramedLine kGermanSection = Section("Benutzung");
constexpr FramedLine kGermanHow =
    Framed("Die Benutzung von CallinkD ist wirklich einfach. Gestartet wird so:");
constexpr FramedLine kGermanCommand = Framed("CALLINKD tt");
// At 74 bytes this leaves three columns of filler before the bracket, so a translation can grow by
// no more than that.
constexpr FramedLine kGermanWhere =
    Framed("\xAEtt\xAF ist eine zweistellige Task - Nummer... zum Beispiel.. fuer TASK eins:");
constexpr FramedLine kGermanExample = Framed("X:\\Callink\\CallinkD 01");

// Not passed through Framed, so it is neither padded nor bracketed at the edges. The rule bytes
// are those of kLight and kDouble, spelled out because a char constant cannot be joined into a
// string literal.
constexpr std::string_view kBasePrompt =
    "--\xC4\xC4\xCD\xCD[ Press ENTER to continue ]\xCD\xCD\xC4\xC4--";
constexpr std::string_view kGermanPrompt =
    "--\xC4\xC4\xCD\xCD[ Druecke ENTER fuer weiter ]\xCD\xCD\xC4\xC4--";

// The --help texts go to a Linux terminal or a log as they are, so they are
// plain ASCII (the German one writes umlauts as ae, oe, ue).
constexpr std::string_view kBaseHelp =
    "Usage: callink TASK\n"
    "       callink --show TASK|FILE [--last N]\n"
    "       callink --check TASK\n"
    "       callink --help | --version\n"
    "\n"
    "Reads the last caller of BBS task TASK from the task's last-user file, shows\n"
    "the caller on the screen and appends one info record to the task's info file.\n"
    "TASK is the task number, normally two digits (01); without it the usage\n"
    "screen is shown until a key is pressed.\n"
    "\n"
    "Environment:\n"
    "  MAX                  DOS directory of the last-user files, e.g. C:\\MAX\n"
    "  MCMAIL               DOS directory of the info files, e.g. C:\\MCMAIL\n"
    "  CALLINK_DRIVE_<L>    host directory of DOS drive L, e.g. CALLINK_DRIVE_C=/srv\n"
    "  CALLINK_FAIL_STATUS  1: a run that reports a failure exits with its number\n"
    "  NO_COLOR             set and not empty: the screen is drawn without colours\n"
    "\n"
    "Options (first argument only):\n"
    "  -h, --help, /?       show this text\n"
    "  -V, --version        show the version\n"
    "  --show TASK|FILE     list the records of the task's info file, or of FILE\n"
    "  --last N             with --show: only the last N records\n"
    "  --check TASK, /C     say where the task's files are and what a run would\n"
    "                       do, writing nothing; the status is the run's\n"
    "                       with CALLINK_FAIL_STATUS=1\n"
    "\n"
    "More in man callink.\n";

// Follows the base text option for option, so a change to an option belongs in both. It also lists
// CALLINK_PRINTER, which the base help does not.
constexpr std::string_view kGermanHelp =
    "Aufruf: callinkd TASK\n"
    "        callinkd --show TASK|DATEI [--last N]\n"
    "        callinkd --check TASK\n"
    "        callinkd --help | --version\n"
    "\n"
    "Liest den letzten Anrufer der BBS-Task TASK aus ihrer Last-User-Datei, zeigt\n"
    "ihn auf dem Bildschirm und haengt einen Info-Satz an die Info-Datei der Task.\n"
    "TASK ist die Task-Nummer, meist zweistellig (01); ohne sie erscheint der\n"
    "Hilfebildschirm, bis eine Taste gedrueckt wird.\n"
    "\n"
    "Umgebung:\n"
    "  MAX                  DOS-Verzeichnis der Last-User-Dateien, z.B. C:\\MAX\n"
    "  MCMAIL               DOS-Verzeichnis der Info-Dateien, z.B. C:\\MCMAIL\n"
    "  CALLINK_DRIVE_<L>    Verzeichnis zu DOS-Laufwerk L, z.B. CALLINK_DRIVE_C=/srv\n"
    "  CALLINK_PRINTER      Ziel des Druckerechos, Vorgabe /dev/lp0\n"
    "  CALLINK_FAIL_STATUS  1: ein Lauf mit Fehlermeldung endet mit deren Nummer\n"
    "  NO_COLOR             gesetzt und nicht leer: Bildschirm ohne Farben\n"
    "\n"
    "Optionen (nur als erstes Argument):\n"
    "  -h, --help, /?       diesen Text zeigen\n"
    "  -V, --version        die Version zeigen\n"
    "  --show TASK|DATEI    Saetze der Info-Datei der Task oder von DATEI zeigen\n"
    "  --last N             mit --show: nur die letzten N Saetze\n"
    "  --check TASK, /C     zeigen, wo die Dateien der Task liegen und was ein\n"
    "                       Lauf taete, ohne zu schreiben; der Status ist der\n"
    "                       des Laufs mit CALLINK_FAIL_STATUS=1\n"
    "\n"
    "Mehr in man callinkd.\n";

}  // namespace

// The program name is padded to eight bytes, the length of "CALLINKD", and each label is eight
// bytes too, so the values line up. The usage rows repeat the title where the German table has its
// extra credits. With kTextLength as the slot byte the table of fixed bytes stays empty. Empty
// braces leave a group of settings at its type's defaults. The command is also the prefix that the
// --check code strips from a failure line, so it must match the one printed there.
constinit const Edition kBaseEdition = {
    .program_name = "CALLINK ",
    .labels = {"Nome  : ", "Citta`: ", "Alias : ", "Tel   : "},
    .usage = {{
        {kBaseTitle.view(), 14, 1},
        {kCredits.view(), 14, 1},
        {kBaseTitle.view(), 14, 1},
        {"", 14, 1},
        {kBaseSection.view(), 15, 1},
        {kBaseHow.view(), 15, 1},
        {kEmptyFrame.view(), 15, 1},
        {kBaseCommand.view(), 15, 1},
        {kEmptyFrame.view(), 15, 1},
        {kBaseWhere.view(), 15, 1},
        {kEmptyFrame.view(), 15, 1},
        {kBaseExample.view(), 15, 1},
        {kEmptyFrame.view(), 15, 1},
        {kBaseSection.view(), 15, 1},
        {"", 15, 0},
        {kBasePrompt, 15, 0},
    }},
    .messages = messages::kBaseMessages,
    .command = "callink",
    .help = kBaseHelp,
    .unknown_option = {"unknown option ", "; TASK is a task number such as 01 (callink --help)"},
    .steps = {},
    .summary = SummaryPlacement::kAtCursor,
    .record_header = formats::kBaseRecordHeader,
    .slot_order = {CallerField::kPhone, CallerField::kCity, CallerField::kAlias,
                   CallerField::kName},
    .slot_byte = SlotByte::kTextLength,
    .fixed_slot_bytes = {},
    .date_form = DateForm::kNumeric,
    .name_rules = {.high_bytes = false, .cut_extension = false, .dot_extension = true},
    .report = {},
};

// Shows the base title and credits first, then its own. Setting placeholders makes the caller line
// of --check go through ApplyPlaceholders instead of showing the compacted fields. kFixed goes
// together with the fixed_slot_bytes table, and kMonthName gives dates such as "03 Mar 1996" where
// the base edition writes "03-03-1996 ". The slot order differs from the base one except that the
// name comes last in both, so records of the two editions cannot be read with one order.
constinit const Edition kGermanEdition = {
    .program_name = "CALLINKD",
    .labels = {"Name  : ", "Stadt : ", "Alias : ", "Tel   : "},
    .usage = {{
        {kBaseTitle.view(), 14, 1},
        {kCredits.view(), 14, 1},
        {kGermanCredits.view(), 14, 1},
        {kGermanTitle.view(), 14, 1},
        {kGermanSection.view(), 15, 1},
        {kGermanHow.view(), 15, 1},
        {kEmptyFrame.view(), 15, 1},
        {kGermanCommand.view(), 15, 1},
        {kEmptyFrame.view(), 15, 1},
        {kGermanWhere.view(), 15, 1},
        {kEmptyFrame.view(), 15, 1},
        {kGermanExample.view(), 15, 1},
        {kEmptyFrame.view(), 15, 1},
        {kGermanSection.view(), 15, 1},
        {"", 15, 0},
        {kGermanPrompt, 15, 0},
    }},
    .messages = messages::kGermanMessages,
    .command = "callinkd",
    .help = kGermanHelp,
    .unknown_option = {"unbekannte Option ",
                       "; TASK ist eine Task-Nummer wie 01 (callinkd --help)"},
    .steps = {.clear_before_colours = true, .placeholders = true, .break_watch = true},
    .summary = SummaryPlacement::kClearedScreen,
    .record_header = formats::kGermanRecordHeader,
    .slot_order = {CallerField::kAlias, CallerField::kPhone, CallerField::kCity,
                   CallerField::kName},
    .slot_byte = SlotByte::kFixed,
    .fixed_slot_bytes = formats::kGermanSlotBytes,
    .date_form = DateForm::kMonthName,
    .name_rules = {.high_bytes = true, .cut_extension = true, .dot_extension = false},
    .report = {.names_line = true, .startup_line_end = true},
};
