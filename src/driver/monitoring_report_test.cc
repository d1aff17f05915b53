// The report of a run, held to the run's own transcript: what one says the
// other says too, for a full run, a dry run and a run that failed.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "program.h"
#include "run_helpers.h"
#include "temp_drive.h"

namespace {

using json = nlohmann::json;
using namespace std::string_literals;

// Moves on by one character after each hit, so overlapping hits count too: "aa" is found twice in
// "aaa".
int count_of(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

// Goes from the report to the transcript: the texts the transcript should hold are rebuilt from
// the report's values and searched for. The drive must still be as the run left it, because the
// output sizes are compared with the files on it.
void expect_report_tells_the_transcript(const json& report, const program_result& result,
                                        temp_drive& drive) {
  const std::string& transcript = result.output;
  EXPECT_EQ(report["exit_status"], result.status);
  EXPECT_EQ(report["version"], "1.10");
  EXPECT_EQ(report["drives"]["T"], drive.root());
  const json& entries = report["entries"];
  // The offline entry is among the report's entries, so its "Getting offline" line is counted with
  // the "Getting files in" ones. This also catches an entry that the transcript has and the report
  // lacks, which the loop below could not see.
  EXPECT_EQ(static_cast<int>(entries.size()),
            count_of(transcript, "Getting files in ") + count_of(transcript, "Getting offline"));
  for (const json& entry : entries) {
    // The offline entry is known by its macro prefix. Its count is worded "files offline" in the
    // transcript, so the checks for scanned entries do not apply to it.
    if (entry["entry"].get<std::string>().starts_with("M! ")) {
      EXPECT_NE(transcript.find(std::to_string(entry["files"].get<int>()) + " files offline"),
                std::string::npos);
      continue;
    }
    EXPECT_NE(transcript.find("Getting files in " + entry["entry"].get<std::string>() + "... " +
                              std::to_string(entry["files"].get<int>()) + " files found"),
              std::string::npos)
        << entry;
    // A null failure stands for an entry that was scanned without one; otherwise the reason must
    // follow the entry's name in the transcript.
    if (!entry["failure"].is_null()) {
      EXPECT_NE(transcript.find("Cannot scan " + entry["entry"].get<std::string>() + ": " +
                                entry["failure"].get<std::string>()),
                std::string::npos);
    }
  }
  // The line ends on both sides make the match cover a whole line, so a problem that the report
  // cuts short is not found.
  for (const json& problem : report["problems"])
    EXPECT_NE(transcript.find("\r\n" + problem.get<std::string>() + "\r\n"), std::string::npos)
        << problem;
  for (const json& warning : report["warnings"]) {
    const std::string line = warning["line"].is_null()
                                 ? ""
                                 : "FILES.CFG line " + std::to_string(warning["line"].get<int>()) +
                                       ": ";
    EXPECT_NE(transcript.find("Warning: " + line + warning["text"].get<std::string>() + "\r\n"),
              std::string::npos)
        << warning;
  }
  // Holds in both directions: a run that ends with 0 lists no problem, and one that ends otherwise
  // lists at least one.
  EXPECT_EQ(report["problems"].empty(), result.status == 0);
  if (!report["offline"].is_null()) {
    const json& offline = report["offline"];
    EXPECT_NE(transcript.find(std::to_string(offline["replaced"].get<int>()) + " files replaced, " +
                              std::to_string(offline["deleted"].get<int>()) + " files deleted"),
              std::string::npos);
  }
  EXPECT_NE(transcript.find("Re-sorting " + std::to_string(report["files"]["in_table"].get<int>()) +
                            " files"),
            std::string::npos);
  for (const json& output : report["outputs"]) {
    std::string name = output["name"];
    // Drops the three characters of the drive prefix, so T:\OUT.IDX becomes OUT.IDX, which the
    // drive turns into a host path.
    const std::string host = drive.host(name.substr(3));
    struct stat status;
    // Null bytes claim that there is no such file, so stat has to fail.
    if (output["bytes"].is_null()) {
      EXPECT_NE(stat(host.c_str(), &status), 0) << name;
    } else {
      // An assertion, because the size read next means nothing if stat failed. It leaves only this
      // helper, and the calling test goes on.
      ASSERT_EQ(stat(host.c_str(), &status), 0) << name;
      EXPECT_EQ(status.st_size, output["bytes"].get<int64_t>()) << name;
    }
  }
}

TEST(MonitoringReport, TellsWhatTheTranscriptTells) {
  struct row {
    const char* title;
    std::string config;
    std::vector<std::string> args;
    int status;
    const char* pass;
    // Has a default so that rows which need no extra variables can leave it out.
    std::vector<std::string> env = {};
  };
  const std::string outputs = "t:\\out.idx\nt:\\out.dir\n\n";
  // The dry run names a folder that is not there and still ends with 0, while the failed run names
  // a drive that is not there and ends with 2. In the failed run the offline pass is expected to
  // read the FMS file without marking it.
  const row rows[] = {
      // The layer's warnings too, its host names in UTF-8.
      {"a run whose layer warns", outputs + "t:\\files\\*.*\nt:\\list.lst\n",
       {"FILES.CFG", "FILES.FMS", "10", "OFF.MAC"}, 0, "marked", {"TARVOLIN_NAMES=samba"}},
      {"a full run", outputs + "t:\\files\\*.*\nt:\\list.lst\n",
       {"FILES.CFG", "FILES.FMS", "10", "OFF.MAC"}, 0, "marked"},
      {"a dry run", outputs + "t:\\files\\*.*\nt:\\nope\\*.*\n",
       {"-n", "FILES.CFG", "FILES.FMS", "10", "OFF.MAC"}, 0, "marked"},
      {"a failed run", outputs + "t:\\files\\*.*\nq:\\lost\\*.*\nt:\\list.lst",
       {"FILES.CFG", "FILES.FMS", "10", "OFF.MAC"}, 2, "only read"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    temp_drive drive;
    drive.write_file("FILES.CFG", r.config);
    drive.write_file("FILES/GAME.ZIP", "");
    // The byte E9 followed by a full stop is not valid UTF-8, which gives the layer something to
    // warn about when the row sets TARVOLIN_NAMES.
    drive.write_file("FILES/caf\xe9.txt", "");
    drive.write_file("LIST.LST", "TITLE\nA.ZIP\n");
    // Both records disagree with the drive: GAME.ZIP is marked '*' though its file is there, and
    // GONE.ZIP is unmarked though it has none. A pass thus has work in both directions, and
    // neither count is trivially 0.
    drive.write_file("FILES.FMS", fms_record("GAME.ZIP", '*') + fms_record("GONE.ZIP", ' '));
    std::vector<std::string> args = r.args;
    args.push_back("--report=" + drive.host("REPORT.JSON"));
    program_options options = on_drive(drive);
    options.env.insert(options.env.end(), r.env.begin(), r.env.end());
    const program_result result = run_program(args, options);
    // Stops the test here with the run's output shown, since the parse below would throw if no
    // report had been written.
    ASSERT_EQ(result.status, r.status) << result.output << result.errors;
    const json report = json::parse(drive.read_file("REPORT.JSON"));
    EXPECT_EQ(report["dry_run"], args[0] == "-n");
    EXPECT_EQ(report["offline"]["pass"], r.pass);
    // The warning holds caf\xE9.txt with one backslash. dump() escapes it to two, and the C++
    // literal needs four to spell those. The name must turn up in just the rows that set a
    // variable.
    EXPECT_EQ(report["warnings"].dump().find("caf\\\\xE9.txt") != std::string::npos,
              !r.env.empty())
        << report["warnings"];
    expect_report_tells_the_transcript(report, result, drive);
  }
}

// The report never replaces a file it did not write: only where no file
// is, a pipe, a device, standard error or a report of TARVOLIN's. Any other
// file, and every file of the run, is refused before the banner, and
// nothing at all is written.
TEST(MonitoringReport, GoesOnlyWhereItDestroysNoFile) {
  // An earlier version number and its own line breaks show that a report is known by its first
  // member alone, not by its version or layout.
  const std::string old_report = "{\n  \"program\": \"tarvolin\",\n  \"version\": \"1.09\"\n}\n";
  struct row {
    const char* title;
    const char* target;  // on the drive, or a host path
    bool written;
    std::string refusal;  // after "The report cannot be written to TARGET: "
  };
  // The refused targets include outputs that do not exist yet and other spellings of the same
  // file, which a plain comparison of names or a test for existence would let through.
  const row rows[] = {
      {"no file there", "T:\\REPORT.JSON", true, ""},
      {"a report of TARVOLIN's", "T:\\OLD.JSON", true, ""},
      {"a device", "/dev/null", true, ""},
      {"a file of the sysop's", "T:\\NOTES.TXT", false,
       "it is a file that is not a report of TARVOLIN's"},
      {"an empty file", "T:\\EMPTY.TXT", false, "it is a file that is not a report of TARVOLIN's"},
      {"the configuration", "T:\\FILES.CFG", false, "it is the configuration file of this run"},
      {"the configuration by its host path", "FILES.CFG", false,
       "it is the configuration file of this run"},
      {"the FMS file", "t:\\files.fms", false, "it is the FMS file of this run"},
      {"a list file", "T:\\LIST.LST", false, "it is a list file of this run"},
      {"the name index, not there yet", "T:\\OUT.IDX", false, "it is the name index of this run"},
      {"the tabs file, not there yet", "T:\\OUTT.IDX", false, "it is the tabs file of this run"},
      {"the name index in lower case, not there yet", "t:\\out.idx", false,
       "it is the name index of this run"},
      {"a folder", "T:\\FILES", false, "it is a folder"},
  };
  for (const row& r : rows) {
    // Each row runs twice, because a dry run writes its report as well and must refuse the same
    // targets.
    for (const char* dry : {"", "-n"}) {
      SCOPED_TRACE(std::string(r.title) + (*dry != '\0' ? ", a dry run" : ""));
      temp_drive drive;
      drive.write_file("FILES.CFG", "t:\\out.idx\nt:\\out.dir\n\nt:\\list.lst\nt:\\files\\*.*\n");
      drive.write_file("FILES/GAME.ZIP", "");
      drive.write_file("LIST.LST", "TITLE\nA.ZIP\n");
      drive.write_file("OLD.JSON", old_report);
      drive.write_file("NOTES.TXT", "notes\n");
      drive.write_file("EMPTY.TXT", "");
      const std::string fms = fms_record("GONE.ZIP", ' ');
      drive.write_file("FILES.FMS", fms);
      // The host path depends on the temporary drive, so the table holds a placeholder that is
      // replaced here. The s suffix makes this a comparison of strings; without it two pointers
      // would be compared.
      const std::string target = r.target == "FILES.CFG"s ? drive.host("FILES.CFG") : r.target;
      std::vector<std::string> args = {"FILES.CFG", "FILES.FMS", "10", "OFF.MAC",
                                       "--report=" + target};
      if (*dry != '\0') args.push_back(dry);

      const program_result result = run_program(args, on_drive(drive));

      if (r.written) {
        EXPECT_EQ(result.status, 0) << result.output;
        // Only targets on the drive can be read back; /dev/null keeps nothing, so for it the
        // status is the whole check.
        if (target.starts_with("T:")) {
          const json report = json::parse(drive.read_file(target.substr(3)));
          EXPECT_EQ(report["program"], "tarvolin");
        }
        continue;
      }
      EXPECT_EQ(result.status, 1);
      // Compares the whole output, so a banner or any other line before or after the message fails
      // the test.
      EXPECT_EQ(result.output, "The report cannot be written to " + target + ": " + r.refusal +
                                   "; nothing was written\r\n");
      EXPECT_EQ(drive.read_file("FILES.CFG"),
                "t:\\out.idx\nt:\\out.dir\n\nt:\\list.lst\nt:\\files\\*.*\n");
      EXPECT_EQ(drive.read_file("NOTES.TXT"), "notes\n");
      EXPECT_EQ(drive.read_file("EMPTY.TXT"), "");
      // GONE.ZIP is unmarked and has no file, so an offline pass that wrote would have changed
      // this record.
      EXPECT_EQ(drive.read_file("FILES.FMS"), fms);
      EXPECT_FALSE(drive.exists("OUT.IDX"));
    }
  }
}

// A run refused before its end still reports its status and the problem
// that stopped it, so that monitoring never keeps the last night's 0.
TEST(MonitoringReport, ARefusedRunReportsWhatStoppedIt) {
  struct row {
    const char* title;
    std::vector<std::string> env;
    std::vector<std::string> args;
    std::string problem;  // the start of the one problem
  };
  // The rows stop the run at different points: in the environment, at the configuration file, at
  // the width and at the argument count. Width 11 is accepted as a number and refused only against
  // the FMS file's records, whereas 99 is refused by its range.
  const row rows[] = {
      {"an unknown code page", {"TARVOLIN_CODEPAGE=999"}, {"FILES.CFG"},
       "TARVOLIN_CODEPAGE is \"999\""},
      {"a drive variable naming no folder", {"TARVOLIN_DRIVE_Q=/nonexistent/q"}, {"FILES.CFG"},
       "TARVOLIN_DRIVE_Q is \"/nonexistent/q\""},
      {"no configuration file", {}, {"NOSUCH.CFG"}, "Configuration file NOSUCH.CFG not found!"},
      {"a width out of range", {}, {"FILES.CFG", "FILES.FMS", "99", "OFF.MAC"},
       "Width 99 is out of range"},
      {"a width the FMS file refutes", {}, {"FILES.CFG", "FILES.FMS", "11", "OFF.MAC"},
       "Width 11 does not fit T:\\FILES.FMS: its records look 48 bytes long"},
      {"the usage text", {}, {"FILES.CFG", "FILES.FMS"}, "Syntax: TARVOLIN"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    temp_drive drive;
    drive.write_file("FILES.CFG", "t:\\out.idx\nt:\\out.dir\n\n");
    std::string fms;
    // Writes FILE0.ZIP to FILE39.ZIP, records of one length from which the width row's message
    // draws its 48 bytes. None has a file on the drive, so a pass that marked records would show
    // in the last check.
    for (int i = 0; i < 40; ++i) fms += fms_record("FILE" + std::to_string(i) + ".ZIP", ' ');
    drive.write_file("FILES.FMS", fms);
    program_options options = on_drive(drive);
    // Adds the row's variables to those that set up the drive, which the run still needs to find
    // its files.
    options.env.insert(options.env.end(), r.env.begin(), r.env.end());
    std::vector<std::string> args = r.args;
    args.push_back("--report=" + drive.host("REPORT.JSON"));

    const program_result result = run_program(args, options);

    EXPECT_EQ(result.status, 1) << result.output;
    const json report = json::parse(drive.read_file("REPORT.JSON"));
    EXPECT_EQ(report["exit_status"], 1);
    // Has to be an assertion: indexing a const json array past its end is undefined, so the next
    // line may run only when there is a problem to read.
    ASSERT_EQ(report["problems"].size(), 1u) << report;
    // Only the start is compared, because the rows leave out the rest of the longer messages.
    EXPECT_TRUE(report["problems"][0].get<std::string>().starts_with(r.problem)) << report;
    EXPECT_EQ(drive.read_file("FILES.FMS"), fms);
  }
}

// "-" is standard error; a status-1 run has a report too.
TEST(MonitoringReport, GoesToStandardErrorForADash) {
  temp_drive drive;
  const program_result result =
      run_program({"--report=-", "NOSUCH.CFG"}, on_drive(drive));
  EXPECT_EQ(result.status, 1);
  // Parses all of standard error, so the report must be the only thing written there; any other
  // text around it makes the parse throw.
  const json report = json::parse(result.errors);
  EXPECT_EQ(report["exit_status"], 1);
  // The report's own option is listed with the rest, in the order given and without the program's
  // name. Two plain strings make a JSON array here, not an object, since neither is itself a pair.
  EXPECT_EQ(report["arguments"], json({"--report=-", "NOSUCH.CFG"}));
}

}  // namespace
