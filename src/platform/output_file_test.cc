/*
 * Writes, updates and refuses DOS files on a temporary drive, then checks the host side: bytes,
 * permission bits, names and the reason text given for a failure. Paths go in as DOS paths on T:
 * and results are read back by host name, so path lookup is tested along with the writing. Output
 * tests close the file before reading it, because text is gathered in memory and a late error
 * shows up only then. Each test gets a new fixture object and so its own drive.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/dos.h"
#include "temp_drive.h"

namespace {

namespace fs = std::filesystem;

class OutputFile : public ::testing::Test {
 protected:
  std::unique_ptr<dos_output_file> create(const char* path,
                                          dos_file_mode mode) {
    // No test expects this text, so a reason left by an earlier call cannot pass for a new one.
    reason = "unchanged";
    return drive.dos().create_output(path, mode, reason);
  }

  temp_drive drive;
  std::string reason;
};

TEST_F(OutputFile, TextModeWritesNewlinesAsCrLf) {
  auto file = create("T:\\OUT.TXT", dos_file_mode::text);
  ASSERT_TRUE(file);
  file->print("%s %d\n", "line", 1);
  file->print("no newline, ");
  file->print("then one\n\n");
  // write() adds its bytes as they are even in text mode, so this newline stays a bare LF while
  // the printed ones become CR LF.
  file->write("raw\n", 4);
  EXPECT_TRUE(file->close(reason));
  EXPECT_EQ(reason, "");
  EXPECT_EQ(drive.read_file("OUT.TXT"),
            "line 1\r\nno newline, then one\r\n\r\nraw\n");
}

TEST_F(OutputFile, BinaryModeWritesBytesUnchanged) {
  auto file = create("T:\\OUT.BIN", dos_file_mode::binary);
  ASSERT_TRUE(file);
  file->print("A\nB\r\n");
  file->write("\x0A\x00\x1A", 3);
  EXPECT_TRUE(file->close(reason));
  // The length is explicit because a NUL would end a C string: 5 printed bytes and 3 written ones
  // make 8.
  EXPECT_EQ(drive.read_file("OUT.BIN"), std::string("A\nB\r\n\x0A\x00\x1A", 8));
}

TEST_F(OutputFile, LongTextGoesOutWhole) {
  std::string line(100000, 'x');
  auto file = create("T:\\LONG.TXT", dos_file_mode::text);
  ASSERT_TRUE(file);
  // With its CR LF this line is 100002 bytes, more than the 65536 at which write_text flushes. The
  // 20000 numbered lines add 5 digits and CR LF each, so a lost or doubled piece at a flush shows
  // in the total of 240002.
  file->print("%s\n", line.c_str());
  for (int i = 0; i < 20000; ++i) file->print("%05d\n", i);
  EXPECT_TRUE(file->close(reason));
  std::string written = drive.read_file("LONG.TXT");
  EXPECT_EQ(written.size(), 100002u + 20000u * 7u);
  EXPECT_EQ(written.substr(100000, 9), "\r\n00000\r\n");
  EXPECT_EQ(written.substr(written.size() - 7), "19999\r\n");
}

TEST_F(OutputFile, AnExistingFileIsTruncated) {
  drive.write_file("OLD.TXT", "a much longer old content");
  // The lower-case path must reach OLD.TXT and not make a second file beside it. The new text is
  // shorter, so any leftover tail would show.
  auto file = create("t:\\old.txt", dos_file_mode::text);
  ASSERT_TRUE(file);
  file->print("new");
  EXPECT_TRUE(file->close(reason));
  EXPECT_EQ(drive.read_file("OLD.TXT"), "new");
  EXPECT_FALSE(drive.exists("old.txt"));
}

TEST_F(OutputFile, ACreatedFileGetsTheModeLessTheUmask) {
  mode_t before = umask(027);
  auto file = create("T:\\NEW.TXT", dos_file_mode::text);
  // The umask belongs to the whole process, so it is put back before an assertion can leave the
  // test. A new file gets 0666 less 027, which is 0640.
  umask(before);
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->close(reason));
  struct stat status;
  ASSERT_EQ(stat(drive.host("NEW.TXT").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST_F(OutputFile, AReadOnlyFileIsRefusedAlsoForRoot) {
  for (fs::perms mode : {fs::perms::owner_read | fs::perms::group_read,
                         fs::perms::none, fs::perms::owner_exec}) {
    drive.write_file("RO.TXT", "keep");
    fs::permissions(drive.host("RO.TXT"), mode);
    EXPECT_FALSE(create("T:\\RO.TXT", dos_file_mode::text));
    EXPECT_EQ(reason, "Permission denied");
    // Without a read bit the owner could not read the file back to see that it was kept.
    fs::permissions(drive.host("RO.TXT"), fs::perms::owner_read);
    EXPECT_EQ(drive.read_file("RO.TXT"), "keep");
  }
}

TEST_F(OutputFile, AnyWriteBitMakesAFileWritable) {
  drive.write_file("GROUP.TXT", "old");
  fs::permissions(drive.host("GROUP.TXT"),
                  fs::perms::owner_read | fs::perms::group_write);
  auto file = create("T:\\GROUP.TXT", dos_file_mode::text);
  ASSERT_TRUE(file) << reason;
  file->print("new");
  EXPECT_TRUE(file->close(reason));
}

TEST_F(OutputFile, WhatCannotBeCreatedFailsAndCreatesNothing) {
  drive.make_dir("FOLDER");
  drive.drive_map().host_root['C' - 'A'].clear();
  const std::pair<const char*, const char*> rows[] = {
      {"T:\\FOLDER", "Is a directory"},
      {"T:\\NODIR\\NEW.TXT", "No such file or directory"},
      {"Q:\\NEW.TXT", "No such file or directory"},
      {"T:\\..\\NEW.TXT", "No such file or directory"},
      {"T:\\NEW?.TXT", "Invalid argument"},
      {"T:\\*.TXT", "Invalid argument"},
  };
  for (const auto& [path, expected] : rows) {
    EXPECT_FALSE(create(path, dos_file_mode::text)) << path;
    EXPECT_EQ(reason, expected) << path;
  }
  // The host itself would accept ? and * in a name, so a missed check would leave such a file
  // behind.
  EXPECT_FALSE(drive.exists("NODIR"));
  EXPECT_FALSE(drive.exists("NEW?.TXT"));
  EXPECT_FALSE(drive.exists("*.TXT"));
}

TEST_F(OutputFile, AFullDiskIsReportedAtCloseAtTheLatest) {
  // The device opens normally but fails each write for lack of space. The 6 bytes of text stay in
  // memory until close(), which is therefore the first to see the error.
  fs::create_symlink("/dev/full", drive.host("FULL.TXT"));
  auto file = create("T:\\FULL.TXT", dos_file_mode::text);
  ASSERT_TRUE(file) << reason;
  file->print("lost\n");
  EXPECT_FALSE(file->close(reason));
  EXPECT_EQ(reason, "No space left on device");
}

TEST_F(OutputFile, ClosingTwiceKeepsTheOutcome) {
  auto file = create("T:\\TWICE.TXT", dos_file_mode::text);
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->close(reason));
  // The handle is already gone, so the second call has nothing to flush and repeats the stored
  // result.
  EXPECT_TRUE(file->close(reason));
}

class BinaryFile : public ::testing::Test {
 protected:
  temp_drive drive;
};

TEST_F(BinaryFile, ReadsAndRewritesInPlace) {
  drive.write_file("FMS.DAT", std::string("0123456789\r\n\x1A\x00", 14));
  auto file = drive.dos().open_binary_update("t:\\fms.dat");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->length(), 14);
  char bytes[8] = {};
  // Only 6 of the 8 bytes asked for lie between offset 8 and the end at 14; a read at 14 itself
  // gives 0, not an error.
  EXPECT_EQ(file->read_at(8, bytes, sizeof bytes), 6);
  EXPECT_EQ(std::string(bytes, 6), std::string("89\r\n\x1A\x00", 6));
  EXPECT_TRUE(file->write_at(2, "**", 2));
  EXPECT_EQ(file->read_at(0, bytes, 4), 4);
  EXPECT_EQ(std::string(bytes, 4), "01**");
  EXPECT_EQ(file->read_at(14, bytes, 4), 0);
  EXPECT_TRUE(file->close());
  EXPECT_EQ(drive.read_file("FMS.DAT"),
            std::string("01**456789\r\n\x1A\x00", 14));
}

TEST_F(BinaryFile, OpensOnlyAnExistingWritableFile) {
  drive.make_dir("FOLDER");
  drive.write_file("RO.DAT", "keep");
  fs::permissions(drive.host("RO.DAT"), fs::perms::owner_read);
  for (const char* path : {"T:\\MISSING.DAT", "T:\\NODIR\\X.DAT", "T:\\FOLDER",
                           "T:\\RO.DAT", "Q:\\X.DAT"}) {
    EXPECT_FALSE(drive.dos().open_binary_update(path)) << path;
  }
  // Opening for update must not create what it fails to find.
  EXPECT_FALSE(drive.exists("MISSING.DAT"));
}

TEST_F(BinaryFile, AWriteErrorIsReported) {
  fs::create_symlink("/dev/full", drive.host("FULL.DAT"));
  auto file = drive.dos().open_binary_update("T:\\FULL.DAT");
  ASSERT_TRUE(file);
  // Unlike gathered output, a write at an offset reports its failure at once.
  EXPECT_FALSE(file->write_at(0, "x", 1));
  EXPECT_EQ(file->error_reason(), "No space left on device");
  // The close itself went well.
  EXPECT_TRUE(file->close());
}

}  // namespace
