// The short names of each layer, held to what the real programs show: the
// examples were read off Samba 4.17 (smbclient -m LANMAN1) and DOSBox 0.74,
// and dosemu2's from its rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_names.h"
#include "run_helpers.h"
#include "temp_drive.h"

namespace {

// Host names go through two routes here. names_of hands a list straight to assign_layer_names on
// code page 437 and returns the names and notes side by side, for tests that compare exact text.
// The drive tests write real files on a temporary drive, set the layer in its drive map and only
// then open a path or start a run, since the naming has to be in place first. The last test leaves
// layers aside and checks short_ascii_form against dos_form_of. No state passes from one test to
// another.
struct named {
  std::vector<std::string> names;
  std::vector<naming_note> notes;
};

// Names come back in the order of `host`, but notes in byte order of the host names, since
// assign_layer_names sorts before it names. A note therefore has to be matched by its index, not
// by its place.
named names_of(const std::string& layer, const std::vector<std::string>& host) {
  dos_code_page page;
  std::string reason;
  // The assignment inside the check keeps the message for the failure text; an empty message
  // counts as a loaded page.
  EXPECT_TRUE((reason = page.load(437).message()).empty()) << reason;
  dos_naming naming;
  EXPECT_TRUE(read_naming(layer, naming).ok()) << layer;
  named result;
  for (const short_name& name : assign_layer_names(
           std::vector<std::string_view>(host.begin(), host.end()), page, naming, result.notes))
    result.names.emplace_back(name.view());
  return result;
}

TEST(LayerNames, EachLayerGivesTheNamesItsProgramShows) {
  struct row {
    const char* layer;
    std::string host;
    std::string dos;
  };
  const row rows[] = {
      {"samba", "LongFileName.html", "L9SXRP~L"},
      {"samba", "some.tar.gz", "SGQV0G~A.GZ"},
      {"samba", "a.b.c", "A1KYDY~M.C"},
      {"samba", "my file.zip", "MVOWOL~V.ZIP"},
      {"samba", "caf\xc3\xa9.txt", "CJGYX9~D.TXT"},
      {"samba", "x+y.txt", "XBVE9P~F.TXT"},
      {"samba", "readme.txt", "README.TXT"},
      // smbd's upper case: none for "ß" nor for a letter whose upper case
      // is a title-case one, none beyond the Basic Multilingual Plane.
      {"samba", "stra\xc3\x9f" "e.txt", "S1BZFQ~A.TXT"},
      {"samba", "cased-\xe1\xbe\x80.txt", "C6WJR1~R.TXT"},
      {"samba", "cased-\xf0\x90\x90\xa8.txt", "CEF3ID~C.TXT"},
      {"samba:prefix=3", "LongFileName.html", "LON"},  // three lead characters
      {"dosemu2", "LongFileName.html", "LONGF~9F.HTM"},
      {"dosemu2", "some.tar.gz", "SOMET~M9.GZ"},
      {"dosemu2", "a.b.c", "AB~A7.C"},
      {"dosemu2", "readme.txt", "README.TXT"},
      {"dosemu2", "NAME.", "NAME"},
      // dosemu2's own code (dosemu2-names): its logical shift, its upper
      // case and approximations in 437, no normalization.
      {"dosemu2", "na\xc3\xafve file.txt", "NAIVE~1I.TXT"},
      {"dosemu2", "na\xc3\xafve.txt", "NAIVE.TXT"},
      {"dosemu2", "fl\xc3\xbbte.txt", "FL?TE.TXT"},
      {"dosemu2", "\xc3\xbf" "es.txt", "?ES.TXT"},
      {"dosemu2", "\xc3\x93.txt", "O.TXT"},
      {"dosemu2", "\xe6\x97\xa5\xe6\x9c\xac.txt", "~1M.TXT"},
      {"dosemu2", "cafe\xcc\x81.txt", "CAFE~B8.TXT"},
      {"dosemu2", "caf\xc3\xa9.txt", "CAF\x90.TXT"},
      {"dosemu2", "con.tar.gz", "CONTA~BH.GZ"},
      {"dosbox", "LongFileName.html", "LONG~2HU.HTM"},
      {"dosbox", "readme.txt", "README.TXT"},
      {"dosbox", "emmxxxx0.txt", "EMMX~5Z3.TXT"},  // DOSBox's EMS device
      {"dosbox", "report-2024-10-22-0945.txt", "REPO~132.TXT"},
      {"tarvolin", "LongFileName.html", "LONG~K5H.HTM"},
      {"tarvolin", ".hidden", ""},
      {"samba", ".hidden", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.layer) + " " + r.host);
    const std::string dos = names_of(r.layer, {r.host}).names[0];
    if (std::string(r.layer) == "samba:prefix=3") {
      EXPECT_TRUE(dos.starts_with(r.dos) && dos.size() == 8 && dos[6] == '~') << dos;
    } else {
      EXPECT_EQ(dos, r.dos);
    }
  }
}

TEST(LayerNames, ANameTheLayerCannotGiveIsNoted) {
  struct row {
    const char* layer;
    std::vector<std::string> host;
    std::vector<std::string> dos;
    std::string note;  // of the last name
  };
  const row rows[] = {
      {"samba", {"CON.TXT"}, {"CON.TXT"}, "Samba shows it as CON.TXT, which opens a DOS device"},
      {"samba", {"caf\xe9.txt"}, {"CAF\x90.TXT"}, "Samba does not show a name that is not UTF-8"},
      {"samba", {"README.TXT", "readme.txt"}, {"README.TXT", "README.TXT"},
       "it shows as README.TXT, as \"README.TXT\" does, and that name opens only one of them"},
      // In the folder's read order: the second is hidden, and its name
      // opens the first.
      {"dosemu2", {"README.TXT", "readme.txt"}, {"README.TXT", "README.TXT"},
       "dosemu2 hides it behind \"README.TXT\", equal but for case"},
      {"dosemu2", {"readme.txt", "README.TXT"}, {"README.TXT", "README.TXT"},
       "dosemu2 hides it behind \"readme.txt\", equal but for case"},
      {"dosemu2", {"abcdefghij.txt", "ABCDEFGHIJ.TXT"}, {"ABCDE~3%.TXT", "ABCDE~3%.TXT"},
       "dosemu2 hides it behind \"abcdefghij.txt\", equal but for case"},
      {"dosemu2", {"aux.c"}, {"AUX.C"}, "dosemu2 shows it as AUX.C, which opens a DOS device"},
      // It opens a name lower-cased first: its Γ lower-cases to û.
      {"dosemu2", {"cased-\xc3\xbb.txt", "cased-\xce\x93.txt"}, {"CASED-?.TXT", "CASED-\xe2.TXT"},
       "dosemu2 opens \"cased-\xc3\xbb.txt\" by its name CASED-\xce\x93.TXT"},
      {"dosemu2", {"CLOCK$"}, {"CLOCK$"}, "dosemu2 shows it as CLOCK$, which opens a DOS device"},
      {"dosbox", {"README.TXT", "readme.txt"}, {"README.TXT", "README.TXT"},
       "it shows as README.TXT, as \"README.TXT\" does, and that name opens only one of them"},
      {"dosbox", {"IPC::Run3::ProfReporter.3pm.gz"}, {"IPC:~HRZ.GZ"},
       "DOSBox shows it as IPC:~HRZ.GZ, and no DOS program can open it by that name: a name or "
       "a host name with \":\", \"\\\", \"/\" or a control byte"},
      {"dosbox", {"line\nfeed.txt"}, {"LINE~OUT.TXT"},
       "DOSBox shows it as LINE~OUT.TXT, and no DOS program can open it by that name: a name or "
       "a host name with \":\", \"\\\", \"/\" or a control byte"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.layer) + " " + r.host.back());
    const named result = names_of(r.layer, r.host);
    EXPECT_EQ(result.names, r.dos);
    ASSERT_EQ(result.notes.size(), 1u);
    EXPECT_EQ(result.notes[0].index, r.host.size() - 1);
    EXPECT_EQ(result.notes[0].why, r.note);
  }
}

// DOSBox numbers the names it shortens in the order it reads the folder;
// from 100 on a numbered name has the form of a hash name and is found
// first. Where as many names begin alike, a file whose hash name has that
// form takes its own numbered name, when all of them share their first 6
// characters (DOSBox then numbers them one after the other), and is noted
// otherwise.
TEST(LayerNames, ADosboxNameItsOwnNumberedNamesMayTakeIsSettled) {
  std::vector<std::string> host;
  for (int i = 0; i < 130; ++i) host.push_back("report-" + std::to_string(1000 + i) + "-x.txt");
  host.insert(host.begin() + 49, "report-2024-10-22-0945.txt");
  const named few = names_of("dosbox", host);
  EXPECT_EQ(few.names[49], "REPO~132.TXT");  // 131 names: none numbered 132
  host.push_back("report-0999-x.txt");
  const named many = names_of("dosbox", host);
  EXPECT_EQ(many.names[49], "REPOR~50.TXT");  // the 50th DOSBox numbers
  EXPECT_TRUE(many.notes.empty());
  host.push_back("repository.txt");
  const named mixed = names_of("dosbox", host);
  EXPECT_EQ(mixed.names[49], "REPO~132.TXT");
  ASSERT_EQ(mixed.notes.size(), 1u);
  EXPECT_EQ(mixed.notes[0].index, 49u);
  EXPECT_EQ(mixed.notes[0].why,
            "DOSBox numbers the 133 names of its folder that begin with REPO, and its own "
            "REPO~132.TXT may open another file");
}

TEST(LayerNames, AnUnknownNamingIsRefused) {
  dos_naming naming;
  // A prefix of 7 would make a Samba name of nine characters: seven leads, "~" and a digit. Six
  // still fits and leaves no hash digit before the "~".
  for (const char* text : {"", "SAMBA", "samba:prefix=0", "samba:prefix=7", "samba:prefix=", "dos"})
    EXPECT_FALSE(read_naming(text, naming).ok()) << text;
  ASSERT_TRUE(read_naming("samba:prefix=6", naming).ok());
  EXPECT_EQ(naming.prefix, 6);
}

}  // namespace

namespace {

// No index line holds a line end: a file whose DOS name would is left out
// of every search, with a warning.
TEST(LayerNames, ANameThatWouldHoldALineEndIsLeftOut) {
  temp_drive drive;
  ASSERT_TRUE(read_naming("dosbox", drive.drive_map().naming['T' - 'A']).ok());
  drive.write_file("FILES.CFG", "t:\\out.idx\nt:\\out.dir\n\nt:\\files\\*.*\n");
  drive.write_file("FILES/a\nb.txt", "");
  drive.write_file("FILES/c\rd.txt", "");
  drive.write_file("FILES/GAME.ZIP", "");

  EXPECT_EQ(run_on_drive(drive, {"FILES.CFG"}), 0);

  EXPECT_EQ(drive.read_file("OUT.IDX"), "GAME.ZIP       1\r\n");
  const std::string console = drive.console_output();
  for (const char* shown : {"a?b.txt", "c?d.txt"})
    EXPECT_NE(console.find("Warning: drive T: \"" + std::string(shown) + "\" in " +
                           drive.host("FILES") +
                           " is not listed: its DOS name would hold a line end\r\n"),
              std::string::npos)
        << console;
}

// A path step is found by the names the drive's layer shows.
TEST(LayerNames, APathStepIsFoundByTheLayersNames) {
  struct row {
    const char* layer;
    std::string folder;  // the layer's name of "Long Folder Name"
    std::string file;    // and of "LongFileName.html" in it
  };
  // Folder and file are named separately, each from its own host name. dosemu2 drops the space of
  // "Long Folder Name", so its base is "LONGF".
  const row rows[] = {
      {"tarvolin", "LONG~OMO", "LONG~K5H.HTM"},
      {"samba", "L4EI1A~Y", "L9SXRP~L"},
      {"dosemu2", "LONGF~KO", "LONGF~9F.HTM"},
      {"dosbox", "LONG~ZAT", "LONG~2HU.HTM"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.layer);
    temp_drive drive;
    drive.write_file("Long Folder Name/LongFileName.html", "found\n");
    // The naming is read straight into the map's entry for drive T, before any path on it is
    // looked up.
    ASSERT_TRUE(read_naming(r.layer, drive.drive_map().naming['T' - 'A']).ok());
    EXPECT_EQ(drive.first_line("T:\\" + r.folder + "\\" + r.file), "found\n");
  }
}

// Every run says, after its end, which files its drives' layers cannot
// name; under the default naming it says once how many aliases are its own.
TEST(LayerNames, ARunWarnsOfEachFileItsLayerCannotName) {
  struct row {
    const char* layer;
    std::string ending;
  };
  // DOSBox has no line for CON.TXT: a device name is not opened as it stands there, so it gets a
  // hashed name and no note. The null layer leaves the drive's naming at its default.
  const row rows[] = {
      {"samba", "Warning: drive T: \"CON.TXT\" in {FILES}: Samba shows it as CON.TXT, which "
                "opens a DOS device\r\n"
                "Warning: drive T: \"readme.txt\" in {FILES}: it shows as README.TXT, as "
                "\"README.TXT\" does, and that name opens only one of them\r\n"},
      {"dosbox", "Warning: drive T: \"readme.txt\" in {FILES}: it shows as README.TXT, as "
                 "\"README.TXT\" does, and that name opens only one of them\r\n"},
      {nullptr, "Note: 2 names in the index are aliases of TARVOLIN's own scheme; a DOS "
                "program that reaches the files through Samba, dosemu2 or DOSBox sees that "
                "layer's names: set TARVOLIN_NAMES (or TARVOLIN_NAMES_L for drive L:) to "
                "samba, dosemu2 or dosbox\r\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.layer ? r.layer : "the default");
    temp_drive drive;
    drive.write_file("FILES.CFG", "t:\\out.idx\nt:\\out.dir\n\nt:\\files\\*.*\n");
    drive.write_file("FILES/CON.TXT", "");
    drive.write_file("FILES/README.TXT", "");
    // This needs a host folder that tells case apart; otherwise both writes would reach one file
    // and there would be no clash to warn of.
    drive.write_file("FILES/readme.txt", "");
    if (r.layer != nullptr) {
      ASSERT_TRUE(read_naming(r.layer, drive.drive_map().naming['T' - 'A']).ok());
    }
    run_on_drive(drive, {"FILES.CFG"});
    std::string ending = r.ending;
    // The Samba ending holds the mark twice, so the search repeats until none is left; 7 is the
    // length of "{FILES}".
    for (size_t at; (at = ending.find("{FILES}")) != std::string::npos;)
      ending.replace(at, 7, drive.host("FILES"));
    // Matching from the closing line onward also shows that nothing else is printed between it and
    // the warnings, or after them.
    EXPECT_TRUE(drive.console_output().ends_with("TARVOLIN done!\r\n" + ending))
        << drive.console_output();
  }
}

}  // namespace

namespace {

// The short form of the common name against the plain one, on every page:
// it is used only where it gives what dos_form_of gives.
TEST(DosForm, TheShortFormIsThePlainOne) {
  // "twelve.bytes" and "thirteen.byte" stand on either side of the 12-byte limit. The empty name
  // counts as ASCII and must be accepted with no bytes written that matter.
  const std::string names[] = {"readme.txt", "README.TXT", "a", "Mixed_Case.z",
                               "ABCDEFGH.XYZ", "twelve.bytes", "thirteen.byte",
                               "caf\xc3\xa9.txt", "\xe9t\xe9", "", "sp ace.x", "~tilde~.a"};
  for (int number : {437, 850, 852, 866}) {
    dos_code_page page;
    ASSERT_TRUE(page.load(number).ok());
    for (const std::string& name : names) {
      SCOPED_TRACE(std::to_string(number) + " " + name);
      char form[12];
      const bool ascii = std::all_of(name.begin(), name.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
      const bool used = short_ascii_form(name, page, form);
      EXPECT_EQ(used, ascii && name.size() <= 12);
      // After a refusal there is no form to compare, so `form` is read only when the call returned
      // true.
      if (!used) continue;
      const dos_form plain = dos_form_of(name, page);
      EXPECT_FALSE(plain.lossy);
      // The form carries no length of its own here; it is taken to be as long as the name, one
      // byte for each ASCII character.
      EXPECT_EQ(std::string(form, name.size()), plain.text);
    }
  }
}

}  // namespace
