/*
 * Runs DOS-named output files and in-place binary updates against a temporary drive T: on the
 * host's real file system, then reads the results back through host paths. An output test creates
 * a file by its DOS path, writes text or raw bytes, closes it and compares bytes, mode, links and
 * the reason text. Data may leave the buffer before the close, but a regular target must change
 * only at the close, so several tests look at the old file in between. The binary tests open a
 * file that exists, read and store at offsets, and check that its length never grows. Modes, umask
 * and size limits are changed for real, so each test restores what would outlive it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "file_size_limit.h"
#include "platform/dos.h"
#include "temp_drive.h"

namespace {

// Passes the length along with the pointer, so the text needs no terminating NUL and may hold one.
void put(dos_output_file& file, const std::string& text) {
  file.write_text(text.data(), text.size());
}

namespace fs = std::filesystem;

// A failed stat gives 07777, which no result masked with 0777 can equal, so a missing file fails
// the comparison instead of passing as some mode.
mode_t permission_bits(const std::string& host) {
  struct stat status;
  if (stat(host.c_str(), &status) != 0) return 07777;
  return status.st_mode & 0777;
}

// Keeps the outcome of the latest create or close in one shared reason, so a test must check it
// before the next call overwrites it.
class OutputFile : public ::testing::Test {
 protected:
  // A test body's own file objects are destroyed before this runs, so every test also proves that
  // a closed, refused or abandoned output leaves no hidden file behind.
  void TearDown() override {
    EXPECT_EQ(drive.hidden_files(), std::vector<std::string>{});
  }

  // The file, or null with the reason.
  std::unique_ptr<dos_output_file> create(const char* path,
                                          dos_file_mode mode) {
    std::unique_ptr<dos_output_file> file;
    // Assigned on success too, which clears the reason an earlier failure left.
    reason = drive.dos().outputs.create(path, mode, file).message();
    return file;
  }
  // Whether the file was completed, with the reason when not.
  bool close(dos_output_file& file) {
    // An empty message counts as success, so a failure that came without a text would pass for a
    // completed file.
    reason = file.close().message();
    return reason.empty();
  }

  temp_drive drive;
  std::string reason;
};

// The translation belongs to write_text: write() goes out byte for byte even in text mode, so the
// last "\n" stays a lone LF. Pieces join without anything between them, and each of two newlines
// in a row gets its own CR.
TEST_F(OutputFile, TextModeWritesNewlinesAsCrLf) {
  auto file = create("T:\\OUT.TXT", dos_file_mode::text);
  ASSERT_TRUE(file);
  put(*file, "line 1\n");
  put(*file, "no newline, ");
  put(*file, "then one\n\n");
  file->write("raw\n", 4);
  EXPECT_TRUE(close(*file));
  EXPECT_EQ(reason, "");
  EXPECT_EQ(drive.read_file("OUT.TXT"),
            "line 1\r\nno newline, then one\r\n\r\nraw\n");
}

TEST_F(OutputFile, BinaryModeWritesBytesUnchanged) {
  auto file = create("T:\\OUT.BIN", dos_file_mode::binary);
  ASSERT_TRUE(file);
  put(*file, "A\nB\r\n");
  // The length is given by hand because the middle byte is NUL. The five bytes put before it and
  // these three make the eight compared below.
  file->write("\x0A\x00\x1A", 3);
  EXPECT_TRUE(close(*file));
  EXPECT_EQ(drive.read_file("OUT.BIN"), std::string("A\nB\r\n\x0A\x00\x1A", 8));
}

// The first line alone is longer than the 64 KiB at which the buffer is written out, and the short
// lines fill it again, so this checks that nothing is lost or repeated where one flush ends and
// the next begins.
TEST_F(OutputFile, LongTextGoesOutWhole) {
  std::string line(100000, 'x');
  auto file = create("T:\\LONG.TXT", dos_file_mode::text);
  ASSERT_TRUE(file);
  put(*file, line + "\n");
  for (int i = 0; i < 20000; ++i) {
    char number[8];
    std::snprintf(number, sizeof number, "%05d\n", i);
    put(*file, number);
  }
  EXPECT_TRUE(close(*file));
  std::string written = drive.read_file("LONG.TXT");
  // The long line is 100000 characters plus CR LF, and each number is five digits plus CR LF, 7
  // bytes: 100002 + 140000 = 240002.
  EXPECT_EQ(written.size(), 100002u + 20000u * 7u);
  EXPECT_EQ(written.substr(100000, 9), "\r\n00000\r\n");
  EXPECT_EQ(written.substr(written.size() - 7), "19999\r\n");
}

// The lower-case path must find the upper-case file that is there; the last check shows that no
// second file was made under the name as typed.
TEST_F(OutputFile, AnExistingFileIsTruncated) {
  drive.write_file("OLD.TXT", "a much longer old content");
  auto file = create("t:\\old.txt", dos_file_mode::text);
  ASSERT_TRUE(file);
  put(*file, "new");
  EXPECT_TRUE(close(*file));
  EXPECT_EQ(drive.read_file("OLD.TXT"), "new");
  EXPECT_FALSE(drive.exists("old.txt"));
}

// The mode is settled when the file is created, not when it is closed: 0666 without the bits of
// 027 is 0640. The old umask is back before the first assertion, so a failure cannot carry 027
// into later tests.
TEST_F(OutputFile, ACreatedFileGetsTheModeLessTheUmask) {
  mode_t before = umask(027);
  auto file = create("T:\\NEW.TXT", dos_file_mode::text);
  umask(before);
  ASSERT_TRUE(file);
  EXPECT_TRUE(close(*file));
  struct stat status;
  ASSERT_EQ(stat(drive.host("NEW.TXT").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

// None of the three modes, 0440, 0000 and 0100, has a write bit. Root would pass the host's own
// permission check, so the refusal has to come from looking at the bits themselves.
TEST_F(OutputFile, AReadOnlyFileIsRefusedAlsoForRoot) {
  for (fs::perms mode : {fs::perms::owner_read | fs::perms::group_read,
                         fs::perms::none, fs::perms::owner_exec}) {
    drive.write_file("RO.TXT", "keep");
    fs::permissions(drive.host("RO.TXT"), mode);
    EXPECT_FALSE(create("T:\\RO.TXT", dos_file_mode::text));
    EXPECT_EQ(reason, "Permission denied");
    // Two of the modes keep even the owner from reading, so the file is made readable before its
    // content is compared.
    fs::permissions(drive.host("RO.TXT"), fs::perms::owner_read);
    EXPECT_EQ(drive.read_file("RO.TXT"), "keep");
  }
}

// A file without any write bit is read-only for everyone, as DOS's
// attribute is; otherwise the user's own rights decide: root may replace
// any file that has a write bit, its owner one with the owner's.
TEST_F(OutputFile, AFileIsWritableByTheUsersOwnRights) {
  // One mode with the result expected for each kind of user, since the suite may run as root or
  // not. With 0420 the file has a write bit and so is not read-only, but the host applies only the
  // owner's bits to the owner, and those allow reading alone.
  struct row {
    mode_t mode;
    bool by_root;
    bool by_owner;
  };
  const row rows[] = {
      {0420, true, false},  // only the group may write
      {0620, true, true},
      {0200, true, true},
      {0444, false, false},
  };
  // The effective user decides, because the access check is made with effective rights as well.
  const bool root = geteuid() == 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.mode);
    drive.write_file("FILE.TXT", "old");
    chmod(drive.host("FILE.TXT").c_str(), r.mode);
    auto file = create("T:\\FILE.TXT", dos_file_mode::text);
    EXPECT_EQ(file != nullptr, root ? r.by_root : r.by_owner) << reason;
    if (file) {
      put(*file, "new");
      EXPECT_TRUE(close(*file)) << reason;
    } else {
      EXPECT_EQ(reason, "Permission denied");
    }
  }
}

TEST_F(OutputFile, WhatCannotBeCreatedFailsAndCreatesNothing) {
  drive.make_dir("FOLDER");
  drive.drive_map().host_root['C' - 'A'].clear();
  // The reasons come from different steps: resolving the drive and path, walking the folders, and
  // judging the target. A wildcard in the last name is refused as EINVAL, although the host itself
  // would accept such a name.
  const std::pair<const char*, const char*> rows[] = {
      {"T:\\FOLDER", "Is a directory"},
      {"T:\\NODIR\\NEW.TXT", "No such file or directory"},
      {"Q:\\NEW.TXT", "drive Q: does not exist (TARVOLIN_DRIVE_Q is not set)"},
      {"T:\\..\\NEW.TXT", "the path climbs above the root of drive T:"},
      {"", "the name is empty"},
      {"T:\\NEW?.TXT", "Invalid argument"},
      {"T:\\*.TXT", "Invalid argument"},
  };
  for (const auto& [path, expected] : rows) {
    EXPECT_FALSE(create(path, dos_file_mode::text)) << path;
    EXPECT_EQ(reason, expected) << path;
  }
  EXPECT_FALSE(drive.exists("NODIR"));
  EXPECT_FALSE(drive.exists("NEW?.TXT"));
  EXPECT_FALSE(drive.exists("*.TXT"));
}

// The host says only "Permission denied", which seems to be about the file.
TEST_F(OutputFile, AFolderThatCannotBeWrittenIsNamed) {
  drive.write_file("LOCKED/OUT.IDX", "old");
  // The file itself is writable by everyone, so only the folder's missing write bit can cause the
  // refusal.
  chmod(drive.host("LOCKED/OUT.IDX").c_str(), 0666);
  chmod(drive.host("LOCKED").c_str(), 0555);
  drive.dos();  // the console's file is open before the user changes
  // Root passes the folder check whatever its mode, so the attempt is made as another user. The
  // outcome comes back as a string, and a file created by mistake would show as "created".
  const std::string refused = as_unprivileged_user([&] {
    std::unique_ptr<dos_output_file> file;
    const dos_status created =
        drive.dos().outputs.create("T:\\LOCKED\\OUT.IDX", dos_file_mode::text, file);
    return created.ok() ? "created" : created.message();
  });
  EXPECT_EQ(refused, "its folder T:\\LOCKED cannot be written: Permission denied");
  EXPECT_EQ(drive.read_file("LOCKED/OUT.IDX"), "old");
  // Without the write bit, a user other than root could not delete the file inside the folder.
  chmod(drive.host("LOCKED").c_str(), 0755);
}

// FAT through FUSE and some network shares refuse to set a mode; the file
// keeps the one the file system gives it.
TEST_F(OutputFile, AFileSystemWithoutModesStillTakesTheOutput) {
  const char* folder = std::getenv("TARVOLIN_TEST_MODELESS_DIR");
  if (folder == nullptr || *folder == '\0')
    GTEST_SKIP() << "no file system that cannot store modes is at hand; set "
                    "TARVOLIN_TEST_MODELESS_DIR to a folder on one (vfat, say)";
  drive.drive_map().host_root['M' - 'A'] = folder;
  auto file = create("M:\\MODELESS.IDX", dos_file_mode::text);
  ASSERT_TRUE(file) << reason;
  put(*file, "line\n");
  EXPECT_TRUE(close(*file)) << reason;
  EXPECT_EQ(read_host_file(std::string(folder) + "/MODELESS.IDX"), "line\r\n");
  // This folder lies outside the temporary drive, so the test removes its own file.
  std::remove((std::string(folder) + "/MODELESS.IDX").c_str());
}

// The link leads to a device, which is written in place and fails every write with ENOSPC. The six
// bytes "lost\r\n" stay in the buffer, so the error first appears when close() flushes them.
TEST_F(OutputFile, AFullDiskIsReportedAtCloseAtTheLatest) {
  fs::create_symlink("/dev/full", drive.host("FULL.TXT"));
  auto file = create("T:\\FULL.TXT", dos_file_mode::text);
  ASSERT_TRUE(file) << reason;
  put(*file, "lost\n");
  EXPECT_FALSE(close(*file));
  EXPECT_EQ(reason, "No space left on device");
}

TEST_F(OutputFile, TheOldFileStaysUntilTheCloseReplacesIt) {
  drive.write_file("OLD.TXT", "old");
  auto file = create("T:\\OLD.TXT", dos_file_mode::text);
  ASSERT_TRUE(file);
  // More than the buffer holds, so the text has already reached the hidden file when the old name
  // is read next.
  put(*file, std::string(100000, 'n') + "\n");
  EXPECT_EQ(drive.read_file("OLD.TXT"), "old");
  EXPECT_EQ(drive.hidden_files().size(), 1u);
  EXPECT_TRUE(close(*file));
  EXPECT_EQ(drive.read_file("OLD.TXT").size(), 100002u);
}

// The write of 100002 bytes runs into the limit of 70000 during put(), before the close. The error
// is kept, close() reports it, and the hidden file is dropped instead of renamed, whether or not
// the target existed.
TEST_F(OutputFile, AFailedWriteLeavesTheOldFileAsItWas) {
  drive.write_file("OLD.TXT", "old content");
  drive.dos();  // the console file exists before the limit
  for (const char* path : {"T:\\OLD.TXT", "T:\\NEW.TXT"}) {
    SCOPED_TRACE(path);
    auto file = create(path, dos_file_mode::text);
    ASSERT_TRUE(file);
    {
      // The inner block ends the limit before the next file is created.
      file_size_limit limit(70000);
      put(*file, std::string(100000, 'n') + "\n");
      EXPECT_FALSE(close(*file));
    }
    EXPECT_EQ(reason, "File too large");
  }
  EXPECT_EQ(drive.read_file("OLD.TXT"), "old content");
  EXPECT_FALSE(drive.exists("NEW.TXT"));
}

// Each file goes out of scope unclosed at the end of its pass, after part of its text is on disk.
// The destructor must remove the hidden file and leave the target name alone.
TEST_F(OutputFile, AFileNeverClosedIsThrownAway) {
  drive.write_file("OLD.TXT", "old content");
  for (const char* path : {"T:\\OLD.TXT", "T:\\NEW.TXT"}) {
    auto file = create(path, dos_file_mode::text);
    ASSERT_TRUE(file) << path;
    put(*file, std::string(100000, 'n') + "\n");
  }
  EXPECT_EQ(drive.read_file("OLD.TXT"), "old content");
  EXPECT_FALSE(drive.exists("NEW.TXT"));
}

// The umask of 022 must not touch a replaced file's mode: 0606 and 0777 would become 0604 and 0755
// if it did.
TEST_F(OutputFile, TheNewFileKeepsTheOldPermissionBits) {
  mode_t before = umask(022);
  for (mode_t mode : {0640, 0606, 0200, 0777}) {
    drive.write_file("OLD.TXT", "old");
    chmod(drive.host("OLD.TXT").c_str(), mode);
    auto file = create("T:\\OLD.TXT", dos_file_mode::text);
    ASSERT_TRUE(file) << reason;
    put(*file, "new");
    EXPECT_TRUE(close(*file));
    EXPECT_EQ(permission_bits(drive.host("OLD.TXT")), mode);
    // Read as any user may: 0200 keeps even its owner from reading.
    chmod(drive.host("OLD.TXT").c_str(), 0600);
    EXPECT_EQ(drive.read_file("OLD.TXT"), "new");
  }
  umask(before);
}

// The link stays as it was, and what it leads to gets the new text.
TEST_F(OutputFile, ALinkKeepsBeingALinkToTheNewFile) {
  struct row {
    const char* link;
    std::string points_to;
    const char* written;  // on the drive
  };
  drive.write_file("real/target.txt", "old");
  chmod(drive.host("real/target.txt").c_str(), 0604);
  drive.write_file("real/sub/other.txt", "old");
  // A relative link is resolved from the folder that holds it, so this one leads to
  // real/target.txt, not to a file in the drive's root.
  fs::create_symlink("target.txt", drive.host("real/chained"));
  const row rows[] = {
      {"RELATIVE.TXT", "real/target.txt", "real/target.txt"},
      {"ABSOLUTE.TXT", drive.host("real/target.txt"), "real/target.txt"},
      {"CHAIN.TXT", "real/chained", "real/target.txt"},
      {"UPDOWN.TXT", "real/sub/../sub/./other.txt", "real/sub/other.txt"},
      {"DANGLING.TXT", "real/created.txt", "real/created.txt"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.link);
    fs::create_symlink(r.points_to, drive.host(r.link));
    auto file = create(("T:\\" + std::string(r.link)).c_str(),
                       dos_file_mode::text);
    ASSERT_TRUE(file) << reason;
    put(*file, std::string("new from ") + r.link);
    EXPECT_TRUE(close(*file));
    ASSERT_TRUE(fs::is_symlink(drive.host(r.link)));
    EXPECT_EQ(fs::read_symlink(drive.host(r.link)), r.points_to);
    EXPECT_EQ(drive.read_file(r.written), "new from " + std::string(r.link));
  }
  // The first three rows each replaced this file, and its mode came through all of them.
  EXPECT_EQ(permission_bits(drive.host("real/target.txt")), 0604u);
  EXPECT_TRUE(fs::is_symlink(drive.host("real/chained")));
}

TEST_F(OutputFile, ALinkToWhatCannotBeWrittenIsRefused) {
  drive.make_dir("FOLDER");
  drive.write_file("RO.TXT", "keep");
  chmod(drive.host("RO.TXT").c_str(), 0444);
  const std::pair<const char*, const char*> rows[] = {
      {"FOLDER", "Is a directory"},
      {"RO.TXT", "Permission denied"},
      {"nodir/new.txt", "No such file or directory"},
      {"LOOP.TXT", "Too many levels of symbolic links"},
  };
  for (const auto& [points_to, expected] : rows) {
    SCOPED_TRACE(points_to);
    // Removing a link leaves what it points to, and removing a missing name is no error, so the
    // first pass needs no special case. LOOP.TXT points to itself, which the walk must give up on.
    fs::remove(drive.host("LINK.TXT"));
    fs::create_symlink(points_to, drive.host("LINK.TXT"));
    fs::remove(drive.host("LOOP.TXT"));
    fs::create_symlink("LOOP.TXT", drive.host("LOOP.TXT"));
    EXPECT_FALSE(create("T:\\LINK.TXT", dos_file_mode::text));
    EXPECT_EQ(reason, expected);
    EXPECT_EQ(fs::read_symlink(drive.host("LINK.TXT")), points_to);
  }
  EXPECT_EQ(drive.read_file("RO.TXT"), "keep");
  EXPECT_FALSE(drive.exists("nodir"));
}

// Renaming a finished file over the target would turn the link or the device into a regular file;
// the last two checks show that both are still what they were.
TEST_F(OutputFile, ADeviceIsWrittenStraight) {
  fs::create_symlink("/dev/null", drive.host("NULL.TXT"));
  auto file = create("T:\\NULL.TXT", dos_file_mode::text);
  ASSERT_TRUE(file) << reason;
  put(*file, "gone\n");
  EXPECT_TRUE(close(*file));
  EXPECT_EQ(fs::read_symlink(drive.host("NULL.TXT")), "/dev/null");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(OutputFile, APipeIsWrittenStraight) {
  ASSERT_EQ(mkfifo(drive.host("PIPE.TXT").c_str(), 0644), 0);
  // A reader must be there, or the open would wait for one.
  int reader = open(drive.host("PIPE.TXT").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto file = create("T:\\PIPE.TXT", dos_file_mode::text);
  ASSERT_TRUE(file) << reason;
  put(*file, "through\n");
  EXPECT_TRUE(close(*file));
  char bytes[32] = {};
  // Seven letters and CR LF. The bytes wait in the pipe after the writer has closed, because the
  // reader is still open.
  EXPECT_EQ(read(reader, bytes, sizeof bytes), 9);
  EXPECT_STREQ(bytes, "through\r\n");
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(drive.host("PIPE.TXT")));
}

// close() flushes and replaces only while it holds a handle, and otherwise just returns the stored
// reason, so a second call repeats the first result.
TEST_F(OutputFile, ClosingTwiceKeepsTheOutcome) {
  auto file = create("T:\\TWICE.TXT", dos_file_mode::text);
  ASSERT_TRUE(file);
  EXPECT_TRUE(close(*file));
  EXPECT_TRUE(close(*file));
}

class BinaryFile : public ::testing::Test {
 protected:
  temp_drive drive;
};

// The file is 14 bytes: ten digits, CR LF, 1A and NUL. None of these ends or changes the data,
// even though 1A marks the end of a text in DOS.
TEST_F(BinaryFile, ReadsAndRewritesInPlace) {
  drive.write_file("FMS.DAT", std::string("0123456789\r\n\x1A\x00", 14));
  std::unique_ptr<dos_binary_file> file;
  ASSERT_TRUE(drive.dos().inputs.open_binary_update("t:\\fms.dat", file).ok());
  int64_t length = 0;
  EXPECT_TRUE(file->length(length).ok());
  EXPECT_EQ(length, 14);
  char bytes[8] = {};
  size_t got = 0;
  // Eight bytes are asked for at offset 8 and only six are left, so a short read is a success with
  // the smaller count.
  EXPECT_TRUE(file->read_at(8, bytes, sizeof bytes, got).ok());
  EXPECT_EQ(got, 6u);
  EXPECT_EQ(std::string(bytes, 6), std::string("89\r\n\x1A\x00", 6));
  EXPECT_TRUE(file->write_inside(2, "**", 2).ok());
  EXPECT_TRUE(file->read_at(0, bytes, 4, got).ok());
  EXPECT_EQ(std::string(bytes, got), "01**");
  // Reading exactly at the end is also a success, with a count of zero.
  EXPECT_TRUE(file->read_at(14, bytes, 4, got).ok());
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(file->close().ok());
  EXPECT_EQ(drive.read_file("FMS.DAT"),
            std::string("01**456789\r\n\x1A\x00", 14));
}

// Opening for update must not create what is missing, and the read-only file is refused for
// whoever runs the test, root included.
TEST_F(BinaryFile, OpensOnlyAnExistingWritableFile) {
  drive.make_dir("FOLDER");
  drive.write_file("RO.DAT", "keep");
  fs::permissions(drive.host("RO.DAT"), fs::perms::owner_read);
  struct row {
    const char* path;
    const char* reason;
  };
  const row rows[] = {
      {"T:\\MISSING.DAT", "No such file or directory"},
      {"T:\\NODIR\\X.DAT", "No such file or directory"},
      {"T:\\FOLDER", "Is a directory"},
      {"T:\\RO.DAT", "Permission denied"},
      {"Q:\\X.DAT", "drive Q: does not exist (TARVOLIN_DRIVE_Q is not set)"},
  };
  for (const row& r : rows) {
    std::unique_ptr<dos_binary_file> file;
    EXPECT_EQ(drive.dos().inputs.open_binary_update(r.path, file).message(), r.reason) << r.path;
    EXPECT_FALSE(file) << r.path;
  }
  EXPECT_FALSE(drive.exists("MISSING.DAT"));
}

// A write reaches only bytes the file has: past its end nothing is
// written, and the file keeps its length.
TEST_F(BinaryFile, AWritePastTheEndIsNotMade) {
  drive.write_file("FMS.DAT", "0123");
  std::unique_ptr<dos_binary_file> file;
  ASSERT_TRUE(drive.dos().inputs.open_binary_update("T:\\FMS.DAT", file).ok());
  // Two bytes at offset 3 need a length of 5, and the file has 4. Byte 3 exists but is not written
  // either: the store is made whole or not at all.
  EXPECT_EQ(file->write_inside(3, "xy", 2).message(),
            "another program shortened the file: it no longer reaches byte 5");
  EXPECT_TRUE(file->close().ok());
  EXPECT_EQ(drive.read_file("FMS.DAT"), "0123");
}

// The stores of a pass share one mapping: a page another program cut off
// the file since the first store faults and is said, and bytes the file
// gained since are mapped anew.
TEST_F(BinaryFile, OneMappingServesEveryStoreAndAPageCutSinceIsNotWritten) {
  // Three pages of 4096 bytes. Cutting the file to 100 leaves only the first, and offset 9000 lies
  // in the third, which runs from 8192 to 12287.
  const std::string bytes(3 * 4096, '-');
  drive.write_file("FMS.DAT", bytes);
  std::unique_ptr<dos_binary_file> file;
  ASSERT_TRUE(drive.dos().inputs.open_binary_update("T:\\FMS.DAT", file).ok());
  ASSERT_TRUE(file->write_inside(1, "a", 1).ok());
  fs::resize_file(drive.host("FMS.DAT"), 100);
  EXPECT_EQ(file->write_inside(9000, "b", 1).message(),
            "another program shortened the file: it no longer reaches byte 9001");
  fs::resize_file(drive.host("FMS.DAT"), 5 * 4096);
  // Offset 16384 is past the 12288 bytes the file had at the first store, so it can be reached
  // only through a new mapping.
  EXPECT_TRUE(file->write_inside(4 * 4096, "c", 1).ok());
  EXPECT_TRUE(file->close().ok());
  const std::string now = drive.read_file("FMS.DAT");
  ASSERT_EQ(now.size(), 5u * 4096);
  EXPECT_EQ(now.substr(0, 3), "-a-");
  // Bytes regained by growing the file read as zero, so NUL here shows that the refused "b" did
  // not land later.
  EXPECT_EQ(now[9000], '\0');
  EXPECT_EQ(now[4 * 4096], 'c');
}

// The pages a pass's stores have left are given back as they move on; the
// stores themselves stay in the file, wherever they go next.
TEST_F(BinaryFile, StoresFarApartAllLand) {
  drive.write_file("FMS.DAT", std::string(3 << 20, '-'));
  std::unique_ptr<dos_binary_file> file;
  ASSERT_TRUE(drive.dos().inputs.open_binary_update("T:\\FMS.DAT", file).ok());
  // The offsets start at the last byte, step back towards the start and then jump forward and back
  // again, so stores return to regions that were left earlier.
  const int64_t offsets[] = {(3 << 20) - 1, 2 << 20, 1 << 20, 5, (2 << 20) + 7, 300000};
  for (const int64_t offset : offsets) ASSERT_TRUE(file->write_inside(offset, "*", 1).ok());
  EXPECT_TRUE(file->close().ok());
  std::string expected(3 << 20, '-');
  for (const int64_t offset : offsets) expected[static_cast<size_t>(offset)] = '*';
  // Compared with == so that a mismatch does not print two strings of 3 MiB.
  EXPECT_TRUE(drive.read_file("FMS.DAT") == expected);
}

}  // namespace
