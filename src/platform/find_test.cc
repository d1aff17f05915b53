/*
 * Checks directory searches and the way from a DOS path to a host file, using real files in a
 * temporary folder that serves as drive T:. The Find tests compare the DOS names a search returns,
 * in order; the HostPath tests mostly write a telling text into each file and read it back through
 * a DOS path. Many expected names are literal aliases such as "LONG~D11.TXT", so a change to how
 * aliases are formed makes these tests fail.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "temp_drive.h"

namespace {

namespace fs = std::filesystem;

class Find : public ::testing::Test {
 protected:
  // Collects a whole search into a list. A search that fails and one that matches nothing both
  // give an empty list.
  std::vector<std::string> find_all(const char* spec) {
    std::vector<std::string> names;
    dos_find find;
    for (bool found =
             drive.dos().search.find_first(spec, find);
         found; found = drive.dos().search.find_next(find)) {
      names.push_back(find.name());
    }
    return names;
  }

  void make_socket(const std::string& relative) {
    int handle = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::string path = drive.host(relative);
    // The socket address has a small fixed array for the path, so the length is checked before
    // strcpy fills it.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    // bind creates the socket's entry in the folder, and the entry stays after the handle is
    // closed.
    ASSERT_EQ(
        bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(handle);
  }

  temp_drive drive;
};

using names = std::vector<std::string>;

TEST_F(Find, OrdinaryFilesOnly) {
  drive.write_file("file.txt", "x");
  drive.write_file("ro.txt", "x");
  chmod(drive.host("ro.txt").c_str(), 0444);
  drive.make_dir("sub.dir");
  drive.write_file(".hidden", "x");
  drive.write_file(".hidden.txt", "x");
  ASSERT_EQ(mkfifo(drive.host("pipe").c_str(), 0644), 0);
  make_socket("sock");
  fs::create_symlink("nowhere", drive.host("dangling"));
  fs::create_symlink("file.txt", drive.host("link.txt"));
  fs::create_symlink("sub.dir", drive.host("dirlink"));
  fs::create_symlink("/dev/null", drive.host("device"));
  // What a link leads to decides: "link.txt" reaches an ordinary file and is found, while the
  // links to a folder, to a device and to nothing are left out. A read-only file is still found;
  // names with a leading dot are not.
  EXPECT_EQ(find_all("T:\\*.*"), (names{"FILE.TXT", "LINK.TXT", "RO.TXT"}));
}

TEST_F(Find, MatchesComeInByteOrderOfDosNames) {
  for (const char* name : {"b.txt", "A.TXT", "longer name.txt", "_x.txt",
                           "a1.txt", "Zed", "\xe9t\xe9.txt", "~tilde"}) {
    drive.write_file(name, "x");
  }
  // Bytes compare as unsigned values: "." (0x2E) comes before "1" (0x31), so A.TXT precedes
  // A1.TXT, and "_" (0x5F) follows "Z" (0x5A). The byte 0x90 comes last, where a signed comparison
  // would put it first.
  EXPECT_EQ(find_all("T:\\*.*"),
            (names{"A.TXT", "A1.TXT", "B.TXT", "LONG~D11.TXT", "ZED", "_X.TXT",
                   "~TILDE", "\x90T\x90.TXT"}));
}

// Against a plain sort of the names: names alike in their first 8 bytes,
// or in all but the last, prefixes of each other, bytes above 0x7F.
TEST_F(Find, TheOrderIsThatOfAPlainSortOfTheNames) {
  names expected = {"ABCDEFGH.ZIP", "ABCDEFGH.ZIQ", "ABCDEFGH.ZI", "ABCDEFGH.Z",
                    "ABCDEFGH",     "ABCDEFG",      "ABCDEFGI",    "ABCDEFGH.A",
                    "A.B",          "A",            "AB.C",        "ZZZZZZZZ.ZZZ",
                    "\x90\x90\x90.ZIP", "_",      "0.0",         "ABCDEFGH.ZZ"};
  for (const std::string& name : expected) {
    // The names are written to the host in UTF-8, so that byte 0x90 goes out as É and has to come
    // back from the listing as the same byte.
    const std::string utf8 = drive.dos().code_page.to_utf8(name);
    drive.write_file(utf8.c_str(), "x");
  }
  // std::string compares its characters as unsigned bytes, which is the order the search must
  // give.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(find_all("T:\\*.*"), expected);
}

TEST_F(Find, AnAliasTakesPartInThePatternAndTheOrder) {
  drive.write_file("FILES/new.zip", "x");
  drive.write_file("FILES/new1.zip", "x");
  drive.write_file("FILES/new12.zip", "x");
  drive.write_file("FILES/newer than new.zip", "x");
  drive.write_file("FILES/old.arc", "x");
  // A "?" at the end of the stem also matches no character, so NEW.ZIP is found beside NEW1.ZIP.
  // NEW12.ZIP is one character too long.
  EXPECT_EQ(find_all("T:\\FILES\\NEW?.ZIP"), (names{"NEW.ZIP", "NEW1.ZIP"}));
  // "newer than new.zip" is matched and sorted by its alias: NEWE~XPE.ZIP follows NEW12.ZIP
  // because "1" sorts before "E".
  EXPECT_EQ(find_all("T:\\FILES\\*.ZIP"),
            (names{"NEW.ZIP", "NEW1.ZIP", "NEW12.ZIP", "NEWE~XPE.ZIP"}));
  // Lower case and forward slashes are accepted in a search path.
  EXPECT_EQ(find_all("t:/files/*.arc"), (names{"OLD.ARC"}));
  EXPECT_EQ(find_all("FILES\\OLD.*"), (names{"OLD.ARC"}));
}

TEST_F(Find, NothingToFindFailsAtOnce) {
  drive.write_file("FILES/ONE.ZIP", "x");
  drive.drive_map().host_root['C' - 'A'].clear();
  // In turn: no match in a folder that exists, a missing folder, a file used as a folder, a drive
  // without a root in two spellings, C: with its root cleared above, and a blank for the drive
  // letter.
  for (const char* spec :
       {"T:\\FILES\\*.ARC", "T:\\NOWHERE\\*.*", "T:\\FILES\\ONE.ZIP\\*.*",
        "Q:\\*.*", "Q:*.*", "C:\\*.*", " :\\*.*"}) {
    dos_find find;
    EXPECT_FALSE(drive.dos().search.find_first(spec, find))
        << spec;
  }
}

TEST_F(Find, FindNextFailsAfterTheLastMatch) {
  drive.write_file("ONE.ZIP", "x");
  dos_find find;
  ASSERT_TRUE(drive.dos().search.find_first("T:\\*.*", find));
  EXPECT_STREQ(find.name(), "ONE.ZIP");
  // A failed find_next leaves the position at the end, so asking again fails in the same way.
  EXPECT_FALSE(drive.dos().search.find_next(find));
  EXPECT_FALSE(drive.dos().search.find_next(find));
}

TEST_F(Find, AFileCreatedHereShowsInTheNextSearch) {
  drive.write_file("OLD.TXT", "x");
  // This first search reads the folder before the new file exists, so the second one would miss
  // NEW.TXT if it were answered from that earlier listing.
  EXPECT_EQ(find_all("T:\\*.*"), (names{"OLD.TXT"}));
  std::unique_ptr<dos_output_file> file;
  const dos_status created = drive.dos().outputs.create("T:\\NEW.TXT", dos_file_mode::text, file);
  ASSERT_TRUE(created.ok());
  // The file takes its real name only when close succeeds, so the search has to come after it.
  ASSERT_TRUE(file->close().ok());
  EXPECT_EQ(find_all("T:\\*.*"), (names{"NEW.TXT", "OLD.TXT"}));
}

TEST_F(Find, AliasesStayTheSameFromRunToRun) {
  for (const char* name : {"the first long name.zip", "the second long.zip",
                           "THEFIR~1.ZIP", "the third.zip"}) {
    drive.write_file(name, "x");
  }
  names first_run = find_all("T:\\*.*");
  temp_drive other;
  // The second drive object looks at the same folder but starts with nothing read, so equal
  // results show that the aliases do not depend on an earlier run.
  other.drive_map().host_root['T' - 'A'] = drive.root();
  std::vector<std::string> second_run;
  dos_find find;
  for (bool found = other.dos().search.find_first("T:\\*.*", find); found;
       found = other.dos().search.find_next(find)) {
    second_run.push_back(find.name());
  }
  EXPECT_EQ(first_run, second_run);
  // "THEFIR~1.ZIP" is a valid DOS name on the host already and is kept. It sorts before
  // "THEF~TP2.ZIP" because "I" is below "~".
  EXPECT_EQ(first_run, (names{"THEFIR~1.ZIP", "THEF~TP2.ZIP", "THES~273.ZIP",
                              "THET~11K.ZIP"}));
}

// Which host file a DOS path reaches, told by the file's content.
class HostPath : public ::testing::Test {
 protected:
  std::string content_of(const std::string& path) { return drive.first_line(path); }

  temp_drive drive;
};

TEST_F(HostPath, StepsAreFoundExactlyThenWithoutCaseThenByAlias) {
  drive.write_file("readme.txt", "lower");
  drive.write_file("README.TXT", "upper");
  drive.write_file("ReadMe.Txt", "mixed");
  drive.write_file("Sub Dir/Inner/thisisatest", "deep");
  drive.write_file("caf\xe9.txt", "accent");
  // With three spellings of one name, the exact text wins. "rEADME.tXT" equals none of them and
  // reaches README.TXT, the one that holds the plain DOS name; the other two are also reached by
  // alias. For the accented name, \x82 is é in code page 437 and matches É without regard to case,
  // while \xc9 is neither the host's byte nor a letter of that page.
  const std::pair<const char*, const char*> rows[] = {
      {"T:\\readme.txt", "lower"},
      {"T:\\README.TXT", "upper"},
      {"T:\\ReadMe.Txt", "mixed"},
      {"T:\\rEADME.tXT", "upper"},
      {"T:\\READ~HUP.TXT", "mixed"},
      {"T:\\READ~BGH.TXT", "lower"},
      {"T:\\SUBD~A3Y\\inner\\THIS~3SK", "deep"},
      {"T:\\subd~a3y\\INNER\\this~3sk", "deep"},
      {"T:\\sub dir\\inner\\thisisatest", "deep"},
      // A Latin-1 name, by its bytes and by its DOS form: \x90 is É.
      {"T:\\caf\xe9.txt", "accent"},
      {"T:\\CAF\x90.TXT", "accent"},
      {"T:\\caf\x82.txt", "accent"},
      {"T:\\CAF\xc9.TXT", "(cannot open)"},
      {"T:\\NOWHERE\\README.TXT", "(cannot open)"},
      {"T:\\README.TXT\\X", "(cannot open)"},
  };
  for (const auto& [path, content] : rows) {
    EXPECT_EQ(content_of(path), content) << path;
  }
}

// Names that share their first bytes, or are the start of one another,
// each take an alias of their own.
TEST_F(HostPath, LongNamesAlikeAtTheStartEachTakeTheirOwnAlias) {
  for (const char* name : {"longfil\xe9name.txt", "longfilenamex.a", "longfilename.b",
                           "longfilename.a", "longfilename", "longfilenam.a"}) {
    // Each file holds its own name, so the text read back tells which file an alias reached.
    drive.write_file(name, name);
  }
  // The stems all shorten to "LONG", so only the three characters after "~" tell the files apart,
  // even for the three that share the extension "A".
  const std::pair<const char*, const char*> rows[] = {
      {"T:\\LONG~UVI", "longfilename"},
      {"T:\\LONG~0FA.A", "longfilenam.a"},
      {"T:\\LONG~K0J.A", "longfilename.a"},
      {"T:\\LONG~ITB.A", "longfilenamex.a"},
      {"T:\\LONG~5PI.B", "longfilename.b"},
      {"T:\\LONG~C2S.TXT", "longfil\xe9name.txt"},
  };
  for (const auto& [path, content] : rows) {
    EXPECT_EQ(content_of(path), content) << path;
  }
}

TEST_F(HostPath, SymbolicLinksAreFollowed) {
  drive.write_file("real/data.txt", "through link");
  // The link targets are relative, and the host resolves them from the folder that holds the link.
  fs::create_directory_symlink("real", drive.host("linked"));
  fs::create_symlink("real/data.txt", drive.host("shortcut.txt"));
  EXPECT_EQ(content_of("T:\\LINKED\\DATA.TXT"), "through link");
  EXPECT_EQ(content_of("T:\\SHORTCUT.TXT"), "through link");
}

TEST_F(HostPath, AStepNotFoundKeepsItsText) {
  drive.make_dir("Out Dir");
  std::unique_ptr<dos_output_file> file;
  // The folder step is an alias and must be found as "Out Dir", while NEW.IDX does not exist yet
  // and has to keep its text to become the new file's name.
  const dos_status created = drive.dos().outputs.create("T:\\OUTD~HRW\\NEW.IDX", dos_file_mode::binary, file);
  ASSERT_TRUE(created.ok()) << created.message();
  file->close();
  EXPECT_TRUE(drive.exists("Out Dir/NEW.IDX"));
}

// A created name is its characters in UTF-8: \x90 is É in code page 437.
TEST_F(HostPath, ACreatedFileIsNamedInUtf8) {
  std::unique_ptr<dos_output_file> file;
  const dos_status created = drive.dos().outputs.create("T:\\CAF\x90.IDX", dos_file_mode::binary, file);
  ASSERT_TRUE(created.ok()) << created.message();
  ASSERT_TRUE(file->close().ok());
  EXPECT_TRUE(drive.exists("CAF\xc3\x89.IDX"));
  dos_find find;
  // The search turns the UTF-8 name back into the code page's single byte, so the program sees the
  // name it created.
  ASSERT_TRUE(drive.dos().search.find_first("T:\\*.IDX", find));
  EXPECT_STREQ(find.name(), "CAF\x90.IDX");
}

// A folder that may be searched but not read still leads to the names
// given exactly; only the other ways need its listing.
TEST_F(HostPath, AnExactNameNeedsNoListing) {
  drive.write_file("home/sysop/files.cfg", "exact");
  // Mode 0711 lets other users pass through the folder but not read its names.
  chmod(drive.host("home/sysop").c_str(), 0711);
  drive.dos();  // the console's file is open before the user changes
  // The first path can be opened as it is written. The second differs in case, so "FILES.CFG" can
  // be matched to "files.cfg" only by reading the folder's names.
  const std::string seen = as_unprivileged_user([&] {
    return content_of("T:\\home\\sysop\\files.cfg") + "," +
           content_of("T:\\HOME\\SYSOP\\FILES.CFG");
  });
  chmod(drive.host("home/sysop").c_str(), 0755);
  // Run by another user than the folder's owner, the listing is refused.
  EXPECT_EQ(seen, geteuid() == 0 ? "exact,(cannot open)" : "exact,exact");
}

// Each DOS name a search gives opens its own host file, also where host
// names differ only in case.
TEST_F(HostPath, EachFoundNameOpensItsOwnFile) {
  for (const char* name : {"xt_DSCP.h", "xt_dscp.h", "README.TXT", "readme.txt",
                           "ReadMe.txt", "   ", "plain.zip"})
    drive.write_file(name, name);
  std::vector<std::pair<std::string, std::string>> found;
  dos_find find;
  // Files are opened in the middle of the search, which keeps its place because the matches are
  // already held in the find object.
  for (bool more = drive.dos().search.find_first("T:\\*.*", find);
       more; more = drive.dos().search.find_next(find))
    found.emplace_back(find.name(), content_of(("T:\\" + std::string(find.name())).c_str()));
  // One name of each group that differs only in case keeps the plain DOS form, here README.TXT and
  // xt_DSCP.h, and the others get aliases. The name of three blanks has no usable character and
  // becomes "_~8D3".
  EXPECT_EQ(found, (std::vector<std::pair<std::string, std::string>>{
                       {"PLAIN.ZIP", "plain.zip"},
                       {"README.TXT", "README.TXT"},
                       {"READ~BGH.TXT", "readme.txt"},
                       {"READ~GHT.TXT", "ReadMe.txt"},
                       {"XT_DSCP.H", "xt_DSCP.h"},
                       {"XT_D~O1Y.H", "xt_dscp.h"},
                       {"_~8D3", "   "},
                   }));
}

}  // namespace
