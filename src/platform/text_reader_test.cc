/*
 * Checks the text reader by writing bytes to a temporary drive, opening them by DOS name and
 * comparing the lines, at_end() and status() it gives. read_lines does the opening and reading for
 * the line-end table and the block-boundary case. The other tests need a failing read, a refused
 * name, a pipe or a file without write permission, so they arrange their own source. The last pipe
 * test builds the reader directly on a descriptor, which lets it set a short time limit.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos.h"
#include "temp_drive.h"

namespace {

struct line_read {
  std::string text;
  bool at_end;
};

bool operator==(const line_read& a, const line_read& b) {
  return a.text == b.text && a.at_end == b.at_end;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// line_read. CR and LF are shown as escapes, since a failed row usually differs in just those
// bytes.
void PrintTo(const line_read& read, std::ostream* out) {
  *out << '"';
  for (char c : read.text) {
    if (c == '\r')
      *out << "\\r";
    else if (c == '\n')
      *out << "\\n";
    else
      *out << c;
  }
  *out << '"' << (read.at_end ? " at end" : "");
}

// Reads `count` lines of at most `limit` characters from `bytes`.
std::vector<line_read> read_lines(const std::string& bytes, int limit,
                                  int count) {
  temp_drive drive;
  drive.write_file("TEXT.TXT", bytes);
  std::unique_ptr<dos_text_reader> file;
  // An ASSERT cannot be used in a function that returns a value. After a failed open the loop
  // below sees the null pointer and the result stays empty.
  EXPECT_TRUE(drive.dos().inputs.open_text_read("T:\\TEXT.TXT", file).ok());
  std::vector<line_read> reads;
  // One more than the limit, for the NUL that read_line puts after the text.
  std::vector<char> buffer(static_cast<size_t>(limit) + 1);
  for (int i = 0; i < count && file; ++i) {
    int length = file->read_line(buffer.data(), limit);
    // The returned length sets the size because a line may hold a NUL: "A\0B\n" is 4 bytes, while
    // the C string would end after 1. at_end() is asked after the read, so it tells whether this
    // very line was the last.
    reads.push_back({std::string(buffer.data(), static_cast<size_t>(length)),
                     file->at_end()});
    EXPECT_EQ(buffer[static_cast<size_t>(length)], '\0');
  }
  EXPECT_TRUE(!file || file->status().ok());
  return reads;
}

TEST(TextReader, TranslatesLineEndsAndEndsAtTheEndOfFileMark) {
  struct row {
    const char* what;
    std::string bytes;
    int limit;
    std::vector<line_read> reads;
  };
  // The limit counts characters after translation. With limit 3, "AB\r\nC\n" gives "AB\n", as CR
  // LF is one character, but "ABC\nD\n" gives "ABC" and leaves "\n" as a line of its own. A read
  // that stops at the limit has not yet met the end: "AB\r" with limit 3 is not at_end, while
  // "A\r" with limit 63 is. The literals are split after \x1A because a following A or C would be
  // taken as another hex digit.
  const row rows[] = {
      {"CR LF",
       "AB\r\nCD\r\n",
       63,
       {{"AB\n", false}, {"CD\n", false}, {"", true}, {"", true}}},
      {"lone CR", "A\rB\n", 63, {{"A\rB\n", false}, {"", true}}},
      {"CR as the last byte", "A\r", 63, {{"A\r", true}, {"", true}}},
      {"CR before the end mark", "A\r\x1A\n", 63, {{"A\r", true}}},
      {"end mark in the middle",
       "A\nB\x1A"
       "C\n",
       63,
       {{"A\n", false}, {"B", true}, {"", true}}},
      {"end mark first",
       "\x1A"
       "A\n",
       63,
       {{"", true}}},
      {"longer than the limit",
       "ABCDEFG\n",
       3,
       {{"ABC", false}, {"DEF", false}, {"G\n", false}, {"", true}}},
      {"exactly the limit",
       "ABC\nD\n",
       3,
       {{"ABC", false}, {"\n", false}, {"D\n", false}, {"", true}}},
      {"the limit at the end of the data",
       "ABC",
       3,
       {{"ABC", false}, {"", true}}},
      {"CR LF after the limit",
       "AB\r\n",
       2,
       {{"AB", false}, {"\n", false}, {"", true}}},
      {"CR LF counts as one character",
       "AB\r\nC\n",
       3,
       {{"AB\n", false}, {"C\n", false}}},
      {"CR at the limit at the end of the data",
       "AB\r",
       3,
       {{"AB\r", false}, {"", true}}},
      {"last line without newline",
       "A\nB",
       63,
       {{"A\n", false}, {"B", true}, {"", true}}},
      {"empty file", "", 63, {{"", true}, {"", true}}},
      {"NUL passes as a byte",
       std::string("A\0B\n", 4),
       63,
       {{std::string("A\0B\n", 4), false}}},
      {"bytes from 0x80 unchanged", "\xe9\xff\n", 63, {{"\xe9\xff\n", false}}},
  };
  for (const row& r : rows) {
    // The number of expected reads is also the number made, so a row that ends in a second {"",
    // true} checks that reading past the end is repeatable.
    EXPECT_EQ(read_lines(r.bytes, r.limit, static_cast<int>(r.reads.size())),
              r.reads)
        << r.what;
  }
}

TEST(TextReader, CrLfAcrossTheHostReadBufferIsOneNewline) {
  // The CR follows `before` characters, so its offset is `before`: 65535 is the last byte of the
  // first 64 KiB, with the LF starting the next; 65536 is the first byte of the second; 131071 is
  // the last byte of the second.
  for (size_t before : {65535u, 65536u, 131071u}) {
    std::string bytes = std::string(before, 'x') + "\r\nY\r\n";
    // The limit is above the longest line, so the newline falls in the same read as the text
    // before it.
    std::vector<line_read> reads = read_lines(bytes, 200000, 3);
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].text, std::string(before, 'x') + "\n");
    EXPECT_EQ(reads[1].text, "Y\n");
    EXPECT_TRUE(reads[2].at_end);
  }
}

TEST(TextReader, AHostReadErrorEndsTheFileAndSaysWhy) {
  temp_drive drive;
  // Reading this process's memory at offset 0 fails with EIO.
  drive.drive_map().host_root['P' - 'A'] = "/proc/self";
  std::unique_ptr<dos_text_reader> file;
  ASSERT_TRUE(drive.dos().inputs.open_text_read("P:\\MEM", file).ok());
  char line[64];
  // The failed read looks like an ordinary end, with length 0, empty text and at_end() true, so a
  // loop on at_end() stops. Only status() tells the two apart.
  EXPECT_EQ(file->read_line(line, 63), 0);
  EXPECT_STREQ(line, "");
  EXPECT_TRUE(file->at_end());
  EXPECT_FALSE(file->status().ok());
  EXPECT_EQ(file->status().message(), "Input/output error");
  EXPECT_EQ(file->read_line(line, 63), 0);
}

TEST(TextReader, OpeningFailsWithItsReason) {
  temp_drive drive;
  drive.write_file("DIR/FILE.TXT", "x");
  // An empty root makes the drive count as absent, which the row for C: relies on; D: is pointed
  // at /dev for the device rows.
  drive.drive_map().host_root['C' - 'A'].clear();
  drive.drive_map().host_root['D' - 'A'] = "/dev";
  struct row {
    const char* path;
    const char* reason;
  };
  const row rows[] = {
      {"T:\\DIR", "Is a directory"},
      {"T:\\", "Is a directory"},
      {"T:\\NOFILE.TXT", "No such file or directory"},
      {"T:\\NODIR\\FILE.TXT", "No such file or directory"},
      {"Q:\\DIR\\FILE.TXT", "drive Q: does not exist (TARVOLIN_DRIVE_Q is not set)"},
      {"C:\\DIR\\FILE.TXT", "drive C: does not exist (TARVOLIN_DRIVE_C is not set)"},
      {"", "the name is empty"},
      {"T:\\..\\X.TXT", "the path climbs above the root of drive T:"},
      {"D:\\ZERO", "it is a device, not a file"},
      {"D:\\NULL", "it is a device, not a file"},
  };
  for (const row& r : rows) {
    std::unique_ptr<dos_text_reader> file;
    EXPECT_EQ(drive.dos().inputs.open_text_read(r.path, file).message(), r.reason) << r.path;
    // A failed open must leave the pointer null, since callers such as read_lines test it before
    // reading.
    EXPECT_FALSE(file) << r.path;
  }
  // The counterpart of the rows above: a lower-case name without a drive finds DIR/FILE.TXT.
  std::unique_ptr<dos_text_reader> file;
  EXPECT_TRUE(drive.dos().inputs.open_text_read("dir\\file.txt", file).ok());
}

// Read as a file is, once its writer is there; never waited for.
TEST(TextReader, APipeIsReadAsAFile) {
  temp_drive drive;
  ASSERT_EQ(mkfifo(drive.host("PIPE.LST").c_str(), 0600), 0);
  // O_RDWR opens the pipe at once, where O_WRONLY would block until a reader came. It also keeps a
  // write end open, so the text waits in the pipe for the reader.
  const int writer = open(drive.host("PIPE.LST").c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "through a pipe\n", 15), 15);
  std::unique_ptr<dos_text_reader> file;
  const dos_status opened = drive.dos().inputs.open_text_read("T:\\PIPE.LST", file);
  ASSERT_TRUE(opened.ok()) << opened.message();
  char line[64];
  file->read_line(line, 63);
  EXPECT_STREQ(line, "through a pipe\n");
  // With the last write end closed, the next read meets the end of the file instead of an empty
  // pipe that may still be filled.
  close(writer);
  EXPECT_EQ(file->read_line(line, 63), 0);
  EXPECT_TRUE(file->at_end());
  EXPECT_TRUE(file->status().ok());
}

// A writer that gives a byte now and then, never falling silent for long,
// is read only so long in all; then the reading ends as a read error.
TEST(TextReader, APipeIsReadForABoundedTimeInAll) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  fcntl(ends[0], F_SETFL, O_NONBLOCK);
  std::atomic<bool> done = false;
  // One byte every 100 ms makes about ten in the second allowed, too few to fill the 63 characters
  // of a line, so the time limit has to end the reading.
  std::thread writer([&] {
    while (!done) {
      if (write(ends[1], "x", 1) != 1) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  dos_text_reader file(ends[0], nullptr, true, 1000);
  char line[64];
  while (!file.at_end()) file.read_line(line, 63);
  // The flag must be set before the join, or the writer would go on looping. The write end is
  // closed after the join because the thread uses it until then.
  done = true;
  writer.join();
  close(ends[1]);
  EXPECT_FALSE(file.status().ok());
  EXPECT_EQ(file.status().message(),
            "the pipe was still being read after 1 seconds, the most a pipe is read");
}

TEST(TextReader, AReadOnlyFileCanBeRead) {
  temp_drive drive;
  drive.write_file("RO.TXT", "read only\n");
  // This replaces the whole mode, so the write permission is gone and the file must be readable
  // without it.
  std::filesystem::permissions(drive.host("RO.TXT"),
                               std::filesystem::perms::owner_read);
  EXPECT_EQ(drive.first_line("T:\\RO.TXT"), "read only\n");
}

}  // namespace
