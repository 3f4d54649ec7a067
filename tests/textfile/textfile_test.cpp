#include "textfile/output_files.h"
#include "textfile/textfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.h"
#include "textfile/errors.h"

namespace geo {
namespace {

using test::CodeOf;
using test::CrLf;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

std::vector<std::string> ReadAllLines(const std::string& path) {
  TextFile file;
  file.OpenRead(path);
  std::vector<std::string> lines;
  while (!file.Eof()) lines.push_back(file.ReadLine());
  return lines;
}

TEST(TextFile, LineEndsAndEndOfData) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"A\nB\n", {"A", "B"}},
      {"A\rB\r", {"A", "B"}},
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\r\nB", {"A", "B"}},      // last line without its end
      {"A\r\n\r\n", {"A", ""}},    // trailing empty line
      {"A\n\rB", {"A", "", "B"}},  // LF CR is two line ends
      {"A\r\r\nB\r\r\n", {"A", "B"}},  // CR CR LF is one
      {"A\r\rB", {"A", "", "B"}},
      {"A\r\r\r\nB", {"A", "", "B"}},
      // Byte 26 at the very end, once or as padding, ends the data.
      {"AB\r\n\x1a", {"AB"}},
      {"AB\x1a\x1a\x1a", {"AB"}},
      {"\x1a", {}},
      {"", {}},
      {"\t x\x80\xe2\r\n", {"\t x\x80\xe2"}},  // tabs and bytes above 127 are plain
      // A UTF-8 byte-order mark at the start is no part of the first line;
      // elsewhere the bytes are plain.
      {"\xef\xbb\xbfSTN     A\r\n\xef\xbb\xbf\r\n", {"STN     A", "\xef\xbb\xbf"}},
      {"\xef\xbb\xbf", {}},
      {"\xef\xbb", {"\xef\xbb"}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    WriteFile(dir.File("in.txt"), c.bytes);
    EXPECT_EQ(ReadAllLines(dir.File("in.txt")), c.lines) << testing::PrintToString(c.bytes);
    // The same lines appended whole, each ending CR LF (one empty line at
    // least), after what the text held.
    std::string expected = "memo\r\n";
    for (const std::string& line : c.lines) expected += line + "\r\n";
    if (c.lines.empty()) expected += "\r\n";
    TextFile file;
    file.OpenRead(dir.File("in.txt"));
    std::string text = "memo\r\n";
    file.AppendLines(text);
    EXPECT_EQ(text, expected) << testing::PrintToString(c.bytes);
    // Read over a text held before: the same lines, and whether they begin
    // with all of it.
    const std::string lines = expected.substr(6);
    for (const std::string& held : {std::string(), lines, lines.substr(0, lines.size() / 2), lines + "more\r\n",
                                     std::string("other\r\n"), lines.substr(0, lines.size() - 1) + "x"}) {
      TextFile over;
      over.OpenRead(dir.File("in.txt"));
      std::string read = held;
      EXPECT_EQ(over.ReadLinesOver(read), lines.compare(0, held.size(), held) == 0)
          << testing::PrintToString(c.bytes) << " over " << testing::PrintToString(held);
      EXPECT_EQ(read, lines) << testing::PrintToString(c.bytes) << " over " << testing::PrintToString(held);
    }
  }
}

// What no text file holds stops the reading at its line, where a serial
// transfer or an old editor left it.
TEST(TextFile, WhatNoTextHoldsNamesItsLineAndByte) {
  const std::string limit = std::to_string(TextFile::kLongestLine);
  const struct {
    std::string bytes;
    int32_t line;
    std::string detail;
  } cases[] = {
      {"A\r\nB\x1a\r\nSTN     C\r\n", 2,
       "Coloana 2: octetul 26 (Ctrl-Z, sfarsit de fisier la DOS) sta inaintea altui text, care nu ar fi citit; "
       "stergeti-l."},
      {"A\r\nB\x1a\x1a ", 2,
       "Coloana 2: octetul 26 (Ctrl-Z, sfarsit de fisier la DOS) sta inaintea altui text, care nu ar fi citit; "
       "stergeti-l."},
      {std::string("A\r\r\nSTN\0A\r\n", 10), 2,
       "Coloana 4: caracterul de control cu codul 0 (NUL) nu are ce cauta intr-un fisier text (fisier stricat la "
       "copiere sau transfer?); stergeti-l."},
      {"A\x1b[0m\r\n", 1,
       "Coloana 2: caracterul de control cu codul 27 nu are ce cauta intr-un fisier text (fisier stricat la "
       "copiere sau transfer?); stergeti-l."},
      {"A\nB\nC\x7f", 3,
       "Coloana 2: caracterul de control cu codul 127 nu are ce cauta intr-un fisier text (fisier stricat la "
       "copiere sau transfer?); stergeti-l."},
      {"A\r\n" + std::string(TextFile::kLongestLine + 1, 'x') + "\r\n", 2,
       "Coloana " + std::to_string(TextFile::kLongestLine + 1) + ": linia are mai mult de " + limit +
           " de caractere: nu este un fisier text cu date."},
  };
  TempDir dir;
  for (const auto& c : cases) {
    WriteFile(dir.File("in.txt"), c.bytes);
    try {
      ReadAllLines(dir.File("in.txt"));
      ADD_FAILURE() << testing::PrintToString(c.bytes);
    } catch (const RunError& e) {
      EXPECT_EQ(e.code(), kInvalidInput);
      EXPECT_EQ(e.file(), dir.File("in.txt"));
      EXPECT_EQ(e.line(), c.line);
      EXPECT_EQ(e.detail(), c.detail);
    }
  }
  // A line of the longest length is read; the report is opened without a limit.
  WriteFile(dir.File("in.txt"), std::string(TextFile::kLongestLine, 'x') + "\r\nB");
  EXPECT_EQ(ReadAllLines(dir.File("in.txt")).size(), 2u);
  WriteFile(dir.File("in.txt"), std::string(3 * TextFile::kLongestLine, 'x'));
  TextFile file;
  file.OpenRead(dir.File("in.txt"), TextFile::kAnyLength);
  EXPECT_EQ(file.ReadLine().size(), 3 * TextFile::kLongestLine);
}

// Long lines are passed several bytes at a time: a line end, a control
// character or byte 127 is found wherever it stands, and a tab, DEL's
// neighbours and bytes above 127 are plain text anywhere.
TEST(TextFile, StopsFoundAtEveryPositionOfALine) {
  TempDir dir;
  const std::string text = "0123456789abcdefghijklmnopqrstuv";
  for (size_t at = 0; at < text.size(); ++at) {
    for (const char plain : {'\t', '\x7e', '\x80', '\xff', ' '}) {
      std::string line = text;
      line[at] = plain;
      WriteFile(dir.File("in.txt"), line + "\r\n" + line);
      EXPECT_EQ(ReadAllLines(dir.File("in.txt")), (std::vector<std::string>{line, line})) << at;
    }
    WriteFile(dir.File("in.txt"), text.substr(0, at) + "\n" + text.substr(at));
    EXPECT_EQ(ReadAllLines(dir.File("in.txt")), (std::vector<std::string>{text.substr(0, at), text.substr(at)}))
        << at;
    for (const char control : {'\x1f', '\x7f', '\x01'}) {
      std::string line = text;
      line[at] = control;
      WriteFile(dir.File("in.txt"), line + "\r\n");
      try {
        ReadAllLines(dir.File("in.txt"));
        ADD_FAILURE() << at;
      } catch (const RunError& e) {
        EXPECT_EQ(e.detail().substr(0, e.detail().find(':')), "Coloana " + std::to_string(at + 1)) << at;
      }
    }
  }
}

// A device, a FIFO or a folder is refused by its name, before a byte is read:
// a FIFO would wait for a writer, /dev/zero would never end.
TEST(TextFile, OnlyARegularFileIsRead) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("folder"));
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir.File("zero.RAW"));
  const struct {
    std::string name;
    std::string what;
  } cases[] = {
      {dir.File("folder"), "un dosar"},
      {dir.File("fifo"), "o conducta (FIFO)"},
      {dir.File("zero.RAW"), "un dispozitiv"},
  };
  for (const auto& c : cases) {
    try {
      TextFile file;
      file.OpenRead(c.name);
      ADD_FAILURE() << c.name;
    } catch (const RunError& e) {
      EXPECT_EQ(e.code(), kAccessDenied);
      EXPECT_EQ(e.file(), c.name);
      EXPECT_EQ(e.detail(), "Numele nu este al unui fisier obisnuit: este " + c.what + "; alegeti fisierul cu date.");
    }
  }
}

TEST(TextFile, FieldsAndRestOfLine) {
  TempDir dir;
  WriteFile(dir.File("in.txt"), "STN     P1 rest\r\nAB\rX\x1a");
  TextFile file;
  file.OpenRead(dir.File("in.txt"));
  EXPECT_EQ(file.ReadField(8), "STN     ");
  EXPECT_EQ(file.ReadField(2), "P1");
  EXPECT_EQ(file.ReadRest(), " rest");
  EXPECT_EQ(file.ReadRest(), "");  // the line end is not consumed
  file.SkipLine();
  EXPECT_EQ(file.ReadField(8), "AB");
  EXPECT_EQ(file.ReadField(8), "");
  file.SkipLine();
  EXPECT_EQ(file.ReadField(8), "X");
  EXPECT_TRUE(file.Eof());
  EXPECT_EQ(file.ReadRest(), "");
  file.SkipLine();
  EXPECT_EQ(file.ReadLine(), "");
}

TEST(TextFile, ReadsAcrossBufferBoundaries) {
  // A CR CR LF split between the first read and the next, a CR LF between
  // two buffer fills, and a long field across them.
  const size_t first = size_t{1} << 16;
  const size_t fill = size_t{1} << 20;
  TempDir dir;
  const std::string head(first - 2, 'h');
  std::string middle(fill - head.size() - 3 - 1, 'a');
  WriteFile(dir.File("in.txt"), head + "\r\r\n" + middle + "\r\nb\r\n" + std::string(fill, 'c') + "\r\n");
  TextFile file;
  file.OpenRead(dir.File("in.txt"), TextFile::kAnyLength);
  EXPECT_EQ(file.ReadLine(), head);
  EXPECT_EQ(file.ReadLine(), middle);
  EXPECT_EQ(file.ReadLine(), "b");
  EXPECT_EQ(file.ReadField(static_cast<int>(fill) + 5), std::string(fill, 'c'));
  file.SkipLine();
  EXPECT_TRUE(file.Eof());
}

TEST(MakeFileName, KeepsTheWholeName) {
  // A long base no longer loses its suffix (".RAP" cut to ".RA" named the
  // report after the field book's folder).
  std::string base(252, 'x');
  std::string name = MakeFileName(base, ".RAP");
  EXPECT_EQ(name, base + ".RAP");
  EXPECT_EQ(MakeFileName("D:\\lucru\\retea", ".1TXT"), "D:\\lucru\\retea.1TXT");
}

TEST(TextFile, RealFiles) {
  TempDir dir;
  const std::string report = dir.File("retea.RAP");
  TextFile file;
  EXPECT_EQ(CodeOf([&] { file.OpenRead(dir.File("missing.RAW")); }), kFileNotFound);
  EXPECT_EQ(CodeOf([&] { file.OpenAppend(report); }), kFileNotFound);
  EXPECT_FALSE(test::FileExists(report));  // nothing written, nothing created
  EXPECT_FALSE(file.IsOpen());

  std::filesystem::create_directory(dir.File("folder"));
  EXPECT_EQ(CodeOf([&] { file.OpenRead(dir.File("folder")); }), kAccessDenied);
  EXPECT_EQ(CodeOf([&] { file.OpenRewrite(dir.File("folder")); }), kAccessDenied);
  EXPECT_EQ(CodeOf([&] { file.OpenAppend(dir.File("folder")); }), kAccessDenied);
  WriteFile(dir.File("plain"), "x");
  EXPECT_EQ(CodeOf([&] { file.OpenRead(dir.File("plain") + "/x.RAW"); }), kInvalidFilename);
  // A folder that does not exist makes the name invalid.
  EXPECT_EQ(CodeOf([&] { file.OpenRewrite(dir.File("nofolder") + "/x.RAP"); }), kInvalidFilename);
  EXPECT_EQ(CodeOf([&] { file.OpenRead(dir.File("nofolder") + "/x.RAW"); }), kInvalidFilename);
  EXPECT_EQ(CodeOf([&] { file.OpenAppend(dir.File("nofolder") + "/x.RAP"); }), kInvalidFilename);

  file.OpenRewrite(report);  // created
  file.Write("Punct");
  file.Write(" ");
  file.WriteInt(-12);
  file.EndLine();
  file.WriteLine("");
  EXPECT_EQ(CodeOf([&] { file.ReadRest(); }), kNotOpenForInput);
  file.Close();
  EXPECT_EQ(ReadFile(report), CrLf({"Punct -12", ""}));

  {
    TextFile append;
    append.OpenAppend(report);
    append.WriteLine("iteratia 1");
    // The destructor closes: what was written is on disk.
  }
  EXPECT_EQ(ReadFile(report), CrLf({"Punct -12", "", "iteratia 1"}));

  file.OpenRewrite(report);  // emptied
  file.WriteLine("nou");
  file.OpenRead(report);  // the open handle is closed first
  EXPECT_EQ(file.ReadLine(), "nou");
  EXPECT_EQ(CodeOf([&] { file.Write("x"); }), kNotOpenForOutput);
  file.Close();
  file.Close();
  EXPECT_EQ(CodeOf([&] { file.Eof(); }), kFileNotOpen);
}

TEST(TextFile, FailuresNameTheFileWithItsFullPath) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("folder"));
  const std::string missingHere = "missing-" + dir.path().filename().string() + ".RAW";
  TextFile file;
  const struct {
    std::function<void()> fail;
    std::string file;
  } cases[] = {
      {[&] { file.OpenRead(dir.File("missing.RAW")); }, dir.File("missing.RAW")},
      {[&] { file.OpenRead(missingHere); }, (std::filesystem::current_path() / missingHere).string()},
      {[&] { file.OpenAppend(dir.File("retea.RAP")); }, dir.File("retea.RAP")},
      {[&] { file.OpenRewrite(dir.File("folder")); }, dir.File("folder")},
      {[&] { file.OpenRead(dir.File("nofolder") + "/x.RAW"); }, dir.File("nofolder") + "/x.RAW"},
  };
  for (const auto& c : cases) {
    try {
      c.fail();
      ADD_FAILURE() << c.file << ": no error";
    } catch (const RunError& e) {
      EXPECT_EQ(e.file(), c.file);
    }
  }
}

TEST(WriteWholeFile, ReplacesTheFileOrLeavesItAsItWas) {
  TempDir dir;
  const std::string plan = dir.File("retea.dxf");
  WriteWholeFile(plan, "vechi\n");
  WriteWholeFile(plan, std::string("nou\0\n", 5));
  EXPECT_EQ(ReadFile(plan), std::string("nou\0\n", 5));

  // A folder in the way: the write fails, naming the file, and nothing is
  // left behind.
  std::filesystem::create_directory(dir.File("plan.pdf"));
  try {
    WriteWholeFile(dir.File("plan.pdf"), "%PDF");
    ADD_FAILURE() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.code(), kAccessDenied);
    EXPECT_EQ(e.file(), dir.File("plan.pdf"));
  }
  EXPECT_EQ(CodeOf([&] { WriteWholeFile(dir.File("nofolder") + "/x.csv", "a"); }), kInvalidFilename);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"plan.pdf", "retea.dxf"}));
}

TEST(TextFile, LargeOutputIsComplete) {
  TempDir dir;
  std::string expected;
  TextFile file;
  file.OpenRewrite(dir.File("big.N"));
  for (int i = 0; i < 200000; ++i) {
    file.WriteInt(i);
    file.Write(" punct");
    file.EndLine();
    expected += std::to_string(i) + " punct\r\n";
  }
  file.Close();
  EXPECT_EQ(ReadFile(dir.File("big.N")), expected);
}

// Pieces written from where they are, between buffered writes: more pieces
// than one call takes, empty ones, one larger than the buffer.
TEST(TextFile, PiecesAmongBufferedWrites) {
  TempDir dir;
  const std::string line(3000, 'z');
  const std::string large(3 << 20, 'y');
  std::vector<std::string_view> pieces;
  std::string expected = "head\r\n";
  for (int i = 0; i < 1500; ++i) {
    pieces.push_back(std::string_view(line).substr(0, static_cast<size_t>(i % 7) * 400));
    expected += pieces.back();
  }
  pieces.push_back(large);
  expected += large;
  TextFile file;
  file.OpenRewrite(dir.File("a.P"));
  file.WriteLine("head");
  file.WritePieces(pieces);
  file.WriteLine("tail");
  file.Close();
  expected += "tail\r\n";
  EXPECT_EQ(ReadFile(dir.File("a.P")), expected);
}

TEST(TextFile, FindsNamesThatDifferOnlyInCase) {
  TempDir dir;
  WriteFile(dir.File("retea.RAW"), "mare\r\n");
  EXPECT_EQ(ReadAllLines(dir.File("retea.raw")), std::vector<std::string>{"mare"});
  WriteFile(dir.File("lista.rep"), "mica\r\n");
  EXPECT_EQ(ReadAllLines(dir.File("lista.REP")), std::vector<std::string>{"mica"});

  // Several candidates: the first in byte order ("R" < "r").
  WriteFile(dir.File("Doi.pro"), "b\r\n");
  WriteFile(dir.File("DOI.pro"), "a\r\n");
  WriteFile(dir.File("doi.PRO"), "c\r\n");
  EXPECT_EQ(ReadAllLines(dir.File("doi.pro")), std::vector<std::string>{"a"});
  // The exact name wins when it exists.
  EXPECT_EQ(ReadAllLines(dir.File("doi.PRO")), std::vector<std::string>{"c"});

  // Appending continues the case variant; rewriting creates the exact name.
  TextFile file;
  file.OpenAppend(dir.File("retea.raw"));
  file.WriteLine("adaos");
  file.Close();
  EXPECT_EQ(ReadFile(dir.File("retea.RAW")), CrLf({"mare", "adaos"}));
  EXPECT_FALSE(test::FileExists(dir.File("retea.raw")));
  file.OpenRewrite(dir.File("retea.raw"));
  file.WriteLine("nou");
  file.Close();
  EXPECT_EQ(ReadFile(dir.File("retea.raw")), CrLf({"nou"}));
  EXPECT_EQ(ReadFile(dir.File("retea.RAW")), CrLf({"mare", "adaos"}));

  // No variant: still a missing file.
  EXPECT_EQ(CodeOf([&] { file.OpenRead(dir.File("retea.rawx")); }), kFileNotFound);
}

}  // namespace
}  // namespace geo
