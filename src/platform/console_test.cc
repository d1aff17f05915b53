#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/dos.h"
#include "temp_drive.h"

namespace {

TEST(Console, NewlinesGoOutAsCrLf) {
  temp_drive drive;
  dos_system& dos = drive.dos();
  EXPECT_TRUE(dos.console_at_line_start());
  dos.print("Getting files in %s... ", "T:\\*.*");
  // Also a message that has not ended its line.
  EXPECT_EQ(drive.console_output(), "Getting files in T:\\*.*... ");
  EXPECT_FALSE(dos.console_at_line_start());
  dos.print("%d files found\n", 3);
  EXPECT_TRUE(dos.console_at_line_start());
  dos.print("%s", "");
  EXPECT_TRUE(dos.console_at_line_start());
  dos.print("-\b");
  EXPECT_FALSE(dos.console_at_line_start());
  EXPECT_EQ(drive.console_output(),
            "Getting files in T:\\*.*... 3 files found\r\n-\b");
}

TEST(Console, ALongMessageGoesOutWhole) {
  temp_drive drive;
  std::string long_text(5000, 'x');
  drive.dos().print("%s\n%s", long_text.c_str(), long_text.c_str());
  EXPECT_EQ(drive.console_output(), long_text + "\r\n" + long_text);
}

TEST(Console, UnformattedTextIsTheSameAsPrintedText) {
  temp_drive drive;
  dos_system& dos = drive.dos();
  dos.write_console("-\b", 2);
  EXPECT_FALSE(dos.console_at_line_start());
  dos.write_console("100%d\n\n", 7);
  EXPECT_TRUE(dos.console_at_line_start());
  dos.write_console("", 0);
  EXPECT_TRUE(dos.console_at_line_start());
  EXPECT_EQ(drive.console_output(), "-\b100%d\r\n\r\n");
}

// Redirected, text waits in the buffer; whatever is held reaches the file
// when the services end, past many buffers' worth and in order.
TEST(Console, RedirectedTextIsHeldAndAllWrittenByTheEnd) {
  temp_drive drive;
  const std::string path = drive.host("console.txt");
  const int handle = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(handle, 0);
  std::string expected;
  {
    std::unique_ptr<dos_system> dos = start_dos(drive.drive_map(), handle);
    dos->print("Getting offline files in %s... ", "T:\\FILES.FMS");
    expected += "Getting offline files in T:\\FILES.FMS... ";
    EXPECT_EQ(drive.read_file("console.txt"), "");
    static constexpr char spinner[] = "-\\|/";
    for (int i = 0; i < 100000; ++i) {
      if (i % 1000 == 999) {
        dos->print("File deleted:  %12.12s\n", "GAME.ZIP");
        expected += "File deleted:      GAME.ZIP\r\n";
      }
      const char step[2] = {spinner[i % 4], '\b'};
      dos->write_console(step, 2);
      expected.append(step, 2);
    }
    const std::string long_line(70000, 'y');
    dos->print("\n%s\n", long_line.c_str());
    expected += "\r\n" + long_line + "\r\n";
    dos->print("%d files offline", 100);
    expected += "100 files offline";
  }
  close(handle);
  EXPECT_EQ(drive.read_file("console.txt"), expected);
}

// The bytes available on the terminal's other side within a generous wait.
std::string read_terminal(int handle, size_t size) {
  std::string text;
  while (text.size() < size) {
    pollfd ready = {handle, POLLIN, 0};
    if (poll(&ready, 1, 10000) != 1) break;
    char buffer[256];
    const ssize_t got = read(handle, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

TEST(Console, OnATerminalEachPrintShowsAtOnce) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
    GTEST_SKIP() << "no pseudo-terminal";
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  // Raw, so that the terminal adds no CR of its own.
  termios mode;
  ASSERT_EQ(tcgetattr(terminal, &mode), 0);
  cfmakeraw(&mode);
  ASSERT_EQ(tcsetattr(terminal, TCSANOW, &mode), 0);
  {
    temp_drive drive;
    std::unique_ptr<dos_system> dos = start_dos(drive.drive_map(), terminal);
    dos->print("Getting offline files in %s... ", "T:\\FILES.FMS");
    EXPECT_EQ(read_terminal(master, 41), "Getting offline files in T:\\FILES.FMS... ");
    dos->write_console("|\b", 2);
    EXPECT_EQ(read_terminal(master, 2), "|\b");
    dos->print("%d files offline\n", 0);
    EXPECT_EQ(read_terminal(master, 17), "0 files offline\r\n");
  }
  close(terminal);
  close(master);
}

}  // namespace
