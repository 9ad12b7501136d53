// Whole conversion runs over installations held in memory: the sample installation, tables
// built for one edge case each, and runs stopped at every call to the disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <tuple>

#include "platform/base/cp866.h"
#include "db/table_swap.h"
#include "platform/base/run_stop.h"
#include "platform/files/dos_file_system.h"
#include "support/installation.h"
#include "support/message_generator.h"

namespace dorva::convert {
namespace {

using console::Character;
using testing::Explode;
using testing::Implode;
using testing::Installation;
using testing::ReadTable;
using testing::RenameRefusal;

const auto kEnter = Character(13);
const auto kEsc = Character(27);

const std::vector<xbase::Field> kOldAreas = {
    {"AREA", 'C', 60}, {"FILENAME", 'C', 8}, {"LASTREAD", 'N', 6}, {"LASTORDER", 'N', 1}};
const std::vector<xbase::Field> kOldMessages = {
    {"FROM", 'C', 25}, {"ADDR", 'C', 35}, {"SUBJ", 'C', 52}, {"DATE", 'D', 8},
    {"APDATE", 'D', 8}, {"NEW", 'L', 1}, {"TEXT", 'M', 10}};

std::map<std::string, std::string> Area(const std::string& filename) {
  return {{"AREA", "Area " + filename}, {"FILENAME", filename}, {"LASTREAD", "1"},
          {"LASTORDER", "0"}};
}

std::map<std::string, std::string> Message(const std::string& subject, const std::string& text) {
  return {{"FROM", "Sender"}, {"ADDR", "2:5020/1"}, {"SUBJ", subject}, {"DATE", "19960101"},
          {"APDATE", "19960102"}, {"NEW", "T"}, {"TEXT", text}};
}

TEST(Conversion, TheSampleConvertsWithOneEnterAndLeavesNothingBehind) {
  Installation install;
  install.LoadSample();
  const auto archive = install.disk().Contents("/BASE/ARCHIVE.FPT");
  const auto run = install.ConvertWithEnter();
  EXPECT_EQ(run.status, kExitCompleted);
  for (const char* line : {" Create BASE\\$$$$$$$$? ", "Converting \"DORVA\"...ok.",
                           "Converting \"NETMAIL.DBF\" ... ok.", "Converting \"TECH.DBF\" ... ok.",
                           "Converting \"RUSSIAN.DBF\" ... ok.", "All Done.",
                           "Start the READER.EXE now."}) {
    EXPECT_TRUE(run.Has(line)) << line;
  }
  std::vector<std::string> names;
  for (const auto& [name, bytes] : install.BaseDirectory()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"ARCHIVE.CDX", "ARCHIVE.DBF", "ARCHIVE.FPT",
                                             "DORVA.CDX", "DORVA.DBF", "NETMAIL.CDX", "NETMAIL.DBF",
                                             "NETMAIL.FPT", "RUSSIAN.CDX", "RUSSIAN.DBF",
                                             "RUSSIAN.FPT", "TECH.CDX", "TECH.DBF", "TECH.FPT"}));
  EXPECT_EQ(install.disk().Contents("/BASE/ARCHIVE.FPT"), archive);
  for (const auto& record : ReadTable(install.disk(), "BASE\\NETMAIL")) {
    EXPECT_EQ(record.at("APDATE"), "20261222");
  }
}

TEST(Conversion, AreaOrderPicksTheOldTagTheAreasTableIsRebuiltIn) {
  struct Case { const char* order; std::vector<std::string> filenames; };
  for (const auto& [order, filenames] :
       {Case{"0", {"NETMAIL ", "TECH    ", "RUSSIAN "}}, Case{"2", {"NETMAIL ", "RUSSIAN ", "TECH    "}},
        Case{"3", {"NETMAIL ", "TECH    ", "RUSSIAN "}}, Case{"-1", {"NETMAIL ", "TECH    ", "RUSSIAN "}}}) {
    Installation install;
    install.LoadSample();
    install.WriteReaderIni({"BASEDIR=BASE", "IMPORTDIR=INBOUND", "EXTRACTDIR=OUTBOUND",
                            std::string("AREAORDER=") + order});
    const auto run = install.ConvertWithEnter();
    ASSERT_EQ(run.status, kExitCompleted) << order;
    std::vector<std::string> got;
    for (const auto& record : ReadTable(install.disk(), "BASE\\DORVA")) got.push_back(record.at("FILENAME"));
    EXPECT_EQ(got, filenames) << "AREAORDER=" << order;
    // The message bases are converted in the rebuilt table's record order.
    std::vector<std::string> progress;
    for (const auto& line : run.lines) {
      if (line.rfind("Converting \"", 0) == 0 && line.find(".DBF") != std::string::npos) progress.push_back(line);
    }
    ASSERT_EQ(progress.size(), 3u) << order;
    for (std::size_t i = 0; i < 3; ++i) {
      const std::string name = filenames[i].substr(0, filenames[i].find(' '));
      EXPECT_EQ(progress[i], "Converting \"" + name + ".DBF\" ... ok.") << order;
    }
  }
}

TEST(Conversion, MessageOrderDoesNotChangeTheOrderOfTheMessages) {
  Installation plain;
  plain.LoadSample();
  ASSERT_EQ(plain.ConvertWithEnter().status, kExitCompleted);
  Installation ordered;
  ordered.LoadSample();
  ordered.WriteReaderIni({"BASEDIR=BASE", "IMPORTDIR=INBOUND", "EXTRACTDIR=OUTBOUND", "MSGORDER=2"});
  ASSERT_EQ(ordered.ConvertWithEnter().status, kExitCompleted);
  EXPECT_EQ(ordered.BaseDirectory(), plain.BaseDirectory());
}

TEST(Conversion, ASecondRunConvertsAgainToTheSameTables) {
  Installation install;
  install.LoadSample();
  ASSERT_EQ(install.ConvertWithEnter().status, kExitCompleted);
  const auto first = install.BaseDirectory();
  ASSERT_EQ(install.ConvertWithEnter().status, kExitCompleted);
  EXPECT_EQ(install.BaseDirectory(), first);
}

TEST(Conversion, DecliningTheTemporaryTableChangesNothing) {
  for (const auto key : {kEsc, Character('N')}) {
    Installation install;
    install.LoadSample();
    const auto before = install.BaseDirectory();
    const auto run = install.Convert({console::Scan(80), key == kEsc ? kEsc : kEnter});
    EXPECT_EQ(run.status, kExitStopped);
    EXPECT_TRUE(run.Has("Sorry, can't work without \"BASE\\$$$$$$$$\"..."));
    EXPECT_FALSE(run.Has("All Done."));
    EXPECT_EQ(install.BaseDirectory(), before);
  }
}

TEST(Conversion, AMissingAreasTableIsCreatedOnYesAndNothingOnNo) {
  {
    Installation install;
    const auto run = install.Convert({kEnter, kEnter});
    EXPECT_EQ(run.status, kExitCompleted);
    EXPECT_TRUE(run.Has(" Create BASE\\DORVA? "));
    EXPECT_TRUE(run.Has("Converting \"DORVA\"...ok."));
    EXPECT_EQ(install.disk().Contents("/BASE/DORVA.DBF").size(), 194u);
    EXPECT_TRUE(install.disk().Exists("/BASE/DORVA.CDX"));
  }
  {
    Installation install;
    const auto run = install.Convert({kEsc});
    EXPECT_EQ(run.status, kExitStopped);
    EXPECT_TRUE(run.Has("Sorry, can't work without \"BASE\\DORVA\"..."));
    EXPECT_TRUE(install.BaseDirectory().empty());
  }
}

TEST(Conversion, AreasNameBasesThatAreConvertedSkippedOrWarnedAbout) {
  Installation install;
  install.AddTable("DORVA", kOldAreas,
                   {Area("MAIL"), Area(""), Area("ABSENT"), Area("..\\ETC"), Area("MAIL"),
                    Area("C:X"), Area("dorva")});
  install.AddTable("MAIL", kOldMessages, {Message("first", Implode("one")),
                                          Message("gone", Implode("two")),
                                          Message("third", "")},
                   {2});
  const auto run = install.ConvertWithEnter();
  EXPECT_EQ(run.status, kExitCompleted);
  EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), "Converting \"MAIL.DBF\" ... ok."), 2);
  EXPECT_TRUE(run.Has("Warning: area record 4 names \"..\\ETC\", which is not a message base "
                      "name; skipped"));
  EXPECT_TRUE(run.Has("Warning: area record 6 names \"C:X\", which is not a message base name; "
                      "skipped"));
  EXPECT_TRUE(run.Has("Warning: area record 7 names \"dorva\", which is not a message base name; "
                      "skipped"));
  const auto mail = ReadTable(install.disk(), "BASE\\MAIL");
  ASSERT_EQ(mail.size(), 2u);
  EXPECT_EQ(Explode(mail[0].at("TEXT")), "one");
  EXPECT_EQ(mail[0].at("PROJECT"), std::string(12, ' '));
  EXPECT_EQ(mail[1].at("TEXT"), "");  // an empty text stays blank
  EXPECT_EQ(mail[1].at("SUBJ").substr(0, 5), "third");
}

TEST(Conversion, HoldsTheLockInTheBaseDirectoryAndRefusesWhileAnotherRunHoldsIt) {
  Installation install;
  install.LoadSample();
  const auto before = install.BaseDirectory();
  install.SetLockHeldElsewhere(true);
  const auto refused = install.ConvertWithEnter();
  EXPECT_EQ(refused.status, kExitStopped);
  EXPECT_TRUE(refused.Has("Another dorva-convert is working on this installation (it holds "
                          "BASE\\CONVERT.LCK); nothing was changed. Run again once it has ended."));
  EXPECT_FALSE(refused.Has(" Create BASE\\$$$$$$$$? "));
  EXPECT_EQ(install.BaseDirectory(), before);

  install.SetLockHeldElsewhere(false);
  FaultingFileSystem watching(install.disk());
  EXPECT_EQ(install.Convert({kEnter}, &watching).status, kExitCompleted);
  const auto lock =
      std::find(watching.log().begin(), watching.log().end(), FaultingFileSystem::Call::kLock);
  ASSERT_NE(lock, watching.log().end()) << "the lock is taken through the file system";
  const std::vector<FaultingFileSystem::Call> before_lock(watching.log().begin(), lock);
  for (const auto call : before_lock) {
    EXPECT_TRUE(call == FaultingFileSystem::Call::kQuery ||
                call == FaultingFileSystem::Call::kOpen || call == FaultingFileSystem::Call::kRead ||
                call == FaultingFileSystem::Call::kSize)
        << "a change before the lock: call kind " << static_cast<int>(call);
  }
  // Released at the end, its file gone with it.
  EXPECT_FALSE(install.disk().IsLocked(Installation::kLockFile));
  EXPECT_FALSE(install.disk().Exists(Installation::kLockFile));
}

// The lock's file cannot be made: on a read-only disk the refusal is as it always was, any
// other failure (a full disk among them) stops the run before it changes anything.
TEST(Conversion, ALockThatCannotBeHadStopsTheRunUnlessNothingCanBeChangedAnyway) {
  Installation install;
  install.LoadSample();
  install.WriteReaderIni({"BASEDIR=BASE", "IMPORTDIR=INBOUND", "EXTRACTDIR=OUTBOUND",
                          "LASTUPDATE=DORVA96"});
  auto convert_failing_the_lock = [&install](int error) {
    FaultingFileSystem faults(install.disk());
    faults.FailOn(FaultingFileSystem::Call::kLock, Installation::kLockFile, error);
    return install.Convert({kEnter}, &faults);
  };
  const auto read_only = convert_failing_the_lock(EROFS);
  EXPECT_EQ(read_only.status, kExitCompleted);
  EXPECT_TRUE(read_only.Has("Error: DORVA Databases allready converted to DORVA-96 format!"));
  for (const int error : {EIO, ENOSPC}) {
    const auto failed = convert_failing_the_lock(error);
    EXPECT_EQ(failed.status, kExitFileError) << error;
    EXPECT_TRUE(failed.Has("Error: the installation cannot be locked: BASE\\CONVERT.LCK: " +
                           std::string(std::strerror(error))))
        << ::testing::PrintToString(failed.lines);
  }
}

// The log goes through the disk like every file of the run: it holds the run's lines
// between its stamped lines, and a full disk under it stops the log, never the run.
TEST(Conversion, TheLogIsKeptThroughTheDiskAndAFullDiskUnderItLeavesTheRunAlone) {
  Installation install;
  install.LoadSample();
  install.KeepLog("/RUN.LOG");
  const auto kept = install.ConvertWithEnter();
  EXPECT_EQ(kept.status, kExitCompleted);
  EXPECT_TRUE(kept.log.ok());
  std::string lines = "--- dorva-convert run started STAMP\n";
  for (const auto& line : kept.lines) lines += Cp866ToUtf8(line) + "\n";
  EXPECT_EQ(install.disk().Contents("/RUN.LOG"), lines + "--- run ended STAMP, exit status 0\n");

  Installation full;
  full.LoadSample();
  full.KeepLog("/RUN.LOG");
  FaultingFileSystem faults(full.disk());
  faults.FailOn(FaultingFileSystem::Call::kWrite, "/RUN.LOG", ENOSPC, 3);
  const auto run = full.Convert({kEnter}, &faults);
  EXPECT_EQ(run.status, kExitCompleted);
  EXPECT_EQ(run.log.os_error(), ENOSPC);
  EXPECT_EQ(full.BaseDirectory(), install.BaseDirectory());
  const std::string first_two =
      "--- dorva-convert run started STAMP\n" + Cp866ToUtf8(run.lines.at(0)) + "\n";
  EXPECT_EQ(full.disk().Contents("/RUN.LOG"), first_two);
}

TEST(Conversion, StopsBeforeTheFirstTableWhenTheSetsCannotFitInTheFreeSpace) {
  Installation install;
  install.LoadSample();
  std::uint64_t sets = 0;
  for (const auto& [name, bytes] : install.BaseDirectory()) {
    if (!name.starts_with("ARCHIVE")) sets += bytes.size();  // no area names ARCHIVE
  }
  const auto before = install.BaseDirectory();
  install.disk().SetFreeBytes(sets);  // no room for the margin
  const auto refused = install.ConvertWithEnter();
  EXPECT_EQ(refused.status, kExitFileError);
  const std::string kib = std::to_string((sets + sets / 4 + (1 << 20) + 1023) / 1024);
  EXPECT_TRUE(refused.Has("Error: not enough free disk space: the "
                          "conversion needs about " + kib + " KiB in \"BASE\", and " +
                          std::to_string((sets + 1023) / 1024) +
                          " KiB are free; nothing was changed."))
      << ::testing::PrintToString(refused.lines);
  EXPECT_EQ(install.BaseDirectory(), before);

  install.disk().SetFreeBytes(2 * sets + (1 << 20));
  EXPECT_EQ(install.ConvertWithEnter().status, kExitCompleted);
}

TEST(Conversion, AMissingRequiredFieldStopsTheRunAndLeavesTheOldBase) {
  Installation install;
  install.AddTable("DORVA", kOldAreas, {Area("MAIL")});
  std::vector<xbase::Field> no_subject = kOldMessages;
  no_subject.erase(no_subject.begin() + 2);
  auto message = Message("x", Implode("text"));
  message.erase("SUBJ");
  install.AddTable("MAIL", no_subject, {message});
  const auto dbf = install.disk().Contents("/BASE/MAIL.DBF");
  const auto fpt = install.disk().Contents("/BASE/MAIL.FPT");
  const auto run = install.ConvertWithEnter();
  EXPECT_EQ(run.status, kExitFileError);
  EXPECT_TRUE(run.HasLines({"Converting \"MAIL.DBF\" ... ",
                            "Halcyon Error 1003, SubCode 1298, SUBJ in BASE\\MAIL.DBF"}));
  EXPECT_EQ(install.disk().Contents("/BASE/MAIL.DBF"), dbf);
  EXPECT_EQ(install.disk().Contents("/BASE/MAIL.FPT"), fpt);
  EXPECT_FALSE(run.Has("All Done."));
}

TEST(Conversion, MemosThatDoNotExplodeCleanlyAreCarriedOverByteForByte) {
  const std::string whole = Implode("soft\x8D\nbreak");
  const std::string cut = whole.substr(0, whole.size() - 1);
  const std::string bad_header = "\x02\x06" + whole.substr(2);
  const std::string tiny("\x00\x06\x01", 3);  // the header and one byte of the end code
  std::string long_text;
  for (int i = 0; long_text.size() < 200000; ++i) long_text += std::to_string(i * 7919 % 10007) + " ";
  const std::string too_long = Implode(long_text);
  ASSERT_GT(too_long.size(), 65520u);

  Installation install;
  install.AddTable("DORVA", kOldAreas, {Area("MAIL")});
  install.AddTable("MAIL", kOldMessages,
                   {Message("whole", whole), Message("cut", cut), Message("header", bad_header),
                    Message("tiny", tiny), Message("long", too_long)});
  const auto run = install.ConvertWithEnter();
  EXPECT_EQ(run.status, kExitCompleted);
  const auto mail = ReadTable(install.disk(), "BASE\\MAIL");
  ASSERT_EQ(mail.size(), 5u);
  EXPECT_EQ(Explode(mail[0].at("TEXT")), "softbreak");
  EXPECT_EQ(mail[1].at("TEXT"), cut);
  EXPECT_EQ(mail[2].at("TEXT"), bad_header);
  EXPECT_EQ(mail[3].at("TEXT"), tiny);
  EXPECT_EQ(mail[4].at("TEXT"), too_long);
  for (int record : {2, 3, 4, 5}) {
    EXPECT_TRUE(run.Has("Warning: MAIL.DBF record " + std::to_string(record) +
                        " TEXT: memo carried over unrepaired (damaged or too long)"))
        << record;
  }
  EXPECT_TRUE(
      run.Has("4 memo(s), field(s) or area(s) could not be converted as usual; the warnings above "
              "name them."));
}

// The engine reads a field up to its first NUL byte, so a text with more after a NUL is
// carried over cut short: each such field is named with the record and what is lost. NULs
// that only fill a field out say nothing.
TEST(Conversion, ATextCutShortByANulIsNamedInAWarning) {
  using namespace std::string_literals;
  Installation install;
  auto area = Area("MAIL");
  area["AREA"] = "Tech\0ical support"s;
  install.AddTable("DORVA", kOldAreas, {area});
  auto cut = Message("Tech\0ical support"s, Implode("one"));
  auto filled = Message("filled", Implode("two"));
  filled["FROM"] = "Sender\0\0\0\0"s;
  install.AddTable("MAIL", kOldMessages, {filled, cut});
  const auto run = install.ConvertWithEnter();
  ASSERT_EQ(run.status, kExitCompleted);
  EXPECT_TRUE(run.HasLines({"Converting \"DORVA\"...ok.",
                            "Warning: DORVA.DBF record 1 AREA: the text ends at a NUL byte; "
                            "\"ical support\" after it is not carried over"}))
      << ::testing::PrintToString(run.lines);
  EXPECT_TRUE(run.HasLines({"Converting \"MAIL.DBF\" ... ok.",
                            "Warning: MAIL.DBF record 2 SUBJ: the text ends at a NUL byte; "
                            "\"ical support\" after it is not carried over"}))
      << ::testing::PrintToString(run.lines);
  EXPECT_EQ(
      std::count_if(run.lines.begin(), run.lines.end(),
                    [](const std::string& l) { return l.find("NUL byte") != std::string::npos; }),
      4);  // each once after its table's line, and again after the closing lines
  const auto mail = ReadTable(install.disk(), "BASE\\MAIL");
  EXPECT_EQ(mail[1].at("SUBJ"), "Tech" + std::string(48, ' '));
}

// After the closing lines the warnings come again, up to 50 and then a count, with the
// summary of what the run did.
TEST(Conversion, TheWarningsAreListedAgainAfterTheClosingLinesWithTheSummary) {
  const std::string whole = Implode("text");
  const std::string cut = whole.substr(0, whole.size() - 1);
  std::vector<std::map<std::string, std::string>> messages = {Message("good", whole)};
  for (int i = 0; i < 52; ++i) messages.push_back(Message("cut", cut));
  Installation install;
  install.AddTable("DORVA", kOldAreas, {Area("MAIL"), Area("GONE"), Area("C:X")});
  install.AddTable("MAIL", kOldMessages, messages);
  const auto run = install.ConvertWithEnter();
  ASSERT_EQ(run.status, kExitCompleted);
  const auto closing = std::find(run.lines.begin(), run.lines.end(), "Start the READER.EXE now.");
  ASSERT_NE(closing, run.lines.end());
  std::vector<std::string> after(closing + 1, run.lines.end());
  std::vector<std::string> want = {
      "53 memo(s), field(s) or area(s) could not be converted as usual; the warnings above "
      "name them.",
      "The warnings of this run:"};
  for (int record = 2; record <= 51; ++record) {
    want.push_back("Warning: MAIL.DBF record " + std::to_string(record) +
                   " TEXT: memo carried over unrepaired (damaged or too long)");
  }
  want.push_back("... and 3 more, 53 in all.");
  want.push_back("Named in the areas table but not in the base directory: GONE.");
  want.push_back(
      "Summary: tables converted 2, messages copied 53, memos carried over unrepaired 52, "
      "memos emptied 0, area records skipped 1, bases named but absent 1.");
  EXPECT_EQ(after, want);
}

// A stop ends the open line and says in one closing line what is converted already.
TEST(Conversion, AStoppedRunEndsWithALineThatTellsWhereItStopped) {
  {
    Installation install;
    install.LoadSample();
    const auto before = install.BaseDirectory();
    const auto run = install.Convert({kEsc});
    EXPECT_EQ(run.status, kExitStopped);
    EXPECT_TRUE(run.Has("Converting \"DORVA\"..."));
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(),
              "Stopped: no table was converted; the tables are as they were.");
    EXPECT_EQ(install.BaseDirectory(), before);
  }
  {
    Installation install;
    install.LoadSample();
    FaultingFileSystem faults(install.disk());
    faults.FailOn(FaultingFileSystem::Call::kWrite, "/BASE/$$$$$$$$.FPT", ENOSPC, 5);
    const auto run = install.Convert({kEnter}, &faults);
    EXPECT_EQ(run.status, kExitFileError);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(),
              "Stopped by the error above: already converted: DORVA, NETMAIL; running "
              "dorva-convert again finishes the job.")
        << ::testing::PrintToString(run.lines);
  }
}

// Where running again cannot help, the closing line says what will: the repair of a table
// cut short, write permission for a file that lacks it.
TEST(Conversion, AStopThatARunCannotMendEndsWithWhatWill) {
  struct Case {
    const char* what;
    void (*damage)(Installation&);
    std::vector<std::string> lines;  // the error line, then the closing line
  };
  const Case cases[] = {
      {"a table cut short",
       [](Installation& i) {
         const std::string table = i.disk().Contents("/BASE/NETMAIL.DBF");
         i.disk().AddFile("/BASE/NETMAIL.DBF", table.substr(0, table.size() - 200));
       },
       {"Halcyon Error 1120, SubCode 1, BASE\\NETMAIL.DBF: header says 12 records, the file "
        "holds 10",
        "Stopped by the error above: no table was converted; the tables are as they were; mend "
        "it with dorva-tool repair BASE/NETMAIL.DBF, then run dorva-convert again."}},
      {"a table the user may not write",
       [](Installation& i) { i.disk().SetReadOnly("/BASE/TECH.DBF", true); },
       {"Halcyon Error 1107, SubCode 13, BASE\\TECH.DBF: Permission denied",
        "Stopped by the error above: no table was converted; the tables are as they were; give "
        "BASE/TECH.DBF write permission (chmod u+w BASE/TECH.DBF), then run dorva-convert "
        "again."}},
  };
  for (const Case& c : cases) {
    Installation install;
    install.LoadSample();
    c.damage(install);
    const auto before = install.BaseDirectory();
    const auto run = install.ConvertWithEnter();
    EXPECT_EQ(run.status, kExitFileError) << c.what;
    EXPECT_TRUE(run.HasLines(c.lines)) << c.what << "\n" << ::testing::PrintToString(run.lines);
    EXPECT_EQ(install.BaseDirectory(), before) << c.what;
  }
}

// What would stop the run at a write it makes is tried before the first change: a read-only
// medium, a base directory that takes no new file, a table the user may not write, a memo
// file that is missing. The run then stops with the error it would have met, having changed
// nothing, and the check before it says so too.
TEST(Conversion, WhatWouldStopTheRunHalfWayStopsItBeforeTheFirstChange) {
  using Call = FaultingFileSystem::Call;
  struct Case {
    const char* what;
    std::function<void(Installation&, FaultingFileSystem&)> set_up;
    std::string error;
  };
  const Case cases[] = {
      {"a read-only medium",
       [](Installation&, FaultingFileSystem& f) {
         f.FailOn(Call::kCreate, "/BASE/$$$$$$$$.TRY", EROFS, 1);
       },
       "Halcyon Error 1108, SubCode 30, BASE: no file can be made there: Read-only file system"},
      {"a base directory the user may not write",
       [](Installation&, FaultingFileSystem& f) {
         f.FailOn(Call::kCreate, "/BASE/$$$$$$$$.TRY", EACCES, 1);
       },
       "Halcyon Error 1108, SubCode 13, BASE: no file can be made there: Permission denied"},
      {"a read-only table",
       [](Installation& i, FaultingFileSystem&) { i.disk().SetReadOnly("/BASE/TECH.DBF", true); },
       "Halcyon Error 1107, SubCode 13, BASE\\TECH.DBF: Permission denied"},
      {"a memo file the user may not write",
       [](Installation&, FaultingFileSystem& f) {
         f.FailOn(Call::kOpen, "/BASE/RUSSIAN.FPT", EACCES, 1);
       },
       "Halcyon Error 1107, SubCode 13, BASE\\RUSSIAN.FPT: Permission denied"},
      {"a missing memo file",
       [](Installation& i, FaultingFileSystem&) {
         ASSERT_TRUE(i.disk().Delete("/BASE/TECH.FPT").ok());
       },
       "Halcyon Error 1107, SubCode 2, BASE\\TECH.FPT: No such file or directory"},
  };
  for (const Case& c : cases) {
    for (const bool check : {true, false}) {
      Installation install;
      install.LoadSample();
      FaultingFileSystem faults(install.disk());
      c.set_up(install, faults);
      const auto before = install.BaseDirectory();
      const auto run = check ? install.Check(&faults) : install.Convert({kEnter}, &faults);
      EXPECT_EQ(run.status, kExitFileError) << c.what;
      if (check) {
        EXPECT_TRUE(run.Has("Verdict: a run would fail.")) << c.what;
        EXPECT_TRUE(
            std::any_of(run.lines.begin(), run.lines.end(),
                        [&](const std::string& l) { return l.find(c.error) != std::string::npos; }))
            << c.what << "\n"
            << ::testing::PrintToString(run.lines);
      } else {
        EXPECT_TRUE(run.Has(c.error)) << c.what << "\n" << ::testing::PrintToString(run.lines);
        EXPECT_FALSE(run.Has(" Create BASE\\$$$$$$$$? ")) << c.what;
        EXPECT_EQ(run.lines.back().rfind("Stopped by the error above: no table was converted", 0),
                  0u)
            << c.what << "\n"
            << ::testing::PrintToString(run.lines);
      }
      EXPECT_EQ(install.BaseDirectory(), before) << c.what;
    }
  }
}

// An error line ends with the system's reason and stands on its own line: the open progress
// line is ended first, in plain output and on a terminal, where the step it had reached
// stays in view above the error.
TEST(Conversion, AnErrorLineGivesTheSystemsReasonOnALineOfItsOwn) {
  using Call = FaultingFileSystem::Call;
  struct Case {
    const char* name;
    std::function<void(Installation&, FaultingFileSystem&)> fault;
    std::vector<std::string> lines;  // the progress line ended, then the error line
    int status;
  };
  const Case cases[] = {
      {"a full disk under the new memo file",
       [](Installation&, FaultingFileSystem& f) {
         f.FailOn(Call::kWrite, "/BASE/$$$$$$$$.FPT", ENOSPC, 2);
       },
       {"Converting \"NETMAIL.DBF\" ... ",
        "Halcyon Error 1109, SubCode 28, BASE\\$$$$$$$$.FPT: cannot be written: No space left "
        "on device"},
       kExitFileError},
      {"an old table that may not be opened",
       [](Installation&, FaultingFileSystem& f) {
         f.FailOn(Call::kOpen, "/BASE/TECH.DBF", EACCES, 4);
       },
       {"Converting \"TECH.DBF\" ... ",
        "Halcyon Error 1107, SubCode 13, BASE\\TECH.DBF: Permission denied"},
       kExitFileError},
      {"READER.INI a directory",
       [](Installation& i, FaultingFileSystem&) {
         ASSERT_TRUE(i.disk().Delete("/READER.INI").ok());
         ASSERT_TRUE(i.disk().MakeDirectory("/READER.INI").ok());
       },
       {"*** Open error of \"READER.INI\": Is a directory"},
       kExitStopped},
  };
  for (const Case& c : cases) {
    Installation install;
    install.LoadSample();
    FaultingFileSystem faults(install.disk());
    c.fault(install, faults);
    const auto run = install.Convert({kEnter}, &faults);
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_TRUE(run.HasLines(c.lines)) << c.name << "\n" << ::testing::PrintToString(run.lines);
    EXPECT_EQ(std::count_if(run.lines.begin(), run.lines.end(),
                            [](const std::string& l) {
                              return l.starts_with("Halcyon Error") || l.starts_with("***");
                            }),
              1)
        << c.name;
    // The terminal's rows: the error starts a row of its own (and wraps at column 80), under
    // what the progress line had come to show.
    const std::string first_row = c.lines.back().substr(0, 80);  // the screen is 80 wide
    const auto error_row = std::find(run.screen.begin(), run.screen.end(), first_row);
    ASSERT_NE(error_row, run.screen.end()) << c.name << "\n" << ::testing::PrintToString(run.screen);
    if (c.lines.size() == 2) {
      ASSERT_NE(error_row, run.screen.begin());
      EXPECT_TRUE(error_row[-1].starts_with(c.lines.front())) << c.name << ": " << error_row[-1];
    }
  }
}

// A run that stops half way through a table (here on a full disk) leaves nothing under the
// temporary names, and lets go of the installation.
TEST(Conversion, AStoppedRunRemovesWhatItBuiltUnderTheTemporaryNames) {
  Installation install;
  install.LoadSample();
  const auto before = install.BaseDirectory();
  FaultingFileSystem faults(install.disk());
  faults.FailOn(FaultingFileSystem::Call::kWrite, "/BASE/$$$$$$$$.FPT", ENOSPC, 2);
  const auto run = install.Convert({kEnter}, &faults);
  ASSERT_EQ(run.status, kExitFileError);
  ASSERT_TRUE(run.Has("Converting \"DORVA\"...ok."));
  for (const auto& [name, bytes] : install.BaseDirectory()) {
    EXPECT_FALSE(name.starts_with("$$$$")) << name << " left behind";
    if (!name.starts_with("DORVA")) {
      EXPECT_TRUE(bytes == before.at(name)) << name << " changed";
    }
  }
  EXPECT_FALSE(install.disk().IsLocked(Installation::kLockFile));
}

// What a stopped run left under the temporary names is deleted before the first table is
// built, so it counts as free space: a disk that only it fills still takes the run.
TEST(Conversion, WhatAStoppedRunLeftCountsAsFreeSpace) {
  Installation install;
  install.LoadSample();
  std::uint64_t sets = 0;
  for (const auto& [name, bytes] : install.BaseDirectory()) {
    if (!name.starts_with("ARCHIVE")) sets += bytes.size();
  }
  const std::uint64_t needed = sets + sets / 4 + (1 << 20);
  const std::string left(600 * 1024, 'x');
  install.disk().AddFile("/BASE/$$$$$$$$.DBF", left);
  install.disk().AddFile("/BASE/$$$$$IDX.CDX", left);
  install.disk().SetFreeBytes(needed - left.size());
  const auto checked = install.Check();
  EXPECT_EQ(checked.status, kExitCompleted) << ::testing::PrintToString(checked.lines);
  EXPECT_TRUE(checked.Has("Disk space: a run needs about " +
                          std::to_string((needed + 1023) / 1024) + " KiB, and " +
                          std::to_string((needed + left.size() + 1023) / 1024) +
                          " KiB are free (with 1200 KiB that a stopped run left under the "
                          "temporary names, which a run deletes first)."))
      << ::testing::PrintToString(checked.lines);
  const auto run = install.ConvertWithEnter();
  EXPECT_EQ(run.status, kExitCompleted) << ::testing::PrintToString(run.lines);
  EXPECT_FALSE(install.disk().Exists("/BASE/$$$$$IDX.CDX"));
  EXPECT_FALSE(install.disk().Exists("/BASE/$$$$$$$$.DBF"));
}

// Forwards to another file system; the creation of one file finds no memory left.
class MemoryRunsOut final : public FileSystemWrapper {
 public:
  MemoryRunsOut(FileSystem& base, std::string at) : FileSystemWrapper(base), at_(std::move(at)) {}
  OpenedFile Create(std::string_view path) override {
    if (path == at_) throw std::bad_alloc();
    return FileSystemWrapper::Create(path);
  }

 private:
  std::string at_;
};

// Memory that runs out half way through a base ends the run as an error does: the closing
// line names the step and what to do, and nothing is left under the temporary names or
// locked.
TEST(Conversion, MemoryRunOutEndsTheRunWithAClosingLineAndNothingLeftBehind) {
  Installation install;
  install.LoadSample();
  const auto before = install.BaseDirectory();
  MemoryRunsOut memory(install.disk(), "/BASE/$$$$$IDX.CDX~");  // the index's draft
  const auto run = install.Convert({kEnter}, &memory);
  EXPECT_EQ(run.status, kExitFileError);
  EXPECT_TRUE(run.HasLines({"Converting \"NETMAIL.DBF\" ... ",
                            "Stopped: out of memory while converting NETMAIL.DBF: already "
                            "converted: DORVA; give dorva-convert more memory (ulimit -v), then "
                            "run it again."}))
      << ::testing::PrintToString(run.lines);
  for (const auto& [name, bytes] : install.BaseDirectory()) {
    EXPECT_FALSE(name.starts_with("$$$$")) << name << " left behind";
    if (!name.starts_with("DORVA")) {
      EXPECT_TRUE(bytes == before.at(name)) << name << " changed";
    }
  }
  EXPECT_FALSE(install.disk().IsLocked(Installation::kLockFile));
}

// A copy onto Linux may hold two files whose names differ only in letter case, which DOS
// takes for one name: the run names every such pair and stops before it changes anything.
TEST(Conversion, TwoFilesOfOneDosNameStopTheRunBeforeAnythingChanges) {
  Installation install;
  install.LoadSample();
  install.disk().AddFile("/BASE/netmail.fpt", "junk\n");
  install.disk().AddFile("/BASE/Tech.Cdx", "junk\n");
  install.disk().AddFile("/INBOUND/MAIL.PKT", "one");
  install.disk().AddFile("/INBOUND/mail.pkt", "two");
  const auto before = install.BaseDirectory();
  const auto run = install.ConvertWithEnter();
  EXPECT_EQ(run.status, kExitFileError);
  EXPECT_TRUE(run.HasLines(
      {"Error: two files are one DOS name: BASE/NETMAIL.FPT and BASE/netmail.fpt; remove or "
       "rename one.",
       "Error: two files are one DOS name: BASE/TECH.CDX and BASE/Tech.Cdx; remove or rename "
       "one.",
       "Error: two files are one DOS name: INBOUND/MAIL.PKT and INBOUND/mail.pkt; remove or "
       "rename one.",
       "Nothing was changed."}))
      << ::testing::PrintToString(run.lines);
  EXPECT_FALSE(run.Has(" Create BASE\\$$$$$$$$? "));
  EXPECT_EQ(install.BaseDirectory(), before);
  EXPECT_FALSE(install.disk().IsLocked(Installation::kLockFile));

  for (const char* twin : {"/BASE/netmail.fpt", "/BASE/Tech.Cdx", "/INBOUND/mail.pkt"}) {
    ASSERT_TRUE(install.disk().Delete(twin).ok());
  }
  EXPECT_EQ(install.ConvertWithEnter().status, kExitCompleted);
}

// A swap that an earlier run could not finish because a twin took the name: the new set
// half moved in, the old memo file under the backup name, and the twin alone at the name.
// Finishing it would have to move the twin, so the run moves nothing and names the file in
// the way; with that file gone, the next run finishes the swap and converts.
TEST(Conversion, ASwapAForeignFileStoppedIsFinishedOnceTheFileIsGone) {
  Installation reference;
  reference.LoadSample();
  const auto original = reference.BaseDirectory();
  ASSERT_EQ(reference.ConvertWithEnter().status, kExitCompleted);
  const auto converted = reference.BaseDirectory();

  Installation install;
  install.LoadSample();
  MemoryFileSystem& disk = install.disk();
  for (const char* name : {"DORVA.DBF", "DORVA.CDX"})
    disk.AddFile(std::string("/BASE/") + name, converted.at(name));
  for (const char* ext : {"DBF", "CDX", "FPT"}) {
    disk.AddFile(std::string("/BASE/$$$$$$$$.") + ext, converted.at(std::string("NETMAIL.") + ext));
  }
  ASSERT_TRUE(disk.Rename("/BASE/NETMAIL.FPT", "/BASE/$$$$$OLD.FPT").ok());
  disk.AddFile("/BASE/netmail.fpt", "junk\n");
  disk.AddFile("/BASE/$$$$$$$$.JNL", "DORVA table swap 1\nNETMAIL\n$$$$$$$$\n.dbf.cdx.fpt\nend\n");
  const auto before = install.BaseDirectory();
  const auto checked = install.Check();
  EXPECT_EQ(checked.status, kExitFileError);
  EXPECT_TRUE(
      checked.Has("A run would fail: Halcyon Error 1109, SubCode 17, BASE\\NETMAIL.fpt: "
                  "an interrupted table swap cannot be finished: File exists."))
      << ::testing::PrintToString(checked.lines);
  const auto stopped = install.ConvertWithEnter();
  EXPECT_EQ(stopped.status, kExitFileError);
  EXPECT_TRUE(stopped.HasLines(
      {"Halcyon Error 1109, SubCode 17, BASE\\NETMAIL.fpt: an interrupted table swap cannot be "
       "finished: File exists",
       "Stopped by the error above: move BASE/netmail.fpt away (it stands at a name the table's "
       "own file takes), then run dorva-convert again."}))
      << ::testing::PrintToString(stopped.lines);
  EXPECT_TRUE(install.BaseDirectory() == before);

  ASSERT_TRUE(disk.Delete("/BASE/netmail.fpt").ok());
  const auto run = install.ConvertWithEnter();
  EXPECT_EQ(run.status, kExitCompleted) << ::testing::PrintToString(run.lines);
  EXPECT_TRUE(install.BaseDirectory() == converted);
  EXPECT_NE(original.at("NETMAIL.FPT"), converted.at("NETMAIL.FPT"));
}

// Should a name the swap moves onto be two files all the same, the swap refuses before
// anything moves, so that the old table keeps its name.
TEST(Conversion, ASwapOntoANameTwoFilesBearMovesNothing) {
  Installation install;
  install.LoadSample();
  MemoryFileSystem& disk = install.disk();
  for (const char* ext : {"DBF", "CDX", "FPT"}) {
    disk.AddFile(std::string("/BASE/$$$$$$$$.") + ext, std::string("new ") + ext);
  }
  const char* const no_environment[] = {nullptr};
  DosFileSystem files(disk, no_environment);
  for (const char* twin : {"/BASE/netmail.fpt", "/BASE/$$$$$$$$.fpt"}) {
    disk.AddFile(twin, "junk");
    const auto before = install.BaseDirectory();
    const Status swapped = db::TableSwap(files, "BASE").Swap("NETMAIL", "$$$$$$$$");
    EXPECT_EQ(swapped.os_error(), EEXIST) << twin;
    EXPECT_EQ(install.BaseDirectory(), before) << twin;
    ASSERT_TRUE(disk.Delete(twin).ok());
  }
  EXPECT_TRUE(db::TableSwap(files, "BASE").Swap("NETMAIL", "$$$$$$$$").ok());
  EXPECT_EQ(disk.Contents("/BASE/NETMAIL.FPT"), "new FPT");
}

TEST(Conversion, ASwapThatCannotBeDoneIsAnErrorAndPutsTheOldSetBack) {
  Installation install;
  install.LoadSample();
  const auto before = install.BaseDirectory();
  RenameRefusal refusal(install.disk(), "/BASE/$$$$$$$$.CDX");
  const auto run = install.Convert({Character(13)}, &refusal);
  EXPECT_EQ(run.status, kExitFileError);
  EXPECT_TRUE(run.HasLines({"Converting \"DORVA\"...",
                            "Halcyon Error 1109, SubCode 5, BASE\\$$$$$$$$.cdx: the new table "
                            "cannot take its name: Input/output error"}));
  EXPECT_FALSE(run.Has("Converting \"DORVA\"...ok."));
  const auto after = install.BaseDirectory();
  EXPECT_EQ(after.at("DORVA.DBF"), before.at("DORVA.DBF"));
  EXPECT_EQ(after.at("DORVA.CDX"), before.at("DORVA.CDX"));
  EXPECT_FALSE(after.count("$$$$$$$$.JNL"));
  // The next run deletes the new set left under the temporary name and converts.
  EXPECT_EQ(install.ConvertWithEnter().status, kExitCompleted);
}

}  // namespace
}  // namespace dorva::convert

namespace dorva::convert {
namespace {

// A larger installation than the sample: three bases of generated messages, some deleted, one
// base without PROJECT and ATTACHME, and an areas record naming a missing base.
void LoadGenerated(testing::Installation& install) {
  install.AddTable("DORVA", kOldAreas, {Area("ONE"), Area("TWO"), Area("GONE"), Area("THREE")},
                   {3});
  std::vector<xbase::Field> full = kOldMessages;
  full.push_back({"PROJECT", 'C', 12});
  full.push_back({"ATTACHME", 'M', 10});
  const char* bases[] = {"ONE", "TWO", "THREE"};
  int made = 0;
  for (const char* base : bases) {
    std::vector<std::map<std::string, std::string>> messages;
    for (int i = 0; i < 40; ++i, ++made) {
      auto message =
          Message("subject " + std::to_string(made % 9),
                  Implode(test_support::GenerateMessage(test_support::kMessageSeed, made * 7)));
      if (std::string(base) != "TWO") message["PROJECT"] = "P" + std::to_string(i % 3);
      messages.push_back(message);
    }
    install.AddTable(base, std::string(base) == "TWO" ? kOldMessages : full, messages, {2, 17});
  }
}

// Every call to the disk of a whole conversion in turn is the last one that reaches it (as
// if the machine stopped there); a run afterwards must end exactly as an uninterrupted one.
// The calls are dealt out to shards that ctest runs side by side. The key memory is small
// enough that the larger bases sort their keys in runs in scratch files, whose writes and
// reads are stopped at too, while the smallest keep theirs in memory.
struct CrashCase {
  const char* installation;
  void (*load)(testing::Installation&);
};

// The sample's bases of 9 to 12 messages put keys aside, the one of 3 does not; the
// generated bases of 40 messages put each tag's keys aside in a few runs.
constexpr std::size_t kSampleKeyMemory = 400;
constexpr std::size_t kGeneratedKeyMemory = 1024;

void LoadSampleWithSmallKeyMemory(testing::Installation& install) {
  install.LoadSample();
  install.SetKeyMemory(kSampleKeyMemory);
}

void LoadGeneratedWithSmallKeyMemory(testing::Installation& install) {
  LoadGenerated(install);
  install.SetKeyMemory(kGeneratedKeyMemory);
}

const CrashCase kCrashCases[] = {
    {"sample", LoadSampleWithSmallKeyMemory},
    {"generated", LoadGeneratedWithSmallKeyMemory},
};

constexpr int kCrashShards = 8;

// A swap stopped by a dead disk leaves tables that cannot be closed either: the operator
// still sees one error line, the swap's, and the run fails.
TEST(Conversion, AFailedSwapShowsOneErrorLineThoughNoTableClosesAfterIt) {
  testing::Installation reference;
  reference.LoadSample();
  FaultingFileSystem counting(reference.disk());
  ASSERT_EQ(reference.Convert({console::Character(13)}, &counting).status, kExitCompleted);
  int swaps_stopped = 0;
  for (std::size_t i = 0; i < counting.log().size(); ++i) {
    if (counting.log()[i] != FaultingFileSystem::Call::kRename) continue;
    testing::Installation install;
    install.LoadSample();
    FaultingFileSystem faults(install.disk());
    faults.CrashAt(static_cast<long>(i + 1));
    const auto run = install.Convert({console::Character(13)}, &faults);
    const auto errors = std::count_if(run.lines.begin(), run.lines.end(), [](const auto& line) {
      return line.find("Halcyon Error") != std::string::npos;
    });
    const bool swap_failed = std::any_of(run.lines.begin(), run.lines.end(), [](const auto& l) {
      return l.find("cannot take its name") != std::string::npos;
    });
    swaps_stopped += swap_failed ? 1 : 0;
    EXPECT_EQ(run.status, kExitFileError) << "rename at call " << i + 1;
    EXPECT_EQ(errors, 1) << "rename at call " << i + 1;
  }
  EXPECT_GT(swaps_stopped, 0);
}

// The copy with its texts compressed on `threads` threads (1: on the copying thread alone).
CopyJobs Threads(int threads) {
  CopyJobs jobs;
  jobs.threads = threads;
  return jobs;
}

class ConversionCrash : public ::testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P(ConversionCrash, ARunStoppedAtAnyCallIsCompletedByTheNextRun) {
  const CrashCase& c = kCrashCases[std::get<0>(GetParam())];
  const int shard = std::get<1>(GetParam());
  const CopyJobs jobs = Threads(std::get<2>(GetParam()));
  testing::Installation reference;
  c.load(reference);
  reference.SetJobs(jobs);
  FaultingFileSystem counting(reference.disk());
  ASSERT_EQ(reference.Convert({console::Character(13)}, &counting).status, kExitCompleted);
  const long calls = counting.calls();
  const auto converted = reference.BaseDirectory();

  testing::Installation original;
  c.load(original);
  const auto unconverted = original.BaseDirectory();

  int stopped = 0;
  for (long call = 1 + shard; call <= calls; call += kCrashShards) {
    testing::Installation install;
    c.load(install);
    install.SetJobs(jobs);
    FaultingFileSystem faults(install.disk());
    faults.CrashAt(call);
    install.Convert({console::Character(13)}, &faults);
    stopped += faults.crashed() ? 1 : 0;
    // The user's files are never changed in place, their indexes included: each one left
    // under its name is the original or the converted file.
    for (const auto& [name, bytes] : install.BaseDirectory()) {
      if (!unconverted.contains(name)) continue;
      ASSERT_TRUE(bytes == unconverted.at(name) || bytes == converted.at(name))
          << c.installation << ", " << name << " changed in place by a run stopped at call "
          << call;
    }
    const auto rerun = install.ConvertWithEnter();
    if (rerun.status != kExitCompleted) {
      for (const auto& l : rerun.lines) std::printf("RERUN %s\n", l.c_str());
    }
    ASSERT_EQ(rerun.status, kExitCompleted) << c.installation << ", stopped at call " << call;
    ASSERT_EQ(install.BaseDirectory(), converted) << c.installation << ", stopped at call " << call;
  }
  EXPECT_GT(stopped, 100);
  std::printf("%s: %ld calls in a conversion, stopped runs checked here: %d\n", c.installation,
              calls, stopped);
}

// Each case with one thread and with four.
INSTANTIATE_TEST_SUITE_P(Shards, ConversionCrash,
                         ::testing::Combine(::testing::Range(0, 2), ::testing::Range(0, kCrashShards),
                                            ::testing::Values(1, 4)));

}  // namespace
}  // namespace dorva::convert

namespace dorva::convert {
namespace {

using Call = FaultingFileSystem::Call;

bool ChangesTheDisk(Call call) {
  return call == Call::kWrite || call == Call::kRename || call == Call::kDelete ||
         call == Call::kCreate || call == Call::kTruncate;
}

// Each write, rename, delete and create of a whole conversion, the run log's writes among
// them, in turn fails with the OS error of the parameter: the run ends with one error line
// and status 2, or (a failure whose result nothing needs) completes; every table is then
// whole in its old or its new form.
class ConversionErrors : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(ConversionErrors, AFailedChangeToTheDiskLosesNothing) {
  const std::vector<std::string> tables = {"DORVA", "NETMAIL", "TECH", "RUSSIAN", "ARCHIVE"};
  const int error = std::get<0>(GetParam());
  CopyJobs jobs;
  jobs.threads = std::get<1>(GetParam());
  testing::Installation original;
  LoadSampleWithSmallKeyMemory(original);
  original.SetJobs(jobs);
  original.KeepLog("/RUN.LOG");  // its writes fail in turn too
  std::map<std::string, std::vector<std::map<std::string, std::string>>> before, after;
  for (const auto& t : tables) before[t] = ReadTable(original.disk(), "BASE\\" + t);
  FaultingFileSystem counting(original.disk());
  ASSERT_EQ(original.Convert({console::Character(13)}, &counting).status, kExitCompleted);
  for (const auto& t : tables) after[t] = ReadTable(original.disk(), "BASE\\" + t);
  const std::vector<Call> log = counting.log();

  int failed_runs = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (!ChangesTheDisk(log[i])) continue;
    testing::Installation install;
    LoadSampleWithSmallKeyMemory(install);
    install.SetJobs(jobs);
    install.KeepLog("/RUN.LOG");
    FaultingFileSystem faults(install.disk());
    faults.FailAt(static_cast<long>(i + 1), error);
    const auto run = install.Convert({console::Character(13)}, &faults);
    // A log that cannot be written is told apart from the run, which goes on.
    if (!run.log.ok()) {
      EXPECT_EQ(run.log.os_error(), error) << "call " << i + 1;
    }
    const auto errors = std::count_if(run.lines.begin(), run.lines.end(), [](const std::string& l) {
      return l.find("Halcyon Error") != std::string::npos;
    });
    if (run.status != kExitCompleted) {
      ++failed_runs;
      EXPECT_EQ(run.status, kExitFileError) << "call " << i + 1;
      EXPECT_EQ(errors, 1) << "call " << i + 1;
    }
    for (const auto& t : tables) {
      const auto now = ReadTable(install.disk(), "BASE\\" + t);
      EXPECT_TRUE(now == before[t] || now == after[t]) << t << " after a failure at call " << i + 1;
    }
    // Whatever the failure left, the next run completes the conversion.
    const auto rerun = install.ConvertWithEnter();
    if (rerun.status != kExitCompleted) {
      for (const auto& l : run.lines) std::printf("FIRST %s\n", l.c_str());
      for (const auto& l : rerun.lines) std::printf("RERUN %s\n", l.c_str());
    }
    ASSERT_EQ(rerun.status, kExitCompleted) << "call " << i + 1;
    for (const auto& t : tables) {
      EXPECT_EQ(ReadTable(install.disk(), "BASE\\" + t), after[t]) << t << " call " << i + 1;
    }
  }
  EXPECT_GT(failed_runs, 20);
  std::printf("failed changes checked: %d ending in an error, of %zu calls\n", failed_runs,
              log.size());
}

// Also with the texts compressed on worker threads.
INSTANTIATE_TEST_SUITE_P(OsErrors, ConversionErrors,
                         ::testing::Combine(::testing::Values(ENOSPC, EIO, EACCES),
                                            ::testing::Values(1, 4)));

}  // namespace
}  // namespace dorva::convert

namespace dorva::convert {
namespace {

// Damaged old files: the run ends with status 0 or 2 and at most one error line, never
// crashes or hangs, and leaves the damaged file as it found it. What damage a memo file can
// hide (a cut stream) is carried over with a warning instead.
TEST(ConversionOfDamagedFiles, EndsCleanlyAndLeavesTheDamagedFileAlone) {
  struct Damage {
    const char* name;
    std::string (*apply)(std::string);
  };
  const Damage damages[] = {
      {"cut in half", [](std::string b) { return b.substr(0, b.size() / 2); }},
      {"cut to 10 bytes", [](std::string b) { return b.substr(0, 10); }},
      {"empty", [](std::string) { return std::string(); }},
      {"header count lies", [](std::string b) { b[4] = '\x7F'; b[6] = '\x01'; return b; }},
      {"header length lies", [](std::string b) { b[8] = '\x01'; b[9] = '\x00'; return b; }},
      {"random bytes", [](std::string b) {
         std::uint32_t seed = 5020;
         for (auto& c : b) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
         return b;
       }},
      {"every tenth byte flipped", [](std::string b) {
         for (std::size_t i = 0; i < b.size(); i += 10) b[i] = static_cast<char>(~b[i]);
         return b;
       }},
      {"memo blocks past the end", [](std::string b) {
         if (b.size() > 3) b[2] = '\x7F';  // a next-free pointer far past the end
         return b.substr(0, 600);
       }},
  };
  const char* files[] = {"DORVA.DBF", "DORVA.CDX", "NETMAIL.DBF", "NETMAIL.FPT", "NETMAIL.CDX",
                         "RUSSIAN.FPT"};
  for (const char* file : files) {
    for (const Damage& damage : damages) {
      testing::Installation install;
      install.LoadSample();
      const std::string path = std::string("/BASE/") + file;
      const std::string damaged = damage.apply(install.disk().Contents(path));
      install.disk().AddFile(path, damaged);
      const auto run = install.ConvertWithEnter();
      const auto errors = std::count_if(run.lines.begin(), run.lines.end(), [](const std::string& l) {
        return l.find("Halcyon Error") != std::string::npos;
      });
      const std::string where = std::string(file) + ", " + damage.name;
      EXPECT_TRUE(run.status == kExitCompleted || run.status == kExitFileError) << where;
      EXPECT_LE(errors, 1) << where;
      EXPECT_EQ(errors == 1, run.status == kExitFileError) << where;
      // A damaged file stays as it was, or has become the converted table.
      if (run.status == kExitFileError) {
        EXPECT_EQ(install.disk().Contents(path).substr(0, damaged.size()), damaged) << where;
      }
    }
  }
}

// The areas table's index is derived from the table: one whose node headers are damaged is
// built afresh for the run, with a warning, and the run converts exactly as from a sound one,
// the damaged file left as it was until the new table takes its name.
TEST(ConversionOfDamagedFiles, ADamagedAreasIndexIsBuiltAfreshAndTheRunCompletes) {
  Installation reference;
  reference.LoadSample();
  const std::string sound = reference.disk().Contents("/BASE/DORVA.CDX");
  ASSERT_EQ(reference.ConvertWithEnter().status, kExitCompleted);
  const auto converted = reference.BaseDirectory();
  int rebuilt = 0;
  // Each page's attributes, key count and sibling links in turn, every bit flipped.
  for (std::size_t page = 0; page < sound.size(); page += 512) {
    for (const std::size_t at : {0, 2, 4, 8}) {
      std::string damaged = sound;
      damaged[page + at] = static_cast<char>(~damaged[page + at]);
      Installation install;
      install.LoadSample();
      install.disk().AddFile("/BASE/DORVA.CDX", damaged);
      const auto run = install.ConvertWithEnter();
      const std::string where = "byte " + std::to_string(page + at);
      ASSERT_EQ(run.status, kExitCompleted) << where << "\n" << ::testing::PrintToString(run.lines);
      EXPECT_TRUE(install.BaseDirectory() == converted) << where;
      const bool warned = std::any_of(run.lines.begin(), run.lines.end(), [](const std::string& l) {
        return l.starts_with("Warning: the index of the areas table is damaged (BASE\\DORVA.cdx");
      });
      rebuilt += warned ? 1 : 0;
    }
  }
  EXPECT_GT(rebuilt, 4);
  std::printf("damaged areas indexes built afresh: %d\n", rebuilt);
}

// A stop before a table was closed leaves records past its header's count. They are not
// dropped: the base is refused, untouched, until its count is mended.
TEST(ConversionOfDamagedFiles, RecordsPastTheHeadersCountStopTheBaseUntilItIsRepaired) {
  Installation install;
  install.LoadSample();
  std::string table = install.disk().Contents("/BASE/NETMAIL.DBF");
  const std::uint32_t count = static_cast<std::uint8_t>(table[4]);
  ASSERT_GE(count, 3u);
  table[4] = static_cast<char>(count - 2);
  install.disk().AddFile("/BASE/NETMAIL.DBF", table);
  std::map<std::string, std::string> before;
  for (const char* ext : {"DBF", "FPT", "CDX"}) {
    before[ext] = install.disk().Contents(std::string("/BASE/NETMAIL.") + ext);
  }

  const auto run = install.ConvertWithEnter();
  EXPECT_EQ(run.status, kExitFileError);
  const std::string error = "Halcyon Error 1120, SubCode 1, BASE\\NETMAIL.DBF: header says " +
                            std::to_string(count - 2) + " records, the file holds " +
                            std::to_string(count) + " (dorva-tool repair counts them)";
  EXPECT_TRUE(std::any_of(run.lines.begin(), run.lines.end(),
                          [&](const std::string& line) { return line.ends_with(error); }));
  // The table, its memos and its index are as they were.
  for (const auto& [ext, bytes] : before) {
    EXPECT_TRUE(install.disk().Contents(std::string("/BASE/NETMAIL.") + ext) == bytes) << ext;
  }

  table[4] = static_cast<char>(count);  // the count mended, the next run copies every message
  install.disk().AddFile("/BASE/NETMAIL.DBF", table);
  const auto next = install.ConvertWithEnter();
  EXPECT_EQ(next.status, kExitCompleted);
  EXPECT_TRUE(next.Has("Converting \"NETMAIL.DBF\" ... ok."));
}

}  // namespace
}  // namespace dorva::convert

namespace dorva::convert {
namespace {

using Call = FaultingFileSystem::Call;
using testing::RunResult;

// The dry run over an installation: no call that could change the disk but the making and
// removing of one file, which leaves the base directory as it was, and a verdict that the
// real run afterwards, answering Yes to every question, bears out.
RunResult CheckChangingNothing(Installation& install) {
  const auto before = install.BaseDirectory();
  FaultingFileSystem watching(install.disk());
  const RunResult checked = install.Check(&watching);
  const auto& log = watching.log();
  EXPECT_LE(std::count(log.begin(), log.end(), Call::kCreate), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), Call::kCreate),
            std::count(log.begin(), log.end(), Call::kDelete));
  for (const Call call : log) {
    EXPECT_TRUE(call == Call::kQuery || call == Call::kOpen || call == Call::kRead ||
                call == Call::kSize || call == Call::kCreate || call == Call::kDelete)
        << "the dry run made a call of kind " << static_cast<int>(call);
  }
  EXPECT_EQ(install.BaseDirectory(), before);
  const RunResult run = install.Convert({kEnter, kEnter, kEnter, kEnter, kEnter});
  EXPECT_EQ(checked.status == kExitCompleted, run.status == kExitCompleted)
      << "check " << checked.status << ", run " << run.status << "\n"
      << ::testing::PrintToString(checked.lines);
  return checked;
}

TEST(DryRun, ReportsWhatTheSampleRunWouldDo) {
  Installation install;
  install.LoadSample();
  install.disk().SetFreeBytes(std::uint64_t{1} << 30);
  const RunResult checked = CheckChangingNothing(install);
  EXPECT_EQ(checked.status, kExitCompleted);
  for (const char* line :
       {"Checking the installation; nothing is changed.",
        "LASTUPDATE \"DORVA95\" sorts below DORVA96: a run converts.",
        "The areas table BASE\\DORVA.dbf: 3 record(s) to rebuild, naming 3 message base(s) to "
        "convert.",
        "Disk space: a run needs about 1120 KiB, and 1048576 KiB are free.",
        "Verdict: a run would complete."}) {
    EXPECT_TRUE(checked.Has(line)) << line << "\n" << ::testing::PrintToString(checked.lines);
  }
}

TEST(DryRun, ItsVerdictAgreesWithTheRunThatFollows) {
  struct Case {
    const char* what;
    void (*set_up)(Installation&);
    int status;
    const char* finding;
  };
  const Case cases[] = {
      {"already converted",
       [](Installation& i) {
         i.LoadSample();
         i.WriteReaderIni({"BASEDIR=BASE", "IMPORTDIR=INBOUND", "EXTRACTDIR=OUTBOUND",
                           "LASTUPDATE=dorva96"});
       },
       kExitCompleted,
       "LASTUPDATE \"dorva96\" does not sort below DORVA96: the databases count as converted, "
       "and a run changes no table."},
      {"a base without SUBJ",
       [](Installation& i) {
         i.AddTable("DORVA", kOldAreas, {Area("MAIL")});
         std::vector<xbase::Field> fields = kOldMessages;
         fields.erase(fields.begin() + 2);
         auto message = Message("x", Implode("text"));
         message.erase("SUBJ");
         i.AddTable("MAIL", fields, {message});
       },
       kExitFileError, "MAIL.DBF has no field SUBJ: a run stops there."},
      {"too little free space",
       [](Installation& i) {
         i.LoadSample();
         i.disk().SetFreeBytes(4096);
       },
       kExitFileError, "Disk space: a run needs about 1120 KiB, and only 4 KiB are free."},
      {"skipped records and a damaged memo",
       [](Installation& i) {
         i.AddTable("DORVA", kOldAreas, {Area("MAIL"), Area("ABSENT"), Area("..\\ETC")});
         const std::string whole = Implode("some text");
         i.AddTable("MAIL", kOldMessages,
                    {Message("a", whole), Message("b", whole.substr(0, whole.size() - 1))});
       },
       kExitCompleted,
       "MAIL.DBF record 2 TEXT: a run carries the memo over unrepaired (damaged or too long)."},
      {"another run at work",
       [](Installation& i) {
         i.LoadSample();
         i.SetLockHeldElsewhere(true);
       },
       kExitFileError,
       "Another dorva-convert is working on this installation (it holds BASE\\CONVERT.LCK): a "
       "run now stops, changing nothing. Check again once it has ended."},
      {"two files of one DOS name",
       [](Installation& i) {
         i.LoadSample();
         i.disk().AddFile("/BASE/netmail.fpt", "junk\n");
       },
       kExitFileError,
       "A run would fail: two files are one DOS name: BASE/NETMAIL.FPT and BASE/netmail.fpt; "
       "remove or rename one."},
      {"a missing areas table", [](Installation&) {}, kExitCompleted,
       "The areas table BASE\\DORVA.dbf is missing: a run asks to create an empty one and "
       "converts no message base."},
  };
  for (const Case& c : cases) {
    Installation install;
    c.set_up(install);
    const RunResult checked = CheckChangingNothing(install);
    EXPECT_EQ(checked.status, c.status) << c.what;
    EXPECT_TRUE(checked.Has(c.finding))
        << c.what << "\n" << ::testing::PrintToString(checked.lines);
  }
}

}  // namespace
}  // namespace dorva::convert
