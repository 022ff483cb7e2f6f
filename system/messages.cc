#include "system/messages.h"

#include <array>

namespace messages {
namespace {

// German texts are CP437: \204 a-umlaut, \224 o-umlaut, \201 u-umlaut,
// \232 capital U-umlaut, \341 sharp s.
constexpr auto kBase = std::to_array<MessageEntry>({
    {ErrorText(2), "Syntax error"},
    {ErrorText(3), "RETURN without GOSUB"},
    {ErrorText(4), "Out of DATA"},
    {ErrorText(5), "Illegal function call"},
    {ErrorText(6), "Overflow"},
    {ErrorText(7), "Out of memory"},
    {ErrorText(9), "Subscript out of range"},
    {ErrorText(10), "Duplicate definition"},
    {ErrorText(11), "Division by zero"},
    {ErrorText(13), "Type mismatch"},
    {ErrorText(14), "Out of string space"},
    {ErrorText(16), "String formula too complex"},
    {ErrorText(19), "No RESUME"},
    {ErrorText(20), "RESUME without error"},
    {ErrorText(24), "Device timeout"},
    {ErrorText(25), "Device fault"},
    {ErrorText(27), "Out of paper"},
    {ErrorText(39), "CASE ELSE expected"},
    {ErrorText(40), "Variable required"},
    {ErrorText(50), "FIELD overflow"},
    {ErrorText(51), "Internal error"},
    {ErrorText(52), "Bad file name or number"},
    {ErrorText(53), "File not found"},
    {ErrorText(54), "Bad file mode"},
    {ErrorText(55), "File already open"},
    {ErrorText(56), "FIELD statement active"},
    {ErrorText(57), "Device I/O error"},
    {ErrorText(58), "File already exists"},
    {ErrorText(59), "Bad record length"},
    {ErrorText(61), "Disk full"},
    {ErrorText(62), "Input past end of file"},
    {ErrorText(63), "Bad record number"},
    {ErrorText(64), "Bad file name"},
    {ErrorText(67), "Too many files"},
    {ErrorText(68), "Device unavailable"},
    {ErrorText(69), "Communication-buffer overflow"},
    {ErrorText(70), "Permission denied"},
    {ErrorText(71), "Disk not ready"},
    {ErrorText(72), "Disk-media error"},
    {ErrorText(73), "Advanced feature unavailable"},
    {ErrorText(74), "Rename across disks"},
    {ErrorText(75), "Path/File access error"},
    {ErrorText(76), "Path not found"},
    {ErrorText(kUnprintableError), "Unprintable error"},
    {kIn, " in "},
    {kOf, " of "},
    {kLine, "line "},
    {kModule, "module "},
    {kAtAddress, " at address "},
    {kBreak, "*Break*"},
    {kHitAnyKey, "Hit any key to return to system"},
    {kRedoFromStart, "Redo from start"},
    {kBytesFree, "Bytes free"},
    {kRandomSeed, "Random-number seed (-32768 to 32767)"},
    {0x9000, "String space corrupt"},
    {0x9001, "Error in EXE file"},
    {0x9002, "STOP"},
    {0x9003, "Out of stack space"},
    {kNoLineNumber, "No line number in "},
    {kRequiresDos, "Requires DOS 2.10 or later"},
    {kInitializationError, "Error during runtime initialization"},
    {kStartupOutOfMemory, "Out of memory"},
    {kMemoryArenaError, "DOS memory-arena error"},
    {kFarHeapCorrupt, "Far heap corrupt"},
    {kRunTimeError, "run-time error "},
    {kStackOverflowCode, "R6000"},
    {kStackOverflow, "- stack overflow"},
    {0x9A03, "R6002 - floating-point support missing"},
    {0x9A04, "R6003 - integer divide by 0"},
    {0x9A05, "R6005 - no memory to start a program"},
    {0x9A06, "R6006 - program file damaged"},
    {0x9A07, "R6007 - environment damaged"},
    {0x9A08, "R6008 - no room for the arguments"},
    {0x9A09, "R6009 - no room for the environment"},
    {0x9A0C, "R6012 - bad near pointer"},
    {0x9A0D, "R6013 - bad far pointer"},
    {0x9A0E, "R6014 - control-break"},
    {0x9A0F, "R6015 - unexpected interrupt"},
});

// The umlauts are octal escapes because these stop after three digits. A hex escape takes in every
// hex digit that follows, so the "ff" after the umlaut in "ge\224ffnet" or the "d" in
// "besch\204digt" would become part of the escape. Pieces such as kIn and kLine carry their own
// spaces, since the report joins them without adding any: " in ", "Zeile ", "1", " von ", "Modul "
// read as " in Zeile 1 von Modul ". Trimming a text here runs words together there.
constexpr auto kGerman = std::to_array<MessageEntry>({
    {ErrorText(2), "Syntaxfehler"},
    {ErrorText(3), "RETURN ohne GOSUB"},
    {ErrorText(4), "Keine DATA-Werte mehr"},
    {ErrorText(5), "Unzul\204ssiger Funktionsaufruf"},
    {ErrorText(6), "\232berlauf"},
    {ErrorText(7), "Speicherkapazit\204t reicht nicht aus"},
    {ErrorText(9), "Index au\341erhalb des Bereichs"},
    {ErrorText(10), "Doppelte Definition"},
    {ErrorText(11), "Division durch Null"},
    {ErrorText(13), "Datentypen passen nicht zusammen"},
    {ErrorText(14), "Platz f\201r Zeichenkette nicht ausreichend"},
    {ErrorText(16), "Zeichenkettenformel zu komplex"},
    {ErrorText(19), "Kein RESUME"},
    {ErrorText(20), "RESUME ohne Fehler"},
    {ErrorText(24), "Zeit\201berschreitung beim Ger\204t"},
    {ErrorText(25), "Ger\204tefehler"},
    {ErrorText(27), "Kein Papier mehr"},
    {ErrorText(39), "CASE ELSE erwartet"},
    {ErrorText(40), "Variable erforderlich"},
    {ErrorText(50), "FIELD-\232berlauf"},
    {ErrorText(51), "Interner Fehler"},
    {ErrorText(52), "Unzul\204ssiger Dateiname oder unzul\204ssige Dateinummer"},
    {ErrorText(53), "Datei nicht gefunden"},
    {ErrorText(54), "Unzul\204ssiger Dateimodus"},
    {ErrorText(55), "Datei ist bereits ge\224ffnet"},
    {ErrorText(56), "FIELD-Anweisung aktiv"},
    {ErrorText(57), "Ger\204te-E/A-Fehler"},
    {ErrorText(58), "Datei existiert bereits"},
    {ErrorText(59), "Unzul\204ssige Satzl\204nge"},
    {ErrorText(61), "Diskette/Festplatte voll"},
    {ErrorText(62), "Eingabe hinter dem Dateiende"},
    {ErrorText(63), "Unzul\204ssige Satznummer"},
    {ErrorText(64), "Unzul\204ssiger Dateiname"},
    {ErrorText(67), "Zu viele Dateien"},
    {ErrorText(68), "Ger\204t nicht verf\201gbar"},
    {ErrorText(69), "\232berlauf des Kommunikationspuffers"},
    {ErrorText(70), "Zugriff nicht gestattet"},
    {ErrorText(71), "Diskette nicht bereit"},
    {ErrorText(72), "Datentr\204gerfehler"},
    {ErrorText(73), "Erweiterte Eigenschaft nicht verf\201gbar"},
    {ErrorText(74), "Umbenennen \201ber Laufwerke hinweg"},
    {ErrorText(75), "Pfad-/Datei-Zugriffsfehler"},
    {ErrorText(76), "Pfad nicht gefunden"},
    {ErrorText(kUnprintableError), "Fehler kann nicht ausgegeben werden"},
    {kIn, " in "},
    {kOf, " von "},
    {kLine, "Zeile "},
    {kModule, "Modul "},
    {kAtAddress, " an Adresse "},
    {kBreak, "*Unterbrochen*"},
    {kHitAnyKey, "Beliebige Taste zum Fortsetzen dr\201cken"},
    {kRedoFromStart, "Korrigieren Sie die Eingabe"},
    {kBytesFree, "Bytes frei"},
    {kRandomSeed, "Zufallszahl setzen (-32768 to 32767)"},
    {0x9000, "Zeichenkettenspeicher besch\204digt"},
    {0x9001, "Fehler in EXE-Datei"},
    {0x9002, "STOP"},
    {0x9003, "Stapelspeicher reicht nicht aus"},
    {kNoLineNumber, "Keine Zeilennummer in "},
    {kRequiresDos, "DOS 2.10 oder h\224here Version erforderlich"},
    {kInitializationError, "Fehler w\204hrend der Laufzeitinitialisierung"},
    {kStartupOutOfMemory, "Speicherkapazit\204t reicht nicht aus"},
    {kMemoryArenaError, "DOS-Speicherbereich Fehler"},
    {kFarHeapCorrupt, "Far Heap besch\204digt"},
    {kRunTimeError, "Laufzeitfehler "},
    {kStackOverflowCode, "R6000"},
    {kStackOverflow, "- Stapel\201berlauf"},
    {0x9A03, "R6002 - Gleitkommaunterst\201tzung fehlt"},
    {0x9A04, "R6003 - Ganzzahldivision durch 0"},
    {0x9A08, "R6008 - kein Platz f\201r die Argumente"},
    {0x9A09, "R6009 - kein Platz f\201r die Umgebung"},
    {0x9A0C, "R6012 - unzul\204ssiger Near-Zeiger"},
    {0x9A0D, "R6013 - unzul\204ssiger Far-Zeiger"},
    {0x9A0E, "R6014 - Strg+Untbr"},
    {0x9A0F, "R6015 - unerwarteter Interrupt"},
});

}  // namespace

// The arrays differ in length and so in type; a span with a run-time length gives both tables one
// type that an edition can hold. A const at namespace scope would be private to this source file,
// but the extern declaration in the header makes it visible elsewhere. The span owns nothing,
// which is fine because the arrays live as long as the program.
const std::span<const MessageEntry> kBaseMessages = kBase;
// This table is three entries shorter: 0x9A05, 0x9A06 and 0x9A07 have only English texts. Looking
// one of them up here gives the German text of error 255, not the English message.
const std::span<const MessageEntry> kGermanMessages = kGerman;

}  // namespace messages

namespace {

// A linear search, so the entries need no particular order and gaps in the numbering cost nothing.
// If a number were listed twice, the first entry would win and the later one would never be shown.
// The result points into the edition's table and must not outlive it.
const MessageEntry* FindMessage(const Edition& edition, uint16_t number) {
  // The loop variable has to be a reference: its address is returned, and the address of a copy
  // would dangle once the function ends.
  for (const MessageEntry& entry : edition.messages)
    if (entry.number == number) return &entry;
  return nullptr;
}

}  // namespace

// A number the table lacks gets the text of error 255.
std::string_view MessageText(const Edition& edition, uint16_t number) {
  // The whole number is compared, class included. Error 7 is 0x1007 and kStartupOutOfMemory is
  // 0x9802, so they are separate entries although both read "Out of memory" in English.
  const MessageEntry* entry = FindMessage(edition, number);
  if (entry == nullptr)
    entry = FindMessage(edition, messages::ErrorText(messages::kUnprintableError));
  return entry ? std::string_view(entry->text) : std::string_view{};
}
