#include <gtest/gtest.h>

#include <string>

#include "platform/dos.h"
#include "temp_drive.h"

namespace {

TEST(Console, NewlinesGoOutAsCrLfAndEachPrintAtOnce) {
  temp_drive drive;
  dos_system& dos = drive.dos();
  EXPECT_TRUE(dos.console_at_line_start());
  dos.print("Getting files in %s... ", "T:\\*.*");
  // Shown before any newline follows.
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

}  // namespace
