#include "system/file_names.h"
#include "run/editions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

enum class Only { kBoth, kBase, kGerman };

struct Case {
  std::string composed;
  int error;
  std::string path;  // expected when error is 0
  Only editions = Only::kBoth;
};

// Drive C is current in \BBS, drive D sits in its root, no other drive has
// a current directory.
CurrentDirectories Directories() {
  CurrentDirectories directories;
  directories.current_drive = 'C';
  directories.directory_of = [](char drive, std::string* directory) {
    if (drive == 'C') *directory = "BBS";
    if (drive == 'D') *directory = "";
    return drive == 'C' || drive == 'D';
  };
  return directories;
}

void ExpectResolves(const Edition& edition, const Case& c) {
  ResolvedPath resolved = ResolvePath(edition, c.composed, Directories());
  EXPECT_EQ(resolved.error, c.error) << c.composed;
  if (c.error == 0) {
    EXPECT_EQ(resolved.path, c.path) << c.composed;
  }
  EXPECT_FALSE(resolved.device) << c.composed;
}

void ExpectAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.composed);
    if (c.editions != Only::kGerman) ExpectResolves(kBaseEdition, c);
    if (c.editions != Only::kBase) ExpectResolves(kGermanEdition, c);
  }
}

TEST(ResolvePath, ComposedFileNames) {
  ExpectAll({
      {"C:\\MAX\\Lastus01.Bbs", 0, "C:\\MAX\\LASTUS01.BBS"},
      {"\\Lastus01.Bbs", 0, "C:\\LASTUS01.BBS"},
      {"MAX\\Lastus01.Bbs", 0, "C:\\BBS\\MAX\\LASTUS01.BBS"},
      {"C:\\MCMAIL\\Mcmail1.Inh", 0, "C:\\MCMAIL\\MCMAIL1.INH"},
      {"\\Mcmail1.Inh", 0, "C:\\MCMAIL1.INH"},
      // A task number of three bytes, or with a trailing blank, pushes the
      // name to a 9th byte; the dot put before it makes ".Bbs" a second dot.
      {"C:\\MAX\\Lastus123.Bbs", 64, ""},
      {"C:\\MAX\\Lastus01 .Bbs", 64, ""},
      {"C:\\MAX\\Lastus0\t.Bbs", 64, ""},
      {"C:\\MAX\\\\Lastus01.Bbs", 0, "C:\\MAX\\\\LASTUS01.BBS"},
      // Board paths of 8.3 names take capitals alone, whatever the case and
      // the separators; the shapes around them take the whole rules.
      {"c:/Mcmail.Dir\\Mcmail1.Inh", 0, "C:/MCMAIL.DIR\\MCMAIL1.INH"},
      {"C:\\Abcdefgh.Ijk\\Name.", 0, "C:\\ABCDEFGH.IJK\\NAME."},
      {"C:\\MAX\\", 0, "C:\\MAX\\"},
      {"C:\\", 0, "C:\\"},
  });
}

TEST(ResolvePath, DriveAndCurrentDirectory) {
  ExpectAll({
      {"c:\\max\\x", 0, "C:\\MAX\\X"},
      {"C:", 0, "C:\\BBS\\"},
      {"", 0, "C:\\BBS\\"},
      {"C:x", 0, "C:\\BBS\\X"},
      {"d:x", 0, "D:\\X"},
      {"D:", 0, "D:\\"},
      // A drive with no current directory fails only when one is needed.
      {"E:x", 68, ""},
      {"E:", 68, ""},
      {"E:\\x", 0, "E:\\X"},
      {"C:/MAX/x", 0, "C:/MAX/X"},
      {"C:\\MAX/x", 0, "C:\\MAX/X"},
  });
}

TEST(ResolvePath, DotComponents) {
  ExpectAll({
      {"C:\\MAIL\\..\\MCMAIL\\Mcmail1.Inh", 0, "C:\\MCMAIL\\MCMAIL1.INH"},
      {"C:\\.\\MAX\\.\\x", 0, "C:\\MAX\\X"},
      {".\\x", 0, "C:\\BBS\\X"},
      {"..\\x", 0, "C:\\X"},
      {"C:\\A\\B\\..\\..\\x", 0, "C:\\X"},
      // The empty component between two separators is a component too.
      {"C:\\MAX\\\\..\\x", 0, "C:\\MAX\\X"},
      // A path ending in "." or ".." loses the separator before it, but
      // never the root.
      {"C:\\MAX\\.", 0, "C:\\MAX"},
      {"C:\\MAX\\x\\..", 0, "C:\\MAX"},
      {"C:\\MAX\\..", 0, "C:\\"},
      {"C:\\.", 0, "C:\\"},
      {"C:\\MAX\\.\\.", 0, "C:\\MAX"},
      {"C:\\..", 64, ""},
      {"C:\\..\\x", 64, ""},
      {"C:\\A\\..\\..\\x", 64, ""},
      {"D:..", 64, ""},
      {"C:\\...\\x", 64, ""},
      {"C:\\..x", 64, ""},
      {"C:\\A.B.C", 64, ""},
      {"C:\\A..", 64, ""},
  });
}

TEST(ResolvePath, NameOfNineBytesGetsADot) {
  ExpectAll({
      {"C:\\Lastus012", 0, "C:\\LASTUS01.2"},
      {"C:\\ABCDEFGH.IJK", 0, "C:\\ABCDEFGH.IJK"},
      {"C:\\ABCDEFGHI\\x", 0, "C:\\ABCDEFGH.I\\X"},
  });
}

TEST(ResolvePath, ForbiddenBytesAndWildcards) {
  std::vector<Case> cases;
  std::string forbidden = "\"+,:;<=>[]|";
  for (int byte = 0; byte < 32; ++byte) forbidden += static_cast<char>(byte);
  for (char byte : forbidden) {
    cases.push_back({std::string("C:\\MAX\\A") + byte + "B", 64, ""});
  }
  cases.push_back({"C:\\MAX\\*.BBS", 64, ""});
  cases.push_back({"C:\\MAX\\LASTUS0?.BBS", 64, ""});
  cases.push_back({"C:\\A*\\x", 64, ""});
  // Only what is left in the path counts: ".." takes a wildcard out with
  // its component, and so does an extension cut to three bytes.
  cases.push_back({"C:\\A*\\..\\B", 0, "C:\\B"});
  cases.push_back({"C:\\MAX\\A.BBS*", 64, "", Only::kBase});
  cases.push_back({"C:\\MAX\\A.BBS*", 0, "C:\\MAX\\A.BBS", Only::kGerman});
  cases.push_back({"*:\\X", 64, ""});
  cases.push_back({"?:\\X", 64, ""});
  cases.push_back({"C:\\ !#$%&'(\\)-@^_`{}\\~", 0, "C:\\ !#$%&'(\\)-@^_`{}\\~"});
  ExpectAll(cases);
}

TEST(ResolvePath, LengthLimit) {
  std::string fits = "C:\\";
  for (int i = 0; i < 13; ++i) fits += "ABCDEFGH\\";
  fits += "ABCDE.FGH";  // 3 + 13 * 9 + 9 = 129 bytes
  ExpectAll({
      {fits, 0, fits},
      {fits + "\\", 64, ""},
      // A path that would shrink again still fails once it went too long.
      {fits + "\\..", 64, ""},
  });

  CurrentDirectories deep = Directories();
  deep.directory_of = [](char, std::string* directory) {
    *directory = std::string(126, 'A');  // "C:\" + 126 + "\" = 130
    return true;
  };
  EXPECT_EQ(ResolvePath(kBaseEdition, "x", deep).error, 64);
  EXPECT_EQ(ResolvePath(kBaseEdition, "\\x", deep).error, 0);
}

TEST(ResolvePath, EditionDifferences) {
  ExpectAll({
      {"C:\\MAX\\FILE.ABCD", 0, "C:\\MAX\\FILE.ABCD", Only::kBase},
      {"C:\\MAX\\FILE.ABCD", 0, "C:\\MAX\\FILE.ABC", Only::kGerman},
      {"C:\\MAX\\FILE.ABCD\\x", 0, "C:\\MAX\\FILE.ABC\\X", Only::kGerman},
      {"C:\\ABCDEFGHIJKLM", 0, "C:\\ABCDEFGH.IJKLM", Only::kBase},
      {"C:\\ABCDEFGHIJKLM", 0, "C:\\ABCDEFGH.IJK", Only::kGerman},
      // Dropped bytes are still checked.
      {"C:\\MAX\\FILE.ABCD.E", 64, ""},
      {"C:\\MAX\\FILE.ABCD|", 64, ""},
      {"C:\\MAX\\FILE.ABC*", 0, "C:\\MAX\\FILE.ABC", Only::kGerman},
      {"C:\\.abc", 0, "C:\\.ABC", Only::kBase},
      {"C:\\.abc\\x", 0, "C:\\.ABC\\X", Only::kBase},
      {"C:\\.abc", 64, "", Only::kGerman},
      {"C:\\.A.B", 64, ""},
      {"C:\\\x81nd\xE9", 0, "C:\\\x81ND\xE9", Only::kGerman},
      {"C:\\\x7F", 0, "C:\\\x7F", Only::kGerman},
      {"C:\\\x81nd", 64, "", Only::kBase},
      {"C:\\\x7F", 64, "", Only::kBase},
  });
}

TEST(ResolvePath, DeviceNamesPassUnchanged) {
  for (std::string composed : {"LPT1:", "lpt2:x", "Cons:\\a\\..\\b",
                               "KYBD:", "SCRN:", "COM1:", "COM2:", "LPT3:", "PIPE:x"}) {
    ResolvedPath resolved = ResolvePath(kBaseEdition, composed, Directories());
    EXPECT_EQ(resolved.error, 0) << composed;
    EXPECT_EQ(resolved.path, composed);
    EXPECT_TRUE(resolved.device) << composed;
  }
  // Not device names: the colon then breaks the name rules.
  ExpectAll({{"LPT4:x", 64, ""}, {"CON:", 64, ""}, {"LPT1", 0, "C:\\BBS\\LPT1"}});
}

}  // namespace
