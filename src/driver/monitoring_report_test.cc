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

int count_of(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

void expect_report_tells_the_transcript(const json& report, const program_result& result,
                                        temp_drive& drive) {
  const std::string& transcript = result.output;
  EXPECT_EQ(report["exit_status"], result.status);
  EXPECT_EQ(report["version"], "1.10");
  EXPECT_EQ(report["drives"]["T"], drive.root());
  const json& entries = report["entries"];
  EXPECT_EQ(static_cast<int>(entries.size()),
            count_of(transcript, "Getting files in ") + count_of(transcript, "Getting offline"));
  for (const json& entry : entries) {
    if (entry["entry"].get<std::string>().starts_with("M! ")) {
      EXPECT_NE(transcript.find(std::to_string(entry["files"].get<int>()) + " files offline"),
                std::string::npos);
      continue;
    }
    EXPECT_NE(transcript.find("Getting files in " + entry["entry"].get<std::string>() + "... " +
                              std::to_string(entry["files"].get<int>()) + " files found"),
              std::string::npos)
        << entry;
    if (!entry["failure"].is_null()) {
      EXPECT_NE(transcript.find("Cannot scan " + entry["entry"].get<std::string>() + ": " +
                                entry["failure"].get<std::string>()),
                std::string::npos);
    }
  }
  for (const json& problem : report["problems"])
    EXPECT_NE(transcript.find("\r\n" + problem.get<std::string>() + "\r\n"), std::string::npos)
        << problem;
  for (const json& warning : report["warnings"])
    EXPECT_NE(transcript.find("Warning: FILES.CFG line " + std::to_string(warning["line"].get<int>()) +
                              ": " + warning["text"].get<std::string>()),
              std::string::npos);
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
    const std::string host = drive.host(name.substr(3));
    struct stat status;
    if (output["bytes"].is_null()) {
      EXPECT_NE(stat(host.c_str(), &status), 0) << name;
    } else {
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
  };
  const std::string outputs = "t:\\out.idx\nt:\\out.dir\n\n";
  const row rows[] = {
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
    drive.write_file("LIST.LST", "TITLE\nA.ZIP\n");
    drive.write_file("FILES.FMS", fms_record("GAME.ZIP", '*') + fms_record("GONE.ZIP", ' '));
    std::vector<std::string> args = r.args;
    args.push_back("--report=" + drive.host("REPORT.JSON"));
    const program_result result = run_program(args, on_drive(drive));
    ASSERT_EQ(result.status, r.status) << result.output << result.errors;
    const json report = json::parse(drive.read_file("REPORT.JSON"));
    EXPECT_EQ(report["dry_run"], args[0] == "-n");
    EXPECT_EQ(report["offline"]["pass"], r.pass);
    expect_report_tells_the_transcript(report, result, drive);
  }
}

// "-" is standard error; a status-1 run has a report too.
TEST(MonitoringReport, GoesToStandardErrorForADash) {
  temp_drive drive;
  const program_result result =
      run_program({"--report=-", "NOSUCH.CFG"}, on_drive(drive));
  EXPECT_EQ(result.status, 1);
  const json report = json::parse(result.errors);
  EXPECT_EQ(report["exit_status"], 1);
  EXPECT_EQ(report["arguments"], json({"--report=-", "NOSUCH.CFG"}));
}

}  // namespace
