// The folders a run walks are walked once and kept: what a link led to
// stays where the run works, a folder listed again shows what was added,
// and nothing is left open when the services end.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "temp_drive.h"

namespace {

namespace fs = std::filesystem;

size_t open_handles() {
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

std::vector<std::string> find_all(dos_services& dos, const char* spec) {
  std::vector<std::string> names;
  dos_find find;
  for (bool found = dos.search.find_first(spec, find); found; found = dos.search.find_next(find))
    names.push_back(find.name());
  return names;
}

// A link judged on the way is not judged again: once a run has gone
// through it, another target swapped in cannot lead the run's later opens
// elsewhere.
TEST(WalkedFolders, WhereALinkLedStaysWhereTheRunWorks) {
  temp_drive drive;
  drive.write_file("first/one.txt", "first one\n");
  drive.write_file("first/two.txt", "first two\n");
  drive.write_file("second/one.txt", "second one\n");
  drive.write_file("second/two.txt", "second two\n");
  fs::create_directory_symlink("first", drive.host("cur"));
  EXPECT_EQ(drive.first_line("T:\\CUR\\ONE.TXT"), "first one\n");
  fs::remove(drive.host("cur"));
  fs::create_directory_symlink("second", drive.host("cur"));
  EXPECT_EQ(drive.first_line("T:\\CUR\\TWO.TXT"), "first two\n");
}

// A folder is kept open once listed; a file created in it since is in the
// next listing.
TEST(WalkedFolders, AFolderListedAgainShowsAFileAddedSince) {
  temp_drive drive;
  drive.write_file("dir/old.txt", "x");
  EXPECT_EQ(find_all(drive.dos(), "T:\\DIR\\*.*"), std::vector<std::string>{"OLD.TXT"});
  std::unique_ptr<dos_output_file> file;
  ASSERT_TRUE(drive.dos().outputs.create("T:\\DIR\\NEW.TXT", dos_file_mode::text, file).ok());
  file->write_text("y\n", 2);
  ASSERT_TRUE(file->close().ok());
  EXPECT_EQ(find_all(drive.dos(), "T:\\DIR\\*.*"),
            (std::vector<std::string>{"NEW.TXT", "OLD.TXT"}));
}

// Every handle of the walked folders is closed with them, and none that
// another part opened among them.
TEST(WalkedFolders, NoHandleStaysOpenWhenTheServicesEnd) {
  const size_t before = open_handles();
  int among = -1;
  {
    temp_drive drive;
    drive.write_file("a/b/c/list.txt", "x\n");
    drive.write_file("a/b/d/e.txt", "x\n");
    fs::create_directory_symlink("b", drive.host("a/link"));
    find_all(drive.dos(), "T:\\A\\B\\C\\*.*");
    among = open("/dev/null", O_RDONLY | O_CLOEXEC);
    find_all(drive.dos(), "T:\\A\\LINK\\D\\*.*");
    EXPECT_EQ(drive.first_line("T:\\A\\B\\C\\LIST.TXT"), "x\n");
    std::unique_ptr<dos_binary_file> binary;
    ASSERT_TRUE(drive.dos().inputs.open_binary_update("T:\\A\\B\\D\\E.TXT", binary).ok());
    ASSERT_TRUE(binary->close().ok());
  }
  EXPECT_EQ(fcntl(among, F_GETFD), FD_CLOEXEC);
  ::close(among);
  EXPECT_EQ(open_handles(), before);
}

// A run over more folders than a process may hold open keeps some and
// walks the others again: every folder is listed, and every file found.
TEST(WalkedFolders, MoreFoldersThanHandlesAreAllListed) {
  rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  temp_drive drive;
  const int folders = 600;
  for (int i = 0; i < folders; ++i)
    drive.write_file("D" + std::to_string(i) + "/F" + std::to_string(i) + ".TXT", "x\n");
  rlimit low = before;
  low.rlim_cur = 400;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  int found = 0;
  for (int i = 0; i < folders; ++i) {
    const std::string folder = "T:\\D" + std::to_string(i);
    found += static_cast<int>(find_all(drive.dos(), (folder + "\\*.*").c_str()).size());
    found += drive.first_line(folder + "\\F" + std::to_string(i) + ".TXT") == "x\n";
  }
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
  EXPECT_EQ(found, 2 * folders);
}

}  // namespace
