#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/dos.h"
#include "pseudo_terminal.h"
#include "temp_drive.h"

namespace {

dos_code_page page_437() {
  dos_code_page page;
  page.load(437);
  return page;
}

TEST(Console, NewlinesGoOutAsCrLf) {
  temp_drive drive;
  dos_console& dos = drive.dos().console;
  EXPECT_TRUE(dos.at_line_start());
  dos.print("Getting files in %s... ", "T:\\*.*");
  // Also a message that has not ended its line.
  EXPECT_EQ(drive.console_output(), "Getting files in T:\\*.*... ");
  EXPECT_FALSE(dos.at_line_start());
  dos.print("%d files found\n", 3);
  EXPECT_TRUE(dos.at_line_start());
  // An empty message returns before the line state is touched, so the newline printed before it
  // still counts.
  dos.print("%s", "");
  EXPECT_TRUE(dos.at_line_start());
  dos.print("-");
  EXPECT_FALSE(dos.at_line_start());
  EXPECT_EQ(drive.console_output(),
            "Getting files in T:\\*.*... 3 files found\r\n-");
}

TEST(Console, ALongMessageGoesOutWhole) {
  temp_drive drive;
  // The message is 5000 + 1 + 5000 = 10001 bytes, and 10002 once the newline has its CR.
  std::string long_text(5000, 'x');
  drive.dos().console.print("%s\n%s", long_text.c_str(), long_text.c_str());
  EXPECT_EQ(drive.console_output(), long_text + "\r\n" + long_text);
}

TEST(Console, UnformattedTextIsTheSameAsPrintedText) {
  temp_drive drive;
  dos_console& dos = drive.dos().console;
  dos.write("-/", 2);
  EXPECT_FALSE(dos.at_line_start());
  // Print would take the "%d" for a conversion; here it must come out as it stands. The 7 bytes
  // become 9, one CR for each newline.
  dos.write("100%d\n\n", 7);
  EXPECT_TRUE(dos.at_line_start());
  dos.write("", 0);
  EXPECT_TRUE(dos.at_line_start());
  EXPECT_EQ(drive.console_output(), "-/100%d\r\n\r\n");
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
    const dos_code_page page = page_437();
    dos_console console(handle, page);
    console.print("Getting offline files in %s... ", "T:\\FILES.FMS");
    expected += "Getting offline files in T:\\FILES.FMS... ";
    EXPECT_EQ(drive.read_file("console.txt"), "");
    static constexpr char spinner[] = "-\\|/";
    // The steps alone come to 200000 bytes, with a deleted line after every 999th step of a
    // thousand, 100 in all.
    for (int i = 0; i < 100000; ++i) {
      if (i % 1000 == 999) {
        console.print("File deleted:  %12.12s\n", "GAME.ZIP");
        expected += "File deleted:      GAME.ZIP\r\n";
      }
      // There is no NUL at the end, so the size has to go with it. A space follows the spinner
      // character because a backspace would come out as "?" here.
      const char step[2] = {spinner[i % 4], ' '};
      console.write(step, 2);
      expected.append(step, 2);
    }
    const std::string long_line(70000, 'y');
    console.print("\n%s\n", long_line.c_str());
    expected += "\r\n" + long_line + "\r\n";
    console.print("%d files offline", 100);
    // Nothing flushes this last piece but the destructor at the closing brace, which must run
    // before the handle is closed.
    expected += "100 files offline";
  }
  close(handle);
  EXPECT_EQ(drive.read_file("console.txt"), expected);
}

TEST(Console, OnATerminalEachPrintShowsAtOnce) {
  pseudo_terminal terminal;
  if (!terminal.ready()) GTEST_SKIP() << "no pseudo-terminal";
  temp_drive drive;
  const dos_code_page page = page_437();
    dos_console console(terminal.handle(), page);
  console.print("Getting offline files in %s... ", "T:\\FILES.FMS");
  EXPECT_EQ(terminal.read(41), "Getting offline files in T:\\FILES.FMS... ");
  console.show_progress("|\b", 2);
  EXPECT_EQ(terminal.read(2), "|\b");
  console.print("%d files offline\n", 0);
  console.ring_bell();
  EXPECT_EQ(terminal.read(18), "0 files offline\r\n\a");
}

// A record or a name cannot drive the terminal: its control bytes are "?"
// there too, and only the program's own spinner and bell go out as they are.
TEST(Console, OnATerminalANamesControlBytesAreQuestionMarks) {
  pseudo_terminal terminal;
  if (!terminal.ready()) GTEST_SKIP() << "no pseudo-terminal";
  const dos_code_page page = page_437();
  dos_console console(terminal.handle(), page);
  console.print("File deleted:  %12.12s\n", "\x1b[2J\x1b[H\a\b.ZIP");
  console.show_progress("-\b", 2);
  EXPECT_EQ(terminal.read(31), "File deleted:  ?[2J?[H??.ZI\r\n-\b");
}

// A log gets what the terminal would show less the spinner and the bell,
// and "?" for any other control byte but a line end.
TEST(Console, RedirectedTheSpinnerAndTheBellAreLeftOut) {
  temp_drive drive;
  dos_console& dos = drive.dos().console;
  dos.print("Getting offline files in %s... ", "T:\\FILES.FMS");
  dos.show_progress("|\b", 2);
  dos.print("File deleted:  %12.12s\n", "GAME.ZIP");
  dos.show_progress("/\b", 2);
  dos.ring_bell();
  dos.print("not found!");
  dos.ring_bell();
  dos.print("\n\a\b");
  EXPECT_EQ(drive.console_output(),
            "Getting offline files in T:\\FILES.FMS... File deleted:      "
            "GAME.ZIP\r\nnot found!\r\n??");
  EXPECT_TRUE(dos.failure().ok());
}

// The host speaks UTF-8: the page's bytes above 127 are their characters,
// on a terminal and in a log alike.
TEST(Console, ShowsThePagesCharactersInUtf8) {
  struct row {
    const char* title;
    bool terminal;
    std::string shown;
  };
  const row rows[] = {
      {"in a log", false, "File deleted:  \xc3\x9c" "BUNG?.ZIP\r\n"},
      {"on a terminal", true, "File deleted:  \xc3\x9c" "BUNG?.ZIP\r\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    pseudo_terminal terminal;
    if (r.terminal && !terminal.ready()) GTEST_SKIP() << "no pseudo-terminal";
    temp_drive drive;
    const dos_code_page page = page_437();
    std::unique_ptr<dos_console> own;
    dos_console& dos = r.terminal ? *(own = std::make_unique<dos_console>(terminal.handle(), page))
                                  : drive.dos().console;
    dos.print("File deleted:  %s\n", "\x9a" "BUNG\x01.ZIP");  // in 437: \xc3\x9c is Ü
    dos.flush();
    EXPECT_EQ(r.terminal ? terminal.read(r.shown.size()) : drive.console_output(), r.shown);
  }
}

// The run goes on; what could not be written is said once at the end.
TEST(Console, AFailedWriteIsKeptAndTheRestDropped) {
  temp_drive drive;
  // Opening this device succeeds and writing to it fails with ENOSPC, so the error first shows at
  // the flush, not at the print.
  const int handle = open("/dev/full", O_WRONLY);
  ASSERT_GE(handle, 0);
  {
    const dos_code_page page = page_437();
    dos_console console(handle, page);
    console.print("TARVOLIN done!\n");
    console.flush();
    EXPECT_EQ(console.failure().message(), "No space left on device");
    console.print("more\n");
    // With an error kept, flush skips the write and empties the buffer, so the first errno stands.
    console.flush();
    EXPECT_EQ(console.failure().message(), "No space left on device");
  }
  close(handle);
}

}  // namespace
