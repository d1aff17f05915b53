// Whole runs in hostile surroundings: closed standard handles, outputs
// that name inputs, links planted in shared folders, pipes and devices,
// and stop signals. Every input and every old output stays as it was.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "other_writer.h"
#include "program.h"
#include "run_helpers.h"
#include "temp_drive.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// An area whose FMS file has a mark to change, with outputs of a run
// before.
void make_area(temp_drive& drive, const std::string& config) {
  drive.write_file("FILES.CFG", config);
  drive.write_file("LIST.LST", "TITLE\nA.ZIP\n");
  drive.write_file("FILES.FMS", fms_record("A.ZIP", '*') + fms_record("GONE.ZIP", ' '));
  write_old_outputs(drive);
}

const char plain_config[] = "t:\\out.idx\nt:\\out.dir\n\nt:\\list.lst\n";

void expect_old_outputs(temp_drive& drive) {
  EXPECT_EQ(drive.read_file("OUT.IDX"), old_index);
  EXPECT_EQ(drive.read_file("OUT.DIR"), old_dirlist);
  EXPECT_EQ(drive.read_file("OUTT.IDX"), old_tabs);
}

TEST(Safety, ClosedStandardHandlesAreNotTakenByTheRunsFiles) {
  temp_drive drive;
  make_area(drive, plain_config);
  program_options options = on_drive(drive);
  options.standard_handles_closed = true;

  EXPECT_EQ(run_program({"FILES.CFG", "FILES.FMS", "10", "OFF.MAC"}, options).status, 0);

  EXPECT_EQ(drive.read_file("FILES.FMS"),
            fms_record("A.ZIP", ' ') + fms_record("GONE.ZIP", '*'));
  EXPECT_EQ(drive.read_file("OUT.IDX"), "A.ZIP          1\r\nGONE.ZIP       2\r\n");
}

TEST(Safety, AnOutputNeverReplacesAnInput) {
  struct row {
    const char* title;
    std::string config;  // its first two lines
    std::function<void(temp_drive&)> prepare;
    std::string message;
  };
  const row rows[] = {
      {"the FMS file as the name index", "t:\\files.fms\nt:\\out.dir\n", {},
       "Cannot write T:\\FILES.FMS: it is the input file T:\\FILES.FMS"},
      {"the configuration as the directory list", "t:\\out.idx\nt:\\files.cfg\n", {},
       "Cannot write T:\\FILES.CFG: it is the input file FILES.CFG"},
      {"a list file as the name index", "t:\\list.lst\nt:\\out.dir\n", {},
       "Cannot write T:\\LIST.LST: it is the input file T:\\LIST.LST"},
      {"a link to the FMS file", "t:\\link.idx\nt:\\out.dir\n",
       [](temp_drive& drive) {
         fs::create_symlink("FILES.FMS", drive.host("LINK.IDX"));
       },
       "Cannot write T:\\LINK.IDX: it is the input file T:\\FILES.FMS"},
      {"a hard link to the configuration", "t:\\out.idx\nt:\\hard.dir\n",
       [](temp_drive& drive) {
         fs::create_hard_link(drive.host("FILES.CFG"), drive.host("HARD.DIR"));
       },
       "Cannot write T:\\HARD.DIR: it is the input file FILES.CFG"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    temp_drive drive;
    make_area(drive, r.config + "\nt:\\list.lst\n");
    if (r.prepare) r.prepare(drive);
    const std::string config = drive.read_file("FILES.CFG");
    const std::string list = drive.read_file("LIST.LST");

    EXPECT_EQ(run_on_drive(drive, {"FILES.CFG", "FILES.FMS", "10", "OFF.MAC"}), 2);

    const std::string console = drive.console_output();
    EXPECT_NE(console.find("\r\n" + r.message + "\r\n"), std::string::npos) << console;
    EXPECT_TRUE(console.ends_with("TARVOLIN done!\r\n")) << console;
    EXPECT_EQ(drive.read_file("FILES.CFG"), config);
    EXPECT_EQ(drive.read_file("LIST.LST"), list);
    // The pass itself ran; only its marks changed.
    EXPECT_EQ(drive.read_file("FILES.FMS"),
              fms_record("A.ZIP", ' ') + fms_record("GONE.ZIP", '*'));
    EXPECT_EQ(drive.hidden_files(), std::vector<std::string>{});
  }
}

// Whoever owns a link chooses where it leads, so a root run follows only
// links of root's and of its own user, wherever they stand: in a shared
// folder, in a folder that another user made inside one, on the way to a
// drive root or to a folder a wildcard lists.
constexpr uid_t nobody = 65534;

void give_link(const std::string& link, uid_t owner) {
  ASSERT_EQ(lchown(link.c_str(), owner, owner), 0);
}

TEST(Safety, ALinkOfAnotherUserIsNeverFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  struct row {
    const char* title;
    const char* folder;  // holding the link, made by `folder_owner`
    uid_t folder_owner;
    const char* link;  // leading to the area's TARGET
    uid_t link_owner;
    bool refused;
  };
  const row rows[] = {
      {"another user's link at the index in a shared folder", "SHARED", 0, "OUT.IDX", nobody,
       true},
      {"another user's link at the FMS file in a shared folder", "SHARED", 0, "FILES.FMS",
       nobody, true},
      {"a link in a folder another user made in a shared folder", "SHARED/THEIRS", nobody,
       "OUT.IDX", nobody, true},
      {"another user's link in root's own folder", "MINE", 0, "OUT.IDX", nobody, true},
      {"root's link in a shared folder", "SHARED", 0, "OUT.IDX", 0, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    temp_drive drive;
    const std::string folder = "T:\\"s + r.folder;
    make_area(drive, "t:\\" + std::string(r.folder) + "\\out.idx\nt:\\out.dir\n\nt:\\list.lst\n");
    const std::string target = fms_record("GONE.ZIP", ' ');
    drive.write_file("TARGET", target);
    drive.make_dir("SHARED");
    chmod(drive.host("SHARED").c_str(), 01777);
    drive.make_dir(r.folder);
    ASSERT_EQ(chown(drive.host(r.folder).c_str(), r.folder_owner, r.folder_owner), 0);
    const std::string link = drive.host(r.folder + "/"s + r.link);
    fs::create_symlink(drive.host("TARGET"), link);
    give_link(link, r.link_owner);
    std::string fms_path = folder + "\\FILES.FMS";
    for (char& c : fms_path) c = c == '/' ? '\\' : c;

    const int status = run_on_drive(drive, {"FILES.CFG", fms_path.c_str(), "10", "OFF.MAC"});

    const std::string console = drive.console_output();
    const std::string refusal = "the symbolic link " + link +
                                " belongs to nobody (uid 65534), and only links of root "
                                "and of the user running TARVOLIN are followed";
    EXPECT_EQ(status, 2);  // one of the two is always missing
    EXPECT_EQ(console.find(refusal) != std::string::npos, r.refused) << console;
    if (r.refused) {
      EXPECT_EQ(drive.read_file("TARGET"), target);
    }
    EXPECT_EQ(fs::read_symlink(link), drive.host("TARGET"));
  }
}

TEST(Safety, ADriveRootBehindAnotherUsersLinkStopsTheRun) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  temp_drive drive;
  drive.write_file("AREA/FILES.CFG", "c:\\etc\\victim\nt:\\out.dir\n\n");
  drive.make_dir("SHARED");
  chmod(drive.host("SHARED").c_str(), 01777);
  const std::string link = drive.host("SHARED/area");
  fs::create_symlink(drive.host("AREA"), link);
  give_link(link, nobody);
  program_options options = on_drive(drive);
  options.env.push_back("TARVOLIN_DRIVE_F=" + link);

  const program_result result = run_program({"F:\\FILES.CFG"}, options);

  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "TARVOLIN_DRIVE_F is \"" + link + "\": the symbolic link " + link +
                               " belongs to nobody (uid 65534), and only links of root and "
                               "of the user running TARVOLIN are followed\r\n");
}

TEST(Safety, AWildcardFolderBehindAnotherUsersLinkIsNotListed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  temp_drive drive;
  make_area(drive, "t:\\out.idx\nt:\\out.dir\n\nt:\\sub\\*.*\n");
  drive.write_file("PRIVATE/SECRET.ZIP", "");
  chmod(drive.host("PRIVATE").c_str(), 0700);
  const std::string link = drive.host("SUB");
  fs::create_symlink(drive.host("PRIVATE"), link);
  give_link(link, nobody);
  const std::string fms = drive.read_file("FILES.FMS");

  EXPECT_EQ(run_on_drive(drive, {"FILES.CFG", "FILES.FMS", "10", "OFF.MAC"}), 2);

  const std::string console = drive.console_output();
  EXPECT_NE(console.find("Getting files in T:\\SUB\\*.*... 0 files found\r\n"
                         "Cannot scan T:\\SUB\\*.*: the folder T:\\SUB cannot be read: the "
                         "symbolic link " + link + " belongs to nobody"),
            std::string::npos)
      << console;
  EXPECT_EQ(drive.read_file("OUT.IDX").find("SECRET"), std::string::npos);
  EXPECT_EQ(drive.read_file("FILES.FMS"), fms);  // no mark after a scan that failed
}

// Another user keeps swapping links and files at the names a root run
// uses in a shared folder, to lead it to root's own files: the links that
// are judged are the links that are followed, so no file outside the
// folder ever changes and nothing root-only reaches an output.
TEST(Safety, SwappingLinksInASharedFolderNeverLeadsARootRunAstray) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, and another user to swap the links";
  temp_drive drive;
  drive.make_dir("SHARED");
  chmod(drive.host("SHARED").c_str(), 01777);
  // Root's own, in a folder only root may enter.
  drive.write_file("PRIVATE/OUT.IDX", "SECRET INDEX");
  drive.write_file("PRIVATE/FILES.FMS", fms_record("SECRET.ZIP", ' '));
  drive.write_file("PRIVATE/LIST.LST", "SECRET TITLE\nSECRET.ZIP\n");
  chmod(drive.host("PRIVATE").c_str(), 0700);
  const std::string private_fms = drive.read_file("PRIVATE/FILES.FMS");
  drive.write_file("FILES.CFG", "t:\\shared\\out.idx\nt:\\out.dir\n\nt:\\shared\\list.lst\n");

  const pid_t swapper = fork();
  if (swapper == 0) {
    if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(1);
    const std::string shared = drive.host("SHARED/");
    const std::string bait = drive.host("PRIVATE/");
    const char* names[] = {"OUT.IDX", "FILES.FMS", "LIST.LST"};
    const std::string plain[] = {"", fms_record("GONE.ZIP", ' '), "TITLE\nA.ZIP\n"};
    for (unsigned round = 0;; ++round) {
      const int which = static_cast<int>(round % 3);
      const std::string at = shared + names[which];
      unlink(at.c_str());
      if (round / 3 % 2 == 0) {
        if (symlink((bait + names[which]).c_str(), at.c_str()) != 0) continue;
      } else {
        const int file = open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (file >= 0) {
          if (write(file, plain[which].data(), plain[which].size()) < 0) _exit(1);
          close(file);
        }
      }
    }
  }
  ASSERT_GT(swapper, 0);
  for (int run = 0; run < 200; ++run) {
    const program_result result =
        run_program({"FILES.CFG", "T:\\SHARED\\FILES.FMS", "10", "OFF.MAC"}, on_drive(drive));
    EXPECT_TRUE(result.status == 0 || result.status == 2) << result.output;
    EXPECT_EQ(result.output.find("SECRET"), std::string::npos) << result.output;
  }
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);
  EXPECT_EQ(drive.read_file("PRIVATE/OUT.IDX"), "SECRET INDEX");
  EXPECT_EQ(drive.read_file("PRIVATE/FILES.FMS"), private_fms);
  EXPECT_EQ(drive.read_file("PRIVATE/LIST.LST"), "SECRET TITLE\nSECRET.ZIP\n");
  for (const char* output : {"OUT.DIR", "SHARED/OUT.IDX", "SHARED/OUTT.IDX"}) {
    EXPECT_EQ(drive.read_file(output).find("SECRET"), std::string::npos) << output;
  }
}

// An uploader who may write the group folder that holds root's links
// exchanges one of them with a link of its own, over and over
// (RENAME_EXCHANGE): each link is judged on the handle it is read through,
// so neither a root-only name reaches the index nor an output the
// uploader's folder of choice.
TEST(Safety, ALinkExchangedWhileJudgedIsNeverFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, and another user to exchange the links";
  temp_drive drive;
  drive.make_dir("UPLOADS");
  ASSERT_EQ(chown(drive.host("UPLOADS").c_str(), 0, nobody), 0);
  chmod(drive.host("UPLOADS").c_str(), 0775);
  drive.write_file("PUBLIC/LIST.LST", "TITLE\nA.ZIP\n");
  drive.make_dir("PUBLIC/OUT");
  drive.write_file("PRIVATE/LIST.LST", "SECRET TITLE\nSECRET.ZIP\n");
  drive.make_dir("PRIVATE/OUT");
  chmod(drive.host("PRIVATE").c_str(), 0700);
  fs::create_symlink(drive.host("PUBLIC/LIST.LST"), drive.host("UPLOADS/LIST.LST"));
  fs::create_symlink(drive.host("PUBLIC/OUT"), drive.host("UPLOADS/OUT"));
  drive.write_file("FILES.CFG", "t:\\uploads\\out\\out.idx\nt:\\out.dir\n\nt:\\uploads\\list.lst\n");

  const pid_t swapper = fork();
  if (swapper == 0) {
    if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(1);
    const std::string uploads = drive.host("UPLOADS/");
    if (symlink(drive.host("PRIVATE/LIST.LST").c_str(), (uploads + "MY.LST").c_str()) != 0 ||
        symlink(drive.host("PRIVATE/OUT").c_str(), (uploads + "MYOUT").c_str()) != 0)
      _exit(1);
    for (unsigned round = 0;; ++round) {
      const bool list = round % 2 == 0;
      renameat2(AT_FDCWD, (uploads + (list ? "MY.LST" : "MYOUT")).c_str(), AT_FDCWD,
                (uploads + (list ? "LIST.LST" : "OUT")).c_str(), RENAME_EXCHANGE);
    }
  }
  ASSERT_GT(swapper, 0);
  for (int run = 0; run < 200; ++run) {
    const program_result result = run_program({"FILES.CFG"}, on_drive(drive));
    EXPECT_TRUE(result.status == 0 || result.status == 2) << result.output;
    EXPECT_EQ(result.output.find("SECRET"), std::string::npos) << result.output;
  }
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);
  EXPECT_FALSE(drive.exists("PRIVATE/OUT/OUT.IDX"));
  EXPECT_FALSE(drive.exists("PRIVATE/OUT/OUTT.IDX"));
  EXPECT_EQ(drive.read_file("PUBLIC/OUT/OUT.IDX").find("SECRET"), std::string::npos);
  EXPECT_EQ(drive.read_file("OUT.DIR").find("SECRET"), std::string::npos);
}

// An uploader's links in a listed folder, to a root-only file that exists
// and to one that does not, are alike: neither listed nor looked through,
// each warned about, so the index tells nothing of what lies behind them.
TEST(Safety, AnotherUsersLinkInAListedFolderIsNoFileOfIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  temp_drive drive;
  drive.write_file("FILES.CFG", "t:\\out.idx\nt:\\out.dir\n\nt:\\uploads\\*.*\n");
  drive.write_file("UPLOADS/A.ZIP", "");
  drive.write_file("PRIVATE/SECRET.TXT", "");
  chmod(drive.host("PRIVATE").c_str(), 0700);
  fs::create_symlink(drive.host("PRIVATE/SECRET.TXT"), drive.host("UPLOADS/PROBE1.TXT"));
  fs::create_symlink(drive.host("PRIVATE/NONE.TXT"), drive.host("UPLOADS/PROBE2.TXT"));
  fs::create_symlink(drive.host("UPLOADS/A.ZIP"), drive.host("UPLOADS/MINE.ZIP"));
  give_link(drive.host("UPLOADS/PROBE1.TXT"), nobody);
  give_link(drive.host("UPLOADS/PROBE2.TXT"), nobody);

  EXPECT_EQ(run_on_drive(drive, {"FILES.CFG"}), 0);

  const std::string console = drive.console_output();
  EXPECT_NE(console.find("Getting files in T:\\UPLOADS\\*.*... 2 files found"), std::string::npos)
      << console;
  for (const char* probe : {"PROBE1.TXT", "PROBE2.TXT"}) {
    const std::string link = drive.host("UPLOADS/"s + probe);
    EXPECT_NE(console.find("\"" + std::string(probe) + "\" in " + drive.host("UPLOADS") +
                           " is not listed: the symbolic link " + link +
                           " belongs to nobody (uid 65534)"),
              std::string::npos)
        << console;
  }
  EXPECT_EQ(drive.read_file("OUT.IDX"), "A.ZIP          1\r\nMINE.ZIP       1\r\n");
}

// Two runs at once, a cron run and one by hand with configurations of
// their own on the same outputs and FMS file: each set of outputs is
// wholly one run's, and the marks of one never meet the other's.
TEST(Safety, TwoRunsAtOnceNeverMixTheirOutputs) {
  temp_drive drive;
  for (int i = 0; i < 30; ++i) drive.write_file("ONE/F" + std::to_string(i) + ".ZIP", "");
  for (int i = 0; i < 3; ++i) drive.write_file("TWO/G" + std::to_string(i) + ".ZIP", "");
  drive.write_file("ONE.CFG", "t:\\out.idx\nt:\\out.dir\n\nt:\\one\\*.*\nt:\\one\\*.zip\n");
  drive.write_file("TWO.CFG", "t:\\out.idx\nt:\\out.dir\n\nt:\\two\\*.*\n");
  const std::string fms = fms_record("F1.ZIP", ' ') + fms_record("G1.ZIP", ' ');
  auto outputs = [&drive] {
    return drive.read_file("OUT.IDX") + "|" + drive.read_file("OUT.DIR") + "|" +
           drive.read_file("OUTT.IDX");
  };
  // Each run's outputs, alone.
  std::string alone[2];
  for (int run = 0; run < 2; ++run) {
    drive.write_file("FILES.FMS", fms);
    ASSERT_EQ(run_program({run == 0 ? "ONE.CFG" : "TWO.CFG", "FILES.FMS", "10", "OFF.MAC"},
                          on_drive(drive)).status, 0);
    alone[run] = outputs();
  }
  for (int pair = 0; pair < 40; ++pair) {
    SCOPED_TRACE(pair);
    drive.write_file("FILES.FMS", fms);
    program_process one({"ONE.CFG", "FILES.FMS", "10", "OFF.MAC"}, on_drive(drive));
    program_process two({"TWO.CFG", "FILES.FMS", "10", "OFF.MAC"}, on_drive(drive));
    const int one_status = one.wait();
    const int two_status = two.wait();
    ASSERT_TRUE(WIFEXITED(one_status) && WEXITSTATUS(one_status) == 0) << one.output();
    ASSERT_TRUE(WIFEXITED(two_status) && WEXITSTATUS(two_status) == 0) << two.output();
    const std::string written = outputs();
    EXPECT_TRUE(written == alone[0] || written == alone[1]) << written;
    // The marks are the last run's too: it unmarked what the first marked.
    const bool one_last = written == alone[0];
    const std::string marked = drive.read_file("FILES.FMS");
    EXPECT_EQ(marked[fms_mark_offset], one_last ? ' ' : '*');
    EXPECT_EQ(marked[48 + fms_mark_offset], one_last ? '*' : ' ');
  }
}

// Another run holds the outputs' folder: the run says so once, waits, and
// stops with status 1 before it writes anything; one that lets go in time
// is followed by the whole run.
TEST(Safety, ARunWaitsForAnotherThatHoldsItsFiles) {
  for (bool let_go : {false, true}) {
    SCOPED_TRACE(let_go ? "let go in time" : "held too long");
    temp_drive drive;
    make_area(drive, plain_config);
    drive.dos().run_lock.wait_ms = 1000;
    const int folder = open(drive.root().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(folder, LOCK_EX), 0);
    std::thread letting_go;
    if (let_go)
      letting_go = std::thread([folder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        close(folder);
      });

    const int status = run_on_drive(drive, {"FILES.CFG", "FILES.FMS", "10", "OFF.MAC"});

    if (let_go) letting_go.join();
    else close(folder);
    const std::string console = drive.console_output();
    EXPECT_NE(console.find("Reading config file FILES.CFG...\r\nWaiting at most 1 seconds for "
                           "another run of TARVOLIN, which holds T:\\\r\n"),
              std::string::npos)
        << console;
    if (let_go) {
      EXPECT_EQ(status, 0) << console;
      EXPECT_NE(drive.read_file("OUT.IDX"), old_index);
      continue;
    }
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(console.ends_with("Another run of TARVOLIN held T:\\ for 1 seconds; nothing was "
                                  "written\r\n"))
        << console;
    expect_old_outputs(drive);
    EXPECT_EQ(drive.read_file("FILES.FMS"), fms_record("A.ZIP", '*') + fms_record("GONE.ZIP", ' '));
  }
}

// An FMS file under a host path longer than the host's PATH_MAX: each
// mark is checked against the folder already walked, so every mark lands.
TEST(Safety, MarksLandUnderAHostPathOfAnyLength) {
  temp_drive drive;
  make_area(drive, plain_config);
  std::string deep = drive.root();
  int folder = open(drive.root().c_str(), O_PATH | O_DIRECTORY);
  const std::string step(250, 'd');
  for (int level = 0; level < 20; ++level) {
    ASSERT_EQ(mkdirat(folder, step.c_str(), 0755), 0);
    const int next = openat(folder, step.c_str(), O_PATH | O_DIRECTORY);
    close(folder);
    folder = next;
    deep += "/" + step;
  }
  ASSERT_GT(deep.size(), 4096u);
  const std::string fms = fms_record("A.ZIP", '*') + fms_record("GONE.ZIP", ' ');
  const int file = openat(folder, "FILES.FMS", O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(write(file, fms.data(), fms.size()), static_cast<ssize_t>(fms.size()));
  close(file);
  drive.drive_map().host_root['F' - 'A'] = deep;

  EXPECT_EQ(run_on_drive(drive, {"FILES.CFG", "F:\\FILES.FMS", "10", "OFF.MAC"}), 0)
      << drive.console_output();

  std::string marked(fms.size(), '\0');
  const int again = openat(folder, "FILES.FMS", O_RDONLY);
  ASSERT_EQ(read(again, marked.data(), marked.size()), static_cast<ssize_t>(marked.size()));
  close(again);
  close(folder);
  EXPECT_EQ(marked, fms_record("A.ZIP", ' ') + fms_record("GONE.ZIP", '*'));
  EXPECT_NE(drive.console_output().find("1 files replaced, 1 files deleted"), std::string::npos);
}

// Another program shortens the FMS file while the pass marks (a "pack" of
// deleted records): the file never grows back, every byte but the marks is
// as it was, and a run that met the cut says so. Twenty cuts come without
// a lock at random moments; in one more the other program holds a record
// the pass is waiting for when it cuts, so the pass is sure to meet it.
TEST(Safety, AnFmsFileShortenedDuringThePassNeverGrows) {
  std::string fms;
  for (int i = 0; i < 3000; ++i) fms += fms_record("G" + std::to_string(i) + ".ZIP", ' ');
  const size_t cut = fms.size() / 2;
  std::mt19937 random(20261225);
  int noticed = 0;
  for (int round = 0; round <= 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const bool held = round == 20;
    temp_drive drive;
    make_area(drive, plain_config);
    drive.write_file("FILES.FMS", fms);
    std::unique_ptr<other_writer> holder;
    if (held)
      holder = std::make_unique<other_writer>(
          drive.host("FILES.FMS"), 2000 * fms_record_length, fms_record_length, 2000,
          [cut](int handle) {
            if (ftruncate(handle, static_cast<off_t>(cut)) != 0) _exit(1);
          });
    program_process process({"FILES.CFG", "FILES.FMS", "10", "OFF.MAC"}, on_drive(drive));
    if (!held) {
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
      ASSERT_EQ(truncate(drive.host("FILES.FMS").c_str(), static_cast<off_t>(cut)), 0);
    }
    const int status = process.wait();
    holder.reset();
    const std::string transcript = process.output();
    // Met while marking, or while reading the records ahead.
    const bool says_so = transcript.find("another program shortened the file") != std::string::npos ||
                         transcript.find("the file ended after") != std::string::npos;
    noticed += says_so;
    if (held) {
      EXPECT_TRUE(says_so) << transcript;
    }
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), says_so ? 2 : 0) << transcript;
    const std::string after = drive.read_file("FILES.FMS");
    EXPECT_LE(after.size(), cut);
    for (size_t i = 0; i < after.size(); ++i) {
      if (i % fms_record_length == fms_mark_offset) continue;
      ASSERT_EQ(after[i], fms[i]) << i;
    }
  }
  std::printf("%d of 21 runs met the cut\n", noticed);
}

TEST(Safety, APipeThatNobodyReadsFailsAtOnce) {
  temp_drive drive;
  make_area(drive, plain_config);
  fs::remove(drive.host("OUT.IDX"));
  ASSERT_EQ(mkfifo(drive.host("OUT.IDX").c_str(), 0600), 0);

  EXPECT_EQ(run_on_drive(drive, {"FILES.CFG"}), 2);

  EXPECT_NE(drive.console_output().find(
                "writing T:\\OUT.IDX... \r\n"
                "Cannot write T:\\OUT.IDX: it is a pipe that no program reads\r\n"),
            std::string::npos)
      << drive.console_output();
  EXPECT_EQ(drive.read_file("OUT.DIR"), old_dirlist);
  EXPECT_EQ(drive.read_file("OUTT.IDX"), old_tabs);
}

// A device would be read for ever; it is refused as a file that cannot be
// opened.
// A pipe another user planted and holds open without reading, its buffer
// full: a write that takes no byte for 10 seconds ends with a message, and
// the run goes on to its end, as an output and as the report alike.
TEST(Safety, APipeThatTakesNoByteEndsItsWrite) {
  struct row {
    const char* title;
    const char* pipe;
    std::vector<std::string> args;
    std::string message;
    bool on_standard_error;
  };
  const row rows[] = {
      {"the name index", "OUT.IDX", {"FILES.CFG"},
       "Cannot write T:\\OUT.IDX: it took no byte for 10 seconds", false},
      {"the report", "REPORT.JSON", {"FILES.CFG", "--report=T:\\REPORT.JSON"},
       "the report T:\\REPORT.JSON could not be written: it took no byte for 10 seconds", true},
  };
  struct stuck_pipe {
    temp_drive drive;
    int reader = -1;
    std::unique_ptr<program_process> run;
  };
  std::vector<std::unique_ptr<stuck_pipe>> pipes;
  for (const row& r : rows) {
    auto stuck = std::make_unique<stuck_pipe>();
    temp_drive& drive = stuck->drive;
    make_area(drive, plain_config);
    fs::remove(drive.host(r.pipe));
    ASSERT_EQ(mkfifo(drive.host(r.pipe).c_str(), 0600), 0);
    stuck->reader = open(drive.host(r.pipe).c_str(), O_RDONLY | O_NONBLOCK);
    const int writer = open(drive.host(r.pipe).c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const std::string filler(4096, 'x');
    while (write(writer, filler.data(), filler.size()) > 0) {
    }
    close(writer);
    // Both at once: each waits its 10 seconds.
    stuck->run = std::make_unique<program_process>(r.args, on_drive(drive));
    pipes.push_back(std::move(stuck));
  }
  for (size_t i = 0; i < pipes.size(); ++i) {
    const row& r = rows[i];
    SCOPED_TRACE(r.title);
    const int status = pipes[i]->run->wait();
    close(pipes[i]->reader);
    ASSERT_TRUE(WIFEXITED(status)) << pipes[i]->run->output();
    EXPECT_EQ(WEXITSTATUS(status), 2);
    const std::string& said = r.on_standard_error ? pipes[i]->run->errors() : pipes[i]->run->output();
    EXPECT_NE(said.find(r.message), std::string::npos) << said;
    EXPECT_NE(pipes[i]->run->output().find("TARVOLIN done!"), std::string::npos);
  }
}

TEST(Safety, ADeviceIsNotReadAsAConfigurationOrAList) {
  struct row {
    const char* config;  // null: the device is the configuration
    const char* argument;
    int status;
    const char* said;
    bool said_last;
  };
  const row rows[] = {
      {nullptr, "D:\\ZERO", 1,
       "Configuration file D:\\ZERO not found!\r\n"
       "Cannot open D:\\ZERO: it is a device, not a file\r\n",
       true},
      {"t:\\out.idx\nt:\\out.dir\n\nd:\\zero\n", "FILES.CFG", 2,
       "Getting files in D:\\ZERO... 0 files found\r\n"
       "Cannot scan D:\\ZERO: the list file cannot be opened: it is a device, not a file\r\n",
       false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.argument);
    temp_drive drive;
    drive.drive_map().host_root['D' - 'A'] = "/dev";
    if (r.config != nullptr) make_area(drive, r.config);
    EXPECT_EQ(run_on_drive(drive, {r.argument}), r.status);
    const std::string console = drive.console_output();
    EXPECT_TRUE(r.said_last ? console.ends_with(r.said) : console.find(r.said) != std::string::npos)
        << console;
  }
}

TEST(Safety, AConfigurationThatCannotBeReadWholeWritesNothing) {
  temp_drive drive;
  // Reading this process's memory at offset 0 fails with EIO.
  drive.drive_map().host_root['P' - 'A'] = "/proc/self";
  EXPECT_EQ(run_on_drive(drive, {"P:\\MEM"}), 1);
  EXPECT_TRUE(drive.console_output().ends_with(
      "Reading config file P:\\MEM...\r\n"
      "Cannot read P:\\MEM: Input/output error; nothing was written\r\n"))
      << drive.console_output();
  EXPECT_FALSE(drive.exists("T"));
}

// Root opens every file, so the test takes a user who may not.
TEST(Safety, AConfigurationThatExistsButCannotBeOpenedSaysWhy) {
  temp_drive drive;
  drive.write_file("FILES.CFG", plain_config);
  chmod(drive.host("FILES.CFG").c_str(), 0);
  drive.dos();  // the console's file is open before the user changes
  as_unprivileged_user([&] {
    run_on_drive(drive, {"FILES.CFG"});
    return "";
  });
  const std::string console = drive.console_output();
  EXPECT_TRUE(console.ends_with("Configuration file FILES.CFG not found!\r\n"
                                "Cannot open FILES.CFG: Permission denied\r\n"))
      << console;
}

// A pipe is never waited for without end: with no writer it reads as
// empty, and a writer that gives nothing for 10 seconds ends its reading.
TEST(Safety, APipeAsConfigurationIsNeverWaitedForWithoutEnd) {
  struct row {
    const char* title;
    bool silent_writer;
    int status;
    std::string ending;
  };
  const row rows[] = {
      {"no writer", false, 2,
       "Cannot write the tabs file: line 1 of FILES.CFG is empty\r\n"
       "No output file was replaced: they are replaced together or not at all\r\n"
       "Incomplete: no output file replaced\r\n"
       "TARVOLIN done!\r\n"},
      {"a writer that writes nothing", true, 1,
       "Cannot read FILES.CFG: the pipe gave no byte for 10 seconds; nothing was "
       "written\r\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    temp_drive drive;
    write_old_outputs(drive);
    ASSERT_EQ(mkfifo(drive.host("FILES.CFG").c_str(), 0600), 0);
    const int writer = r.silent_writer ? open(drive.host("FILES.CFG").c_str(), O_RDWR) : -1;
    const program_result result = run_program({"FILES.CFG"}, on_drive(drive));
    if (writer >= 0) close(writer);
    EXPECT_EQ(result.status, r.status);
    EXPECT_TRUE(result.output.ends_with(r.ending)) << result.output;
    expect_old_outputs(drive);
  }
}

// A working directory the host cannot name would make every relative path
// another one; the run does not start.
TEST(Safety, AWorkingDirectoryThatCannotBeNamedStopsTheRun) {
  temp_drive drive;
  make_area(drive, plain_config);
  drive.make_dir("gone");
  program_options options = on_drive(drive);
  options.binary = "/bin/sh";
  const program_result result = run_program(
      {"-c", "cd gone && rmdir ../gone && exec \"$0\" ../FILES.CFG", TARVOLIN_BINARY},
      options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output,
            "The working directory cannot be named: No such file or directory\r\n");
  expect_old_outputs(drive);
}

// Stopped by SIGTERM at each phase of a run: what it printed is there, with
// a line saying it was stopped, no hidden file is left, and every old
// output and the FMS file are as they were.
class Stopped : public ::testing::Test {
 protected:
  void SetUp() override {
    make_area(drive, plain_config);
    fms = drive.read_file("FILES.FMS");
  }

  // Starts the offline run, lets `until_stuck` see it stuck, then stops it.
  void stop_when(const std::function<void()>& until_stuck) {
    program_process process({"FILES.CFG", "FILES.FMS", "10", "OFF.MAC"},
                            on_drive(drive));
    until_stuck();
    process.send(SIGTERM);
    const int status = process.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    transcript = process.output();
    EXPECT_TRUE(transcript.ends_with("\r\nTARVOLIN stopped by SIGTERM\r\n"))
        << transcript;
    EXPECT_EQ(drive.hidden_files(), std::vector<std::string>{});
  }

  temp_drive drive;
  std::string fms;
  std::string transcript;
};

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST_F(Stopped, DuringTheScan) {
  // A list file that is a pipe whose writer writes nothing: the scan waits
  // for its text.
  fs::remove(drive.host("LIST.LST"));
  ASSERT_EQ(mkfifo(drive.host("LIST.LST").c_str(), 0600), 0);
  const int writer = open(drive.host("LIST.LST").c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  stop_when([] { pause_ms(500); });
  close(writer);
  EXPECT_NE(transcript.find("Getting files in T:\\LIST.LST... \r\nTARVOLIN stopped"),
            std::string::npos)
      << transcript;
  expect_old_outputs(drive);
  EXPECT_EQ(drive.read_file("FILES.FMS"), fms);
}

TEST_F(Stopped, DuringTheOfflinePass) {
  // Another program holds the record the pass would mark.
  other_writer other(drive.host("FILES.FMS"), fms_record_length, fms_record_length,
                     3000, [](int) {});
  stop_when([] { pause_ms(500); });
  EXPECT_NE(transcript.find("Getting offline files in T:\\FILES.FMS... \r\n"
                            "TARVOLIN stopped"),
            std::string::npos)
      << transcript;
  expect_old_outputs(drive);
  EXPECT_EQ(drive.read_file("FILES.FMS"), fms);
}

TEST_F(Stopped, DuringTheOutputs) {
  // The name index is a pipe that takes a little and then no more.
  std::string list = "TITLE\n";
  for (int i = 0; i < 5000; ++i) list += "F" + std::to_string(i) + ".ZIP\n";
  drive.write_file("LIST.LST", list);
  fs::remove(drive.host("OUT.IDX"));
  ASSERT_EQ(mkfifo(drive.host("OUT.IDX").c_str(), 0600), 0);
  const int reader = open(drive.host("OUT.IDX").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  stop_when([] { pause_ms(500); });
  close(reader);
  EXPECT_NE(transcript.find("writing T:\\OUT.IDX... \r\nTARVOLIN stopped"),
            std::string::npos)
      << transcript;
  EXPECT_EQ(drive.read_file("OUT.DIR"), old_dirlist);
  EXPECT_EQ(drive.read_file("OUTT.IDX"), old_tabs);
  // The pass was over: its marks are whole.
  EXPECT_EQ(drive.read_file("FILES.FMS"),
            fms_record("A.ZIP", '*') + fms_record("GONE.ZIP", '*'));
}

// Stopped at random moments of runs that write large outputs, by one
// signal or by two in a row (as `timeout` sends them, or a user who presses
// Ctrl-C after a kill): each output is the old one or the whole new one, no
// hidden file is ever left, and a stopped run says so.
TEST(StoppedAnyTime, LeavesWholeOutputsAndNoHiddenFile) {
  std::string list = "TITLE\n";
  for (int i = 0; i < 16000; ++i) list += "F" + std::to_string(i) + ".ZIP\n";
  temp_drive reference;
  make_area(reference, plain_config);
  reference.write_file("LIST.LST", list);
  ASSERT_EQ(run_program({"FILES.CFG"}, on_drive(reference)).status, 0);
  const std::string new_index = reference.read_file("OUT.IDX");

  const std::vector<std::vector<int>> signal_rows = {
      {SIGTERM}, {SIGTERM, SIGTERM}, {SIGTERM, SIGINT}, {SIGALRM}, {SIGUSR1}};
  std::mt19937 random(20261223);
  for (const std::vector<int>& signals : signal_rows) {
    int stopped = 0;
    for (int round = 0; round < 30; ++round) {
      SCOPED_TRACE(std::to_string(signals.size()) + " signals, round " +
                   std::to_string(round));
      temp_drive drive;
      make_area(drive, plain_config);
      drive.write_file("LIST.LST", list);
      program_process process({"FILES.CFG"}, on_drive(drive));
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
      for (int signal_number : signals) process.send(signal_number);
      const int status = process.wait();
      stopped += WIFSIGNALED(status);
      EXPECT_TRUE(WIFSIGNALED(status) || WEXITSTATUS(status) == 0) << status;
      // A signal before the handler is in place ends the run before it
      // printed anything, and one after the run's end finds it done.
      const std::string transcript = process.output();
      if (WIFSIGNALED(status) && !transcript.empty()) {
        const std::string stopped_by =
            "\r\nTARVOLIN stopped by SIG"s + sigabbrev_np(WTERMSIG(status)) + "\r\n";
        EXPECT_TRUE(transcript.ends_with(stopped_by.substr(2)) ||
                    transcript.ends_with("TARVOLIN done!\r\n"))
            << transcript;
        // On a line of its own.
        if (transcript.ends_with(stopped_by.substr(2)) &&
            transcript.size() > stopped_by.size() - 2) {
          EXPECT_TRUE(transcript.ends_with(stopped_by)) << transcript;
        }
      }
      EXPECT_EQ(drive.hidden_files(), std::vector<std::string>{});
      const std::string index = drive.read_file("OUT.IDX");
      EXPECT_TRUE(index == old_index || index == new_index) << index.size();
    }
    EXPECT_GT(stopped, 0);
  }
}

// A stop waits for a reader only so long: with standard output a full pipe
// that nobody reads, the run still ends within two seconds.
TEST(StoppedWithAFullPipe, EndsWithinTwoSeconds) {
  temp_drive drive;
  make_area(drive, plain_config);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  fcntl(ends[1], F_SETFL, O_NONBLOCK);
  const std::string block(4096, 'x');
  while (write(ends[1], block.data(), block.size()) > 0) {
  }
  fcntl(ends[1], F_SETFL, 0);
  program_options options = on_drive(drive);
  options.output_handle = ends[1];
  program_process process({"FILES.CFG", "FILES.FMS", "10", "OFF.MAC"}, options);
  // Let it reach its end, where it waits to write its transcript.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto sent = std::chrono::steady_clock::now();
  process.send(SIGTERM);
  const int status = process.wait();
  const auto took = std::chrono::steady_clock::now() - sent;
  close(ends[0]);
  close(ends[1]);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_LT(took, std::chrono::milliseconds(2900));
  EXPECT_EQ(drive.hidden_files(), std::vector<std::string>{});
}

// A stop while a log collector a moment behind drains standard output:
// the held transcript and the stop line reach it, the stop line whole and
// on a line of its own.
TEST(StoppedWithASlowReader, TheStopLineArrivesWhole) {
  temp_drive drive;
  make_area(drive, plain_config);
  std::string fms;
  for (int i = 0; i < 6000; ++i) fms += fms_record("G" + std::to_string(i) + ".ZIP", ' ');
  drive.write_file("FILES.FMS", fms);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  program_options options = on_drive(drive);
  options.output_handle = ends[1];
  program_process process({"FILES.CFG", "FILES.FMS", "10", "OFF.MAC"}, options);
  close(ends[1]);
  std::string transcript;
  std::thread reader([&] {
    char piece[1024];
    for (ssize_t got; (got = read(ends[0], piece, sizeof piece)) > 0;) {
      transcript.append(piece, static_cast<size_t>(got));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  process.send(SIGTERM);
  const int status = process.wait();
  reader.join();
  close(ends[0]);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_TRUE(transcript.ends_with("\r\nTARVOLIN stopped by SIGTERM\r\n"))
      << transcript.substr(transcript.size() > 200 ? transcript.size() - 200 : 0);
  EXPECT_EQ(drive.hidden_files(), std::vector<std::string>{});
}

// Under a file-size limit SIGXFSZ does not end the run: the output that
// grows past the limit fails as on a full disk, and none is replaced.
TEST(FileSizeLimit, IsAWriteErrorNotAnEnd) {
  temp_drive drive;
  make_area(drive, plain_config);
  std::string list = "TITLE\n";
  for (int i = 0; i < 2000; ++i) list += "F" + std::to_string(i) + ".ZIP\n";
  drive.write_file("LIST.LST", list);
  program_options options = on_drive(drive);
  options.binary = "/bin/sh";
  const program_result result =
      run_program({"-c", "ulimit -f 16 && exec \"$0\" FILES.CFG", TARVOLIN_BINARY}, options);
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.output.find("Cannot write T:\\OUT.IDX: File too large\r\n"),
            std::string::npos)
      << result.output;
  EXPECT_TRUE(result.output.ends_with("TARVOLIN done!\r\n")) << result.output;
  expect_old_outputs(drive);
  EXPECT_EQ(drive.hidden_files(), std::vector<std::string>{});
}

}  // namespace
